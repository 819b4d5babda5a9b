#include "platform/console.h"

#include <signal.h>
#include <termios.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/support/process.h"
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

TEST(ConsoleOutput, CapturesNestAndKeepFailuresAsAsked) {
  bool was_batch = batch_mode();
  set_batch_mode(true);
  clear_failure_reported();
  start_capture();
  print_text("outer ");
  {
    OutputCapture inner;
    char* room = reserve_output(16);
    room[0] = 'r';
    room[1] = 'x';
    commit_output(1);
    print_failure("inner failure\n");
    EXPECT_EQ("rinner failure\n", inner.take());
    EXPECT_EQ("", inner.take_failures());
  }
  // A display's failure inside its own capture is no failure of the process.
  EXPECT_FALSE(failure_reported());
  print_failure("failure\n");
  EXPECT_TRUE(failure_reported());
  print_text("again");
  EXPECT_EQ("outer again", take_capture());
  EXPECT_EQ("failure\n", take_failure_capture());
  EXPECT_EQ("", take_failure_capture());

  // Interactive use shows failures among the output.
  set_batch_mode(false);
  start_capture();
  print_warning("warning\n");
  EXPECT_EQ("warning\n", take_capture());
  EXPECT_EQ("", take_failure_capture());
  set_batch_mode(was_batch);
  clear_failure_reported();
}

// ---- Under a pseudo-terminal ------------------------------------------------

// A child on a pseudo-terminal that reads keys and prints their codes, until
// it reads 'q'.
Terminal start_key_reader() {
  return Terminal([] {
    console_init();
    print_text("ready\n");
    for (;;) {
      int k = read_key();
      print_text("[%d]", k);
      if (k == 'q') break;
    }
    print_text("\n");
    console_exit(0);
  });
}

TEST(ConsoleTerminal, SequencesAreOneKeyAndLoneEscIsEsc) {
  Terminal t = start_key_reader();
  ASSERT_TRUE(t.started());
  t.wait_for("ready");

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
    ASSERT_TRUE(t.type(c.bytes));
    std::string want = "[" + std::to_string(c.key) + "]";
    t.wait_for("]");
    EXPECT_NE(std::string::npos, t.last().find(want)) << t.last();
  }
  ASSERT_TRUE(t.type("q"));
  t.wait_for("[113]");
  EXPECT_EQ(0, t.finish());
}

TEST(ConsoleTerminal, SettingsComeBackAfterInterrupt) {
  Terminal t = start_key_reader();
  ASSERT_TRUE(t.started());
  t.wait_for("ready");
  // The child waits for a key in raw mode: echo and canonical mode are off.
  EXPECT_TRUE(t.reaches_key_mode());

  t.type("\x03");  // Ctrl-C
  struct termios after;
  EXPECT_EQ(128 + SIGINT, t.finish(&after));
  EXPECT_TRUE(after.c_lflag & ICANON);
  EXPECT_TRUE(after.c_lflag & ECHO);
}

}  // namespace
