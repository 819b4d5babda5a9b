// The real programs, run in scratch directories with standard input a pipe
// or a pseudo-terminal.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <termios.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/terminal_expect.h"
#include "tests/support/test_support.h"

namespace {

const std::string ZARNIK = ZARNIK_BINARY;
const std::string DUMP2ROM = DUMP2ROM_BINARY;

TEST(Zarnik, MissingImageNamesTheFileAndFails) {
  struct Case {
    std::vector<std::string> args;
    const char* image;
  };
  const Case cases[] = {
      {{}, "ROM48.BIN"},          {{"/k"}, "ROM48K.BIN"}, {{"/A", "/B"}, "ROM48A.BIN"},
      {{"/"}, "ROM48.BIN"},       {{"/9x"}, "ROM489.BIN"},
      // A word without a slash names the image itself.
      {{"k"}, "k"},               {{"sub/ROM48G.BIN", "/R"}, "sub/ROM48G.BIN"},
      {{"/no/such/ROM48.BIN"}, "/no/such/ROM48.BIN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.image);
    ScopedTempDir dir;
    RunResult r = run_program(ZARNIK, c.args, "Q\n");
    EXPECT_EQ(1, r.status);
    EXPECT_EQ(std::string("Zarnik V2.1\nErreur: fichier ") + c.image + " non trouvé (2)\n", r.output);
  }
}

// An image that cannot be opened for another reason than its absence is
// named with the system's text for the error.
TEST(Zarnik, ImageThatCannotBeOpenedSaysWhy) {
  ScopedTempDir dir;
  symlink("LOOP", "LOOP");
  RunResult r = run_program(ZARNIK, {"LOOP"}, "Q\n");
  EXPECT_EQ(1, r.status);
  EXPECT_EQ(std::string("Zarnik V2.1\nErreur: fichier LOOP non trouvé (") + std::to_string(ELOOP) + ") : " +
                strerror(ELOOP) + "\n",
            r.output);
}

TEST(Zarnik, UsageAndVersion) {
  ScopedTempDir dir;
  RunResult help = run_program(ZARNIK, {"--help"}, "");
  EXPECT_EQ(0, help.status);
  EXPECT_EQ(0u, help.output.find("Usage : zarnik [/lettre] [-l]\n"));
  EXPECT_EQ(help.output, run_program(ZARNIK, {"-h"}, "").output);
  RunResult version = run_program(ZARNIK, {"--version"}, "");
  EXPECT_EQ(0, version.status);
  EXPECT_EQ("Zarnik V2.1\n", version.output);
}

TEST(Zarnik, SessionEndsWithStatus0) {
  ScopedTempDir dir;
  write_file("ROM48K.BIN", rom_bytes_of("0123"));
  for (const char* input : {"Q\n", "x 12\n", ""}) {
    SCOPED_TRACE(input);
    RunResult r = run_program(ZARNIK, {"/k"}, input);
    EXPECT_EQ(0, r.status);
    EXPECT_EQ(0u, r.output.find("Zarnik V2.1\nOuverture de ROM48K.BIN\n"));
  }
}

// A typed escape sequence comes back escaped, so it cannot reach the terminal
// live; the rest of the word is shown as typed.
TEST(Zarnik, LabelsOptionAnywhereOnTheCommandLine) {
  ScopedTempDir dir;
  write_file("ROM48K.BIN", rom_bytes_of("8F70000" "01" + std::string(40, '0')));
  write_file("ENTR48G.ADD", "=START EQU #00000\r\n=NEXT EQU #00007\r\n");
  write_file("UENTR48G.ADD", "");
  const std::string input = "D 0\n\x1bX NEXT\nQ\n";
  const std::string call = "00000 8F70000            GOSBVL =NEXT         \n";
  std::string plain = run_program(ZARNIK, {"/k"}, input).output;
  EXPECT_NE(plain.find("Zarnik: " + call + "00007 01 "), std::string::npos) << plain;
  const std::string reference = "00000 8F70000            GOSBVL =NEXT           ; =START\n1 référence :";
  EXPECT_NE(plain.find("Zarnik: " + reference), std::string::npos) << plain;
  EXPECT_EQ(plain.find(":\n"), std::string::npos) << plain;
  for (const char* option : {"-l", "--labels"}) {
    SCOPED_TRACE(option);
    std::string labelled = run_program(ZARNIK, {option, "/k"}, input).output;
    EXPECT_EQ(labelled, run_program(ZARNIK, {"/k", option}, input).output);
    EXPECT_NE(labelled.find("Zarnik: =START:\n" + call + "=NEXT:   ; 1 caller\n00007 01 "), std::string::npos) << labelled;
    EXPECT_NE(labelled.find("Zarnik: =START:\n" + reference), std::string::npos) << labelled;
  }
}

// A name that holds control characters (C0 or C1) or bytes that are no
// UTF-8 recolours no terminal: the listing, its labels, X and N show them
// escaped.
TEST(Zarnik, ControlCharactersOfNamesShownEscaped) {
  const struct {
    std::string name, shown;
  } CASES[] = {
      {"\x1b[31mRED", "\\1B[31mRED"},
      {"\xC2\x9B" "31mCSI", "\\9B31mCSI"},
      {"BAD\xFF\xC3", "BAD\\FF\\C3"},
  };
  for (const auto& c : CASES) {
    SCOPED_TRACE(c.shown);
    ScopedTempDir dir;
    write_file("ROM48K.BIN", rom_bytes_of("8F70000" "01" + std::string(40, '0')));
    write_file("ENTR48G.ADD", "=START EQU #00000\r\n=" + c.name + " EQU #00007\r\n");
    write_file("UENTR48G.ADD", "");
    std::string out = run_program(ZARNIK, {"-l", "/k"}, "D 0\n\x1bX 7\nN\nQ\n").output;
    EXPECT_EQ(std::string::npos, out.find('\x1B'));
    for (const char* raw : {"\xC2\x9B", "\xFF"}) EXPECT_EQ(std::string::npos, out.find(raw));
    for (const std::string& shown :
         {"GOSBVL =" + c.shown + " ", "\n=" + c.shown + ":   ; 1 caller\n00007 01 ", "00007 =" + c.shown + "\n"})
      EXPECT_NE(std::string::npos, out.find(shown)) << shown << "\n" << out;
  }
}

TEST(Zarnik, TypedControlCharactersShownEscaped) {
  ScopedTempDir dir;
  write_file("ROM48.BIN", rom_bytes_of("0123"));
  RunResult r = run_program(ZARNIK, {}, "D \x1B[31mRED\nO x\x7F\ty\\z\n//\n");
  EXPECT_EQ(0, r.status);
  EXPECT_NE(std::string::npos, r.output.find("Zarnik: Symbole \\1B[31mRED inconnu\n"
                                             "Zarnik: Symbole x\\7F\\ty\\z inconnu\n"))
      << r.output;
  // The history listing shows the lines as the messages show them.
  EXPECT_NE(std::string::npos, r.output.find("Zarnik: \n\n\n\n\n\nD \\1B[31mRED\nO x\\7F\\ty\\z\nZarnik: "))
      << r.output;
  EXPECT_EQ(std::string::npos, r.output.find('\x1B'));
}

// A program that talks to the monitor through pipes and answers each page
// only once it has seen it: every page must reach it before the monitor
// waits for the answer, or both would wait for ever.
TEST(Zarnik, EachPageReachesAPipeBeforeTheKeyIsRead) {
  ScopedTempDir dir;
  write_file("ROM48.BIN", std::string(64, '\0'));  // RTNSXM at every even address
  int in[2], out[2];
  ASSERT_EQ(0, pipe2(in, O_CLOEXEC));
  ASSERT_EQ(0, pipe2(out, O_CLOEXEC));
  pid_t pid = spawn_program(ZARNIK, {}, in[0], out[1], NULL_STREAM);
  close(in[0]);
  close(out[1]);
  std::string seen;
  // Reads until want has come, or gives up after a few seconds of silence.
  auto read_until = [&](const std::string& want) {
    char buf[4096];
    while (seen.find(want) == std::string::npos) {
      struct pollfd p = {out[0], POLLIN, 0};
      if (poll(&p, 1, 5000) <= 0) return false;
      ssize_t n = read(out[0], buf, sizeof buf);
      if (n <= 0) return false;
      seen.append(buf, static_cast<size_t>(n));
    }
    return true;
  };
  auto send = [&](const std::string& keys) {
    return write(in[1], keys.data(), keys.size()) == static_cast<ssize_t>(keys.size());
  };
  ASSERT_TRUE(read_until("Zarnik: "));
  ASSERT_TRUE(send("D 0\n"));
  EXPECT_TRUE(read_until("00026 00                 RTNSXM\n")) << seen;
  ASSERT_TRUE(send("\r"));
  EXPECT_TRUE(read_until("0004E 00                 RTNSXM\n")) << seen;
  ASSERT_TRUE(send("\x1b"));
  EXPECT_TRUE(read_until("\nZarnik: ")) << seen;
  close(in[1]);
  EXPECT_EQ(0, wait_program(pid));
  close(out[0]);
}

TEST(Dump2rom, ConvertsAndReportsFailures) {
  ScopedTempDir dir;
  RunResult none = run_program(DUMP2ROM, {"only-one"}, "");
  EXPECT_EQ(2, none.status);
  EXPECT_EQ(0u, none.output.find("erreur: pas assez d'arguments\nUsage : dump2rom vidage image\n")) << none.output;

  write_file("d.txt", "00000 0123456789abcdef\r\n");
  RunResult ok = run_program(DUMP2ROM, {"d.txt", "ROM48.BIN"}, "");
  EXPECT_EQ(0, ok.status);
  EXPECT_EQ("", ok.output);
  EXPECT_EQ(std::string("\x10\x32\x54\x76\x98\xBA\xDC\xFE", 8), read_file("ROM48.BIN"));

  RunResult missing = run_program(DUMP2ROM, {"nothing.txt", "x.bin"}, "");
  EXPECT_EQ(1, missing.status);
  EXPECT_EQ("erreur: fichier nothing.txt non trouvé\n", missing.output);
}

TEST(Dump2rom, UsageVersionAndExtraArguments) {
  ScopedTempDir dir;
  RunResult help = run_program(DUMP2ROM, {"--help"}, "");
  EXPECT_EQ(0, help.status);
  EXPECT_EQ(0u, help.output.find("Usage : dump2rom vidage image\n")) << help.output;
  EXPECT_EQ(help.output, run_program(DUMP2ROM, {"-h"}, "").output);
  RunResult version = run_program(DUMP2ROM, {"--version"}, "");
  EXPECT_EQ(0, version.status);
  EXPECT_EQ("dump2rom V2.1\n", version.output);

  write_file("d.txt", "00000 0123456789abcdef\r\n");
  RunResult extra = run_program(DUMP2ROM, {"d.txt", "ROM48.BIN", "more"}, "");
  EXPECT_EQ(2, extra.status);
  EXPECT_EQ("erreur: trop d'arguments\n" + help.output, extra.output);
  EXPECT_EQ("erreur: pas assez d'arguments\n" + help.output, run_program(DUMP2ROM, {}, "").output);
  EXPECT_FALSE(file_exists("ROM48.BIN"));
}

// However the output names the input, the dump is left as it is.
TEST(Dump2rom, OutputThatIsTheInputIsRefused) {
  const std::string dump = "00000 0123456789abcdef\r\n";
  const struct {
    const char* what;
    const char* output;
    void (*make)();
  } cases[] = {
      {"the same name", "a.dump", [] {}},
      {"a second path", "./a.dump", [] {}},
      {"a hard link", "hard", [] { link("a.dump", "hard"); }},
      {"a symbolic link", "soft", [] { symlink("a.dump", "soft"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedTempDir dir;
    write_file("a.dump", dump);
    c.make();
    RunResult r = run_program(DUMP2ROM, {"a.dump", c.output}, "");
    EXPECT_EQ(1, r.status);
    EXPECT_EQ(std::string("erreur: ") + c.output + " est le fichier d'entrée a.dump lui-même\n", r.output);
    EXPECT_EQ(dump, read_file("a.dump"));
    EXPECT_EQ(dump, read_file(c.output));
  }
}

// Names in the current directory that begin with prefix.
std::vector<std::string> names_beginning(const std::string& prefix) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator("."))
    if (e.path().filename().string().rfind(prefix, 0) == 0) names.push_back(e.path().filename().string());
  return names;
}

// A signal in the middle of a conversion removes the temporary file and
// ends the program as the signal does; the image there before stays.
TEST(Dump2rom, SignalDuringAConversionLeavesNoTemporaryFile) {
  ScopedTempDir dir;
  // The dump comes through a FIFO of which only the first lines are
  // written: the conversion waits for the rest with its temporary file
  // there, however slow the machine.
  std::string first_lines;
  for (int i = 0; i < 1000; ++i) {
    char line[32];
    snprintf(line, sizeof line, "%05X 0123456789ABCDEF\n", 16 * i);
    first_lines += line;
  }
  // SIGPIPE as the program would get it: the test itself ignores it.
  signal(SIGPIPE, SIG_DFL);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGUSR1}) {
    SCOPED_TRACE(sig);
    write_file("ROM.BIN", "old");
    std::filesystem::remove("dump.txt");
    ASSERT_EQ(0, mkfifo("dump.txt", 0644));
    // Opened for reading too, so that the open does not wait for a reader.
    int writer = open("dump.txt", O_RDWR | O_CLOEXEC);
    ASSERT_LE(0, writer);
    ASSERT_EQ(static_cast<ssize_t>(first_lines.size()),
              write(writer, first_lines.data(), first_lines.size()));
    Terminal t(DUMP2ROM, {"dump.txt", "ROM.BIN"});
    ASSERT_TRUE(t.started());
    // Signalled as soon as its temporary file is there.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    bool seen = false;
    while (!seen && std::chrono::steady_clock::now() < give_up) {
      seen = names_beginning("ROM.BIN.").size() == 1;
      if (!seen) usleep(1000);
    }
    ASSERT_TRUE(seen);
    kill(t.pid(), sig);
    EXPECT_EQ(128 + sig, t.finish());
    close(writer);
    EXPECT_TRUE(names_beginning("ROM.BIN.").empty());
    EXPECT_EQ("old", read_file("ROM.BIN"));
  }
}

// The image is written only as a regular file, new or replacing one that
// may be written: anything else of that name is refused and left as it is.
TEST(Dump2rom, OutputThatIsNoWritableRegularFileIsLeftAsItIs) {
  const struct {
    const char* what;
    void (*make)();
    const char* words;
  } cases[] = {
      {"a FIFO", [] { mkfifo("ROM.BIN", 0644); }, "c'est un tube"},
      {"a link to a device", [] { symlink("/dev/null", "ROM.BIN"); }, "c'est un lien symbolique"},
      {"a link to a file", [] { symlink("other", "ROM.BIN"); }, "c'est un lien symbolique"},
      {"a directory", [] { mkdir("ROM.BIN", 0755); }, "c'est un répertoire"},
      {"a read-only file",
       [] {
         write_file("ROM.BIN", "old");
         chmod("ROM.BIN", 0444);
       },
       "c'est un fichier sans droit d'écriture"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedTempDir dir;
    write_file("d.txt", "00000 0123456789abcdef\r\n");
    write_file("other", "other");
    c.make();
    struct stat before, after;
    ASSERT_EQ(0, lstat("ROM.BIN", &before));
    RunResult r = run_program(DUMP2ROM, {"d.txt", "ROM.BIN"}, "");
    EXPECT_EQ(1, r.status);
    EXPECT_EQ(std::string("erreur: ROM.BIN laissé tel quel : ") + c.words + "\n", r.output);
    ASSERT_EQ(0, lstat("ROM.BIN", &after));
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(before.st_mode, after.st_mode);
    EXPECT_EQ("other", read_file("other"));
    EXPECT_TRUE(names_beginning("ROM.BIN.").empty());
  }
}

// Runs program on a terminal with files limited to limit bytes, as under
// ulimit -f.
Terminal run_with_file_limit(const std::string& program, const std::vector<std::string>& args,
                             rlim_t limit) {
  return Terminal([=] {
    struct rlimit r = {limit, limit};
    setrlimit(RLIMIT_FSIZE, &r);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  });
}

// A write beyond the limit of the file size is a write error, as a full
// disk is: reported, the temporary file removed, the program goes on.
TEST(FileSizeLimit, IsAWriteErrorLikeAFullDisk) {
  ScopedTempDir dir;
  write_file("ROM48.BIN", rom_bytes_of("0123"));
  std::string entries;
  for (int i = 0; i < 100; ++i) entries += "=NAME" + std::to_string(i) + " EQU #0" + std::to_string(1000 + i) + "\r\n";
  write_file("ENTR48.ADD", entries);
  {
    Terminal t = run_with_file_limit(ZARNIK, {}, 512);
    EXPECT_TRUE(t.wait_for("Erreur : création de ENTR48.IDX impossible (27), index gardé en mémoire : 100 entrées\r\n"))
        << t.rest();
    ASSERT_TRUE(t.wait_for("Zarnik: "));
    t.type("Q\r");
    EXPECT_EQ(0, t.finish());
  }
  EXPECT_FALSE(file_exists("ENTR48.IDX"));
  EXPECT_TRUE(names_beginning("ENTR48.IDX").empty());

  std::string dump;
  for (int i = 0; i < 200; ++i) dump += "00000 0123456789ABCDEF\n";
  write_file("d.txt", dump);
  Terminal t = run_with_file_limit(DUMP2ROM, {"d.txt", "ROM.BIN"}, 512);
  EXPECT_TRUE(t.wait_for("erreur: écriture de ROM.BIN impossible (27)\r\n")) << t.rest();
  EXPECT_EQ(1, t.finish());
  EXPECT_TRUE(names_beginning("ROM.BIN").empty());
}

// Output that cannot be written is a failure: a message and status 1; a
// reader that has gone ends the program quietly, as SIGPIPE does.
TEST(WriteErrors, OnStandardOutputEndThePrograms) {
  ScopedTempDir dir;
  write_file("ROM48.BIN", rom_bytes_of("0123"));
  write_file("ENTR48.ADD", "=A EQU #00000\r\n");
  write_file("UENTR48.ADD", "=B EQU #00002\r\n");
  write_file("d.txt", "00000 0123456789abcdef\r\n");
  int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_LE(0, full);
  const struct {
    std::string program;
    std::vector<std::string> args;
  } cases[] = {
      {ZARNIK, {"-e", "D 0 100000"}},
      {ZARNIK, {"-e", "N"}},
      {ZARNIK, {"-e", "X 0"}},
      {ZARNIK, {"-e", "?"}},
      {DUMP2ROM, {"only-one"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    int err[2];
    ASSERT_EQ(0, pipe2(err, O_CLOEXEC));
    pid_t pid = spawn_program(c.program, c.args, NULL_STREAM, full, err[1]);
    close(err[1]);
    std::string errors;
    char buf[4096];
    ssize_t n;
    while ((n = read(err[0], buf, sizeof buf)) > 0) errors.append(buf, static_cast<size_t>(n));
    close(err[0]);
    EXPECT_EQ(1, wait_program(pid));
    EXPECT_NE(std::string::npos, errors.find(": écriture de la sortie standard impossible (28) : ")) << errors;
  }
  close(full);

  // A pipe whose reader has gone, with SIGPIPE ignored as the test ignores
  // it: the status of SIGPIPE all the same, and not a word.
  int out[2];
  ASSERT_EQ(0, pipe2(out, O_CLOEXEC));
  close(out[0]);
  int err[2];
  ASSERT_EQ(0, pipe2(err, O_CLOEXEC));
  pid_t pid = spawn_program(ZARNIK, {"-e", "D 0 100000"}, NULL_STREAM, out[1], err[1]);
  close(out[1]);
  close(err[1]);
  char buf[256];
  EXPECT_EQ(0, read(err[0], buf, sizeof buf));
  close(err[0]);
  EXPECT_EQ(128 + SIGPIPE, wait_program(pid));
}

// A directory or a FIFO without writer in the place of the image or of an
// entries file ends the start-up at once: the image's with a failure, an
// entries file's with an empty table and the prompt.
TEST(Zarnik, NoFileAsImageOrEntriesFileEndsTheStartUp) {
  const struct {
    const char* name;
    bool fifo;
    const char* message;
    int status;
  } cases[] = {
      {"ROM48.BIN", false, "Erreur: ROM48.BIN n'est pas une image ROM : c'est un répertoire", 1},
      {"ROM48.BIN", true, "Erreur: ROM48.BIN n'est pas une image ROM : c'est un tube sans écrivain", 1},
      {"ENTR48.ADD", false, "Erreur : fichier ENTR48.ADD illisible : c'est un répertoire", 0},
      {"UENTR48.ADD", true, "Erreur : fichier UENTR48.ADD illisible : c'est un tube sans écrivain", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    ScopedTempDir dir;
    write_file("ROM48.BIN", rom_bytes_of("0123"));
    std::filesystem::remove(c.name);
    if (c.fifo)
      mkfifo(c.name, 0644);
    else
      mkdir(c.name, 0755);
    Terminal t(ZARNIK);
    ASSERT_TRUE(t.started());
    t.wait_for(c.status == 0 ? "Zarnik: " : c.message);
    std::string out = t.text();
    EXPECT_NE(std::string::npos, out.find(c.message)) << out;
    if (c.status == 0) {
      EXPECT_NE(std::string::npos, out.find("Zarnik: ")) << out;
      t.type("Q\r");
    }
    // A start-up that hangs is ended here, and fails the status check.
    if (out.find(c.message) == std::string::npos) kill(t.pid(), SIGKILL);
    EXPECT_EQ(c.status, t.finish());
  }
}

// An image delivered by a pipe, as a shell's process substitution names one.
TEST(Zarnik, ImageFromAPipe) {
  ScopedTempDir dir;
  PipeFile pipe("ROM48.BIN", rom_bytes_of("20"));
  RunResult r = run_program(ZARNIK, {}, "D 0\n\x1b");
  EXPECT_EQ(0, r.status);
  EXPECT_NE(std::string::npos, r.output.find("Ouverture de ROM48.BIN\n")) << r.output;
  EXPECT_NE(std::string::npos, r.output.find("Zarnik: 00000 20                 P=     0\n")) << r.output;
}

// ---- On a terminal ----------------------------------------------------------

// zarnik on a terminal, running the command line until its output shows
// `until`.
Terminal start_command(const std::string& line, const std::string& until) {
  Terminal t(ZARNIK);
  t.wait_for("Zarnik: ");
  t.type(line);
  t.wait_for(until);
  return t;
}

TEST(ZarnikOnTerminal, SettingsRestoredOnEveryWayOut) {
  ScopedTempDir dir;
  write_file("ROM48.BIN", rom_bytes_of("0123"));
  struct Case {
    const char* name;
    std::string keys;
    int status;
    std::string at_next_prompt;
  };
  const Case cases[] = {
      {"Q", "Q\r", 0, ""},
      {"end of input", "\x04", 0, ""},
      // Ctrl-C flushes the keys typed after it, as terminals do.
      {"Ctrl-C at the prompt discards the line, Q ends", "D 0\x03", 0, "Q\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Terminal t(ZARNIK);
    ASSERT_TRUE(t.started());
    ASSERT_TRUE(t.wait_for("Zarnik: ")) << t.text();
    // The line editor reads keys one by one and echoes them itself.
    EXPECT_TRUE(t.reaches_line_flags(0));
    t.type(c.keys);
    if (!c.at_next_prompt.empty()) {
      t.wait_for("Zarnik: ");
      t.type(c.at_next_prompt);
    }
    expect_end_with_settings_restored(t, c.status);
  }
}

TEST(ZarnikOnTerminal, InterruptedCommandsRestoreTheSettings) {
  ScopedTempDir dir;
  // Many system binaries back to back: a walk over them takes a while.
  std::string nibbles;
  for (int i = 0; i < 40000; ++i) nibbles += "1192000000";
  write_file("ROM48.BIN", rom_bytes_of(nibbles));

  // Ctrl-C while D waits for a key after its first page ends the listing.
  {
    Terminal t = start_command("D 0\r", "0002F ");  // the first page's last line
    ASSERT_TRUE(t.reaches_key_mode());
    t.type("\x03");
    EXPECT_TRUE(t.wait_for("Zarnik: "));
    t.type("Q\r");
    expect_end_with_settings_restored(t, 0);
  }
  // SIGTERM in the middle of a walk; the walk is held up by a terminal that
  // is not read.
  {
    Terminal t = start_command("R 0\r", "00050 00050");
    ASSERT_TRUE(t.reaches_key_mode());
    kill(t.pid(), SIGTERM);
    expect_end_with_settings_restored(t, 128 + SIGTERM);
  }
  // Esc on a terminal ends the walk early, with its end line.
  {
    Terminal t = start_command("R 0\r", "00050 00050");
    t.type("\x1b");
    EXPECT_TRUE(t.wait_for("(end ROM )")) << t.rest().substr(0, 200);
    t.type("Q\r");
    EXPECT_EQ(0, t.finish());
  }
}

}  // namespace

namespace {

// Counts the occurrences of part in text.
size_t count_of(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

std::string repeated(const std::string& part, int times) {
  std::string text;
  for (int k = 0; k < times; ++k) text += part;
  return text;
}

TEST(ZarnikOnTerminal, GraphicsCutAtTheWidthAndPaged) {
  ScopedTempDir dir;
  // 131 x 44 pixels, all set but for the 20th text line (pixel rows 38 and
  // 39), which holds the first pixel only: the last line of the first page.
  std::string rows;
  for (int y = 0; y < 44; ++y) rows += y / 2 == 19 ? "1" + std::string(33, '0') : std::string(34, 'F');
  auto field = [](uint32_t value) {
    std::string digits;
    for (int k = 0; k < 5; ++k, value >>= 4) digits += "0123456789ABCDEF"[value & 0xF];
    return digits;
  };
  write_file("ROM48.BIN", rom_bytes_of(field(0x02B1E) + field(15 + rows.size()) + field(44) + field(131) + rows));

  // The test's terminal is 80 columns wide.
  const std::string full_line = repeated("█", 80) + "\r\n";
  Terminal t = start_command("G 0\r", "\n█\r\n");
  ASSERT_TRUE(t.reaches_key_mode());
  t.type("\r");
  t.wait_for("Image coupée à 80 colonnes sur 131 (largeur du terminal)\r\n");
  std::string rest = t.last();
  EXPECT_EQ(2u, count_of(rest, full_line)) << rest;
  EXPECT_EQ(std::string::npos, rest.find(repeated("█", 81)));
  t.type("Q\r");
  EXPECT_EQ(0, t.finish());

  // Through a pipe the picture is whole and nothing waits.
  RunResult piped = run_program(ZARNIK, {}, "G 0\nQ\n");
  EXPECT_EQ(21u, count_of(piped.output, repeated("█", 131) + "\n"));
  EXPECT_EQ(std::string::npos, piped.output.find("coupée"));
}

// The text as the screen keeps it: the hint of a listing's wait, drawn in
// reverse video and erased before the next output, taken out.
std::string without_page_hints(std::string text) {
  for (size_t at; (at = text.find("\x1b[7m")) != std::string::npos;) {
    size_t end = text.find("\r\x1b[K", at);
    if (end == std::string::npos) break;
    text.erase(at, end + 4 - at);
  }
  return text;
}

TEST(ZarnikOnTerminal, ReferencesPagedAsTheListing) {
  ScopedTempDir dir;
  std::string code;
  for (int k = 0; k < 25; ++k) code += "8F00100";  // GOSBVL #00100, at 7 * k
  code.resize(0x120, '0');  // an image that holds 00100
  write_file("ROM48.BIN", rom_bytes_of(code));
  const std::string last_of_page = "00085 8F00100            GOSBVL #00100  ; SUB_00000+85\r\n";
  const std::string counts = "25 références : 25 dans le code, 0 pointeur, 0 non prouvée (?)";

  // Esc at the wait after the first twenty: back to the prompt, no counts.
  Terminal t = start_command("X 100\r", last_of_page);
  ASSERT_TRUE(t.reaches_key_mode());
  t.type("\x1b");
  t.wait_for("Zarnik: ");
  std::string after_esc = t.last();
  EXPECT_EQ(std::string::npos, after_esc.find("références")) << after_esc;
  // Enter: the last five, then the counts.
  t.type("X 100\r");
  t.wait_for(last_of_page);
  ASSERT_TRUE(t.reaches_key_mode());
  t.type("\r");
  t.wait_for(counts);
  std::string rest = without_page_hints(t.last());
  EXPECT_EQ(0u, rest.find("0008C 8F00100 ")) << rest;
  EXPECT_NE(std::string::npos, rest.find("000A8 8F00100            GOSBVL #00100  ; SUB_00000+A8\r\n" + counts)) << rest;
  t.type("Q\r");
  EXPECT_EQ(0, t.finish());
}

}  // namespace

// ---- Ranges, batch mode and paths ------------------------------------------

namespace {

// Some 70 instructions of different lengths (P=, D0=(5), A=DAT0, LC(5),
// GOSBVL, ...), then three character objects at 100, 107 and 10E.
std::string batch_image() {
  std::string code;
  for (int k = 0; k < 10; ++k) code += "201B0E9071421648F00100" "34D9D20" "808C";
  code.resize(0x100, '0');
  return rom_bytes_of(code + "FB92014" "FB92024" "FB92034");
}

const char BATCH_ENTRIES[] = "=MIDDLE EQU #0004F\r\n=CHARS EQU #00100\r\n";

// The image and its names, as ROM48.BIN, ENTR48.ADD and an empty
// UENTR48.ADD, or under the names given.
void write_batch_files(const std::string& prefix = "", const std::string& image = "ROM48.BIN",
                       const std::string& entries = "ENTR48.ADD") {
  write_file(prefix + image, batch_image());
  write_file(prefix + entries, BATCH_ENTRIES);
  write_file(prefix + "U" + entries, "");
}

// The listing lines of an interactive session: the prompts taken off, the
// start-up lines left out.
std::vector<std::string> listing_lines(const std::string& output) {
  std::vector<std::string> lines;
  size_t at = output.find("Zarnik: ");
  while (at < output.size()) {
    size_t end = output.find('\n', at);
    if (end == std::string::npos) break;
    std::string line = output.substr(at, end - at);
    while (line.compare(0, 8, "Zarnik: ") == 0) line.erase(0, 8);
    if (!line.empty()) lines.push_back(line);
    at = end + 1;
  }
  return lines;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = std::min(text.find('\n', at), text.size());
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

int32_t address_of(const std::string& line) { return static_cast<int32_t>(std::stol(line.substr(0, 5), nullptr, 16)); }

}  // namespace

TEST(Ranges, DisassemblyRangeIsThePagedListingCutAtTheEnd) {
  ScopedTempDir dir;
  write_batch_files();
  // Three pages of the paged listing: more than the code.
  std::vector<std::string> paged = listing_lines(run_program(ZARNIK, {}, "D 0\n\r\r\x1bQ\n").output);
  ASSERT_GT(paged.size(), 50u);
  for (const char* end : {"4F", "MIDDLE", "=MIDDLE", "100"}) {
    SCOPED_TRACE(end);
    RunResult r = run_program(ZARNIK, {"-e", std::string("D 0 ") + end}, "");
    EXPECT_EQ(0, r.status);
    EXPECT_EQ("", r.errors);
    std::vector<std::string> expected;
    int32_t fin = std::string(end) == "100" ? 0x100 : 0x4F;
    for (const std::string& line : paged)
      if (address_of(line) < fin) expected.push_back(line);
    EXPECT_EQ(expected, lines_of(r.output));
  }
  // At the prompt a range pages as D does and ends by itself after its last
  // line, even at the end of a page: the next line of input is then the next
  // command, not a key. This range is two full pages.
  std::string fin = paged[40].substr(0, 5);
  RunResult typed = run_program(ZARNIK, {}, "D 0 " + fin + "\n\rR 100 101\nQ\n");
  EXPECT_NE(std::string::npos, typed.output.find(paged[39] + "\nZarnik:       ROM : \n00100 00100"))
      << typed.output;
}

TEST(Ranges, EndsThatNameNothingOrLieBelowRunNothing) {
  ScopedTempDir dir;
  write_batch_files();
  struct Case {
    const char* command;
    const char* failure;
  };
  const Case cases[] = {
      {"D 0 NOSUCH", "Symbole NOSUCH inconnu\n"},
      {"R 100 NOSUCH", "Symbole NOSUCH inconnu\n"},
      {"D 4F 4F", "Erreur: la fin 0004F n'est pas au-delà du début 0004F\n"},
      {"D MIDDLE 10", "Erreur: la fin 00010 n'est pas au-delà du début 0004F\n"},
      {"R CHARS 0", "Erreur: la fin 00000 n'est pas au-delà du début 00100\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    RunResult r = run_program(ZARNIK, {"-e", c.command}, "");
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("", r.output);
    EXPECT_EQ(c.failure, r.errors);
    // Interactively the same line comes among the output.
    RunResult typed = run_program(ZARNIK, {}, std::string(c.command) + "\n");
    EXPECT_NE(std::string::npos, typed.output.find(std::string("Zarnik: ") + c.failure + "Zarnik: "));
  }
}

TEST(Ranges, WalkEndsBeforeTheFirstObjectAtOrBeyondTheEnd) {
  ScopedTempDir dir;
  write_batch_files();
  const std::string first = "00100 00100  029BF  CHR A\n\n";
  const std::string second = "00107 00107  029BF  CHR B\n\n";
  const std::string third = "0010E 0010E  029BF  CHR C\n\n";
  const std::string head = "      ROM : \n";
  struct Case {
    const char* command;
    std::string output;
  };
  const Case cases[] = {
      {"R 100", head + first + second + third + "00115 (end ROM )\n"},
      {"R 100 10E", head + first + second + "0010E (end ROM )\n"},
      {"R 100 108", head + first + second + "0010E (end ROM )\n"},
      {"R 100 101", head + first + "00107 (end ROM )\n"},
      {"R 100 FFFFF", head + first + second + third + "00115 (end ROM )\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    RunResult r = run_program(ZARNIK, {"-e", c.command}, "");
    EXPECT_EQ(0, r.status);
    EXPECT_EQ(c.output, r.output);
  }
}

TEST(Batch, CommandsRunInOrderFromEveryForm) {
  ScopedTempDir dir;
  write_batch_files();
  write_file("script", "# a comment\n\n   \nR 100 107\r\n#D 0\nD 0 2\n");
  write_file("quits", "D 0 2\nQ\nD 2 9\n");
  const std::string walk = "      ROM : \n00100 00100  029BF  CHR A\n\n00107 (end ROM )\n";
  const std::string p0 = "00000 20                 P=     0\n";
  struct Case {
    std::vector<std::string> args;
    std::string input;
    std::string output;
  };
  const Case cases[] = {
      {{"-e", "D 0 2", "-e", "R 100 107", "-e", "d 0 2"}, "", p0 + walk + p0},
      {{"-f", "script", "-e", "/"}, "", walk + p0 + p0},
      {{"-e", "R 100 107", "-f", "-", "-e", "D 0 2"}, "# from the pipe\nD 0 2\n\n//\n", walk + p0 +
           std::string(6, '\n') + "R 100 107\nD 0 2\n" + p0},
      // Q ends the whole batch, not only its script.
      {{"-f", "quits", "-e", "D 0 2"}, "", p0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1]);
    RunResult r = run_program(ZARNIK, c.args, c.input);
    EXPECT_EQ(0, r.status);
    EXPECT_EQ(c.output, r.output);
    EXPECT_EQ("", r.errors);
  }
}

// Runs program with standard input on in (a descriptor, or NULL_STREAM),
// for at most seconds: killed then, with status -1, so that an input that
// would never end fails the test instead of holding it up.
RunResult run_for_at_most(int seconds, const std::string& program, const std::vector<std::string>& args,
                          int in = NULL_STREAM) {
  int out[2], err[2];
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return {-2, "", ""};
  pid_t pid = spawn_program(program, args, in, out[1], err[1]);
  close(out[1]);
  close(err[1]);
  RunResult r{0, "", ""};
  struct pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* into[2] = {&r.output, &r.errors};
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  int open_streams = 2;
  bool killed = false;
  while (open_streams > 0) {
    if (std::chrono::steady_clock::now() > give_up) {
      kill(pid, SIGKILL);
      killed = true;
      break;
    }
    if (poll(fds, 2, 100) <= 0) continue;
    for (int k = 0; k < 2; ++k) {
      if (fds[k].fd < 0 || !fds[k].revents) continue;
      char buf[4096];
      ssize_t n = read(fds[k].fd, buf, sizeof buf);
      if (n > 0) {
        into[k]->append(buf, static_cast<size_t>(n));
      } else {
        close(fds[k].fd);
        fds[k].fd = -1;
        --open_streams;
      }
    }
  }
  for (auto& f : fds)
    if (f.fd >= 0) close(f.fd);
  r.status = wait_program(pid);
  if (killed) r.status = -1;
  return r;
}

// The commands added since the first version take no words beyond their
// own: one more is refused with the command's usage, and nothing runs.
TEST(Batch, ExtraWordsAreRefusedWithTheUsage) {
  ScopedTempDir dir;
  write_batch_files();
  const struct {
    const char* line;
    const char* usage;
  } cases[] = {
      {"G 0 x.png 2 extra", "G adr [fichier.png [échelle]]"},
      {"X 0 extra", "X adr"},
      {"N SAV* extra", "N [motif]"},
      {"F 0 extra", "F [adr]"},
      {"D 0 2 extra", "D adr [fin]"},
      {"R 0 2 extra", "R adr [fin]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    RunResult r = run_program(ZARNIK, {"-e", c.line}, "");
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("", r.output);
    EXPECT_EQ(std::string("Erreur: extra en trop, usage : ") + c.usage + "\n", r.errors);
  }
  EXPECT_FALSE(file_exists("x.png"));
}

// Every command refuses an address beyond the memory with the one message
// that O gives, and runs nothing; just below the bound D still lists.
TEST(Batch, AddressBeyondTheMemoryIsRefusedByEveryCommand) {
  ScopedTempDir dir;
  write_batch_files();
  for (const char* line : {"D 7FFFFFFF", "D 10000000 10000010", "M 10000000", "O 7FFFFFFF", "R 7FFFFFFF",
                           "S 7FFFFFFF 7FFFFFFF 00", "G 10000000", "X 7FFFFFFF", "F 7FFFFFFF"}) {
    SCOPED_TRACE(line);
    RunResult r = run_program(ZARNIK, {"-e", line}, "");
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("", r.output);
    EXPECT_EQ("Adresse hors de la mémoire : affichage arrêté\n", r.errors);
  }
  RunResult below = run_program(ZARNIK, {"-e", "D FFFFFF0 FFFFFF4"}, "");
  EXPECT_EQ(0, below.status);
  EXPECT_EQ(0u, below.output.find("FFFFFF0 ")) << below.output;
}

// An image larger than the address space opens with a warning, and X
// studies only the addresses that the 20-bit values reach: a pointer past
// FFFFF is no reference.
TEST(Batch, ImageLargerThanTheAddressSpaceIsStudiedUpToFFFFF) {
  ScopedTempDir dir;
  std::string image(0x80000 + 64, '\0');  // 1 M nibbles and 128 more
  const std::string pointer = rom_bytes_of("ABCDE0");  // EDCBA, then a zero nibble
  image.replace(0x10 / 2, pointer.size(), pointer);
  image.replace(0x100010 / 2, pointer.size(), pointer);
  write_file("ROM48.BIN", image);
  write_file("ENTR48.ADD", "");
  write_file("UENTR48.ADD", "");
  RunResult r = run_program(ZARNIK, {"-e", "X EDCBA"}, "");
  EXPECT_EQ(0, r.status);
  EXPECT_NE(std::string::npos, r.output.find("\n1 référence : 0 dans le code, 1 pointeur, 1 non prouvée (?)\n")) << r.output;
  EXPECT_EQ(std::string::npos, r.output.find("100010")) << r.output;
  EXPECT_EQ("Attention : ROM48.BIN a 1048704 quartets ; X, F et l'atlas n'étudient que les 1 M premiers "
            "(00000 à FFFFF)\n",
            r.errors);
  // An image of the address space's size is studied whole, without a word.
  image.resize(0x80000);
  write_file("ROM48.BIN", image);
  EXPECT_EQ("", run_program(ZARNIK, {"-e", "X EDCBA"}, "").errors);
}

// Scripts come from pipes and FIFOs as a shell reads them: a FIFO's
// writer may come after the start.
TEST(Batch, ScriptsFromPipesAndFifos) {
  ScopedTempDir dir;
  write_batch_files();
  const std::string p0 = "00000 20                 P=     0\n";
  {
    PipeFile pipe("piped", "D 0 2\n");
    RunResult r = run_for_at_most(30, ZARNIK, {"-f", "piped"});
    EXPECT_EQ(0, r.status) << r.errors;
    EXPECT_EQ(p0, r.output);
  }
  ASSERT_EQ(0, mkfifo("fifo", 0644));
  int out[2];
  ASSERT_EQ(0, pipe2(out, O_CLOEXEC));
  pid_t pid = spawn_program(ZARNIK, {"-f", "fifo"}, NULL_STREAM, out[1]);
  close(out[1]);
  // The writer comes once the program is waiting for it.
  int writer = -1;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (writer < 0 && std::chrono::steady_clock::now() < give_up) {
    writer = open("fifo", O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer < 0) usleep(10000);
  }
  ASSERT_LE(0, writer);
  const std::string script = "D 0 2\n";
  EXPECT_EQ(static_cast<ssize_t>(script.size()), write(writer, script.data(), script.size()));
  close(writer);
  std::string output;
  char buf[4096];
  ssize_t n;
  while ((n = read(out[0], buf, sizeof buf)) > 0) output.append(buf, static_cast<size_t>(n));
  close(out[0]);
  EXPECT_EQ(0, wait_program(pid));
  EXPECT_EQ(p0, output);
}

// An input without end ends in an error that names it and its line, read
// in bounded memory; the other sources of a batch still run.
TEST(Batch, EndlessInputEndsInAnError) {
  ScopedTempDir dir;
  write_batch_files();
  write_file("long", "D 0 2\n" + std::string(5000, 'D') + "\nD 2 4\n");
  const std::string p0 = "00000 20                 P=     0\n";
  const struct {
    std::string program;
    std::vector<std::string> args;
    bool zero_input;
    std::string output;
    std::string said;  // on standard output for dump2rom, on standard error for zarnik
  } cases[] = {
      {ZARNIK, {"-f", "/dev/zero"}, false, "", "zarnik: /dev/zero, ligne 1 : plus de 4096 caractères, lecture arrêtée\n"},
      {ZARNIK, {"-f", "-"}, true, "", "zarnik: entrée standard, ligne 1 : plus de 4096 caractères, lecture arrêtée\n"},
      {ZARNIK, {"-f", "long", "-e", "D 0 2"}, false, p0 + p0,
       "zarnik: long, ligne 2 : plus de 4096 caractères, lecture arrêtée\n"},
      {DUMP2ROM, {"/dev/zero", "out.bin"}, false, "erreur: ligne 1 trop longue (28 caractères au plus)\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    int in = c.zero_input ? open("/dev/zero", O_RDONLY | O_CLOEXEC) : NULL_STREAM;
    RunResult r = run_for_at_most(30, c.program, c.args, in);
    if (in >= 0) close(in);
    EXPECT_EQ(1, r.status);
    EXPECT_EQ(c.output, r.output);
    EXPECT_EQ(c.said, r.errors);
  }
  EXPECT_FALSE(file_exists("out.bin"));
}

TEST(Batch, FailuresGoToStandardErrorAndTheRestRuns) {
  ScopedTempDir dir;
  write_batch_files();
  write_file("script", "D 0 2\nD NOSUCH\nW 0\n" + std::string(90, 'D') + "\nD 0 2\n");
  RunResult r = run_program(ZARNIK, {"-f", "script", "-e", "R 100 107"}, "");
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("00000 20                 P=     0\n"
            "00000 20                 P=     0\n"
            "      ROM : \n00100 00100  029BF  CHR A\n\n00107 (end ROM )\n",
            r.output);
  EXPECT_EQ("Symbole NOSUCH inconnu\n"
            "Erreur: commande inconnue\n"
            "Erreur: ligne trop longue (81 caractères au plus)\n",
            r.errors);
}

TEST(Batch, ListingsWithoutAnEndShowOnePageAndNothingWaits) {
  ScopedTempDir dir;
  write_batch_files();
  // The input is never read for keys: it stays a script for -f -.
  RunResult r = run_program(ZARNIK, {"-e", "D 0", "-f", "-"}, "\r\r\x1b\nD 0 2\n");
  std::vector<std::string> lines = lines_of(r.output);
  ASSERT_EQ(21u, lines.size());
  EXPECT_EQ("00000 20                 P=     0", lines[20]);
  EXPECT_EQ(1, r.status);  // the line of keys is no command

  // M: the screen that the view draws first, as plain lines.
  RunResult m = run_program(ZARNIK, {"-e", "M 100"}, "");
  EXPECT_EQ(0, m.status);
  std::string typed = run_program(ZARNIK, {}, "M 100\n\x1b").output;
  size_t start = typed.find(" adr ");
  ASSERT_NE(std::string::npos, start);
  std::string screen = typed.substr(start, typed.rfind("\r\n") + 2 - start);
  for (size_t k; (k = screen.find("\r\n")) != std::string::npos;) screen.replace(k, 2, "\n");
  EXPECT_EQ(17u, lines_of(screen).size());
  EXPECT_EQ(screen, m.output);
}

TEST(Batch, NoBannerNoStartUpLinesButTheirFailures) {
  ScopedTempDir dir;
  write_file("ROM48.BIN", batch_image());
  // No UENTR48.ADD: its failure is reported, yet no command failed.
  write_file("ENTR48.ADD", BATCH_ENTRIES);
  RunResult r = run_program(ZARNIK, {"-e", "D CHARS 101"}, "");
  EXPECT_EQ(0, r.status);
  EXPECT_EQ("00100 FB                 D=-D   A\n", r.output);
  // The failure lines of an interactive start-up, and only those.
  std::string failures;
  for (const std::string& line : lines_of(run_program(ZARNIK, {}, "").output))
    if (line.find("UENTR48") != std::string::npos) failures += line + "\n";
  EXPECT_NE("", failures);
  EXPECT_EQ(failures, r.errors);
}

TEST(Paths, AnImageFileOrAFolder) {
  ScopedTempDir dir;
  mkdir("sub", 0755);
  write_batch_files("sub/", "ROM48K.BIN", "ENTR48G.ADD");
  write_file("sub/other.bin", batch_image());
  write_file("sub/ENTR48.ADD", "=ELSEWHERE EQU #00100\r\n");
  write_file("sub/UENTR48.ADD", "");
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* output;
    const char* errors;
  };
  const Case cases[] = {
      // The letter from the image's name: the names of ENTR48G.
      {{"sub/ROM48K.BIN", "-e", "D CHARS 101"}, 0, "00100 FB                 D=-D   A\n", ""},
      {{"-e", "D CHARS 101", "sub/ROM48K.BIN"}, 0, "00100 FB                 D=-D   A\n", ""},
      // No letter in the name, none given: ENTR48; /K given: ENTR48G.
      {{"sub/other.bin", "-e", "D ELSEWHERE 101"}, 0, "00100 FB                 D=-D   A\n", ""},
      {{"sub/other.bin", "/K", "-e", "D CHARS 101"}, 0, "00100 FB                 D=-D   A\n", ""},
      {{"sub/other.bin", "-e", "D CHARS 101"}, 1, "", "Symbole CHARS inconnu\n"},
      // A folder, as the current folder.
      {{"/k", "sub", "-e", "D CHARS 101"}, 0, "00100 FB                 D=-D   A\n", ""},
      {{"sub/", "-e", "D ELSEWHERE 101"}, 1, "", "Erreur: fichier sub/ROM48.BIN non trouvé (2)\n"},
      {{"nope", "-e", "D 0 2"}, 1, "", "Erreur: fichier nope non trouvé (2)\n"},
      {{"sub/nope/ROM48.BIN", "-e", "D 0 2"}, 1, "", "Erreur: fichier sub/nope/ROM48.BIN non trouvé (2)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    RunResult r = run_program(ZARNIK, c.args, "");
    EXPECT_EQ(c.status, r.status);
    EXPECT_EQ(c.output, r.output);
    EXPECT_EQ(c.errors, r.errors);
  }
  // At the prompt the folder's files are the ones opened and loaded.
  RunResult typed = run_program(ZARNIK, {"sub", "/K"}, "Q\n");
  EXPECT_EQ(0u, typed.output.find("Zarnik V2.1\nOuverture de sub/ROM48K.BIN\n")) << typed.output;
}

TEST(Usage, ErrorsGiveStatus2AndTheUsageOnStandardError) {
  ScopedTempDir dir;
  write_batch_files();
  struct Case {
    std::vector<std::string> args;
    const char* first_line;
  };
  const Case cases[] = {
      {{"-x"}, "zarnik: option inconnue -x\n"},
      {{"-e", "D 0 2", "-e"}, "zarnik: -e sans argument\n"},
      {{"-f"}, "zarnik: -f sans argument\n"},
      {{"-f", "missing"}, "zarnik: fichier de commandes missing illisible (2)\n"},
      {{"-f", "."}, "zarnik: fichier de commandes . illisible (21)\n"},
      {{"ROM48.BIN", "ROM48.BIN"}, "zarnik: un seul chemin, ROM48.BIN en trop\n"},
      // Each option that takes a value, as the last argument.
      {{"--atlas"}, "zarnik: --atlas sans argument\n"},
      {{"--source"}, "zarnik: --source sans argument\n"},
      {{"--notes"}, "zarnik: --notes sans argument\n"},
      {{"--lang"}, "zarnik: --lang sans argument\n"},
      {{"-e"}, "zarnik: -e sans argument\n"},
      // The arguments are read in order: a fault before it goes first...
      {{"-x", "--notes"}, "zarnik: option inconnue -x\n"},
      // ...but --lang is read before all the others.
      {{"-x", "--lang"}, "zarnik: --lang sans argument\n"},
      // A value that reads as an option is the value: not a language to
      // take, nor an option of its own.
      {{"--notes", "--lang", "-x"}, "zarnik: option inconnue -x\n"},
      {{"--notes", "--lang", "--lang"}, "zarnik: --lang sans argument\n"},
      {{"-f", "--lang"}, "zarnik: fichier de commandes --lang illisible (2)\n"},
      {{"--lang", "-e"}, "zarnik: langue « -e » inconnue (en ou fr)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first_line);
    RunResult r = run_program(ZARNIK, c.args, "D 0 2\n");
    EXPECT_EQ(2, r.status);
    EXPECT_EQ("", r.output);
    EXPECT_EQ(0u, r.errors.find(std::string(c.first_line) + "Usage : zarnik"));
  }
}
