// The V command of the real program on a pseudo-terminal, its screen read
// back through a terminal emulator, on the bundled sample.
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/console.h"
#include "tests/support/job.h"
#include "tests/support/process.h"
#include "tests/support/screen.h"
#include "tests/support/terminal_expect.h"
#include "tests/support/test_support.h"

namespace {

const std::string ZARNIK = ZARNIK_BINARY;
const std::string PROMPT = "Zarnik: ";
const char UP[] = "\x1b[A";
const char DOWN[] = "\x1b[B";

// The sample image and its entries files in the current directory.
void write_sample() {
  const std::string examples = SAMPLE_DIR;
  write_file("ENTR48.ADD", read_file(examples + "/ENTR48.ADD"));
  write_file("UENTR48.ADD", read_file(examples + "/UENTR48.ADD"));
  RunResult converted = run_program(DUMP2ROM_BINARY, {examples + "/sample.dump", "ROM48.BIN"}, "");
  ASSERT_EQ(0, converted.status) << converted.errors;
}

// Each test in a directory of its own that holds the sample.
class Navigator : public ::testing::Test {
 protected:
  void SetUp() override { write_sample(); }
  ScopedTempDir dir;
};

// What a batch run prints for one command line.
std::string batch_output(const std::string& line, const std::vector<std::string>& options = {}) {
  std::vector<std::string> args = options;
  args.insert(args.end(), {"-e", line});
  RunResult r = run_program(ZARNIK, args, "");
  EXPECT_EQ(0, r.status) << r.errors;
  return r.output;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// The row the cursor is on: the content row drawn in reverse video (the
// status line, also reversed, is the second row from the bottom).
int cursor_row(const Screen& s) {
  for (int r = 0; r < s.rows() - 2; ++r)
    if (s.reverse(r, 0)) return r;
  return -1;
}

int columns_of(const std::string& text) {
  int n = 0;
  for (char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

std::string status_line(const Screen& s) { return s.row(s.rows() - 2); }

class ViewSession {
 public:
  explicit ViewSession(const std::vector<std::string>& args = {}, const Environment& env = {})
      : terminal(ZARNIK, args, env), screen(terminal) {}
  // Opens the view at address and waits for its first frame.
  bool open(const std::string& address) {
    if (!terminal.wait_for(PROMPT)) return false;
    return screen.key("V " + address + "\r") && screen.alternate();
  }
  // q, then Q at the prompt: the program ends well, the terminal as it was.
  void quit() {
    terminal.type("q");
    EXPECT_TRUE(terminal.wait_for(PROMPT));
    terminal.type("Q\r");
    expect_end_with_settings_restored(terminal, 0);
  }
  Terminal terminal;
  Screen screen;
};

// The rows of the listing part: all but the status and key lines.
std::vector<std::string> content(const Screen& s) {
  std::vector<std::string> rows;
  for (int r = 0; r < s.rows() - 2; ++r) rows.push_back(s.row(r));
  return rows;
}

std::string cursor_text(const Screen& s) {
  int r = cursor_row(s);
  return r < 0 ? "(no cursor)" : s.row(r);
}

// A batch line as the screen shows it: without its trailing blanks.
std::string trimmed(std::string line) {
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

TEST_F(Navigator, FollowingACallAndComingBackGivesTheSameScreen) {
  ViewSession v;
  ASSERT_TRUE(v.open("0")) << v.terminal.text();
  Screen& s = v.screen;
  // The listing as D lists it with its labels, the cursor on its first
  // instruction.
  std::vector<std::string> listed = lines_of(batch_output("D 0", {"-l"}));
  ASSERT_EQ("SUB_00000:", listed[0]);
  for (int r = 0; r < 20; ++r) EXPECT_EQ(trimmed(listed[static_cast<size_t>(r)]), s.row(r)) << r;
  EXPECT_EQ(1, cursor_row(s));
  EXPECT_EQ(0u, status_line(s).find("00000  SUB_00000  code  retour 0")) << status_line(s);

  ASSERT_TRUE(s.key(DOWN));
  ASSERT_TRUE(s.key(DOWN));
  ASSERT_EQ("00009 8F00100            GOSBVL =SAVPTR", cursor_text(s));
  const std::vector<std::string> before = content(s);

  // Enter follows the call: SAVPTR's code from its first line.
  ASSERT_TRUE(s.key("\r"));
  EXPECT_EQ(trimmed(lines_of(batch_output("D SAVPTR"))[0]), cursor_text(s));
  EXPECT_EQ(0u, status_line(s).find("00100  =SAVPTR  code  retour 1")) << status_line(s);
  ASSERT_TRUE(s.key(DOWN));

  // Each key that goes back comes to the same line of the same screen, and
  // forward goes again to where the cursor was.
  // Alt-Left and Alt-Right come as CSI 1;3 D / C, or as ESC before the
  // arrow.
  struct Keys {
    const char* back;
    const char* forward;
  };
  for (Keys keys : {Keys{"\x1b", "]"}, Keys{"\x7f", "]"}, Keys{"\x1b[1;3D", "\x1b[1;3C"}, Keys{"\x1b\x1b[D", "\x1b\x1bOC"}}) {
    const char* back = keys.back;
    SCOPED_TRACE(back);
    ASSERT_TRUE(s.key(back));
    EXPECT_EQ(before, content(s));
    EXPECT_EQ(3, cursor_row(s));
    EXPECT_EQ(0u, status_line(s).find("00009  SUB_00000+9  code  retour 0")) << status_line(s);
    ASSERT_TRUE(s.key(keys.forward));
    EXPECT_EQ(0u, status_line(s).find("00107  =SAVPTR+7  code  retour 1")) << status_line(s);
  }
  // Nowhere further to go: the status line says so and nothing moves.
  ASSERT_TRUE(s.key("]"));
  EXPECT_NE(std::string::npos, status_line(s).find("rien en avant")) << status_line(s);
  ASSERT_TRUE(s.key("\x1b"));
  ASSERT_TRUE(s.key("\x1b"));
  EXPECT_NE(std::string::npos, status_line(s).find("rien en arrière")) << status_line(s);
  // A constant outside the image leads nowhere.
  ASSERT_TRUE(s.key(DOWN));
  ASSERT_EQ("00010 1B0E907            D0=(5) #709E0", cursor_text(s));
  ASSERT_TRUE(s.key("\r"));
  EXPECT_NE(std::string::npos, status_line(s).find("pas de cible")) << status_line(s);
  v.quit();
}

TEST_F(Navigator, UpOverARoutineGivesTheLinesOfDInReverse) {
  struct Case {
    const char* last;   // the routine's last instruction
    const char* range;  // D's range over the routine
    const char* above;  // the display whose last line ends where the routine begins, if any
  };
  const Case cases[] = {{"11A", "D 100 11C", nullptr}, {"E19", "D E05 E20", "O E00"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.range);
    std::vector<std::string> listed = lines_of(batch_output(c.range));
    ViewSession v;
    ASSERT_TRUE(v.open(c.last)) << v.terminal.text();
    Screen& s = v.screen;
    for (size_t k = listed.size(); k-- > 0;) {
      EXPECT_EQ(trimmed(listed[k]), cursor_text(s)) << k;
      if (k > 0) {
        ASSERT_TRUE(s.key(UP));
      }
    }
    // Above the routine's first line, the object that ends there (DUP's
    // heading above its code) or, where the analysis knows of nothing that
    // ends there, no line at all: none is made up.
    ASSERT_TRUE(s.key(UP));
    if (c.above) {
      EXPECT_EQ(trimmed(lines_of(batch_output(c.above)).front()), cursor_text(s));
      ASSERT_TRUE(s.key(DOWN));
    } else {
      EXPECT_NE(std::string::npos, status_line(s).find("rien de connu au-dessus")) << status_line(s);
    }
    EXPECT_EQ(trimmed(listed[0]), cursor_text(s));
    // End and Home: the routine's last and first lines.
    ASSERT_TRUE(s.key("\x1b[F"));
    EXPECT_EQ(trimmed(listed.back()), cursor_text(s));
    ASSERT_TRUE(s.key("\x1b[H"));
    EXPECT_EQ(trimmed(listed.front()), cursor_text(s));
    v.quit();
  }
}

TEST_F(Navigator, UpOverAnObjectGivesTheLinesOfOInReverse) {
  // The program at 01000 named, so that the walk of the objects knows it.
  write_file("ENTR48.ADD", read_file("ENTR48.ADD") + "=PROG EQU #01000\r\n");
  struct Case {
    const char* open;     // where the view opens
    const char* display;  // O of the object that holds what lies above it
  };
  // The string that follows the program, whose last line is above it; the
  // list inside the program, shown alone, with the program's lines before
  // it above; the code of a primitive, with its heading above.
  const Case cases[] = {{"1052", "O 1000"}, {"1024", "O 1000"}, {"E05", "O E00"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.open);
    std::vector<std::string> shown = lines_of(batch_output(c.display));
    size_t above = 0;
    while (above < shown.size() && shown[above].compare(0, 5, std::string(5 - std::strlen(c.open), '0') + c.open) != 0)
      ++above;
    ASSERT_GT(above, 0u);
    ViewSession v;
    ASSERT_TRUE(v.open(c.open)) << v.terminal.text();
    Screen& s = v.screen;
    std::string opened = cursor_text(s);
    for (size_t k = above; k-- > 0;) {
      ASSERT_TRUE(s.key(UP));
      EXPECT_EQ(trimmed(shown[k]), cursor_text(s)) << k;
    }
    EXPECT_EQ(std::string::npos, status_line(s).find("rien de connu")) << status_line(s);
    // Nothing that the analysis knows ends where the outer object begins.
    ASSERT_TRUE(s.key(UP));
    EXPECT_EQ(trimmed(shown[0]), cursor_text(s));
    EXPECT_NE(std::string::npos, status_line(s).find("rien de connu au-dessus")) << status_line(s);
    // And down again, to the very line the view opened on; a comment there
    // shows above it, each line staying as its display made it.
    for (size_t k = 0; k < above; ++k) ASSERT_TRUE(s.key(DOWN));
    EXPECT_EQ(opened, cursor_text(s));
    ASSERT_TRUE(s.key(";vu\r"));
    EXPECT_EQ(opened, cursor_text(s));
    int row = cursor_row(s) - 1;
    while (row > 0 && s.row(row).back() == ':') --row;  // its label lines
    ASSERT_GT(row, 0) << s.text();
    EXPECT_EQ("; vu", s.row(row)) << s.text();
    EXPECT_EQ(trimmed(shown[above - 1]), trimmed(s.row(row - 1))) << s.text();
    v.quit();
  }
}

// An address inside a walked object, where no object starts (a pointer of
// the program), shows the program's display from that element's line, as
// an object; where an object starts inside it, that object alone.
TEST_F(Navigator, AnElementOfAnObjectShowsTheObjectFromItsLine) {
  write_file("ENTR48.ADD", read_file("ENTR48.ADD") + "=PROG EQU #01000\r\n");
  std::vector<std::string> shown = lines_of(batch_output("O 1000"));
  const struct {
    const char* open;
    size_t line;  // of O 1000's display, where the cursor stands
    const char* status;
  } cases[] = {{"100A", 2, "0100A  =PROG+A  objet"}, {"1048", 8, "01048  =PROG+48  objet"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.open);
    ViewSession v;
    ASSERT_TRUE(v.open(c.open)) << v.terminal.text();
    Screen& s = v.screen;
    EXPECT_EQ(trimmed(shown[c.line]), cursor_text(s));
    EXPECT_NE(std::string::npos, status_line(s).find(c.status)) << status_line(s);
    // The program's lines above it, the first of them its prolog.
    for (size_t k = c.line; k-- > 0;) {
      ASSERT_TRUE(s.key(UP));
      EXPECT_EQ(trimmed(shown[k]), cursor_text(s)) << k;
    }
    v.quit();
  }
}

TEST_F(Navigator, ObjectsShowAsOShowsThemAndTheirPointersLead) {
  ViewSession v;
  ASSERT_TRUE(v.open("1000")) << v.terminal.text();
  Screen& s = v.screen;
  std::vector<std::string> shown = lines_of(batch_output("O 1000"));
  for (size_t k = 0; k < shown.size(); ++k) EXPECT_EQ(trimmed(shown[k]), s.row(static_cast<int>(k))) << k;
  EXPECT_NE(std::string::npos, status_line(s).find("  objet  ")) << status_line(s);
  ASSERT_TRUE(s.key("\x1b[F"));
  EXPECT_EQ(trimmed(shown.back()), cursor_text(s));
  ASSERT_TRUE(s.key(UP));
  ASSERT_EQ(trimmed(shown[shown.size() - 2]), cursor_text(s));
  // The pointer leads to the string it points to.
  ASSERT_TRUE(s.key("\r"));
  EXPECT_EQ(trimmed(lines_of(batch_output("O 1800"))[0]), cursor_text(s));
  ASSERT_TRUE(s.key("\x1b"));
  ASSERT_TRUE(s.key("\x1b[H"));
  EXPECT_EQ(trimmed(shown.front()), cursor_text(s));
  // o: the listing of the same address, and back to the object.
  ASSERT_TRUE(s.key("o"));
  EXPECT_EQ(trimmed(lines_of(batch_output("D 1000"))[0]), cursor_text(s));
  ASSERT_TRUE(s.key("o"));
  EXPECT_EQ(trimmed(shown.front()), cursor_text(s));
  v.quit();
}

TEST_F(Navigator, ReferencesAndRoutineListsGoWhereTheySay) {
  ViewSession v;
  ASSERT_TRUE(v.open("SAVPTR")) << v.terminal.text();
  Screen& s = v.screen;
  // The label line counts the calls that lead to the routine, which x and
  // f list.
  EXPECT_EQ("=SAVPTR:   ; 2 callers", s.row(0)) << s.text();
  // X as it lists with the analysis: label lines, contexts, marks.
  std::vector<std::string> listed = lines_of(batch_output("X SAVPTR", {"-l"}));
  ASSERT_TRUE(s.key("x"));
  for (size_t k = 0; k < listed.size(); ++k) EXPECT_EQ(trimmed(listed[k]), s.row(static_cast<int>(k) + 1)) << k;
  // The cursor goes from reference to reference, over the label lines: the
  // third is the call inside DUP's code, opened as D lists it.
  EXPECT_EQ(0u, cursor_text(s).find("00009 8F00100")) << s.text();
  // The counter counts the references (X's count line says how many), not
  // the rows with their label lines.
  ASSERT_EQ(0u, listed.back().find("5 références")) << listed.back();
  EXPECT_EQ("1/5", status_line(s));
  ASSERT_TRUE(s.key(DOWN));
  ASSERT_TRUE(s.key(DOWN));
  ASSERT_EQ("00E05 8F00100            GOSBVL =SAVPTR         ; =DUP+5", cursor_text(s));
  EXPECT_EQ("3/5", status_line(s));
  ASSERT_TRUE(s.key("\r"));
  EXPECT_EQ(trimmed(lines_of(batch_output("D E05"))[0]), cursor_text(s));
  EXPECT_EQ(0u, status_line(s).find("00E05")) << status_line(s);
  // Back: where x was pressed.
  ASSERT_TRUE(s.key("\x1b"));
  EXPECT_EQ(0u, status_line(s).find("00100  =SAVPTR  code  retour 0")) << status_line(s);

  // f: the routine as F shows it; its callers and calls lead to their
  // instructions, the cursor passing over the lines that lead nowhere.
  std::vector<std::string> routine = lines_of(batch_output("F SAVPTR"));
  ASSERT_TRUE(s.key("f"));
  for (size_t k = 0; k < routine.size(); ++k) EXPECT_EQ(trimmed(routine[k]), s.row(static_cast<int>(k) + 1)) << k;
  EXPECT_EQ("  00009  appel      SUB_00000+9", cursor_text(s));
  // Its two callers are the items, counted from the first.
  EXPECT_EQ("1/2", status_line(s));
  ASSERT_TRUE(s.key(DOWN));
  ASSERT_TRUE(s.key(DOWN));
  ASSERT_EQ("  00E05  appel      =DUP+5", cursor_text(s));
  EXPECT_EQ("2/2", status_line(s));
  ASSERT_TRUE(s.key("\r"));
  EXPECT_EQ(0u, status_line(s).find("00E05  =DUP+5  code  retour 1")) << status_line(s);
  // Any other key leaves the list where the view was.
  ASSERT_TRUE(s.key("f"));
  ASSERT_TRUE(s.key("z"));
  EXPECT_EQ(0u, status_line(s).find("00E05  =DUP+5  code  retour 1")) << status_line(s);
  v.quit();
}

// The notes' lines, without the first that names the image.
std::string notes_lines() {
  std::string text = read_file("ROM48.BIN.notes");
  return text.substr(text.find('\n') + 1);
}

TEST_F(Navigator, NamingAndCommentingChangeTheNotesFileAndTheScreen) {
  ViewSession v;
  ASSERT_TRUE(v.open("0")) << v.terminal.text();
  Screen& s = v.screen;
  ASSERT_TRUE(s.key(DOWN));
  ASSERT_TRUE(s.key(DOWN));
  ASSERT_TRUE(s.key("\r"));
  // Each change is in the file at once, and the screen is D's with it.
  auto same_as_d = [&](const std::string& range) {
    std::vector<std::string> listed = lines_of(batch_output("D " + range, {"-l"}));
    for (size_t k = 0; k < 6; ++k) EXPECT_EQ(trimmed(listed[k]), s.row(static_cast<int>(k))) << k;
  };
  struct Case {
    const char* keys;
    const char* notes;  // the file's notes after them
    const char* shown;  // the first row
  };
  const Case cases[] = {
      {"n~save\r", "00100\tsave\n", "=SAVPTR       ~save:   ; 2 callers"},
      {";keeps the pointers\r", "00100\tsave\tkeeps the pointers\n", "; keeps the pointers"},
      // The line starts from the comment as it is.
      {"; in D0\r", "00100\tsave\tkeeps the pointers in D0\n", "; keeps the pointers in D0"},
      // Emptied (Ctrl-U), it takes the comment away.
      {";\x15\r", "00100\tsave\n", "=SAVPTR       ~save:   ; 2 callers"},
      // Given up (Ctrl-C, once the line shows), nothing changes.
      {"nother", "00100\tsave\n", "=SAVPTR       ~save:   ; 2 callers"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    if (std::string(c.keys) == "nother") {
      ASSERT_TRUE(v.terminal.type(c.keys));
      ASSERT_TRUE(s.wait_for_text("Nom pour 00100 : saveother")) << s.text();
      ASSERT_TRUE(s.key("\x03"));
    } else {
      ASSERT_TRUE(s.key(c.keys));
    }
    EXPECT_EQ(c.notes, notes_lines());
    EXPECT_EQ(c.shown, s.row(0)) << s.text();
    EXPECT_EQ(0u, status_line(s).find("00100  ~save  code  retour 1")) << status_line(s);
    same_as_d("100");
  }
  // A name that the tables give to another address: refused, and said,
  // and the line comes back as typed, to be corrected; corrected, taken.
  ASSERT_TRUE(v.terminal.type("n\x15" "DUP\r"));
  ASSERT_TRUE(s.wait_until([&] {
    return status_line(s).find("nom refusé") != std::string::npos && s.row(s.rows() - 1) == "Nom pour 00100 : DUP";
  })) << s.text();
  EXPECT_EQ("00100\tsave\n", notes_lines());
  ASSERT_TRUE(s.key("\x15save2\r"));
  EXPECT_EQ("00100\tsave2\n", notes_lines());
  EXPECT_EQ("=SAVPTR       ~save2:   ; 2 callers", s.row(0)) << s.text();
  ASSERT_TRUE(s.key("n\x15save\r"));
  EXPECT_EQ("00100\tsave\n", notes_lines());
  // Back: the call shows the new name as D shows it; g knows the name.
  ASSERT_TRUE(s.key("\x1b"));
  EXPECT_EQ("00009 8F00100            GOSBVL =SAVPTR       ~save", cursor_text(s));
  same_as_d("0");
  ASSERT_TRUE(s.key("gsave\r"));
  EXPECT_EQ(0u, status_line(s).find("00100  ~save  code  retour 1")) << status_line(s);
  v.quit();
}

TEST_F(Navigator, EscGivesUpEachQuestionAndLeavesTheScreenAsItWas) {
  ViewSession v;
  ASSERT_TRUE(v.open("SAVPTR")) << v.terminal.text();
  Screen& s = v.screen;
  ASSERT_TRUE(s.key(DOWN));
  const std::string notes_before = read_file("ROM48.BIN.notes");
  struct Case {
    const char* key;
    const char* prompt;
  };
  // A refused name given up too: the line asked again, then Esc.
  const Case cases[] = {{"g", "Aller à : "},
                        {"n", "Nom pour 00107 : "},
                        {";", "Commentaire pour 00107 : "},
                        {"/", "Chercher (codes ou \"chaine) : "},
                        {"n", "Nom pour 00107 : DUP"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prompt);
    const std::vector<std::string> before = content(s);
    const std::string status = status_line(s);
    ASSERT_TRUE(v.terminal.type(c.key));
    if (std::string(c.prompt).find("DUP") != std::string::npos) {
      ASSERT_TRUE(s.key("DUP\r"));
      ASSERT_NE(std::string::npos, status_line(s).find("nom refusé")) << status_line(s);
    } else {
      ASSERT_TRUE(v.terminal.type("12"));
    }
    std::string typed = c.prompt;
    if (typed.find("DUP") == std::string::npos) typed += "12";
    ASSERT_TRUE(s.wait_until([&] { return s.row(s.rows() - 1) == typed; })) << s.text();
    ASSERT_TRUE(s.key("\x1b"));
    EXPECT_EQ(before, content(s));
    EXPECT_EQ(status, status_line(s).substr(0, status.size()));
    EXPECT_EQ(0u, s.row(s.rows() - 1).find("Entrée suivre")) << s.text();
    EXPECT_EQ(notes_before, read_file("ROM48.BIN.notes"));
  }
  v.quit();
}

TEST_F(Navigator, GoSearchAndMemoryViewComeBackToTheView) {
  ViewSession v;
  ASSERT_TRUE(v.open("0")) << v.terminal.text();
  Screen& s = v.screen;
  struct Case {
    const char* keys;
    const char* status;  // the start of the status line after them
    const char* memory = nullptr;  // or the memory view's first address row, Esc leaving it
  };
  const Case cases[] = {
      {"gGETP\t\r", "00140  =GETPTR  code  retour 1"},       // completed by Tab
      {"g 1B\r", "0001B  SUB_00000+1B  code hors analyse"},   // hexadecimal, mid-instruction
      {"gNOPE\r", "0001B  SUB_00000+1B  code hors analyse  retour 2  (Symbole NOPE inconnu)"},
      {"/808C\r", "0001D"},                                   // the next PC=(A)
      // . searches again, on from the cursor.
      {".", "00206"},
      {".", "010FE"},
      // A string in no object that the analysis knows shows in the memory
      // view, the cursor staying; . goes on from the string, not the cursor.
      {"/\"Hello\r", nullptr, " 180A "},
      {"\x1b", "010FE"},
      {".", "010FE  =BINT10+1FE  code hors analyse  retour 5  (pas trouvé)"},
      {"/ABCDEF0123\r", "010FE"},                             // not found: no move
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    if (c.memory != nullptr) {
      // The memory view draws no frame of the navigator's.
      ASSERT_TRUE(v.terminal.type(c.keys));
      ASSERT_TRUE(s.wait_until([&] { return s.row(1).find(c.memory) == 0; })) << s.text();
      EXPECT_EQ(0u, s.row(0).find(" adr  ")) << s.text();
      continue;
    }
    ASSERT_TRUE(s.key(c.keys));
    EXPECT_EQ(0u, status_line(s).find(c.status)) << status_line(s);
  }
  EXPECT_NE(std::string::npos, status_line(s).find("pas trouvé")) << status_line(s);
  // The searches are recalled among themselves, the newest first, apart
  // from the command lines.
  ASSERT_TRUE(v.terminal.type("/"));
  ASSERT_TRUE(s.wait_for_text("Chercher")) << s.text();
  for (const char* recalled : {"ABCDEF0123", "\"Hello", "808C"}) {
    ASSERT_TRUE(v.terminal.type(UP));
    ASSERT_TRUE(s.wait_until([&] { return s.row(s.rows() - 1) == std::string("Chercher (codes ou \"chaine) : ") + recalled; }))
        << s.text();
  }
  ASSERT_TRUE(s.key("\x15\x1b"));
  const std::vector<std::string> before = content(s);
  ASSERT_TRUE(v.terminal.type("m"));
  ASSERT_TRUE(s.wait_for_text(" adr  ")) << s.text();
  EXPECT_EQ(0u, s.row(0).find(" adr  ")) << s.text();
  EXPECT_EQ(0u, s.row(1).find(" 10FE ")) << s.text();
  ASSERT_TRUE(s.key("\x1b"));
  EXPECT_EQ(before, content(s));
  ASSERT_TRUE(s.key("?"));
  EXPECT_GE(s.find_row("Touches du navigateur"), 0) << s.text();
  // The help's items are its keys: the rows that say what a key does, not
  // the heading, the blank row or a key's second line.
  int keys = 0;
  for (int r = 1; r < s.rows() - 2; ++r) keys += s.row(r).rfind("  ", 0) == 0 && columns_of(s.row(r)) > 24;
  EXPECT_GT(keys, 10) << s.text();
  EXPECT_EQ("1/" + std::to_string(keys), status_line(s)) << s.text();
  EXPECT_GE(s.find_row("  .                     refait la dernière recherche plus loin"), 0) << s.text();
  ASSERT_TRUE(s.key(" "));
  EXPECT_EQ(before, content(s));
  v.quit();
}

// A string that / finds inside an object that the analysis walked opens in
// that object's display, the cursor on its line, not as code.
TEST_F(Navigator, AStringFoundInAWalkedObjectOpensInIt) {
  // =PROG: a program that holds the string "Hi!" at 01005.
  write_file("ROM48.BIN", rom_bytes_of(std::string(0x1000, '0') + "D9D20" "C2A20" "B0000" "849612" "B2130" +
                                       std::string(0x100, '0')));
  write_file("ENTR48.ADD", "=PROG EQU #01000\r\n");
  ViewSession v;
  ASSERT_TRUE(v.open("0")) << v.terminal.text();
  Screen& s = v.screen;
  ASSERT_TRUE(s.key("/\"Hi!\r"));
  EXPECT_EQ(0u, status_line(s).find("01005  =PROG+5  objet")) << status_line(s);
  EXPECT_NE(std::string::npos, cursor_text(s).find("$ \"Hi!\"")) << s.text();
  v.quit();
}

TEST_F(Navigator, ResizeRedrawsToTheNewSize) {
  ViewSession v;
  ASSERT_TRUE(v.open("0")) << v.terminal.text();
  Screen& s = v.screen;
  for (int k = 0; k < 15; ++k) ASSERT_TRUE(s.key(DOWN));
  struct Size {
    int rows, columns;
  };
  for (Size size : {Size{12, 40}, Size{30, 100}, Size{24, 80}}) {
    SCOPED_TRACE(size.rows);
    size_t frames = v.terminal.text().size();
    s.resize(size.rows, size.columns);
    ASSERT_TRUE(s.wait_until([&]() -> bool { return v.terminal.text().find(FRAME_END, frames) != std::string::npos; }));
    // The status and key lines at the bottom, cut to the width; the cursor
    // still on the screen and on its line.
    EXPECT_EQ(0u, status_line(s).find("00031  code hors analyse")) << s.text();
    EXPECT_EQ(0u, s.row(size.rows - 1).find("Entrée suivre")) << s.text();
    EXPECT_EQ("00031 00                 RTNSXM", cursor_text(s)) << s.text();
    // Each row is wholly the new frame's: nothing of a longer old row.
    for (int r = 0; r < size.rows; ++r) EXPECT_LE(columns_of(s.row(r)), size.columns) << r;
  }
  // A resize while g's line is typed: the line given up (Ctrl-C), the view
  // comes back at the new size, where it was.
  ASSERT_TRUE(v.terminal.type("g"));
  ASSERT_TRUE(s.wait_for_text("Aller à :")) << s.text();
  s.resize(12, 40);
  // The line editor draws its line again at the new width, in its own
  // time: the view's frame is the one with the status line.
  ASSERT_TRUE(v.terminal.type("\x03"));
  ASSERT_TRUE(s.wait_until([&] { return status_line(s).find("00031  code hors analyse") == 0; })) << s.text();
  EXPECT_EQ("00031 00                 RTNSXM", cursor_text(s)) << s.text();
  EXPECT_TRUE(s.alternate());
  // The keys' help scrolls within its lines at this size: down to its last
  // line and no further, so that one Up moves it at once.
  ASSERT_TRUE(v.terminal.type("?"));
  ASSERT_TRUE(s.wait_until([&] { return s.row(1) == "Touches du navigateur"; })) << s.text();
  // (A frame for the resize may still come: each state is waited for.)
  for (int k = 0; k < 30; ++k) ASSERT_TRUE(s.key(DOWN));
  ASSERT_TRUE(s.wait_until([&] { return s.row(9).find("  q  ") == 0; })) << s.text();
  ASSERT_TRUE(v.terminal.type(UP));
  ASSERT_TRUE(s.wait_until([&] { return s.row(9).find("  ?  ") == 0; })) << s.text();
  ASSERT_TRUE(v.terminal.type("z"));
  ASSERT_TRUE(s.wait_until([&] { return cursor_text(s) == "00031 00                 RTNSXM"; })) << s.text();
  v.quit();
}

TEST_F(Navigator, OpensAtTheWindowsSize) {
  ViewSession v;
  ASSERT_TRUE(v.terminal.wait_for(PROMPT));
  Screen& s = v.screen;
  s.resize(12, 40);
  ASSERT_TRUE(s.key("V 0\r"));
  // Ten rows of D's lines cut at 40 columns, the status and key lines under
  // them, the key line short of the last column.
  std::vector<std::string> listed = lines_of(batch_output("D 0", {"-l"}));
  for (int r = 0; r < 10; ++r) EXPECT_EQ(trimmed(listed[static_cast<size_t>(r)].substr(0, 40)), s.row(r)) << r;
  EXPECT_EQ(0u, status_line(s).find("00000  SUB_00000  code  retour 0")) << s.text();
  EXPECT_EQ("Entrée suivre  Échap retour  ? aide  q", s.row(11));
  // Down to the tenth instruction: the first goes, with its label line.
  for (int k = 0; k < 9; ++k) ASSERT_TRUE(s.key(DOWN));
  EXPECT_EQ(trimmed(listed[2].substr(0, 40)), s.row(0)) << s.text();
  EXPECT_EQ(8, cursor_row(s)) << s.text();
  EXPECT_EQ(trimmed(listed[10].substr(0, 40)), cursor_text(s));
  v.quit();
}

TEST_F(Navigator, WideCharactersAreCutByTheColumnsTheyTake) {
  // A comment of forty ideographs (eighty columns) above the call.
  std::string ideographs;
  for (int k = 0; k < 40; ++k) ideographs += "\xE6\xBC\xA2";  // U+6F22
  write_file("ROM48.BIN.notes", "00009\t\t" + ideographs + "\n");
  ViewSession v;
  ASSERT_TRUE(v.terminal.wait_for(PROMPT));
  Screen& s = v.screen;
  s.resize(12, 60);
  ASSERT_TRUE(s.key("V 0\r"));
  // Cut by the columns it takes, the comment row is the only one it holds:
  // the rows above and below are D's, none shifted.
  std::vector<std::string> listed = lines_of(batch_output("D 0", {"-l"}));
  ASSERT_EQ("; " + ideographs, listed[3]);
  for (int r = 0; r < 10; ++r) {
    std::string expected = r == 3 ? "; " + ideographs.substr(0, 29 * 3) : trimmed(listed[static_cast<size_t>(r)].substr(0, 60));
    EXPECT_EQ(expected, s.row(r)) << r << "\n" << s.text();
  }
  EXPECT_EQ(0u, status_line(s).find("00000  SUB_00000  code  retour 0")) << s.text();
  v.quit();
}

std::string without_sgr(const std::string& text);

// The address and thread sanitizers reserve more address space than the
// limit allows, for their shadow memory.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool SANITIZER_SHADOW = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool SANITIZER_SHADOW = true;
#else
constexpr bool SANITIZER_SHADOW = false;
#endif
#else
constexpr bool SANITIZER_SHADOW = false;
#endif

TEST_F(Navigator, AnOversizedWindowIsServedWithinAMemoryBound) {
  if (SANITIZER_SHADOW) GTEST_SKIP() << "no address space limit under a sanitizer";
  // The largest window a terminal can report, and 256 MB of address space:
  // the line editor's copies of such a window would not fit.
  Terminal terminal([] {
    struct winsize ws = {65535, 65535, 0, 0};
    ioctl(STDIN_FILENO, TIOCSWINSZ, &ws);
    struct rlimit limit = {256u << 20, 256u << 20};
    setrlimit(RLIMIT_AS, &limit);
    execl(ZARNIK.c_str(), ZARNIK.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  });
  ASSERT_TRUE(terminal.wait_for(PROMPT)) << terminal.text();
  // Lines read plainly, as on a dumb terminal; the view's frame at most the
  // bound's width, its questions answered as lines too.
  ASSERT_TRUE(terminal.type("D 0 4\r"));
  ASSERT_TRUE(terminal.wait_for("00002 34D9D20")) << terminal.text();
  ASSERT_TRUE(terminal.wait_for(PROMPT)) << terminal.text();
  ASSERT_TRUE(terminal.type("V 0\r"));
  ASSERT_TRUE(terminal.wait_for(FRAME_END)) << terminal.rest();
  std::string frame = terminal.last();
  size_t status = frame.find("00000  SUB_00000  code");
  ASSERT_NE(std::string::npos, status) << frame;
  // The status bar fills the bound's width, not the window's.
  size_t row_end = frame.find('\r', status);
  ASSERT_NE(std::string::npos, row_end);
  std::string row = without_sgr(frame.substr(status, row_end - status));
  EXPECT_EQ(static_cast<size_t>(FRAME_MOST_COLUMNS), row.size());
  ASSERT_TRUE(terminal.type("g"));
  ASSERT_TRUE(terminal.wait_for("Aller à : ")) << terminal.rest();
  ASSERT_TRUE(terminal.type("100\r"));
  ASSERT_TRUE(terminal.wait_for("00100  =SAVPTR  code  retour 1")) << terminal.rest();
  ASSERT_TRUE(terminal.type("q"));
  ASSERT_TRUE(terminal.wait_for(PROMPT)) << terminal.rest();
  ASSERT_TRUE(terminal.type("Q\r"));
  EXPECT_EQ(0, terminal.finish());
}

TEST_F(Navigator, ColourFollowsTheOptionAndNoColor) {
  struct Case {
    std::vector<std::string> args;
    Environment env;
    bool colored;
  };
  const Case cases[] = {
      {{}, {}, true},
      {{}, {"NO_COLOR=1"}, false},
      {{"--color=never"}, {}, false},
      {{"--color=always"}, {"NO_COLOR=1"}, true},
      {{}, {"TERM=dumb"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.empty() ? (c.env.empty() ? "default" : c.env[0]) : c.args[0]);
    ViewSession v(c.args, c.env);
    ASSERT_TRUE(v.open("0")) << v.terminal.text();
    // The address of the line below the cursor's reverse bar.
    ASSERT_EQ("00002 34D9D20            LC(5)  =DOCOL", v.screen.row(2));
    EXPECT_EQ(c.colored ? 2 : -1, v.screen.foreground(2, 0));
    // The name, and the label line above the cursor's, apart from the rest.
    EXPECT_EQ(c.colored ? 5 : -1, v.screen.foreground(2, 32));
    EXPECT_EQ(-1, v.screen.foreground(2, 26));
    EXPECT_EQ(c.colored ? 5 : -1, v.screen.foreground(0, 0));
    // The cursor's bar, in every case, across the whole row.
    EXPECT_TRUE(v.screen.reverse(1, 0));
    EXPECT_TRUE(v.screen.reverse(1, 79));
    v.quit();
  }
}

// The text without its colours.
std::string without_sgr(const std::string& text) {
  std::string out;
  for (size_t k = 0; k < text.size(); ++k) {
    if (text[k] == '\x1b' && k + 1 < text.size() && text[k + 1] == '[') {
      size_t end = text.find('m', k);
      if (end != std::string::npos) {
        k = end;
        continue;
      }
    }
    out += text[k];
  }
  return out;
}

TEST_F(Navigator, TheCommandsPrintColourOnlyWithColorAlways) {
  // D far enough to pass the output's buffer: a line cut there is whole
  // in colour too.
  for (const char* line : {"D 0 6000", "O 1000", "X SAVPTR"}) {
    SCOPED_TRACE(line);
    const std::string plain = batch_output(line, {"-l"});
    EXPECT_EQ(std::string::npos, plain.find('\x1b'));
    const std::string colored = batch_output(line, {"-l", "--color=always"});
    EXPECT_NE(std::string::npos, colored.find("\x1b[32m")) << colored.substr(0, 200);
    EXPECT_EQ(plain, without_sgr(colored));
  }
  // The other commands, and JSON, stay as they are.
  for (const char* line : {"S 0 100 8F", "F 0", "N SAV*"}) {
    SCOPED_TRACE(line);
    EXPECT_EQ(batch_output(line), batch_output(line, {"--color=always"}));
  }
  EXPECT_EQ(batch_output("D 0 12", {"--json"}), batch_output("D 0 12", {"--json", "--color=always"}));
  // On a terminal auto colours the navigator, not the listings.
  Terminal t(ZARNIK, {"--color=auto"});
  ASSERT_TRUE(t.wait_for(PROMPT));
  t.type("D 0 12\r");
  ASSERT_TRUE(t.wait_for("00010 1B0E907")) << t.rest();
  EXPECT_EQ(std::string::npos, t.text().find("\x1b[32m"));
  t.type("Q\r");
  expect_end_with_settings_restored(t, 0);
}

TEST_F(Navigator, QAndCtrlCGiveBackThePromptAsItWas) {
  for (const char* leave : {"q", "\x03"}) {
    SCOPED_TRACE(leave);
    ViewSession v;
    ASSERT_TRUE(v.terminal.wait_for(PROMPT));
    ASSERT_TRUE(v.screen.wait_for_text("Zarnik:"));
    const std::string shell = v.screen.text();
    ASSERT_TRUE(v.screen.key("V 0\r"));
    ASSERT_TRUE(v.screen.alternate());
    v.terminal.type(leave);
    ASSERT_TRUE(v.terminal.wait_for(PROMPT));
    ASSERT_TRUE(v.screen.wait_until([&] { return !v.screen.alternate(); }));
    // The screen of before with the command line of V on it, a new prompt,
    // and a prompt that works: the view again, then a listing.
    EXPECT_EQ(shell.substr(0, shell.size() - 1) + " V 0\nZarnik:\n", v.screen.text());
    ASSERT_TRUE(v.screen.key("V 100\r"));
    EXPECT_EQ(0u, status_line(v.screen).find("00100  =SAVPTR")) << v.screen.text();
    v.terminal.type("q");
    ASSERT_TRUE(v.terminal.wait_for(PROMPT));
    v.terminal.type("D 0\r");
    EXPECT_TRUE(v.terminal.wait_for("00009 8F00100")) << v.terminal.rest();
    v.terminal.type("\x1bQ\r");
    expect_end_with_settings_restored(v.terminal, 0);
  }
}

TEST_F(Navigator, CtrlZGivesTheShellItsScreenAndFgTheViewAsItWas) {
  Job job = start_job(ZARNIK);
  ASSERT_TRUE(job.pty.started());
  Screen s(job.pty);
  ASSERT_TRUE(job.pty.wait_for(PROMPT));
  ASSERT_TRUE(s.key("V 0\r"));
  ASSERT_TRUE(s.key(DOWN));
  ASSERT_TRUE(s.key(DOWN));
  const std::vector<std::string> before = content(s);
  const std::string status = status_line(s);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(stop_job(job));
    // The shell's screen and its line settings while the job is stopped.
    ASSERT_TRUE(s.wait_until([&] { return !s.alternate(); }));
    EXPECT_GE(s.find_row("Zarnik: V 0"), 0) << s.text();
    EXPECT_EQ(tcflag_t(ECHO | ICANON), job.pty.line_flags());
    size_t at = job.pty.text().size();
    order(job, 'f');
    ASSERT_TRUE(s.wait_until([&] { return job.pty.text().find(FRAME_END, at) != std::string::npos; }));
    EXPECT_TRUE(s.alternate());
    EXPECT_EQ(before, content(s));
    EXPECT_EQ(status, status_line(s));
    EXPECT_TRUE(job.pty.reaches_key_mode());
  }
  // The keys work on as before the stop.
  ASSERT_TRUE(s.key(DOWN));
  EXPECT_EQ("00010 1B0E907            D0=(5) #709E0", cursor_text(s));
  job.pty.type("q");
  ASSERT_TRUE(job.pty.wait_for(PROMPT));
  job.pty.type("Q\r");
  EXPECT_EQ(0, end_job(job));
}

TEST_F(Navigator, EndingSignalsGiveBackTheTerminal) {
  for (int sig : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    ViewSession v;
    ASSERT_TRUE(v.open("0"));
    kill(v.terminal.pid(), sig);
    expect_end_with_settings_restored(v.terminal, 128 + sig);
    v.screen.wait_until([] { return true; });
    EXPECT_FALSE(v.screen.alternate());
  }
}

TEST_F(Navigator, InEnglishTheViewSpeaksEnglish) {
  ViewSession v({"--lang", "en"}, {std::string("ZARNIK_LOCALEDIR=") + ZARNIK_CATALOGS});
  ASSERT_TRUE(v.open("0")) << v.terminal.text();
  Screen& s = v.screen;
  EXPECT_EQ(0u, s.row(s.rows() - 1).find("Enter follow  Esc back  ? help  q quit")) << s.text();
  ASSERT_TRUE(s.key(UP));
  ASSERT_TRUE(s.key(UP));
  EXPECT_EQ("00000  SUB_00000  code  back 0  (nothing known above)", trimmed(status_line(s)));
  ASSERT_TRUE(s.key("g1B\r"));
  EXPECT_EQ(0u, status_line(s).find("0001B  SUB_00000+1B  code outside the analysis  back 1")) << status_line(s);
  ASSERT_TRUE(s.key("?"));
  EXPECT_EQ("Keys of the navigator", s.row(1));
  ASSERT_TRUE(s.key("z"));
  v.quit();
}

TEST_F(Navigator, WithoutATerminalVSaysSoAndChangesNothing) {
  RunResult batch = run_program(ZARNIK, {"-e", "V 0", "-e", "D 0 2"}, "");
  EXPECT_EQ(1, batch.status);
  EXPECT_EQ("Erreur: V demande un terminal (entrée et sortie standard)\n", batch.errors);
  EXPECT_EQ("00000 20                 P=     0\n", batch.output);
  RunResult piped = run_program(ZARNIK, {}, "V 0\nD 0 2\n");
  EXPECT_NE(std::string::npos,
            piped.output.find("Zarnik: Erreur: V demande un terminal (entrée et sortie standard)\n"
                              "Zarnik: 00000 20                 P=     0\n"))
      << piped.output;
  EXPECT_EQ(std::string::npos, piped.output.find("\x1b[?1049h"));
}

}  // namespace
