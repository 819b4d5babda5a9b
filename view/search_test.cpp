/*
 * Checks the exact line that search_memory prints for small images whose contents are known nibble
 * by nibble. A test opens its image in the shared test workspace, then the search helper runs the
 * search on it under capture and returns the text for comparison. The image has to be open before
 * the search, and the input set as well, because the search polls the keys after each window and a
 * waiting Esc would cut the line short.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/console.h"
#include "rom/rom.h"
#include "tests/support/test_support.h"
#include "view/view.h"

namespace {

// Zero nibbles with the given digits placed at their addresses.
std::string nibbles_with(size_t size, const std::vector<std::pair<size_t, std::string>>& placed) {
  std::string nibbles(size, '0');
  // Equal lengths are swapped, so later addresses do not shift; digits running past size would
  // lengthen the image, and an address beyond its end throws.
  for (const auto& p : placed) nibbles.replace(p.first, p.second.size(), p.second);
  return nibbles;
}

std::string search(int32_t start, const std::string& rest) {
  start_capture();
  search_memory(test_workspace().image(), start, rest.c_str());
  return take_capture();
}

struct Case {
  const char* name;
  int32_t start;
  std::string rest;
  // The whole output, blanks included: one before and two after each address, then the newline.
  std::string expected;
};

void run_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.expected, search(c.start, c.rest));
  }
}

TEST(SearchMemory, CodesAndEndAddresses) {
  ScopedTempDir dir;
  feed_input("");
  open_rom_of(nibbles_with(0xE10, {{0x3, "8E"}, {0x10, "8E"}, {0x800, "8E"}, {0xBFF, "8E"},
                                   {0xE00, "8E"}}));
  // The end bounds where a window may begin, not where a match may lie. With DUP read as 0xD, the
  // match at 0x3 moves the position to 0x5, still within the end, so that window also reports
  // 0x10; the position is then 0x12 and the search stops.
  run_cases({
      {"occurrence at the start", 3, "0 8E", " 00003  \n"},
      {"codes keep their case", 0, "FFF 8e", "\n"},
      {"end not a number: one window", 0, "XYZ 8E", " 00003  \n"},
      {"end below the start: one window", 0x10, "5 8E", " 00010  \n"},
      {"end DUP read as D", 0, "DUP 8E", " 00003   00010  \n"},
      // The window that begins at 0xA01, below the end, is searched whole.
      {"end ADD read as ADD", 0, "ADD 8E", " 00003   00010   00800   00BFF  \n"},
      {"any number of blanks, further words ignored", 0, "   DUP    8E  1  2", " 00003   00010  \n"},
      {"a tab belongs to the word", 0, "DUP 8E\t", "\n"},
      {"end at 0xE00", 0xE00, "E00 8E", " 00E00  \n"},
  });
}

TEST(SearchMemory, QuotedStrings) {
  ScopedTempDir dir;
  feed_input("");
  // "AB" lies at 0x41, low nibble first; 4142 is the same bytes the wrong
  // way round.
  open_rom_of(nibbles_with(0x100, {{0x30, "4142"}, {0x41, "1424"}}));
  run_cases({
      {"closed", 0, "FF \"AB\"", " 00041  \n"},
      {"open", 0, "FF \"AB", " 00041  \n"},
      {"characters after the closing quote", 0, "FF \"AB\"X", " 00041  \n"},
      {"a second closing quote", 0, "FF \"AB\"X\"", " 00041  \n"},
      {"the same as its codes", 0, "FF 1424", " 00041  \n"},
  });
}

TEST(SearchMemory, EmptyPatternPrintsOnlyTheNewline) {
  ScopedTempDir dir;
  feed_input("");
  open_rom_of("00");
  run_cases({
      {"no words", 0, "", "\n"},
      {"no pattern", 0, "FFFFF", "\n"},
      {"a quote alone", 0, "FFFFF \"", "\n"},
      {"two quotes", 0, "FFFFF \"\"", "\n"},
  });
}

TEST(SearchMemory, WindowsAndOverlaps) {
  ScopedTempDir dir;
  feed_input("");
  {
    SCOPED_TRACE("one nibble beyond the first window");
    // The pattern covers 509 to 512 and the first window ends at 511. The next begins at 512 + 1 -
    // 4 = 509, so it holds all four digits; a step of 512 would miss them.
    open_rom_of(nibbles_with(0x400, {{509, "1234"}}));
    EXPECT_EQ(" 001FD  \n", search(0, "200 1234"));
  }
  {
    SCOPED_TRACE("zeros");
    open_rom_of("00");
    run_cases({
        {"every second address", 0, "A 00", " 00000   00002   00004   00006   00008   0000A  \n"},
        {"beyond the address space", 0xFFFFC, "100004 00",
         " FFFFC   FFFFE   100000   100002   100004  \n"},
    });
  }
}

TEST(SearchMemory, LongPatternsAreSearchedWhole) {
  ScopedTempDir dir;
  feed_input("");
  {
    SCOPED_TRACE("a string of 43 characters; its first 39 lie earlier");
    const std::string text = "ThisStringIsLongerThanThirtyNineCharacters!";
    std::string bytes(0x200, '\0');
    // Bytes 50 and 150 are nibbles 0x64 and 0x12C, so a pattern cut to 39 characters would report
    // 0x64 first.
    bytes.replace(50, 39, text.substr(0, 39));
    bytes.replace(150, text.size(), text);
    write_file("LONG.BIN", bytes);
    start_capture();
    test_workspace().open_image("LONG.BIN");
    take_capture();
    EXPECT_EQ(" 0012C  \n", search(0, "FFF \"" + text));
  }
  {
    SCOPED_TRACE("codes longer than one read; the first 512 of them lie earlier");
    std::string codes;
    for (int i = 0; i < 600; ++i) codes += "0123456789ABCDEF"[(i * 7 + i / 16) % 16];
    // The window is 600 + 511 = 1111 nibbles and moves by 512, so the codes at 0x401 first lie
    // whole in the third one, from 0x400.
    open_rom_of(nibbles_with(0x800, {{0x10, codes.substr(0, 512)}, {0x401, codes}}));
    EXPECT_EQ(" 00401  \n", search(0, "FFF " + codes));
  }
}

TEST(SearchMemory, KeysArePolledOncePerWindowAndEscStops) {
  ScopedTempDir dir;
  open_rom_of("00");
  // Keys waiting as on a terminal: the first is ignored after the first
  // window, Esc ends the search after the second.
  feed_input("x\x1b", true);
  EXPECT_EQ(" 00000   00002  \n", search(0, "FFFFF 00"));
  feed_input("");
}

}  // namespace
