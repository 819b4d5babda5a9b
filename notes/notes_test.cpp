#include "notes/notes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

const NotesImage IMAGE{0x40, 0x12345678, 0x80};

// A table that names TABLENAME at 00010 and SHARED at 00020.
int32_t table_of(std::string_view name) {
  if (name == "TABLENAME") return 0x10;
  if (name == "SHARED") return 0x20;
  return -1;
}

std::string comments_of(const Note* n) {
  std::string all;
  if (!n) return "(none)";
  for (std::string_view c : n->comment_lines()) ((all += "[") += c) += "]";
  return all;
}

TEST(NameRules, Table) {
  struct Case {
    const char* name;
    NameFault fault;
  } const CASES[] = {
      {"%%+*", NAME_FINE},
      {"[%%]AXPY", NAME_FINE},
      {"'RROMPTR@", NAME_FINE},
      {"{}>%sBIND", NAME_FINE},
      {"msg>TAG", NAME_FINE},
      {"a~tilde", NAME_FINE},
      {"SUB_0607", NAME_FINE},     // four digits: no label has them
      {"SUB_06076X", NAME_FINE},
      {"L_0123G", NAME_FINE},
      {"sub_06076", NAME_FINE},
      {"\xC3\xA9t\xC3\xA9", NAME_FINE},  // été: three characters
      {"ADG", NAME_FINE},
      {"", NAME_EMPTY},
      {"ADD", NAME_HEXADECIMAL},
      {"c0ffee", NAME_HEXADECIMAL},
      {"two words", NAME_BLANK},
      {"tab\there", NAME_BLANK},
      {"esc\x1b", NAME_BLANK},
      {"nbsp\xC2\xA0x", NAME_BLANK},
      {"c1\xC2\x85x", NAME_BLANK},
      {"em\xE2\x80\x83space", NAME_BLANK},       // U+2003
      {"ideographic\xE3\x80\x80", NAME_BLANK},   // U+3000
      {"line\xE2\x80\xA8sep", NAME_BLANK},       // U+2028
      {"para\xE2\x80\xA9sep", NAME_BLANK},       // U+2029
      {"ogham\xE1\x9A\x80", NAME_BLANK},         // U+1680
      {"\xEF\xBB\xBF" "bom", NAME_FORMAT},          // U+FEFF
      {"rtl\xE2\x80\xAEx", NAME_FORMAT},         // U+202E
      {"zero\xE2\x80\x8Bwidth", NAME_FORMAT},    // U+200B
      {"soft\xC2\xADhyphen", NAME_FORMAT},        // U+00AD
      {"tag\xF3\xA0\x80\x81", NAME_FORMAT},     // U+E0001
      {"SUB_06076", NAME_LABEL},
      {"L_0abcd", NAME_LABEL},
      {"=EQ", NAME_MARK},
      {"_hidden", NAME_MARK},
      {"~tilde", NAME_MARK},
      {"bad\xFF", NAME_NOT_UTF8},
      {"overlong\xC0\xAF", NAME_NOT_UTF8},
      {"cut\xE2\x82", NAME_NOT_UTF8},
      {"surrogate\xED\xA0\x80", NAME_NOT_UTF8},
      {"Z234567890123456789012345678901234567890", NAME_FINE},
      {"Z2345678901234567890123456789012345678901", NAME_TOO_LONG},
  };
  for (const Case& c : CASES) EXPECT_EQ(c.fault, name_fault(c.name)) << c.name;
  // Forty characters of two bytes each are still forty characters.
  std::string wide;
  for (int k = 0; k < 40; ++k) wide += "\xC3\xA9";
  EXPECT_EQ(NAME_FINE, name_fault(wide));
  EXPECT_EQ(NAME_TOO_LONG, name_fault(wide + "x"));
}

// A file written by hand: several lines at one address, empty names, a
// missing comment tab, CR LF line ends, a bad address, refused names.
const char HAND_FILE[] =
    "# my notes\r\n"
    "\r\n"
    "40\tLOOP\tthe main loop\r\n"
    "10\t\tfirst of the table\r\n"
    "40\t\tsecond comment\r\n"
    "0x12\tHEX\tbad address\r\n"
    "40\tLOOP\tsame name again\r\n"
    "00020\tSHARED\r\n"
    "7G\tX\r\n"
    "1F\tTABLENAME\trefused: the table's name of 00010\r\n"
    "30\tLOOP\trefused: 00040 has it\r\n"
    "40\tOTHER\trefused: 00040 has a name\r\n"
    "80\tPAST\toutside the image\r\n"
    "50 SPACED\r\n"
    "50\tbad name\tx\r\n"
    "# a later remark\r\n"
    "10\t\t\r\n"
    "60\t  ok  \twith\ttabs";

TEST(ParseNotes, HandWrittenFile) {
  NotesDocument doc;
  std::vector<LineProblem> problems;
  parse_notes(HAND_FILE, IMAGE, owner_of_each(table_of), doc, &problems);

  const Note* loop = note_at(doc.set, 0x40);
  ASSERT_NE(nullptr, loop);
  EXPECT_EQ("LOOP", loop->name);
  EXPECT_EQ("[the main loop][second comment][same name again]", comments_of(loop));
  EXPECT_EQ("", note_at(doc.set, 0x10)->name);
  EXPECT_EQ("[first of the table]", comments_of(note_at(doc.set, 0x10)));
  EXPECT_EQ("SHARED", note_at(doc.set, 0x20)->name);  // the table's name, at its own address
  EXPECT_EQ("", comments_of(note_at(doc.set, 0x20)));
  EXPECT_EQ("ok", note_at(doc.set, 0x60)->name);
  EXPECT_EQ("[with\ttabs]", comments_of(note_at(doc.set, 0x60)));
  EXPECT_EQ(nullptr, note_at(doc.set, 0x30));
  EXPECT_EQ(nullptr, note_at(doc.set, 0x41));
  for (int32_t outside : {-1, -64, NOTE_ADDRESS_END - 1, NOTE_ADDRESS_END, INT32_MAX})
    EXPECT_EQ(nullptr, note_at(doc.set, outside)) << outside;
  EXPECT_EQ(nullptr, note_at(NoteSet(), 0x40));
  EXPECT_EQ(0x40, note_address_of(doc.set, "LOOP"));
  EXPECT_EQ(-1, note_address_of(doc.set, "loop"));
  EXPECT_EQ(-1, note_address_of(doc.set, "LOO"));
  EXPECT_EQ(0x60, note_address_of(doc.set, "ok"));

  struct Expected {
    int line;
    LineFault fault;
    int32_t other;
  } const EXPECTED[] = {
      {6, LINE_BAD_ADDRESS, -1},    {9, LINE_BAD_ADDRESS, -1}, {10, LINE_NAME_OWNED, 0x10},
      {11, LINE_NAME_TAKEN, 0x40},  {12, LINE_SECOND_NAME, -1}, {13, LINE_OUTSIDE_IMAGE, -1},
      {14, LINE_NO_TAB, -1},        {15, LINE_BAD_NAME, -1},
  };
  ASSERT_EQ(std::size(EXPECTED), problems.size());
  for (size_t k = 0; k < problems.size(); ++k) {
    EXPECT_EQ(EXPECTED[k].line, problems[k].line) << k;
    EXPECT_EQ(EXPECTED[k].fault, problems[k].fault) << k;
    EXPECT_EQ(EXPECTED[k].other, problems[k].other) << k;
  }
  EXPECT_EQ(NAME_BLANK, problems.back().name_fault);
  EXPECT_FALSE(doc.has_header);

  // Written back: the image's line first, the "#" lines and the leading
  // blank one, the notes by address, each unused line as it was at the end.
  EXPECT_EQ(
      "# zarnik notes: image 64 12345678\n"
      "# my notes\n"
      "\n"
      "# a later remark\n"
      "00010\t\tfirst of the table\n"
      "00020\tSHARED\n"
      "00040\tLOOP\tthe main loop\n"
      "00040\t\tsecond comment\n"
      "00040\t\tsame name again\n"
      "00060\tok\twith\ttabs\n"
      "0x12\tHEX\tbad address\n"
      "7G\tX\n"
      "1F\tTABLENAME\trefused: the table's name of 00010\n"
      "30\tLOOP\trefused: 00040 has it\n"
      "40\tOTHER\trefused: 00040 has a name\n"
      "80\tPAST\toutside the image\n"
      "50 SPACED\n"
      "50\tbad name\tx\n",
      format_notes(doc, IMAGE));
}

TEST(ParseNotes, WrittenTextReadsBackTheSame) {
  NotesDocument first, second;
  parse_notes(HAND_FILE, IMAGE, owner_of_each(table_of), first, nullptr);
  std::string text = format_notes(first, IMAGE);
  std::vector<LineProblem> problems;
  parse_notes(text, IMAGE, owner_of_each(table_of), second, &problems);
  EXPECT_EQ(text, format_notes(second, IMAGE));
  EXPECT_TRUE(second.has_header);
  EXPECT_FALSE(notes_of_other_image(second, IMAGE));
  EXPECT_EQ(8u, problems.size());  // the kept lines are as unusable as before
}

// The notes are views into the texts that their set keeps: a copy changed
// on its own, and the original gone, must each still read as they were.
TEST(ParseNotes, CopiesAndChangesKeepEveryNoteReadable) {
  auto original = std::make_unique<NotesDocument>();
  {
    // The text it was read from is gone at once: the set has its own.
    std::string text = HAND_FILE;
    parse_notes(text, IMAGE, owner_of_each(table_of), *original, nullptr);
    text.assign(text.size(), 'x');
  }
  NotesDocument copy = *original;
  const NotesImage image = IMAGE;
  for (const NoteChange& change : {NoteChange{SET_NAME, 0x40, "RENAMED"}, NoteChange{SET_COMMENT, 0x10, "new words"},
                                   NoteChange{SET_NAME, 0x30, "FRESH"}, NoteChange{REMOVE_COMMENTS, 0x60, ""},
                                   NoteChange{SET_COMMENT, 0x30, "made here"}})
    ASSERT_EQ(CHANGE_DONE, apply_change(copy, change, image, owner_of_each(table_of)).refusal);
  const std::string before = format_notes(*original, IMAGE);

  EXPECT_EQ("LOOP", note_at(original->set, 0x40)->name);
  EXPECT_EQ("[the main loop][second comment][same name again]", comments_of(note_at(original->set, 0x40)));
  EXPECT_EQ("[first of the table]", comments_of(note_at(original->set, 0x10)));
  EXPECT_EQ(nullptr, note_at(original->set, 0x30));
  original.reset();

  struct Expect {
    int32_t address;
    const char* name;
    const char* comments;
  } const EXPECTED[] = {
      {0x10, "", "[new words]"},
      {0x20, "SHARED", ""},
      {0x30, "FRESH", "[made here]"},
      {0x40, "RENAMED", "[the main loop][second comment][same name again]"},
      {0x60, "ok", ""},
  };
  ASSERT_EQ(std::size(EXPECTED), copy.set.notes.size());
  for (const Expect& e : EXPECTED) {
    const Note* n = note_at(copy.set, e.address);
    ASSERT_NE(nullptr, n) << e.address;
    EXPECT_EQ(e.name, n->name) << e.address;
    EXPECT_EQ(e.comments, comments_of(n)) << e.address;
  }
  EXPECT_EQ(0x40, note_address_of(copy.set, "RENAMED"));
  EXPECT_EQ(-1, note_address_of(copy.set, "LOOP"));
  // The changes to the copy left the original as it was read.
  NotesDocument fresh;
  parse_notes(HAND_FILE, IMAGE, owner_of_each(table_of), fresh, nullptr);
  EXPECT_EQ(format_notes(fresh, IMAGE), before);
}

TEST(ParseNotes, HeaderOfAnotherImageAndOddEnds) {
  struct Case {
    const char* text;
    bool header;
    bool other;
  } const CASES[] = {
      {"# zarnik notes: image 64 12345678\n", true, false},
      {"\xEF\xBB\xBF# zarnik notes: image 64 12345678", true, false},
      {"# zarnik notes: image 65 12345678\n", true, true},
      {"# zarnik notes: image 64 12345679\n", true, true},
      {"# zarnik notes: image x 12345678\n", false, false},
      {"\n# zarnik notes: image 65 12345678\n", false, false},
      {"", false, false},
  };
  for (const Case& c : CASES) {
    NotesDocument doc;
    parse_notes(c.text, IMAGE, nullptr, doc, nullptr);
    EXPECT_EQ(c.header, doc.has_header) << c.text;
    EXPECT_EQ(c.other, notes_of_other_image(doc, IMAGE)) << c.text;
  }
}

TEST(ApplyChange, NamesAndCommentsWithTheirRefusals) {
  NotesDocument doc;
  parse_notes("40\tLOOP\tthe loop\n50\t\tonly a comment\n", IMAGE, owner_of_each(table_of), doc, nullptr);
  struct Case {
    ChangeKind kind;
    int32_t address;
    const char* text;
    ChangeRefusal refusal;
    int32_t other;
  } const CASES[] = {
      {SET_NAME, 0x50, "LOOP", CHANGE_NAME_TAKEN, 0x40},
      {SET_NAME, 0x50, "TABLENAME", CHANGE_NAME_OWNED, 0x10},
      {SET_NAME, 0x50, "BEEF", CHANGE_BAD_NAME, -1},
      {SET_NAME, 0x80, "PAST", CHANGE_OUTSIDE_IMAGE, -1},
      {SET_COMMENT, 0x50, "bell\x07", CHANGE_BAD_COMMENT, -1},
      {SET_NAME, 0x40, "LOOP", CHANGE_DONE, -1},     // the same name again is no error
      {SET_NAME, 0x10, "TABLENAME", CHANGE_DONE, -1},  // the table's own address
      {SET_NAME, 0x40, "MAIN", CHANGE_DONE, -1},      // replaces LOOP
      {SET_NAME, 0x50, "LOOP", CHANGE_DONE, -1},      // now free
      {SET_COMMENT, 0x40, "one comment", CHANGE_DONE, -1},
      {REMOVE_NAME, 0x10, "", CHANGE_DONE, -1},
      {REMOVE_COMMENTS, 0x50, "", CHANGE_DONE, -1},
      {SET_COMMENT, 0x60, "new", CHANGE_DONE, -1},
      {SET_COMMENT, 0x60, "", CHANGE_DONE, -1},       // an empty comment removes
  };
  for (const Case& c : CASES) {
    ChangeOutcome o = apply_change(doc, NoteChange{c.kind, c.address, c.text}, IMAGE, owner_of_each(table_of));
    EXPECT_EQ(c.refusal, o.refusal) << c.text;
    EXPECT_EQ(c.other, o.other) << c.text;
  }
  EXPECT_EQ(
      "# zarnik notes: image 64 12345678\n"
      "00040\tMAIN\tone comment\n"
      "00050\tLOOP\n",
      format_notes(doc, IMAGE));
  EXPECT_EQ(-1, note_address_of(doc.set, "TABLENAME"));
  EXPECT_EQ(nullptr, note_at(doc.set, 0x10));
  EXPECT_EQ(nullptr, note_at(doc.set, 0x60));
  EXPECT_EQ(0x50, note_address_of(doc.set, "LOOP"));
}

TEST(ApplyChange, CommentsCheckedAtEveryByte) {
  // Each byte that refuses a comment, and the ones that do not, at every
  // place of a comment long enough for the checks that take eight bytes at
  // once.
  struct Case {
    const char* bytes;
    bool fine;
  } const CASES[] = {
      {"\x07", false}, {"\x1F", false}, {"\x7F", false}, {"\xC2\x85", false},  // C1 NEL
      {"\xFF", false}, {"\xC3", false}, {"\t", true},     {"~", true},
      {" ", true},      {"\xC3\xA9", true},                                      // é
  };
  for (const Case& c : CASES) {
    for (size_t at = 0; at <= 20; ++at) {
      std::string text = std::string(at, 'a') + c.bytes + std::string(20 - at, 'z');
      NotesDocument doc;
      ChangeOutcome o = apply_change(doc, NoteChange{SET_COMMENT, 0x40, text}, IMAGE, nullptr);
      EXPECT_EQ(c.fine ? CHANGE_DONE : CHANGE_BAD_COMMENT, o.refusal) << c.bytes << " at " << at;
    }
  }
}

// Names that share a long prefix, or that would fall into one bucket of a
// hash, cost a load no more than ordinary ones: every comparison of two
// names is counted, for files in the order the monitor writes them, in
// the reverse order, and shuffled.
TEST(ParseNotes, NoFileOfNamesCostsMoreThanNLogNComparisons) {
  const NotesImage image{0x80000, 0, 0x100000};
  constexpr int COUNT = 20000;
  auto name_of = [](int k, int kind) {
    char name[48];
    if (kind == 0) std::snprintf(name, sizeof name, "note_%05X", k);
    // 36 bytes in common, the difference at the end.
    if (kind == 1) std::snprintf(name, sizeof name, "%s%04X", std::string(36, 'Q').c_str(), k);
    // Names that differ only in the bytes a short hash reads least.
    if (kind == 2) std::snprintf(name, sizeof name, "x%05dxxxxxxxxxxxxxxxxxxx", k);
    return std::string(name);
  };
  const double bound = 4.0 * COUNT * std::log2(COUNT);
  for (int kind : {0, 1, 2}) {
    for (int order : {0, 1, 2}) {
      std::vector<int> places(COUNT);
      for (int k = 0; k < COUNT; ++k) places[k] = order == 1 ? COUNT - 1 - k : k;
      if (order == 2)
        for (int k = COUNT - 1; k > 0; --k) std::swap(places[k], places[(k * 7919) % (k + 1)]);
      std::string text;
      for (int k : places) {
        char address[8];
        std::snprintf(address, sizeof address, "%05X\t", k * 8);
        ((text += address) += name_of(k, kind)) += "\tc\n";
      }
      NotesDocument doc;
      uint64_t comparisons = 0;
      parse_notes(text, image, nullptr, doc, nullptr, &comparisons);
      ASSERT_EQ(static_cast<size_t>(COUNT), doc.set.notes.size()) << kind << " " << order;
      EXPECT_GT(comparisons, static_cast<uint64_t>(COUNT)) << kind << " " << order;
      EXPECT_LT(static_cast<double>(comparisons), bound) << kind << " " << order;
      EXPECT_EQ(COUNT / 2 * 8, note_address_of(doc.set, name_of(COUNT / 2, kind))) << kind << " " << order;
    }
  }
}

// Lines that come back to an earlier address after others, and the
// lookups at the ends of the set.
TEST(ParseNotes, AddressesInAnyOrder) {
  NotesDocument doc;
  std::vector<LineProblem> problems;
  parse_notes("50\tBx\tb1\n10\tAx\n50\t\tb2\n30\t\tc\n10\t\ta1\n50\tXx\n30\tCx\n", IMAGE, nullptr, doc, &problems);
  EXPECT_EQ(
      "# zarnik notes: image 64 12345678\n"
      "00010\tAx\ta1\n"
      "00030\tCx\tc\n"
      "00050\tBx\tb1\n"
      "00050\t\tb2\n"
      "50\tXx\n",
      format_notes(doc, IMAGE));
  ASSERT_EQ(1u, problems.size());
  EXPECT_EQ(LINE_SECOND_NAME, problems[0].fault);
  EXPECT_EQ(0x30, note_address_of(doc.set, "Cx"));
  struct Below {
    int32_t address, named;
  } const BELOW[] = {{0x0F, -1}, {0x10, 0x10}, {0x2F, 0x10}, {0x30, 0x30}, {0x7F, 0x50}};
  for (const Below& b : BELOW) EXPECT_EQ(b.named, named_note_at_or_below(doc.set, b.address)) << b.address;
}

}  // namespace

namespace {

// A line refused for its name leaves that name, and its address, free for
// the lines after it; a name goes to the first line that keeps it.
TEST(ParseNotes, ARefusedLineTakesNoName) {
  NotesDocument doc;
  std::vector<LineProblem> problems;
  parse_notes("10\tZz\n10\tXx\n20\tXx\n20\tYy\n30\tYy\n40\tZz\n", IMAGE, nullptr, doc, &problems);
  struct Expected {
    int32_t address;
    const char* name;
  } const NAMES[] = {{0x10, "Zz"}, {0x20, "Xx"}, {0x30, "Yy"}};
  ASSERT_EQ(std::size(NAMES), doc.set.notes.size());
  for (const Expected& e : NAMES) {
    EXPECT_EQ(e.address, note_address_of(doc.set, e.name)) << e.name;
    EXPECT_EQ(e.name, note_at(doc.set, e.address)->name) << e.name;
  }
  struct Problem {
    int line;
    LineFault fault;
    int32_t other;
  } const PROBLEMS[] = {{2, LINE_SECOND_NAME, -1}, {4, LINE_SECOND_NAME, -1}, {6, LINE_NAME_TAKEN, 0x10}};
  ASSERT_EQ(std::size(PROBLEMS), problems.size());
  for (size_t k = 0; k < problems.size(); ++k) {
    EXPECT_EQ(PROBLEMS[k].line, problems[k].line) << k;
    EXPECT_EQ(PROBLEMS[k].fault, problems[k].fault) << k;
    EXPECT_EQ(PROBLEMS[k].other, problems[k].other) << k;
  }
}

}  // namespace

// The address field's digits in either case, blanks around them, and the
// bytes just beside the digits' ranges refused.
TEST(ParseNotes, AddressDigits) {
  struct Case {
    const char* field;
    int32_t address;  // -1 when the line is refused
  } const CASES[] = {
      {"4a", 0x4A}, {"4A", 0x4A}, {" 0004f ", 0x4F}, {"09", 9}, {"4/", -1}, {"4:", -1},
      {"4@", -1},   {"4G", -1},   {"4`", -1},       {"4g", -1}, {"4\xC1", -1},
  };
  for (const Case& c : CASES) {
    NotesDocument doc;
    std::vector<LineProblem> problems;
    parse_notes(std::string(c.field) + "\tNAMED\n", IMAGE, nullptr, doc, &problems);
    const int32_t found = doc.set.notes.empty() ? -1 : doc.set.notes[0].address;
    EXPECT_EQ(c.address, found) << c.field;
    EXPECT_EQ(c.address < 0 ? 1u : 0u, problems.size()) << c.field;
  }
}
