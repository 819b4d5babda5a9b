#include "notes/name_index.h"
#include "notes/notes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

const NotesImage IMAGE{0x40, 0x12345678, 0x80};

// A table that names TABLENAME at 00010 and SHARED at 00020.
int32_t table_of(std::string_view name, uint64_t = 0) {
  if (name == "TABLENAME") return 0x10;
  if (name == "SHARED") return 0x20;
  return -1;
}

std::string comments_of(const Note* n) {
  std::string all;
  if (!n) return "(none)";
  for (std::string_view c : n->comments()) ((all += "[") += c) += "]";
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
      {"~tilde", NAME_FINE},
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
  parse_notes(HAND_FILE, IMAGE, table_of, doc, &problems);

  const Note* loop = note_at(doc.set, 0x40);
  ASSERT_NE(nullptr, loop);
  EXPECT_EQ("LOOP", loop->name());
  EXPECT_EQ("[the main loop][second comment][same name again]", comments_of(loop));
  EXPECT_EQ("", note_at(doc.set, 0x10)->name());
  EXPECT_EQ("[first of the table]", comments_of(note_at(doc.set, 0x10)));
  EXPECT_EQ("SHARED", note_at(doc.set, 0x20)->name());  // the table's name, at its own address
  EXPECT_EQ("", comments_of(note_at(doc.set, 0x20)));
  EXPECT_EQ("ok", note_at(doc.set, 0x60)->name());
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
      {6, LINE_BAD_ADDRESS, -1},    {9, LINE_BAD_ADDRESS, -1}, {10, LINE_TABLE_NAME, 0x10},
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
  parse_notes(HAND_FILE, IMAGE, table_of, first, nullptr);
  std::string text = format_notes(first, IMAGE);
  std::vector<LineProblem> problems;
  parse_notes(text, IMAGE, table_of, second, &problems);
  EXPECT_EQ(text, format_notes(second, IMAGE));
  EXPECT_TRUE(second.has_header);
  EXPECT_FALSE(notes_of_other_image(second, IMAGE));
  EXPECT_EQ(8u, problems.size());  // the kept lines are as unusable as before
}

// What a reading gives, in a form that two readings can be compared by.
std::string reading_of(const NotesDocument& doc, const std::vector<LineProblem>& problems) {
  std::string all = format_notes(doc, IMAGE);
  for (const LineProblem& p : problems)
    all += "line " + std::to_string(p.line) + " fault " + std::to_string(p.fault) + " name " +
           std::to_string(p.name_fault) + " other " + std::to_string(p.other) + "\n";
  for (const Note& n : doc.set.notes)
    if (!n.name().empty() && note_address_of(doc.set, n.name()) != n.address) all += "lost " + std::string(n.name()) + "\n";
  return all;
}

TEST(ParseNotes, QuickReadingAgreesWithTheLineByLineOne) {
  // Lines that the quick reading takes, lines it leaves to the general
  // one, and names that make it read the file again name by name.
  const std::string long_name(41, 'N');
  const std::string CASES[] = {
      "10\tA\tx\n20\tB\n30\t\tc\n",
      "10\tA\n20\tA\tsecond owner\n10\tA\tsame again\n",              // a name twice
      "30\tTABLENAME\n30\tOTHER\n",                                   // a table's name, then another
      "10\tTABLENAME\n20\tSHARED\n",                                  // tables' names at their own addresses
      "40\tB\n10\tA\n40\t\tc\n10\tZ\n",                               // out of order, a second name
      "40\t\tc\n40\tLATE\n40\tLATER\n",                               // the name after a comment
      "10\tA\tx\r\n20\tB\r\r\n30\tC\t\r\n",                           // CR LF, several CRs
      "10\t\xC3\x89TAT\tcaf\xC3\xA9\n20\tA\tcaf\xC3\xA9\n",           // UTF-8 names and comments
      "10\tBEEF\n20\tbeef1\n30\t" + long_name + "\n",                // names that read as addresses, too long
      "000000010\tA\n80\tPAST\n7FFFFFFFF\tB\n-1\tC\n\tD\n",           // addresses too long, outside, none
      "10\tA\tx\x01y\n20\tB\tx\x7Fy\n30\tC\tz\xC2\x85\n",              // control characters in comments
      "10\tA\n\n# later\n  \n20\tB\n",                                // blank and "#" lines among notes
      "10\t\t\n20\t\n30\n\t\n",                                       // empty fields, no tab
      "10\t A \tc\n20\tB  \n30\tx y\tz\n",                            // blanks around and inside names
      "# zarnik notes: image 64 12345678\n10\tA\n",                   // the image's line
      "10\tA\tno end",
      "\xEF\xBB\xBF" "10\tA\n",
      "00010\tA\n0002G\tB\n000 3\tC\n0004\t\tc\nabcde\tD\n00005\t\n00006",  // five digits, good and bad
      // Control characters and bytes from 0x7F up in names with sixteen
      // bytes or more after them, read sixteen at a time.
      "10\tN\x7FO\tand a comment of some length\n20\tP\x01Q\tand a comment of some length\n"
      "30\tR\xC3\x89S\tand a comment of some length\n40\tT\x7F\n50\tUV\tW\x7FX and more words after it\n",
  };
  auto compare = [](const std::string& text) {
    NotesDocument quick, exact;
    std::vector<LineProblem> quick_problems, exact_problems;
    parse_notes(text, IMAGE, table_of, quick, &quick_problems);
    parse_notes_line_by_line(text, IMAGE, table_of, exact, &exact_problems);
    EXPECT_EQ(reading_of(exact, exact_problems), reading_of(quick, quick_problems)) << text;
  };
  for (const std::string& text : CASES) compare(text);

  // Thousands of names, for the index: some given twice, some to a
  // second address, in an order the monitor would not write.
  const NotesImage wide{0x40000, 0x12345678, 0x80000};
  std::string many;
  for (int k = 0; k < 6000; ++k) {
    const int address = (k * 7919) % 0x40000;
    char line[64];
    std::snprintf(line, sizeof line, "%X\tn_%d\tc\n", address, k % 5000);
    many += line;
  }
  NotesDocument quick, exact;
  std::vector<LineProblem> quick_problems, exact_problems;
  parse_notes(many, wide, nullptr, quick, &quick_problems);
  parse_notes_line_by_line(many, wide, nullptr, exact, &exact_problems);
  EXPECT_EQ(format_notes(exact, wide), format_notes(quick, wide));
  ASSERT_EQ(exact_problems.size(), quick_problems.size());
  EXPECT_EQ(1000u, quick_problems.size());  // the second owners of n_0 to n_999
  for (int k = 0; k < 5000; ++k) {
    const std::string name = "n_" + std::to_string(k);
    EXPECT_EQ((k * 7919) % 0x40000, note_address_of(quick.set, name)) << name;
  }
  EXPECT_EQ(-1, note_address_of(quick.set, "n_5000"));
}

// The tables' prefixes only spare the lookups of names that no table's
// name begins as: the names that do are still looked up, and refused.
TEST(ParseNotes, TablePrefixesSpareOnlyTheLookupsThatCannotFind) {
  const std::string text =
      "30\tTABLENAME\n"  // the table's name of 00010: refused here
      "31\tSHARP\n"      // begins as SHARED does: looked up, not found
      "32\tnothing\n"
      "33\tTAB\n"        // shorter than a prefix
      "20\tSHARED\n";    // the table's own address
  PrefixSet prefixes(2);
  for (const char* name : {"TABLENAME", "SHARED"}) prefixes.insert(name_prefix(name, std::strlen(name)));
  std::vector<std::string> asked;
  auto counting = [&](std::string_view name, uint64_t hash) {
    asked.emplace_back(name);
    return table_of(name, hash);
  };
  NotesDocument plain, filtered;
  std::vector<LineProblem> plain_problems, filtered_problems;
  parse_notes(std::make_shared<const std::string>(text), IMAGE, table_of, plain, &plain_problems);
  parse_notes(std::make_shared<const std::string>(text), IMAGE, counting, filtered, &filtered_problems, &prefixes);
  EXPECT_EQ(reading_of(plain, plain_problems), reading_of(filtered, filtered_problems));
  ASSERT_EQ(1u, filtered_problems.size());
  EXPECT_EQ(LINE_TABLE_NAME, filtered_problems[0].fault);
  // The first reading stops at the table's name; the second, name by name,
  // asks again.
  std::sort(asked.begin(), asked.end());
  asked.erase(std::unique(asked.begin(), asked.end()), asked.end());
  EXPECT_EQ((std::vector<std::string>{"SHARED", "SHARP", "TABLENAME"}), asked);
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

// A note keeps a name and a comment that follow each other in one text
// through one pointer, and anything else in a block: every path between the
// two must keep what the note says.
TEST(NoteTexts, EveryLayoutKeepsTheNameAndTheComments) {
  const std::string far(200, 'x');
  const std::string text = "NAME\tcomment A\t" + far + "second\tLATER" + std::string(70000, 'y');
  const std::string_view all(text);
  const std::string_view name = all.substr(0, 4), comment = all.substr(5, 9);
  const std::string_view second = all.substr(all.find("second"), 6), later = all.substr(all.find("LATER"), 5);
  const std::string_view huge = all.substr(all.find('y')), long_name = all.substr(20, 300);
  enum Op { NAME, COMMENT, CLEAR, UNNAME };
  struct Step {
    Op op;
    std::string_view text;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
    const char* expected;
  } const CASES[] = {
      {"a line's name and comment", {{NAME, name}, {COMMENT, comment}}, "NAME|[comment A]"},
      {"a comment, then a name before it", {{COMMENT, comment}, {NAME, name}}, "NAME|[comment A]"},
      {"a comment, then a name after it", {{COMMENT, comment}, {NAME, later}}, "LATER|[comment A]"},
      {"a comment far after the name", {{NAME, name}, {COMMENT, second}}, "NAME|[second]"},
      {"two comments", {{NAME, name}, {COMMENT, comment}, {COMMENT, second}}, "NAME|[comment A][second]"},
      {"comments cleared, one added",
       {{NAME, name}, {COMMENT, comment}, {COMMENT, second}, {CLEAR, {}}, {COMMENT, comment}},
       "NAME|[comment A]"},
      {"a one-line note's comment cleared", {{NAME, name}, {COMMENT, comment}, {CLEAR, {}}}, "NAME|"},
      {"the name taken away", {{NAME, name}, {COMMENT, comment}, {UNNAME, {}}}, "|[comment A]"},
      {"a comment too long for the line's form", {{NAME, name}, {COMMENT, huge}}, "NAME|[70000 bytes]"},
      {"a name too long for it", {{COMMENT, comment}, {NAME, long_name}}, "300 bytes|[comment A]"},
  };
  auto shown = [](const Note& n) {
    std::string s = n.name().size() > 40 ? std::to_string(n.name().size()) + " bytes" : std::string(n.name());
    s += "|";
    for (std::string_view c : n.comments())
      s += "[" + (c.size() > 40 ? std::to_string(c.size()) + " bytes" : std::string(c)) + "]";
    return s;
  };
  for (const Case& c : CASES) {
    Note note(0x40);
    for (const Step& step : c.steps) {
      if (step.op == NAME) note.set_name(step.text);
      if (step.op == COMMENT) note.add_comment(step.text);
      if (step.op == CLEAR) note.clear_comments();
      if (step.op == UNNAME) note.set_name(std::string_view());
    }
    EXPECT_EQ(c.expected, shown(note)) << c.what;
    Note copy(note);
    EXPECT_EQ(c.expected, shown(copy)) << c.what << " (copy)";
    Note moved(std::move(copy));
    EXPECT_EQ(c.expected, shown(moved)) << c.what << " (moved)";
    moved = note;
    note = Note(0x50);
    EXPECT_EQ(c.expected, shown(moved)) << c.what << " (assigned, original replaced)";
  }
}

TEST(ApplyChange, NamesAndCommentsWithTheirRefusals) {
  NotesDocument doc;
  parse_notes("40\tLOOP\tthe loop\n50\t\tonly a comment\n", IMAGE, table_of, doc, nullptr);
  struct Case {
    ChangeKind kind;
    int32_t address;
    const char* text;
    ChangeRefusal refusal;
    int32_t other;
  } const CASES[] = {
      {SET_NAME, 0x50, "LOOP", CHANGE_NAME_TAKEN, 0x40},
      {SET_NAME, 0x50, "TABLENAME", CHANGE_TABLE_NAME, 0x10},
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
    ChangeOutcome o = apply_change(doc, NoteChange{c.kind, c.address, c.text}, IMAGE, table_of);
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

TEST(NameIndex, FindsWhatItHoldsAndNothingElseAsItGrows) {
  // Grown one name at a time from empty, and reserved at once: every
  // name found with its value after each growth, none of the others.
  std::vector<std::string> names;
  for (int k = 0; k < 5000; ++k) names.push_back("n_" + std::to_string(k * 7919 % 100000));
  for (bool reserved : {false, true}) {
    NameIndex index;
    if (reserved) index.reserve(names.size());
    for (size_t k = 0; k < names.size(); ++k) {
      ASSERT_TRUE(index.insert(names[k], static_cast<int32_t>(k)));
      if ((k & (k + 1)) != 0 && k + 1 != names.size()) continue;  // at 1, 3, 7, 15... and at the end
      for (size_t j = 0; j <= k; ++j) {
        int32_t value = -1;
        ASSERT_TRUE(index.find(names[j], &value)) << names[j] << " after " << k + 1;
        EXPECT_EQ(static_cast<int32_t>(j), value);
      }
      for (size_t j = k + 1; j < names.size(); j += 97) {
        int32_t value = -1;
        EXPECT_FALSE(index.find(names[j], &value)) << names[j] << " after " << k + 1;
      }
    }
    EXPECT_FALSE(index.insert(names[0], 1));
    int32_t value = -1;
    EXPECT_FALSE(index.find("", &value));
    EXPECT_FALSE(index.find(std::string(300, 'x'), &value));
  }
}

TEST(Crc32, KnownValue) {
  EXPECT_EQ(0xCBF43926u, crc32_of("123456789", 9));
  // In pieces as at once.
  EXPECT_EQ(0xCBF43926u, crc32_of("6789", 4, crc32_of("12345", 5)));
  // Long enough for the steps of eight bytes, whole and cut at any byte.
  std::string bytes;
  for (int i = 0; i < 1000; ++i) bytes += static_cast<char>((i * 7 + i / 256) & 0xFF);
  EXPECT_EQ(0x668F073Du, crc32_of(bytes.data(), bytes.size()));
  EXPECT_EQ(0x1524E6CAu, crc32_of(bytes.data(), 13));
  for (size_t cut : {1, 7, 8, 9, 500, 999})
    EXPECT_EQ(0x668F073Du, crc32_of(bytes.data() + cut, bytes.size() - cut, crc32_of(bytes.data(), cut))) << cut;
}

}  // namespace
