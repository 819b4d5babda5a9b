#include "platform/pager.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/console.h"
#include "tests/support/test_support.h"

namespace {

struct Listed {
  int lines;
  std::string input_left;  // the next line of input after the listing
};

// Lists up to `length` lines through one pager with the given keys as
// input, then reads what the listing left of the input.
Listed list(bool ends_by_itself, int length, const std::string& keys, bool batch = false) {
  feed_input(keys);
  set_batch_mode(batch);
  Pager pager = start_listing(ends_by_itself);
  int lines = 0;
  while (lines < length && pager_next_line(pager)) ++lines;
  set_batch_mode(false);
  char buf[82] = "";
  if (read_line(buf, sizeof buf) != LINE_READ) buf[0] = '\0';
  return {lines, buf};
}

TEST(Pager, PagesOfTwentyLines) {
  struct Case {
    const char* what;
    bool ends_by_itself;
    int length;
    const char* keys;
    bool batch;
    int lines;
    const char* left;
  };
  const Case cases[] = {
      {"Esc ends after the first page", false, 1000, "\x1bnext\n", false, 20, "next"},
      {"Enter shows the next page, other keys wait", false, 1000, "xy\r\x1bnext\n", false, 40, "next"},
      {"end of input ends at the first wait", false, 1000, "", false, 20, ""},
      {"a listing that ends with its page waits for nothing", true, 20, "next\n", false, 20, "next"},
      {"one more line than a page waits once", true, 21, "\rnext\n", false, 21, "next"},
      {"batch: no end, one page", false, 1000, "next\n", true, 20, "next"},
      {"batch: with an end, all of it", true, 75, "next\n", true, 75, "next"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Listed listed = list(c.ends_by_itself, c.length, c.keys, c.batch);
    EXPECT_EQ(c.lines, listed.lines);
    EXPECT_EQ(c.left, listed.input_left);
  }
}

TEST(Pager, LinesThatDoNotCountShareTheTurnOfTheirLine) {
  // A label printed above an instruction is written in the instruction's
  // turn: a page holds 20 instructions whatever their labels.
  feed_input("\x1b");
  start_capture();
  Pager pager = start_listing(false);
  int instructions = 0;
  while (pager_next_line(pager)) {
    if (instructions % 2 == 0) write_text("label:\n");
    print_text("instruction %d\n", instructions++);
  }
  std::string out = take_capture();
  EXPECT_EQ(20, instructions);
  EXPECT_NE(std::string::npos, out.find("instruction 19\n"));
  EXPECT_EQ(std::string::npos, out.find("instruction 20\n"));
}

TEST(StopRequested, NeverTakesScriptedInput) {
  // From a pipe nothing is ever waiting; a script's keys stay for the reads.
  feed_input("\x1b\x1b");
  EXPECT_FALSE(stop_requested());
  EXPECT_EQ(KEY_ESC, read_key());
}

TEST(Failures, BatchSendsThemApartAndEveryFailureIsNoted) {
  clear_failure_reported();
  start_capture();
  print_failure("Symbole %s inconnu\n", "X");
  print_info("Ouverture de %s\n", "ROM48.BIN");
  EXPECT_EQ("Symbole X inconnu\nOuverture de ROM48.BIN\n", take_capture());
  EXPECT_TRUE(failure_reported());

  clear_failure_reported();
  set_batch_mode(true);
  start_capture();
  print_info("Ouverture de %s\n", "ROM48.BIN");
  write_text("output\n");
  EXPECT_FALSE(failure_reported());
  print_failure("Symbole %s inconnu\n", "Y");
  set_batch_mode(false);
  EXPECT_EQ("output\n", take_capture());
  EXPECT_EQ("Symbole Y inconnu\n", take_failure_capture());
  EXPECT_TRUE(failure_reported());
  clear_failure_reported();
}

}  // namespace
