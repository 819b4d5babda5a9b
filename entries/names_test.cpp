#include "entries/names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entries/entries.h"
#include "platform/console.h"
#include "tests/support/test_support.h"

namespace {

TEST(NameMatches, StarsQuestionMarksAndCase) {
  struct Case {
    const char* motif;
    const char* name;
    bool matches;
  };
  const Case cases[] = {
      {"SAV*", "SAVPTR", true},   {"sav*", "SAVPTR", true},   {"*PTR", "SAVPTR", true},
      {"?DUP", "2DUP", true},     {"?DUP", "DUP", false},     {"?DUP", "12DUP", false},
      {"*", "", true},            {"*", "x", true},           {"SAV", "SAVPTR", false},
      {"S*P*R", "SAVPTR", true},  {"S*P*X", "SAVPTR", false}, {"*A*A*", "ABABA", true},
      {"x?IN", "XSIN", true},     {"[AB]", "[AB]", true},     {"*[*", "A[B", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.motif) + " " + c.name);
    EXPECT_EQ(c.matches, name_matches(c.motif, c.name));
  }
}

class Names : public ::testing::Test {
 protected:
  void SetUp() override {
    load_entry_tables_of(
        "* supported\r\n=SAVPTR EQU #0679B\r\n=xSIN EQU #1A2B3\r\n=SAVE EQU #00100\r\n"
        "=DUP EQU #03188\r\n=NOADDRESS\r\n",
        "=SaveX EQU #00200\r\n=DUP EQU #03188\r\n=2DUP EQU #03244\r\n");
  }
  ScopedTempDir dir;

  static std::vector<std::string> completing(const std::string& word) {
    std::vector<std::string> names;
    names_completing(test_workspace().entries(), {}, word, names);
    return names;
  }
};

TEST_F(Names, CompletionIgnoresCaseAndKeepsTheMark) {
  using V = std::vector<std::string>;
  // Without a mark, a name of the unsupported table only comes with its
  // own: the bare name would not resolve.
  EXPECT_EQ((V{"SAVE", "_SaveX", "SAVPTR"}), completing("sav"));
  EXPECT_EQ((V{"_SaveX"}), completing("savex"));
  EXPECT_EQ((V{"=SAVE", "=SAVPTR"}), completing("=sav"));
  EXPECT_EQ((V{"_SaveX"}), completing("_SAV"));
  EXPECT_EQ((V{"xSIN"}), completing("XSI"));
  // A name in both tables is offered once.
  EXPECT_EQ((V{"DUP"}), completing("du"));
  EXPECT_EQ((V{}), completing("ZZ"));
  EXPECT_EQ(7u, completing("").size());  // eight entries, DUP twice
}

// What Tab offers: the list as N shows it, and the part that all share,
// marked only when every name needs the mark.
TEST_F(Names, CompletionsShowTheMarksAndTheCommonPart) {
  using V = std::vector<std::string>;
  const struct {
    const char* word;
    V shown;
    const char* common;
  } cases[] = {
      {"sav", {"=SAVE", "_SaveX", "=SAVPTR"}, "SAV"},
      {"2", {"_2DUP"}, "_2DUP"},
      {"_", {"_2DUP", "_DUP", "_SaveX"}, "_"},
      {"=s", {"=SAVE", "=SAVPTR"}, "=SAV"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    Completions found;
    names_completing(test_workspace().entries(), {}, c.word, found);
    EXPECT_EQ(c.shown, found.shown);
    EXPECT_EQ(c.common, found.common);
  }
}

TEST_F(Names, ListingSortedByNameWithAddressMarkAndCount) {
  start_capture();
  list_entry_names(test_workspace().entries(), {}, "");
  EXPECT_EQ(
      "03244 _2DUP\n"
      "03188 =DUP\n"
      "03188 _DUP\n"
      "      =NOADDRESS\n"
      "00100 =SAVE\n"
      "00200 _SaveX\n"
      "0679B =SAVPTR\n"
      "1A2B3 =xSIN\n"
      "8 entrées\n",
      take_capture());

  start_capture();
  list_entry_names(test_workspace().entries(), {}, " *dup ignored");
  EXPECT_EQ("03244 _2DUP\n03188 =DUP\n03188 _DUP\n3 entrées\n", take_capture());

  start_capture();
  list_entry_names(test_workspace().entries(), {}, "=SAV*");
  EXPECT_EQ("00100 =SAVE\n0679B =SAVPTR\n2 entrées\n", take_capture());

  start_capture();
  list_entry_names(test_workspace().entries(), {}, "Q*");
  EXPECT_EQ("0 entrée\n", take_capture());
}

// A name that its file lists twice at one address is one line; at another
// address, or in the other table, it is another entry.
TEST_F(Names, RepeatedEntryListedOnce) {
  load_entry_tables_of("=IDUP EQU #0716B\r\n=IDUP EQU #0716B\r\n=IDUP EQU #00300\r\n=IDUP EQU #0716B\r\n",
                       "=IDUP EQU #0716B\r\n=IDUP EQU #0716B\r\n");
  start_capture();
  list_entry_names(test_workspace().entries(), {}, "IDUP");
  EXPECT_EQ("0716B =IDUP\n00300 =IDUP\n0716B _IDUP\n3 entrées\n", take_capture());
}

// Each name of an address comes back with the mark it is typed with, the
// unsupported table's on every one of its names, the user's after them.
TEST_F(Names, MarkedNamesOfAnAddress) {
  load_entry_tables_of("=ONE EQU #00100\r\n=TWO EQU #00100\r\n", "=THREE EQU #00200\r\n=FOUR EQU #00200\r\n");
  std::string text;
  tables_names_at(test_workspace().entries(), 0x100, text);
  EXPECT_EQ((std::vector<std::string>{"=ONE", "=TWO"}), marked_names(text));
  tables_names_at(test_workspace().entries(), 0x200, text);
  EXPECT_EQ((std::vector<std::string>{"_THREE", "_FOUR"}), marked_names(text));
  EXPECT_EQ((std::vector<std::string>{"_A", "_B", "~mine"}), marked_names("_A           B            ~mine"));
}

// Where each name of a names text stands and the mark it is typed back
// with: the unsupported table's mark on its first name only, the user's
// "~" of its own, the blanks that pad a name passed over, however many.
TEST(NamesWalk, OffsetLengthAndMarkOfEachName) {
  struct Name {
    size_t offset, length;
    std::string mark;
    bool operator==(const Name& other) const {
      return offset == other.offset && length == other.length && mark == other.mark;
    }
  };
  const struct {
    const char* text;
    std::vector<Name> names;
  } CASES[] = {
      {"", {}},
      {"             ", {}},
      {"ONE          TWO          ", {{0, 3, "="}, {13, 3, "="}}},
      {"_THREE       FOUR         ", {{0, 6, ""}, {13, 4, "_"}}},
      {"ONE          ~mine        ", {{0, 3, "="}, {13, 5, ""}}},
      // Unpadded at its end, as a span of a listing line holds it.
      {"_A           B            ~mine", {{0, 2, ""}, {13, 1, "_"}, {26, 5, ""}}},
      // A name of 16 characters keeps one blank.
      {"ABCDEFGHIJKLMNOP B            ", {{0, 16, "="}, {17, 1, "="}}},
      // An entry whose name is its mark alone shows as blanks only.
      {"             FOO          ", {{13, 3, "="}}},
  };
  for (const auto& c : CASES) {
    std::vector<Name> got;
    NamesWalk walk(c.text);
    for (NameInText name; walk.next(name);) got.push_back({name.offset, name.length, name.mark});
    EXPECT_TRUE(c.names == got) << "\"" << c.text << "\": " << got.size() << " names";
  }
}

// A control character (C0 or C1) or a byte that is no UTF-8 of an entries
// file reaches no listing as itself: N, the list of Tab and the names text
// show it escaped, as typed text is.
TEST_F(Names, ControlCharactersOfNamesShownEscaped) {
  load_entry_tables_of("=\x1b[31mRED EQU #00100\r\n=C\xC2\x9B" "1m EQU #00300\r\n=B\xFF" "D\xC3\xA9 EQU #00400\r\n",
                       "=T\aB EQU #00200\r\n");
  start_capture();
  list_entry_names(test_workspace().entries(), {}, "");
  EXPECT_EQ("00100 =\\1B[31mRED\n00400 =B\\FFD\xC3\xA9\n00300 =C\\9B1m\n00200 _T\\07B\n4 entrées\n", take_capture());
  Completions found;
  names_completing(test_workspace().entries(), {}, "\x1b", found);
  EXPECT_EQ(std::vector<std::string>{"\x1b[31mRED"}, found.texts);  // as it resolves
  EXPECT_EQ(std::vector<std::string>{"=\\1B[31mRED"}, found.shown);
  std::string text;
  tables_names_at(test_workspace().entries(), 0x100, text);
  EXPECT_EQ("\\1B[31mRED   ", text);
  tables_names_at(test_workspace().entries(), 0x200, text);
  EXPECT_EQ("_T\\07B        ", text);
  tables_names_at(test_workspace().entries(), 0x300, text);
  EXPECT_EQ("C\\9B1m       ", text);
  tables_names_at(test_workspace().entries(), 0x400, text);
  EXPECT_EQ("B\\FFD\xC3\xA9      ", text);
}

// Completion inserts names whole, as the entries file writes them; each
// must find its entry, however long it is.
TEST_F(Names, CompletedNamesResolveToTheirEntries) {
  load_entry_tables_of("=StoUserKeypatch EQU #12345\r\n=SHORT EQU #00100\r\n",
                       "=EvalNoCK:_sup EQU #00200\r\n=StoUserKeypatchX EQU #00300\r\n");
  std::string seen;
  for (const char* mark : {"=", "_"})
    for (const std::string& name : completing(mark))
      seen += name + "@" + std::to_string(tables_symbol_address(test_workspace().entries(), name.c_str())) + " ";
  EXPECT_EQ("=SHORT@256 =StoUserKeypatch@74565 _EvalNoCK:_sup@512 _StoUserKeypatchX@768 ", seen);
}

// Scripted input never waits between pages: the keys of a script are no
// answers to a page.
TEST_F(Names, ScriptedListingIsNotPaged) {
  std::string many;
  for (int k = 0; k < 30; ++k) many += "=N" + std::to_string(10 + k) + " EQU #00" + std::to_string(100 + k) + "\r\n";
  load_entry_tables_of(many, "");
  feed_input("x");
  start_capture();
  list_entry_names(test_workspace().entries(), {}, "N*");
  std::string out = take_capture();
  EXPECT_NE(std::string::npos, out.find("00129 =N39\n30 entrées\n")) << out;
  EXPECT_EQ('x', read_key());
}

}  // namespace
