// The M and S commands of the real program on a pseudo-terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "tests/support/process.h"
#include "tests/support/test_support.h"

namespace {

const char ZARNIK[] = ZARNIK_BINARY;
const char PROMPT[] = "Zarnik: ";
const char CLEAR[] = "\x1b[H\x1b[2J";
// The terminal turns every "\n" into "\r\n", so the screen's "\r\n" arrives
// as "\r\r\n" and the search's "\n" as "\r\n".
const char ROW_END[] = "\r\r\n";

TEST(ViewOnTerminal, TerminalKeysMoveTheViewAsTheirDigits) {
  ScopedTempDir dir;
  write_file("ROM48.BIN", std::string(0x800, '\0'));
  Terminal t(ZARNIK);
  ASSERT_TRUE(t.started());
  ASSERT_TRUE(t.wait_for(PROMPT)) << t.text();
  t.forget();

  struct Step {
    const char* key;
    const char* row0;  // the start of row 0 on the screen the key leads to
  };
  const Step steps[] = {
      {"M 10000\r", "10000 "}, {"\x1b[A", " FFE0 "},  {"\x1b[B", "10000 "},
      {"\x1bOD", " FFFF "},    {"\x1bOC", "10000 "},  {"\x1b[5~", " FE00 "},
      {"\x1b[6~", "10000 "},   {"\x1b[H", " F000 "},  {"\x1b[4~", "10000 "},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.row0);
    t.type(s.key);
    // One key, one screen drawn from the top-left corner: the header, then
    // row 0.
    ASSERT_TRUE(t.wait_for(CLEAR)) << t.text();
    ASSERT_TRUE(t.wait_for(ROW_END)) << t.rest();
    EXPECT_EQ(s.row0, t.next(std::string(s.row0).size()));
  }
  // A lone Esc leaves without clearing; the prompt follows the last row.
  t.type("\x1b");
  ASSERT_TRUE(t.wait_for(ROW_END + std::string(PROMPT)));
  size_t last_clear = t.text().rfind(CLEAR);
  std::string last = t.text().substr(last_clear, t.mark() - last_clear);
  EXPECT_EQ(17, std::count(last.begin(), last.end(), '\n')) << last;
  const std::string top =
      std::string(CLEAR) + " adr  0123456789abcdef0123456789abcdef" + ROW_END + "10000 ";
  EXPECT_EQ(top, last.substr(0, top.size()));
  t.type("Q\r");
  EXPECT_EQ(0, t.finish());
}

TEST(ViewOnTerminal, EscEndsALongSearch) {
  ScopedTempDir dir;
  write_file("ROM48.BIN", std::string(0x80000, '\0'));
  Terminal t(ZARNIK);
  ASSERT_TRUE(t.started());
  ASSERT_TRUE(t.wait_for(PROMPT)) << t.text();

  // Over zeros every second address matches, for as long as the end allows.
  t.type("S 0 FFFFFFF 00\r");
  ASSERT_TRUE(t.wait_for("S 0 FFFFFFF 00\r\n"));
  size_t results = t.mark();
  ASSERT_TRUE(t.wait_for(" 00000  "));
  t.type("\x1b");
  // A slow search may have stopped after that first address, whose blanks
  // are behind the mark already.
  ASSERT_TRUE(t.wait_for(std::string("\r\n") + PROMPT)) << t.rest().substr(0, 300);

  // The addresses printed so far, in order, each once, then the newline.
  std::string line = t.text().substr(results, t.mark() - results - std::string(PROMPT).size());
  std::string expected;
  char field[24];
  for (long address = 0; expected.size() + 2 < line.size(); address += 2) {
    std::snprintf(field, sizeof field, " %05lX  ", address);
    expected += field;
  }
  EXPECT_EQ(expected + "\r\n", line);

  t.type("Q\r");
  EXPECT_EQ(0, t.finish());
}

}  // namespace
