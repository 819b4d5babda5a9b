/*
 * Checks the names of addresses over a small set of tables and notes written to files, then the
 * French messages about notes. The first three tests build the same Sources and ask it in both
 * directions, from address to names and from name to address, and then through changes to the
 * notes. The last two work on a bare NotesStore, comparing whole messages, so a change of wording
 * or padding shows here.
 */
#include "names/names.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/console.h"
#include "tests/support/test_support.h"

namespace {

// The tables and the notes of one image, with the seam over them.
struct Sources {
  EntryTables tables;
  NotesStore notes;
  // Holds references to the two members above, which are declared first so that they are destroyed
  // after it.
  Names names{tables, notes};
  std::vector<LineProblem> problems;

  // The files have relative names, so each test makes its ScopedTempDir first. The tables are
  // loaded before the notes because owner_check() walks them while the notes load: that is how
  // BOTH at 00500 is refused, being the table name of 00200. The capture keeps what the table
  // loads print out of the test's output.
  Sources() {
    write_file("S.ADD", "=SAVE EQU #00100\n=BOTH EQU #00200\n");
    write_file("U.ADD", "=USAVE EQU #00100\n=ONLYU EQU #00300\n");
    start_capture();
    tables.load("S", TABLE_SUPPORTED);
    tables.load("U", TABLE_UNSUPPORTED);
    take_capture();
    write_file("ROM.notes", "00100\tMine\n00300\tUser3\n00400\tLone\tc\n00500\tBOTH\n");
    load_notes(notes, "ROM.notes", NotesImage{0x1000, 0, 0x2000}, names.owner_check(), &problems);
  }
};

// Answers every name, so that a test sees when it is asked.
struct EveryName : NameSource {
  // An answer of 0x999 shows that the tables and the notes had both failed, since no entry or note
  // lies there.
  int32_t address_of(std::string_view name) const override { return name == "L_00042" ? 0x42 : 0x999; }
};

TEST(Names, EveryNameOfAnAddressInDisplayOrder) {
  ScopedTempDir dir;
  Sources s;
  struct Case {
    int32_t address;
    const char* text;
    int first;
    const char* primary;
  } const CASES[] = {
      {0x100, "SAVE         ~Mine        ", 'S', "~Mine"},   // the tables' first, the user's stands for it
      {0x200, "BOTH         ", 'B', "=BOTH"},
      {0x300, "_ONLYU        ~User3       ", '_', "~User3"},  // unsupported only where no supported one is
      {0x400, "~Lone        ", '~', "~Lone"},
      {0x500, "", 0, ""},                                    // its line was refused: BOTH is 00200's
  };
  for (const Case& c : CASES) {
    // A fresh string for each case, since at() appends to what it is given.
    std::string text;
    EXPECT_EQ(c.first, s.names.at(c.address, text)) << std::hex << c.address;
    EXPECT_EQ(c.text, text) << std::hex << c.address;
    EXPECT_EQ(c.primary, s.names.primary_name(c.address)) << std::hex << c.address;
  }
}

TEST(Names, TypedNamesAndTheOtherSources) {
  ScopedTempDir dir;
  Sources s;
  const EveryName more;
  // A bare name is not looked up in table 1, so ONLYU fails where _ONLYU succeeds. A mark also
  // confines the search: "=Mine" does not reach the notes, nor "~SAVE" the tables. Case counts, as
  // "mine" shows.
  struct Case {
    const char* typed;
    int32_t address, with_more;
  } const CASES[] = {
      {"=SAVE", 0x100, 0x100}, {"SAVE", 0x100, 0x100},   {"_ONLYU", 0x300, 0x300}, {"ONLYU", -1, 0x999},
      {"~Mine", 0x100, 0x100}, {"Mine", 0x100, 0x100},   {"=Mine", -1, 0x999},     {"~SAVE", -1, 0x999},
      {"L_00042", -1, 0x42},   {"mine", -1, 0x999},
  };
  for (const Case& c : CASES) {
    EXPECT_EQ(c.address, s.names.address_of(c.typed)) << c.typed;
    EXPECT_EQ(c.with_more, s.names.address_of(c.typed, &more)) << c.typed;
  }
  // The nearest name may come from either side: 0x2FF falls back to the table's 0x200, past the
  // note at 0x100, while 0x450 finds 0x400, which only a note names.
  struct Below {
    int32_t address, named;
  } const BELOW[] = {{0x50, -1}, {0x100, 0x100}, {0x150, 0x100}, {0x2FF, 0x200}, {0x450, 0x400}};
  for (const Below& b : BELOW) EXPECT_EQ(b.named, s.names.at_or_below(b.address)) << std::hex << b.address;
}

TEST(Names, AUsersNameIsNoTableNameOfAnotherAddress) {
  ScopedTempDir dir;
  Sources s;
  ASSERT_EQ(1u, s.problems.size());
  EXPECT_EQ(4, s.problems[0].line);
  EXPECT_EQ(LINE_NAME_OWNED, s.problems[0].fault);
  EXPECT_EQ(0x200, s.problems[0].other);
  // Both tables count, 13 characters of a name significant; its own
  // address may have it.
  struct Case {
    int32_t address;
    const char* name;
    ChangeRefusal refusal;
    int32_t other;
  } const CASES[] = {
      {0x400, "SAVE", CHANGE_NAME_OWNED, 0x100},
      {0x400, "USAVE", CHANGE_NAME_OWNED, 0x100},
      {0x400, "Mine", CHANGE_NAME_TAKEN, 0x100},
      {0x100, "SAVE", CHANGE_DONE, -1},
  };
  // The changes act on one store, so the order of the rows matters: the last renames 0x100 from
  // Mine to SAVE, and Mine would no longer be taken if that row came before the third. The checks
  // after the loop rely on that rename.
  for (const Case& c : CASES) {
    ChangeOutcome o = change_notes(s.notes, NoteChange{SET_NAME, c.address, c.name});
    EXPECT_EQ(c.refusal, o.refusal) << c.name;
    EXPECT_EQ(c.other, o.other) << c.name;
  }
  EXPECT_EQ(0x100, s.names.address_of("~SAVE"));
  std::vector<NamedEntry> users = s.names.user_names();
  std::vector<std::string> sorted;
  // The addresses come out in decimal: 1024 is 0x400, 256 is 0x100 and 768 is 0x300.
  for (const NamedEntry& e : users) sorted.push_back(e.name + "@" + std::to_string(e.address));
  EXPECT_EQ((std::vector<std::string>{"Lone@1024", "SAVE@256", "User3@768"}), sorted);
}

TEST(NotesReport, WarningsNameTheFileAndTheLine) {
  ScopedTempDir dir;
  write_file("n.notes", "# zarnik notes: image 1 00000000\n10\tOK\nzz\tBAD\n20\tADD\n");
  NotesStore store;
  std::vector<LineProblem> problems;
  LoadOutcome loaded = load_notes(store, "n.notes", NotesImage{0x40, 0xABCDEF01, 0x80}, nullptr, &problems);
  // Clears a mark that earlier code may have left, so that the last check speaks for the warnings
  // alone.
  clear_failure_reported();
  start_capture();
  report_notes_load(store, loaded, problems);
  // Outside batch use a warning shows where failures do, among the output.
  EXPECT_EQ(
      "Notes n.notes faites sur une autre image (1 octets, somme 00000000 ; celle-ci : 64 octets, somme ABCDEF01)\n"
      "Notes n.notes, ligne 3 : adresse illisible ; ligne gardée telle quelle\n"
      "Notes n.notes, ligne 4 : nom refusé (il se lit comme une adresse hexa) ; ligne gardée telle quelle\n",
      take_capture());
  EXPECT_EQ("", take_failure_capture());
  EXPECT_FALSE(failure_reported());
}

// A change not written says why in words: the notes' own wait and bound,
// the system's text for the rest.
TEST(NotesReport, AChangeNotWrittenSaysWhyInWords) {
  NotesStore store;
  // Nothing is loaded or written: the path only has to appear in the message, which is built from
  // the outcome filled in by hand.
  store.path = "n.notes";
  struct Case {
    int error;
    const char* failure;
    std::string words;
  } const CASES[] = {
      {EWOULDBLOCK, "", "un autre programme garde le verrou du répertoire depuis plus de 5 s"},
      {EFBIG, "", "plus de 256 Mio, trop pour des notes"},
      {EACCES, "", std::strerror(EACCES)},
      {0, "c'est un tube", "c'est un tube"},
  };
  for (const Case& c : CASES) {
    ChangeOutcome outcome;
    outcome.error = c.error;
    outcome.failure = c.failure;
    EXPECT_EQ("Erreur: écriture des notes n.notes impossible (" + c.words + ") : la note est gardée pour cette session\n",
              note_change_failure(store, NoteChange{SET_NAME, 0x10, "X"}, outcome));
  }
}

}  // namespace
