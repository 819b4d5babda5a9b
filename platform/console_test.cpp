#include "platform/console.h"

#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/support/test_support.h"

namespace {

TEST(ConsoleLines, LineEndsAndEndOfInput) {
  feed_input("D 679B\r\nsecond\n\nlast");
  char buf[82];
  ASSERT_EQ(LINE_READ, read_line(buf, sizeof buf));
  EXPECT_STREQ("D 679B", buf);
  ASSERT_EQ(LINE_READ, read_line(buf, sizeof buf));
  EXPECT_STREQ("second", buf);
  ASSERT_EQ(LINE_READ, read_line(buf, sizeof buf));
  EXPECT_STREQ("", buf);
  ASSERT_EQ(LINE_READ, read_line(buf, sizeof buf));
  EXPECT_STREQ("last", buf);
  EXPECT_EQ(LINE_END, read_line(buf, sizeof buf));
  EXPECT_EQ(LINE_END, read_line(buf, sizeof buf));
}

TEST(ConsoleLines, LongLinesAreRefusedWhole) {
  std::string fits(81, 'x');
  std::string too_long(82, 'y');
  feed_input(fits + "\r\n" + too_long + "\nnext\n");
  char buf[82];
  ASSERT_EQ(LINE_READ, read_line(buf, sizeof buf));
  EXPECT_EQ(fits, buf);
  EXPECT_EQ(LINE_TOO_LONG, read_line(buf, sizeof buf));
  // The rest of the refused line does not arrive as a line of its own.
  ASSERT_EQ(LINE_READ, read_line(buf, sizeof buf));
  EXPECT_STREQ("next", buf);
}

TEST(ConsoleKeys, PipedBytesAreKeys) {
  feed_input(std::string("a\r\n\x1b[A", 6));
  EXPECT_FALSE(key_waiting());  // scripted input is kept for the waits
  EXPECT_EQ('a', read_key());
  EXPECT_EQ(KEY_ENTER, read_key());
  EXPECT_EQ(KEY_ENTER, read_key());
  // Off a terminal no sequence is decoded: every byte counts alone.
  EXPECT_EQ(KEY_ESC, read_key());
  EXPECT_EQ('[', read_key());
  EXPECT_EQ('A', read_key());
  EXPECT_EQ(KEY_ESC, read_key());  // end of input
  EXPECT_EQ(KEY_ESC, read_key());
}

TEST(ConsoleKeys, LinesAndKeysShareOneInput) {
  feed_input("xy\nQ\n");
  EXPECT_EQ('x', read_key());
  char buf[82];
  ASSERT_EQ(LINE_READ, read_line(buf, sizeof buf));
  EXPECT_STREQ("y", buf);
  ASSERT_EQ(LINE_READ, read_line(buf, sizeof buf));
  EXPECT_STREQ("Q", buf);
}

TEST(ConsoleOutput, RomCharacterAndCapture) {
  start_capture();
  print_text("%05lX ", 0x679BL);
  write_rom_char('A');
  write_rom_char(0x7F);
  clear_screen();  // the captured output is no terminal
  EXPECT_EQ("0679B A\xE2\x8C\x82", take_capture());
  std::string s;
  append_rom_char(s, 0x7F);
  append_rom_char(s, '~');
  EXPECT_EQ("\xE2\x8C\x82~", s);
}

// ---- Under a pseudo-terminal ------------------------------------------------

// Reads from the master until `want` appears or the child has gone quiet for
// a few seconds (so a failing test cannot hang).
std::string read_until(int fd, const std::string& want) {
  std::string got;
  char buf[256];
  while (got.find(want) == std::string::npos) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(fd, &set);
    struct timeval tv = {5, 0};
    if (select(fd + 1, &set, nullptr, nullptr, &tv) <= 0) break;
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  return got;
}

// A child on a pseudo-terminal that reads keys and prints their codes, until
// it reads 'q'.
pid_t start_key_reader(int* master) {
  pid_t pid = forkpty(master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    console_init();
    print_text("ready\n");
    for (;;) {
      int k = read_key();
      print_text("[%d]", k);
      if (k == 'q') break;
    }
    print_text("\n");
    console_exit(0);
  }
  return pid;
}

TEST(ConsoleTerminal, SequencesAreOneKeyAndLoneEscIsEsc) {
  int master;
  pid_t pid = start_key_reader(&master);
  ASSERT_GT(pid, 0);
  read_until(master, "ready");

  struct Case {
    std::string bytes;
    int key;
  };
  const Case cases[] = {
      {"\x1b[A", KEY_UP},     {"\x1b[B", KEY_DOWN},   {"\x1b[D", KEY_LEFT},  {"\x1bOC", KEY_RIGHT},
      {"\x1b[5~", KEY_PGUP},  {"\x1b[6~", KEY_PGDN},  {"\x1b[H", KEY_HOME},  {"\x1b[4~", KEY_END},
      {"\x1b[1~", KEY_HOME},  {"\x1bOF", KEY_END},    {"\x1b[2~", KEY_INSERT}, {"\x1b[3~", KEY_DELETE},
      {"\x1b[15~", KEY_OTHER}, {"\x1bOP", KEY_OTHER}, {"\x1b[1;5A", KEY_UP}, {"\r", KEY_ENTER},
      {"\x1b", KEY_ESC},      {"8", '8'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes.substr(1));
    ASSERT_EQ(static_cast<ssize_t>(c.bytes.size()), write(master, c.bytes.data(), c.bytes.size()));
    std::string want = "[" + std::to_string(c.key) + "]";
    std::string got = read_until(master, "]");
    EXPECT_NE(std::string::npos, got.find(want)) << got;
  }
  ASSERT_EQ(1, write(master, "q", 1));
  read_until(master, "[113]");
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  close(master);
}

TEST(ConsoleTerminal, SettingsComeBackAfterInterrupt) {
  int master;
  pid_t pid = start_key_reader(&master);
  ASSERT_GT(pid, 0);
  read_until(master, "ready");
  // The child waits for a key in raw mode: echo and canonical mode are off.
  struct termios during;
  for (int i = 0; i < 50; ++i) {
    ASSERT_EQ(0, tcgetattr(master, &during));
    if (!(during.c_lflag & ICANON)) break;
    usleep(20000);
  }
  EXPECT_FALSE(during.c_lflag & (ICANON | ECHO));

  ASSERT_EQ(1, write(master, "\x03", 1));  // Ctrl-C
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT);
  struct termios after;
  ASSERT_EQ(0, tcgetattr(master, &after));
  EXPECT_TRUE(after.c_lflag & ICANON);
  EXPECT_TRUE(after.c_lflag & ECHO);
  close(master);
}

}  // namespace
