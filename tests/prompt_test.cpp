// zarnik's prompt on a pseudo-terminal: editing, recall, completion, Ctrl-C,
// Ctrl-D and the keys of a listing's wait.
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/support/process.h"
#include "tests/support/terminal_expect.h"
#include "tests/support/test_support.h"

namespace {

const std::string ZARNIK = ZARNIK_BINARY;
// Where the Terminal helper puts a session's recall history.
const std::string HISTORY = ".state/zarnik/history";

// Zero nibbles, listed by D as two-nibble lines, and a few names.
void write_session_files() {
  write_file("ROM48.BIN", rom_bytes_of(std::string(512, '0')));
  write_file("ENTR48.ADD", "* supported\r\n=SAVPTR EQU #00010\r\n=SAVE EQU #00020\r\n=xSIN EQU #00030\r\n");
  write_file("UENTR48.ADD", "=SaveX EQU #00040\r\n");
}

void write_history(const std::string& lines) {
  mkdir(".state", 0700);
  mkdir(".state/zarnik", 0700);
  write_file(HISTORY, lines);
}

// The first line of a D listing at address (below 0x100).
std::string listed_at(const char* address) { return std::string("\n000") + address + " 00 "; }

// A session on a terminal, at its first prompt.
Terminal start_session() {
  Terminal t(ZARNIK);
  t.wait_for("Zarnik: ");
  return t;
}

// Runs a listing command line and leaves the listing at its first page's
// wait (the pager's hint begins with reverse video), back at the prompt.
void list_first_page(Terminal& t, const std::string& line) {
  t.type(line);
  t.wait_for("\x1b[7m");
  t.type("\x1b");
  t.wait_for("Zarnik: ");
}

TEST(Prompt, EditingRecallAndCompletionMakeTheLine) {
  ScopedTempDir dir;
  write_session_files();
  struct Case {
    const char* name;
    const char* keys;
    const char* address;  // where the line's D listing starts
  };
  const Case cases[] = {
      {"Left, then typing", "D 0\x1b[D" "5\r", "50"},
      {"Ctrl-A, Ctrl-D, typing", "X 60\x01\x04" "D\r", "60"},
      {"Ctrl-W", "D 77\x17" "60\r", "60"},
      {"Ctrl-U", "X 12\x15" "D 70\r", "70"},
      {"Up: a line of an earlier session", "\x1b[A\r", "80"},
      {"Up twice, Down", "\x1b[A\x1b[A\x1b[B\r", "80"},
      {"Tab, one match", "D savp\t\r", "10"},
      {"Tab, another case", "D XSI\t\r", "30"},
      {"Tab, the supported table's mark", "D =SAVE\t\r", "20"},
      {"Tab, the unsupported table's mark", "D _s\t\r", "40"},
      {"Tab, a name of the unsupported table only", "D savex\t\r", "40"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_history("D 90\nD 80\n");
    Terminal t = start_session();
    t.type(c.keys);
    EXPECT_TRUE(t.wait_for(listed_at(c.address))) << t.rest();
    t.type("\x1bQ\r");
    expect_end_with_settings_restored(t, 0);
  }
}

TEST(Prompt, ResizeAndCtrlLDrawTheLineAgain) {
  ScopedTempDir dir;
  write_session_files();
  Terminal t = start_session();
  t.type("D 1");
  ASSERT_TRUE(t.wait_for("D 1"));
  t.resize(30, 60);
  EXPECT_TRUE(t.wait_for("Zarnik: D 1")) << t.rest();
  t.type("\x0c");  // Ctrl-L: the screen cleared, then the prompt and the line
  EXPECT_TRUE(t.wait_for("\x1b[2J"));
  EXPECT_TRUE(t.wait_for("Zarnik: D 1")) << t.rest();
  t.type("0\r");
  EXPECT_TRUE(t.wait_for(listed_at("10")));
  t.type("\x1bQ\r");
  expect_end_with_settings_restored(t, 0);
}

// Whether every drawing of text after the first begins a row: a carriage
// return before it, escape sequences aside.
bool each_drawn_from_the_start_of_a_row(const std::string& transcript, const std::string& text) {
  size_t at = transcript.find(text);
  while ((at = transcript.find(text, at + 1)) != std::string::npos) {
    size_t k = at;
    for (;;) {
      // Steps back over a CSI sequence that ends just before k.
      size_t esc = transcript.rfind('\x1b', k);
      bool sequence = esc != std::string::npos && esc + 1 < k && transcript[esc + 1] == '[' &&
                      transcript.find_first_not_of("0123456789;", esc + 2) == k - 1;
      if (!sequence) break;
      k = esc;
    }
    if (k == 0 || (transcript[k - 1] != '\r' && transcript[k - 1] != '\n')) return false;
  }
  return true;
}

TEST(Prompt, ResizesWhileTypingDrawTheLineOnceEach) {
  ScopedTempDir dir;
  write_session_files();
  Terminal t = start_session();
  t.type("D 1");
  ASSERT_TRUE(t.wait_for("D 1"));
  for (int columns : {60, 50, 40}) {
    t.resize(24, columns);
    EXPECT_TRUE(t.wait_for("Zarnik: D 1")) << t.rest();
  }
  EXPECT_TRUE(each_drawn_from_the_start_of_a_row(t.text(), "Zarnik: D 1")) << t.text();
  t.type("0\r");
  EXPECT_TRUE(t.wait_for(listed_at("10")));
  t.type("\x1bQ\r");
  expect_end_with_settings_restored(t, 0);
}

// The characters of a UTF-8 text.
size_t characters_of(const std::string& text) {
  size_t n = 0;
  for (unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}

TEST(Prompt, PageHintFitsTheWindow) {
  ScopedTempDir dir;
  write_session_files();
  for (int columns : {80, 40, 12}) {
    SCOPED_TRACE(columns);
    Terminal t = start_session();
    t.resize(24, columns);
    t.type("D 0\r");
    ASSERT_TRUE(t.wait_for("\x1b[7m"));
    ASSERT_TRUE(t.wait_for("\x1b[m"));
    std::string hint = t.last().substr(0, t.last().size() - 3);
    EXPECT_LT(characters_of(hint), static_cast<size_t>(columns)) << hint;
    if (columns == 80) {
      EXPECT_EQ(" Entrée, Espace : page suivante   Échap, q : fin ", hint);
    }
    t.type("\x1bQ\r");
    expect_end_with_settings_restored(t, 0);
  }
}

// Typed characters beyond ASCII reach the command as typed.
TEST(Prompt, TextBeyondAsciiUnderAUtf8Locale) {
  ScopedTempDir dir;
  write_session_files();
  write_file("ENTR48.ADD", "=école EQU #00050\r\n=SAVE EQU #00020\r\n");
  const struct {
    const char* keys;
    const char* shown;
  } cases[] = {
      {"D café\r", "Symbole café inconnu\r\n"},
      {"D 😀😀\r", "Symbole 😀😀 inconnu\r\n"},
      {"N é*\r", "N é*\r\n00050 =école\r\n1 entrée\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    Terminal t(ZARNIK, {}, {"LANG=C.UTF-8", "LC_ALL=C.UTF-8"});
    ASSERT_TRUE(t.wait_for("Zarnik: "));
    t.type(c.keys);
    EXPECT_TRUE(t.wait_for(c.shown)) << t.rest();
    t.type("Q\r");
    expect_end_with_settings_restored(t, 0);
  }
}

TEST(Prompt, TabWithSeveralMatchesGivesTheCommonPartThenTheList) {
  ScopedTempDir dir;
  write_session_files();
  Terminal t = start_session();
  t.type("D sav\t\t");
  ASSERT_TRUE(t.wait_for("_SaveX")) << t.rest();
  std::string listed = t.last();
  // Each with its table's mark, as N shows it.
  for (const char* shown : {"=SAVE ", "=SAVPTR", "_SaveX"})
    EXPECT_NE(std::string::npos, listed.find(shown)) << shown << " in " << listed;
  // The line holds the common part, spelled as the entries file does.
  t.type("\r");
  EXPECT_TRUE(t.wait_for("Symbole SAV inconnu")) << t.rest();
  t.type("Q\r");
  EXPECT_EQ(0, t.finish());
}

TEST(Prompt, RecallFileKeepsEachNewLineOnce) {
  ScopedTempDir dir;
  write_session_files();
  write_history("D 90\n");
  Terminal t = start_session();
  for (const char* line : {"D 10\r", "D 10\r", "D 20\r"}) list_first_page(t, line);
  t.type("Q\r");
  EXPECT_EQ(0, t.finish());
  // The Q that ended the session is no line to recall.
  EXPECT_EQ("D 90\nD 10\nD 20\n", read_file(HISTORY));
  Terminal next = start_session();
  next.type("\x1b[A\r");
  EXPECT_TRUE(next.wait_for(listed_at("20"))) << next.rest();
  next.type("\x1b q \r");
  EXPECT_EQ(0, next.finish());
  EXPECT_EQ("D 90\nD 10\nD 20\n", read_file(HISTORY));
}

// On a terminal the start-up says which notes file it loaded and how many
// notes it holds.
TEST(Prompt, StartUpSaysWhichNotesItLoaded) {
  ScopedTempDir dir;
  write_session_files();
  write_file("ROM48.BIN.notes", "00010\tmine\n00020\t\ta comment\n");
  Terminal t = start_session();
  EXPECT_NE(std::string::npos, t.last().find("Chargement de UENTR48.IDX ... 1 entrées\r\n"
                                             "Chargement de ROM48.BIN.notes ... 2 notes\r\n"))
      << t.last();
  t.type("Q\r");
  EXPECT_EQ(0, t.finish());
}

TEST(Prompt, RecallFileTrimmedToItsLastThousandLines) {
  ScopedTempDir dir;
  write_session_files();
  std::string lines;
  for (int k = 0; k < 1500; ++k) lines += "D " + std::to_string(k) + "\n";
  write_history(lines);
  Terminal t = start_session();
  t.type("\x1b[A\r");  // the newest: D 1499
  EXPECT_TRUE(t.wait_for("\n01499 00 ")) << t.rest();
  t.type("\x1bQ\r");
  EXPECT_EQ(0, t.finish());
  // The recalled line repeats the one before it: not stored again.
  std::string kept;
  for (int k = 500; k < 1500; ++k) kept += "D " + std::to_string(k) + "\n";
  EXPECT_EQ(kept, read_file(HISTORY));
}

// A history kept elsewhere behind a symbolic link is trimmed through the
// link: the link stays, its target holds the lines.
TEST(Prompt, RecallFileBehindALinkIsTrimmedThroughIt) {
  ScopedTempDir dir;
  write_session_files();
  std::string lines;
  for (int k = 0; k < 1500; ++k) lines += "D " + std::to_string(k) + "\n";
  mkdir("dotfiles", 0700);
  write_file("dotfiles/history", lines);
  write_history("");
  unlink(HISTORY.c_str());
  ASSERT_EQ(0, symlink("../../dotfiles/history", HISTORY.c_str()));
  Terminal t = start_session();
  t.type("Q\r");
  EXPECT_EQ(0, t.finish());
  struct stat st;
  ASSERT_EQ(0, lstat(HISTORY.c_str(), &st));
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  std::string kept;
  for (int k = 500; k < 1500; ++k) kept += "D " + std::to_string(k) + "\n";
  EXPECT_EQ(kept, read_file("dotfiles/history"));
}

// A FIFO where the history would be: no history, said once; the session
// goes on and the FIFO stays.
TEST(Prompt, RecallFileThatIsAFifoIsLeftAlone) {
  ScopedTempDir dir;
  write_session_files();
  write_history("");
  unlink(HISTORY.c_str());
  ASSERT_EQ(0, mkfifo(HISTORY.c_str(), 0600));
  Terminal t = start_session();
  EXPECT_NE(std::string::npos, t.last().find("Historique des commandes non conservé : " + dir.path() + "/" +
                                             HISTORY + " : c'est un tube\r\n"))
      << t.last();
  list_first_page(t, "D 10\r");
  t.type("Q\r");
  expect_end_with_settings_restored(t, 0);
  struct stat st;
  ASSERT_EQ(0, lstat(HISTORY.c_str(), &st));
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST(Prompt, TwoSessionsAtOnceKeepEveryLine) {
  ScopedTempDir dir;
  write_session_files();
  Terminal a = start_session();
  Terminal b = start_session();
  for (int k = 0; k < 3; ++k) {
    for (Terminal* t : {&a, &b})
      list_first_page(*t, std::string(t == &a ? "D 1" : "D 2") + std::to_string(k) + "\r");
  }
  a.type("Q\r");
  EXPECT_EQ(0, a.finish());
  b.type("Q\r");
  EXPECT_EQ(0, b.finish());
  EXPECT_EQ("D 10\nD 20\nD 11\nD 21\nD 12\nD 22\n", read_file(HISTORY));
}

TEST(Prompt, HistoryThatCannotBeKeptIsReportedOnceAndTheSessionGoesOn) {
  ScopedTempDir dir;
  write_session_files();
  write_file(".state", "a file where the folder would go");
  Terminal t(ZARNIK);
  ASSERT_TRUE(t.wait_for("Zarnik: "));
  const std::string said = "Historique des commandes non conservé : " + dir.path() + "/.state/zarnik (erreur 20)\r\n";
  EXPECT_NE(std::string::npos, t.last().find(said)) << t.last();
  t.type("D 10\r");
  EXPECT_TRUE(t.wait_for(listed_at("10")));
  t.type("\x1bQ\r");
  expect_end_with_settings_restored(t, 0);
  EXPECT_EQ(std::string::npos, t.text().find("Historique", t.text().find(said) + 1));
}

TEST(Prompt, ALineOfMoreThan81CharactersIsRefused) {
  ScopedTempDir dir;
  write_session_files();
  Terminal t = start_session();
  t.type("D " + std::string(80, '1') + "\r");
  EXPECT_TRUE(t.wait_for("Erreur: ligne trop longue (81 caractères au plus)\r\nZarnik: ")) << t.rest();
  t.type("D " + std::string(78, '0') + "1\r");  // 81 characters: taken
  EXPECT_TRUE(t.wait_for(listed_at("01")));
  t.type("\x1bQ\r");
  expect_end_with_settings_restored(t, 0);
}

TEST(Prompt, CtrlDOnAnEmptyLineEndsTheSessionOnALineOfItsOwn) {
  ScopedTempDir dir;
  write_session_files();
  Terminal t = start_session();
  t.type("\x04");
  expect_end_with_settings_restored(t, 0);
  const std::string& text = t.text();
  EXPECT_EQ("Zarnik: \r\n", text.substr(text.rfind("Zarnik: "))) << text;
}

TEST(Prompt, CtrlCDiscardsTheLine) {
  ScopedTempDir dir;
  write_session_files();
  Terminal t = start_session();
  t.type("D 10\x03");
  ASSERT_TRUE(t.wait_for("Zarnik: "));
  t.type("D 20\r");
  EXPECT_TRUE(t.wait_for(listed_at("20")));
  EXPECT_EQ(std::string::npos, t.text().find(listed_at("10")));
  t.type("\x1bQ\r");
  expect_end_with_settings_restored(t, 0);
  // The discarded line is not recalled.
  EXPECT_EQ("D 20\n", read_file(HISTORY));
}

// Ctrl-C in the middle of commands that run long: each ends as Esc ends it
// and the prompt comes back.
TEST(Prompt, CtrlCStopsLongCommands) {
  ScopedTempDir dir;
  // A program of many system binaries, with no end: O runs on and never
  // waits; R walks one binary after the other.
  std::string nibbles = "D9D20";
  for (int i = 0; i < 40000; ++i) nibbles += "1192000000";
  write_file("ROM48.BIN", rom_bytes_of(nibbles));
  struct Case {
    const char* name;
    const char* line;
    const char* shown_first;
    const char* shown_at_the_end;
  };
  const Case cases[] = {
      {"a search over a long range", "S 0 7FFFFFFF 92\r", " 00011  ", "\r\nZarnik: "},
      {"a walk", "R 5\r", "0000F 0000F", "(end ROM )\r\nZarnik: "},
      {"an object display that never waits", "O 0\r", "0000F  02911", "Zarnik: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Terminal t = start_session();
    t.type(c.line);
    ASSERT_TRUE(t.wait_for(c.shown_first));
    t.type("\x03");
    EXPECT_TRUE(t.wait_for(c.shown_at_the_end)) << t.rest().substr(0, 300);
    t.type("Q\r");
    expect_end_with_settings_restored(t, 0);
    // The program's last binary was never reached.
    EXPECT_EQ(std::string::npos, t.text().find("61A7B  02911"));
    EXPECT_EQ(std::string::npos, t.text().find(" 61A7D "));
  }
}

TEST(Prompt, KeysOfAListingsWait) {
  ScopedTempDir dir;
  write_session_files();
  Terminal t = start_session();
  t.type("D 0\r");
  ASSERT_TRUE(t.wait_for("\x1b[7m"));
  // Space: the next page, and the hint erased before it.
  t.type(" ");
  ASSERT_TRUE(t.wait_for("\r\x1b[K"));
  EXPECT_EQ("00028 00 ", t.next(9));
  ASSERT_TRUE(t.wait_for("\x1b[7m"));
  // q: the end of the listing.
  t.type("q");
  ASSERT_TRUE(t.wait_for("\r\x1b[KZarnik: "));
  // A letter: the end, and the beginning of the next command line.
  t.type("D 0\r");
  ASSERT_TRUE(t.wait_for("\x1b[7m"));
  t.type("O");
  t.type(" 5\r");
  EXPECT_TRUE(t.wait_for("\n00005  00000  ")) << t.rest();
  t.type("Q\r");
  expect_end_with_settings_restored(t, 0);
  EXPECT_EQ("D 0\nO 5\n", read_file(HISTORY));
}

}  // namespace
