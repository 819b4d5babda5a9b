// The M and S commands of the real program on a pseudo-terminal.
#include <poll.h>
#include <unistd.h>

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

// Everything the program wrote, read on demand; `seen` marks how far the
// test has looked.
struct Transcript {
  PtyProcess p;
  std::string text;
  size_t seen = 0;

  // Reads on until want appears after `seen`; true when it did.
  bool wait_for(const std::string& want) {
    size_t at;
    while ((at = text.find(want, seen)) == std::string::npos)
      if (!read_more()) return false;
    seen = at + want.size();
    return true;
  }

  // The text right after `seen`, once that much has come.
  std::string next(size_t count) {
    while (text.size() < seen + count)
      if (!read_more()) break;
    return text.substr(seen, count);
  }

  bool read_more() {
    // Generous, so that a failing test ends rather than hangs.
    struct pollfd fd = {p.master, POLLIN, 0};
    if (poll(&fd, 1, 10000) <= 0) return false;
    char buf[4096];
    ssize_t n = read(p.master, buf, sizeof buf);
    if (n <= 0) return false;
    text.append(buf, static_cast<size_t>(n));
    return true;
  }
};

Transcript start_zarnik() {
  Transcript t;
  t.p = start_on_pty(ZARNIK, {});
  return t;
}

TEST(ViewOnTerminal, TerminalKeysMoveTheViewAsTheirDigits) {
  ScopedTempDir dir;
  write_file("ROM48.BIN", std::string(0x800, '\0'));
  Transcript t = start_zarnik();
  ASSERT_GT(t.p.pid, 0);
  ASSERT_TRUE(t.wait_for(PROMPT)) << t.text;
  t.text.clear();
  t.seen = 0;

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
    write_pty(t.p, s.key);
    // One key, one screen drawn from the top-left corner: the header, then
    // row 0.
    ASSERT_TRUE(t.wait_for(CLEAR)) << t.text;
    ASSERT_TRUE(t.wait_for(ROW_END)) << t.text.substr(t.seen);
    EXPECT_EQ(s.row0, t.next(std::string(s.row0).size()));
  }
  // A lone Esc leaves without clearing; the prompt follows the last row.
  write_pty(t.p, "\x1b");
  ASSERT_TRUE(t.wait_for(ROW_END + std::string(PROMPT)));
  size_t last_clear = t.text.rfind(CLEAR);
  std::string last = t.text.substr(last_clear, t.seen - last_clear);
  EXPECT_EQ(17, std::count(last.begin(), last.end(), '\n')) << last;
  const std::string top =
      std::string(CLEAR) + " adr  0123456789abcdef0123456789abcdef" + ROW_END + "10000 ";
  EXPECT_EQ(top, last.substr(0, top.size()));
  write_pty(t.p, "Q\r");
  EXPECT_EQ(0, wait_pty(t.p));
}

TEST(ViewOnTerminal, EscEndsALongSearch) {
  ScopedTempDir dir;
  write_file("ROM48.BIN", std::string(0x80000, '\0'));
  Transcript t = start_zarnik();
  ASSERT_GT(t.p.pid, 0);
  ASSERT_TRUE(t.wait_for(PROMPT)) << t.text;

  // Over zeros every second address matches, for as long as the end allows.
  write_pty(t.p, "S 0 FFFFFFF 00\r");
  ASSERT_TRUE(t.wait_for("S 0 FFFFFFF 00\r\n"));
  size_t results = t.seen;
  ASSERT_TRUE(t.wait_for(" 00000  "));
  write_pty(t.p, "\x1b");
  ASSERT_TRUE(t.wait_for(std::string("  \r\n") + PROMPT));

  // The addresses printed so far, in order, each once, then the newline.
  std::string line = t.text.substr(results, t.seen - results - std::string(PROMPT).size());
  std::string expected;
  char field[24];
  for (long address = 0; expected.size() + 2 < line.size(); address += 2) {
    std::snprintf(field, sizeof field, " %05lX  ", address);
    expected += field;
  }
  EXPECT_EQ(expected + "\r\n", line);

  write_pty(t.p, "Q\r");
  EXPECT_EQ(0, wait_pty(t.p));
}

}  // namespace
