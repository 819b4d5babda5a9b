// The user's notes through the real monitor: the notes file beside the
// image, L and C in batch use and at the prompt, the places where names and
// comments show, two monitors on one file, and the atlas.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/terminal_expect.h"
#include "tests/support/test_support.h"

namespace {

const std::string ZARNIK = ZARNIK_BINARY;

// A call at 00000 to 00020, two returns at 00020, and at 00040 a program
// that holds a pointer to 00020.
std::string image_nibbles() {
  std::string n(0x100, '0');
  auto put = [&](size_t at, const std::string& digits) { n.replace(at, digits.size(), digits); };
  put(0x00, "8F02000");
  put(0x07, "01");
  put(0x09, "01");
  put(0x20, "0101");
  put(0x40, "D9D20" "02000" "B2130");
  return n;
}

void write_image_files() {
  write_file("ROM48.BIN", rom_bytes_of(image_nibbles()));
  write_file("ENTR48.ADD", "=START EQU #00000\r\n=TARGET EQU #00020\r\n");
  write_file("UENTR48.ADD", "");
}

// Written by hand, as a Windows editor saves it: several lines at one
// address, empty names, a line without its comment's tab, a bad address
// and two refused names.
const char HAND_NOTES[] =
    "# notes made by hand\r\n"
    "\r\n"
    "00020\tmine\tthe routine\r\n"
    "00020\t\tits second line\r\n"
    "00007\t\tafter the call\r\n"
    "00040\tprog\r\n"
    "00045\t\tthe pointer\r\n"
    "0004X\tbad\tbad address\r\n"
    "00030\tTARGET\trefused: the table's name of 00020\r\n"
    "00050\tmine\trefused: 00020 has it\r\n";

const char HAND_WARNINGS[] =
    "Notes ROM48.BIN.notes, ligne 8 : adresse illisible ; ligne gardée telle quelle\n"
    "Notes ROM48.BIN.notes, ligne 9 : nom des tables d'entrées pour 00020 ; ligne gardée telle quelle\n"
    "Notes ROM48.BIN.notes, ligne 10 : nom déjà donné à 00020 ; ligne gardée telle quelle\n";

RunResult batch(const std::vector<std::string>& commands, std::vector<std::string> options = {}) {
  for (const std::string& c : commands) {
    options.push_back("-e");
    options.push_back(c);
  }
  return run_program(ZARNIK, options, "");
}

TEST(Notes, EveryPlaceWhereNamesAndCommentsShow) {
  ScopedTempDir dir;
  write_image_files();
  write_file("ROM48.BIN.notes", HAND_NOTES);
  struct Case {
    const char* command;
    const char* output;
  } const CASES[] = {
      {"D 0 B",
       "00000 8F02000            GOSBVL =TARGET       ~mine        \n"
       "; after the call\n"
       "00007 01                 RTN\n"
       "00009 01                 RTN\n"},
      {"D ~mine 22",
       "; the routine\n"
       "; its second line\n"
       "00020 01                 RTN\n"},
      // A name no table has is typed bare.
      {"D prog 41", "00040 D9                 C=B    A\n"},
      {"O 40",
       "00040  02D9D  ::\n"
       "; the pointer\n"
       "00045  00020    TARGET       ~mine        \n"
       "0004A  0312B  ;\n"},
      {"R 40 4F",
       "      ROM : \n"
       "00040 00040  02D9D  ::\n"
       "; the pointer\n"
       "00045  00020    TARGET       ~mine        \n"
       "0004A  0312B  ;\n"
       "\n"
       "0004F (end ROM )\n"},
      // The context of a reference is the nearest name, the user's too.
      {"X mine",
       "00000 8F02000            GOSBVL =TARGET       ~mine          ; =START\n"
       "00045                    PTR =TARGET       ~mine             ; ~prog+5 ?\n"
       "2 références : 1 dans le code, 1 pointeur, 1 non prouvée (?)\n"},
      {"N", "00020 ~mine\n00040 ~prog\n00000 =START\n00020 =TARGET\n4 entrées\n"},
      {"N ~*R*", "00040 ~prog\n1 entrée\n"},
      {"L",
       "00007               ; after the call\n"
       "00020 ~mine         ; the routine\n"
       "00020               ; its second line\n"
       "00040 ~prog\n"
       "00045               ; the pointer\n"
       "4 notes\n"},
  };
  for (const Case& c : CASES) {
    SCOPED_TRACE(c.command);
    RunResult r = batch({c.command});
    EXPECT_EQ(0, r.status);
    EXPECT_EQ(c.output, r.output);
    EXPECT_EQ(HAND_WARNINGS, r.errors);
  }
  // Labels: the comments above them.
  RunResult labels = batch({"D 20 22"}, {"-l"});
  EXPECT_EQ(
      "; the routine\n"
      "; its second line\n"
      "=TARGET       ~mine:   ; 1 caller\n"
      "00020 01                 RTN\n",
      labels.output);
  // The records of --json mark the user's names as the text does.
  RunResult json = batch({"N ~p*", "O 40"}, {"--json"});
  EXPECT_EQ(0u, json.output.find("{\"type\":\"name\",\"name\":\"prog\",\"mark\":\"~\",\"address\":\"00040\"}\n"
                                 "{\"type\":\"object\",\"address\":\"00040\",\"depth\":0,\"kind\":\"program\","))
      << json.output;
  EXPECT_NE(std::string::npos, json.output.find("\"names\":[\"~prog\"]")) << json.output;
  // Loading wrote nothing.
  EXPECT_EQ(HAND_NOTES, read_file("ROM48.BIN.notes"));
}

// Where no table names a routine, the user's name takes the place of the
// analysis's label: on its label line, as the routine's name and as the
// context of what it holds.
TEST(Notes, UsersNamesBeforeTheAnalysisLabels) {
  ScopedTempDir dir;
  write_image_files();
  write_file("ENTR48.ADD", "=START EQU #00000\r\n");
  RunResult before = batch({"D 20 22", "F 20"}, {"-l"});
  EXPECT_EQ(0u, before.output.find("SUB_00020:   ; 1 caller\n00020 01                 RTN\nRoutine SUB_00020 : ")) << before.output;
  write_file("ROM48.BIN.notes", "00020\tsub\n");
  RunResult r = batch({"D 20 22", "F 20"}, {"-l"});
  EXPECT_EQ(0u, r.output.find("~sub:   ; 1 caller\n00020 01                 RTN\nRoutine ~sub : 00020-00021, 1 instruction\n")) << r.output;
  EXPECT_EQ(std::string::npos, r.output.find("=~")) << r.output;
  RunResult json = batch({"F 20"}, {"-l", "--json"});
  EXPECT_NE(std::string::npos, json.output.find("\"name\":\"~sub\",")) << json.output;
}

// The name may be typed with its mark, as it is typed everywhere else: the
// mark is not part of it.
TEST(Notes, NameTypedWithItsMark) {
  ScopedTempDir dir;
  write_image_files();
  RunResult r = batch({"L 40 ~prog", "O ~prog", "N ~*"});
  EXPECT_EQ(0, r.status) << r.errors;
  EXPECT_EQ("00040  02D9D  ::\n00045  00020    TARGET       \n0004A  0312B  ;\n00040 ~prog\n1 entrée\n", r.output);
  std::string file = read_file("ROM48.BIN.notes");
  EXPECT_EQ("00040\tprog\n", file.substr(file.find('\n') + 1));
}

TEST(Notes, WithoutNotesTheOutputIsAsBefore) {
  ScopedTempDir dir;
  write_image_files();
  RunResult r = batch({"D 0 B", "O 40", "X TARGET", "N", "L"});
  EXPECT_EQ(
      "00000 8F02000            GOSBVL =TARGET       \n"
      "00007 01                 RTN\n"
      "00009 01                 RTN\n"
      "00040  02D9D  ::\n"
      "00045  00020    TARGET       \n"
      "0004A  0312B  ;\n"
      "00000 8F02000            GOSBVL =TARGET         ; =START\n"
      "00045                    PTR =TARGET            ; =TARGET+25 ?\n"
      "2 références : 1 dans le code, 1 pointeur, 1 non prouvée (?)\n"
      "00000 =START\n00020 =TARGET\n2 entrées\n"
      "0 note\n",
      r.output);
  EXPECT_EQ("", r.errors);
  EXPECT_FALSE(file_exists("ROM48.BIN.notes"));
}

TEST(Notes, ChangesAreWrittenSortedKeepingWhatCouldNotBeRead) {
  ScopedTempDir dir;
  write_image_files();
  write_file("ROM48.BIN.notes", HAND_NOTES);
  RunResult r = batch({"L 9 %%+*", "C 9 a comment with\ttab", "L 20 [%%]AXPY", "C 20", "L 40", "C 45",
                       "L 9 %%+*", "D 0 9"});
  EXPECT_EQ(0, r.status) << r.errors;
  EXPECT_EQ(
      "00000 8F02000            GOSBVL =TARGET       ~[%%]AXPY    \n"
      "; after the call\n"
      "00007 01                 RTN\n",
      r.output);
  std::string image = read_file("ROM48.BIN");
  char header[80];
  std::snprintf(header, sizeof header, "# zarnik notes: image %zu ", image.size());
  std::string file = read_file("ROM48.BIN.notes");
  ASSERT_EQ(0u, file.find(header)) << file;
  EXPECT_EQ(
      "# notes made by hand\n"
      "\n"
      "00007\t\tafter the call\n"
      "00009\t%%+*\ta comment with\ttab\n"
      "00020\t[%%]AXPY\n"
      // Free once 00020 has another name: a kept line that now reads.
      "00050\tmine\trefused: 00020 has it\n"
      "0004X\tbad\tbad address\n"
      "00030\tTARGET\trefused: the table's name of 00020\n",
      file.substr(file.find('\n') + 1));
  // The next start reads it without a warning about the image, and the
  // lines it keeps are as unusable as before.
  RunResult again = batch({"L"});
  EXPECT_EQ(0u, again.errors.find("Notes ROM48.BIN.notes, ligne 8 : adresse illisible")) << again.errors;
}

TEST(Notes, RefusedChangesSayWhyAndChangeNothing) {
  ScopedTempDir dir;
  write_image_files();
  write_file("ROM48.BIN.notes", "00020\tmine\n");
  struct Case {
    const char* command;
    const char* message;
  } const CASES[] = {
      {"L 40 mine", "Erreur: nom refusé : déjà donné à 00020\n"},
      {"L 40 TARGET", "Erreur: nom refusé : nom des tables d'entrées pour 00020\n"},
      {"L 40 BEEF", "Erreur: nom refusé : il se lit comme une adresse hexa\n"},
      {"L 40 two words", "Erreur: nom refusé : blanc ou caractère de contrôle\n"},
      {"L 40 A234567890123456789012345678901234567890x", "Erreur: nom refusé : plus de 40 caractères\n"},
      {"L 100 far", "Erreur: adresse 00100 hors de l'image\n"},
      {"C 40 bell\x07", "Erreur: commentaire refusé : caractère de contrôle ou texte hors UTF-8\n"},
      {"L nothing x", "Symbole nothing inconnu\n"},
      {"L 40 em\xE2\x80\x83space", "Erreur: nom refusé : blanc ou caractère de contrôle\n"},
      {"L 40 wide\xE3\x80\x80", "Erreur: nom refusé : blanc ou caractère de contrôle\n"},
      {"L 40 line\xE2\x80\xA8" "end", "Erreur: nom refusé : blanc ou caractère de contrôle\n"},
      {"L 40 \xEF\xBB\xBF" "bom", "Erreur: nom refusé : caractère de format invisible\n"},
      {"L 40 rtl\xE2\x80\xAEx", "Erreur: nom refusé : caractère de format invisible\n"},
      {"L 40 SUB_00020", "Erreur: nom refusé : forme d'une étiquette de l'analyse (SUB_xxxxx, L_xxxxx)\n"},
      {"L 40 L_00040", "Erreur: nom refusé : forme d'une étiquette de l'analyse (SUB_xxxxx, L_xxxxx)\n"},
      {"L 40 =EQ", "Erreur: nom refusé : il commence par une marque (=, _ ou ~)\n"},
      {"L 40 _x", "Erreur: nom refusé : il commence par une marque (=, _ ou ~)\n"},
      {"L 40 ~~x", "Erreur: nom refusé : il commence par une marque (=, _ ou ~)\n"},
  };
  for (const Case& c : CASES) {
    SCOPED_TRACE(c.command);
    RunResult r = batch({c.command});
    EXPECT_EQ(1, r.status);
    EXPECT_EQ(c.message, r.errors);
    EXPECT_EQ("00020\tmine\n", read_file("ROM48.BIN.notes"));
  }
  // The new refusals in English too: their words come from the catalog.
  const Case ENGLISH[] = {
      {"L 40 rtl\xE2\x80\xAEx", "error: name refused: invisible format character\n"},
      {"L 40 SUB_00020", "error: name refused: shaped as an analysis label (SUB_xxxxx, L_xxxxx)\n"},
      {"L 40 =EQ", "error: name refused: it begins with a mark (=, _ or ~)\n"},
  };
  for (const Case& c : ENGLISH) {
    SCOPED_TRACE(c.command);
    RunResult r = batch({c.command}, {"--lang", "en"});
    EXPECT_EQ(1, r.status);
    EXPECT_EQ(c.message, r.errors);
  }
  // The same name again at its address is no error; the table's name at
  // its own address neither.
  EXPECT_EQ(0, batch({"L 20 mine", "L TARGET TARGET"}).status);
}

// A session that starts without a notes file writes the image's checksum
// with its first note: the next start takes the file for this image's.
TEST(Notes, AFirstNoteNamesTheImageItWasMadeOn) {
  ScopedTempDir dir;
  write_image_files();
  RunResult first = batch({"L 20 first"});
  EXPECT_EQ(0, first.status) << first.errors;
  RunResult again = batch({"D first 22"});
  EXPECT_EQ("", again.errors);
  EXPECT_EQ("00020 01                 RTN\n", again.output);
}

TEST(Notes, OtherFileOtherImageAndAFileThatCannotBeWritten) {
  ScopedTempDir dir;
  write_image_files();
  write_file("mine.txt", "# zarnik notes: image 9 00000000\n00020\tother\n");
  RunResult r = batch({"D other 22"}, {"--notes", "mine.txt"});
  EXPECT_EQ("00020 01                 RTN\n", r.output);
  EXPECT_EQ(0u, r.errors.find("Notes mine.txt faites sur une autre image (9 octets, somme 00000000 ; celle-ci : 128 octets"))
      << r.errors;

  // A folder in the file's place: the note holds for the session.
  std::filesystem::create_directory("ROM48.BIN.notes");
  r = batch({"L 20 kept", "D kept 22"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("00020 01                 RTN\n", r.output);
  EXPECT_EQ(
      "Notes ROM48.BIN.notes illisibles (c'est un répertoire)\n"
      "Erreur: écriture des notes ROM48.BIN.notes impossible (c'est un répertoire) : la note est gardée pour cette session\n",
      r.errors);
  EXPECT_TRUE(std::filesystem::is_directory("ROM48.BIN.notes"));
}

// The image and the entries and index files named as the notes: never
// read as notes nor written, the change kept for the session.
TEST(Notes, TheImageOrATableFileAsNotesIsRefused) {
  ScopedTempDir dir;
  write_image_files();
  run_program(ZARNIK, {"-e", "N"}, "");  // builds the index files
  ASSERT_TRUE(file_exists("ENTR48.IDX"));
  for (const char* file : {"ROM48.BIN", "ENTR48.ADD", "./ENTR48.IDX", "UENTR48.IDX"}) {
    SCOPED_TRACE(file);
    const std::string before = read_file(file);
    RunResult r = batch({"L 10 x", "D x 12"}, {"--notes", file});
    EXPECT_EQ(1, r.status);
    EXPECT_EQ(0u, r.output.find("00010 ")) << r.output;  // the name holds for the session
    const std::string why = "(c'est un fichier de l'image ou des tables d'entrées)";
    EXPECT_EQ("Notes " + std::string(file) + " non lues " + why +
                  " : les notes ne seront gardées que pour cette session\n"
                  "Erreur: écriture des notes " + file + " impossible " + why +
                  " : la note est gardée pour cette session\n",
              r.errors);
    EXPECT_EQ(before, read_file(file));
  }
}

// The failures of the notes in words: the system's text, and a FIFO with a
// writer is a pipe.
TEST(Notes, FailuresSayWhatHappened) {
  ScopedTempDir dir;
  write_image_files();
  RunResult r = batch({"L 10 x"}, {"--lang", "en", "--notes", "nowhere/n.notes"});
  EXPECT_EQ("error: cannot write the notes nowhere/n.notes (" + std::string(std::strerror(ENOENT)) +
                "): the note is kept for this session\n",
            r.errors);
  ASSERT_EQ(0, mkfifo("fifo.notes", 0600));
  int writer = open("fifo.notes", O_RDWR | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  r = batch({"L 10 x"}, {"--lang", "en", "--notes", "fifo.notes"});
  close(writer);
  EXPECT_EQ(
      "warning: cannot read the notes fifo.notes (it is a pipe)\n"
      "error: cannot write the notes fifo.notes (it is a pipe): the note is kept for this session\n",
      r.errors);
  // Past the size bound: sparse, so that it costs no disk.
  int big = open("big.notes", O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(big, 0);
  ASSERT_EQ(0, ftruncate(big, (off_t{256} << 20) + 1));
  close(big);
  r = batch({"N"}, {"--notes", "big.notes"});
  EXPECT_EQ(0u, r.errors.find("Notes big.notes illisibles (plus de 256 Mio, trop pour des notes)\n")) << r.errors;
}

TEST(Notes, TwoMonitorsAtOnceKeepEachOthersChanges) {
  ScopedTempDir dir;
  write_image_files();
  // Two monitors change the file at the same time, each its own addresses.
  const int each = 40;
  std::vector<std::string> args[2];
  for (int m = 0; m < 2; ++m)
    for (int k = 0; k < each; ++k) {
      char line[32];
      std::snprintf(line, sizeof line, "C %X monitor %d", 2 * k + m, m);
      args[m].push_back("-e");
      args[m].push_back(line);
    }
  pid_t a = spawn_program(ZARNIK, args[0], NULL_STREAM, NULL_STREAM);
  pid_t b = spawn_program(ZARNIK, args[1], NULL_STREAM, NULL_STREAM);
  EXPECT_EQ(0, wait_program(a));
  EXPECT_EQ(0, wait_program(b));
  std::string file = read_file("ROM48.BIN.notes");
  for (int k = 0; k < 2 * each; ++k) {
    char line[32];
    std::snprintf(line, sizeof line, "\n%05X\t\tmonitor %d\n", k, k % 2);
    EXPECT_NE(std::string::npos, file.find(line)) << line;
  }
}

TEST(Notes, AtThePromptWithCompletion) {
  ScopedTempDir dir;
  write_image_files();
  Terminal t(ZARNIK);
  ASSERT_TRUE(t.wait_for("Zarnik: "));
  t.type("L 40 myprog\r");
  ASSERT_TRUE(t.wait_for("Zarnik: "));
  t.type("C ~myp\t");
  ASSERT_TRUE(t.wait_for("rog ")) << t.text();
  t.type("the program\r");
  ASSERT_TRUE(t.wait_for("Zarnik: "));
  // A bare prefix completes to the user's name too.
  t.type("O myp\t\r");
  EXPECT_TRUE(t.wait_for("; the program\r\n00040  02D9D  ::")) << t.rest();
  ASSERT_TRUE(t.wait_for("Zarnik: "));
  t.type("Q\r");
  EXPECT_EQ(0, t.finish());
  std::string file = read_file("ROM48.BIN.notes");
  EXPECT_NE(std::string::npos, file.find("\n00040\tmyprog\tthe program\n")) << file;
}

TEST(Notes, AtlasShowsNamesAndComments) {
  ScopedTempDir dir;
  write_image_files();
  write_file("ROM48.BIN.notes", "00020\tmine\tthe <routine>\n00040\tprog\n");
  RunResult r = run_program(ZARNIK, {"--atlas", "site"}, "");
  ASSERT_EQ(0, r.status) << r.errors;
  std::string index = read_file("site/index.html");
  EXPECT_NE(std::string::npos, index.find("<td><code>ROM48.BIN.notes</code></td><td>vos noms (~)</td><td>2</td>")) << index;
  EXPECT_NE(std::string::npos, index.find("<tr><td>~</td><td><a href=\"entry/00040.html\">prog</a></td><td>00040</td></tr>"));
  std::string entry = read_file("site/entry/00020.html");
  EXPECT_NE(std::string::npos, entry.find("<span class=\"comment\">; the &lt;routine&gt;</span>")) << entry;
  EXPECT_NE(std::string::npos, entry.find("<h1>=TARGET<br>~mine</h1>")) << entry;
  EXPECT_TRUE(file_exists("site/entry/00040.html"));
}

}  // namespace
