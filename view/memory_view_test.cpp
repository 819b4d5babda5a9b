/*
 * Checks the memory view through the text it prints: exact screens, header digits, wide addresses,
 * movement with its limits, and keys that move nothing. Each test opens an image in a scratch
 * directory, then view_with_keys() scripts the keys, runs the view until it returns and hands back
 * everything drawn. screens_of() cuts that into screens, and first_row_address() reduces a screen
 * to its start. Scripts need no closing Esc because the end of input answers Esc, so a run draws
 * one screen for the start and one for each key before Esc.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console.h"
#include "tests/support/test_support.h"
#include "view/view.h"

namespace {

// The header plus the view's 16 rows; screens_of() cuts in the wrong places if this and the view
// disagree.
constexpr int SCREEN_LINES = 17;

std::string view_with_keys(int32_t address, const std::string& keys) {
  feed_input(keys);
  start_capture();
  memory_view(test_workspace().image(), address);
  return take_capture();
}

// The screens of a capture, each its 17 lines with their "\r\n".
std::vector<std::string> screens_of(const std::string& out) {
  std::vector<std::string> screens;
  size_t pos = 0;
  while (pos < out.size()) {
    size_t end = pos;
    for (int line = 0; line < SCREEN_LINES && end != std::string::npos; ++line) {
      end = out.find("\r\n", end);
      if (end != std::string::npos) end += 2;
    }
    // Fewer than 17 line ends remain. The failure is recorded without ending the test, and the
    // whole screens before it are still returned.
    if (end == std::string::npos) {
      ADD_FAILURE() << "a screen cut short: " << out.substr(pos);
      break;
    }
    screens.push_back(out.substr(pos, end - pos));
    pos = end;
  }
  return screens;
}

// The address field of row 0, without its blank fill.
std::string first_row_address(const std::string& screen) {
  // The 2 steps over the header's "\r\n"; a row starting "   40 " then gives "40".
  size_t row = screen.find("\r\n") + 2;
  size_t start = screen.find_first_not_of(' ', row);
  return screen.substr(start, screen.find(' ', start) - start);
}

// The caller supplies the address with its blank fill. The last odd pair takes its high half from
// the row below, so the dots hold where that row begins with a zero nibble.
std::string zero_row(const std::string& address) {
  return address + " " + std::string(32, '0') + "  " + std::string(16, '.') + "  " +
         std::string(16, '.') + "\r\n";
}

TEST(MemoryView, ScreenAtZero) {
  ScopedTempDir dir;
  // Row 0 holds the bytes H i 7F 20 1F 80 7E 00 FF 7A 30 81 61 62 63 64, low
  // nibble first; row 1 begins with the nibble that completes row 0's last
  // odd pair. The nibble after the screen would make row 15's last odd pair
  // 0x41.
  std::string row0 = "8496F702F108E700FFA7031816263646";
  std::string row1 = "4" + std::string(31, '0');
  // Thirteen zero rows cover 040 to 1C0. Row 15 ends with the 1 at 0x1FF, and the 4 lies at 0x200,
  // just past the screen.
  open_rom_of(row0 + row1 + std::string(13 * 32 + 31, '0') + "1" + "4");

  // Row 0's last odd character is its final nibble 6 with row 1's leading 4: 6 + 16 * 4 = 0x46,
  // "F".
  std::string expected =
      " adr  0123456789abcdef0123456789abcdef\r\n"
      "    0 8496F702F108E700FFA7031816263646  Hi\xE2\x8C\x82 ..~..z0.abcd  ............&6FF\r\n"
      "   20 40000000000000000000000000000000  ................  ................\r\n";
  const char* const zero_rows[] = {"   40", "   60", "   80", "   A0", "   C0", "   E0", "  100",
                                   "  120", "  140", "  160", "  180", "  1A0", "  1C0"};
  for (const char* address : zero_rows) expected += zero_row(address);
  expected += "  1E0 00000000000000000000000000000001  ................  ................\r\n";

  EXPECT_EQ(expected, view_with_keys(0, "\x1b"));
}

TEST(MemoryView, HeaderDigitsFollowTheStartAddress) {
  ScopedTempDir dir;
  // The zeros place the digits exactly at 0x679B, whose low digit makes the header start at b. The
  // pairs 2,3 and 1,2 read as 0x32 "2" and 0x21 "!", one in each alignment.
  open_rom_of(std::string(0x679B, '0') + "0123456789ABCDEF0123456789ABCDEF");
  std::vector<std::string> screens = screens_of(view_with_keys(0x679B, ""));
  ASSERT_EQ(1u, screens.size());
  // The header line takes 40 characters with its line end, so searching from 40 finds the end of
  // row 0.
  EXPECT_EQ(
      " adr  bcdef0123456789abcdef0123456789a\r\n"
      " 679B 0123456789ABCDEF0123456789ABCDEF  .2Tv.....2Tv....  !Ce.....!Ce.....\r\n",
      screens[0].substr(0, screens[0].find("\r\n", 40) + 2));
}

TEST(MemoryView, AddressesOfSixDigitsWidenTheRows) {
  ScopedTempDir dir;
  open_rom_of("0");
  // The address field is at least five wide, not cut to five, so 0x100000 shifts its row one
  // column right.
  std::vector<std::string> screens = screens_of(view_with_keys(0x100000, ""));
  ASSERT_EQ(1u, screens.size());
  size_t row0 = screens[0].find("\r\n") + 2;
  EXPECT_EQ(zero_row("100000"), screens[0].substr(row0, screens[0].find("\r\n", row0) + 2 - row0));
}

TEST(MemoryView, KeysMoveAndClampTheView) {
  ScopedTempDir dir;
  open_rom_of("0");
  struct Case {
    const char* name;
    int32_t start;
    const char* keys;
    std::vector<std::string> addresses;  // row 0 of every screen drawn
  };
  // Each list has one address more than there are keys, the first being the start as given. The
  // last full screen starts at 0x100000 - 0x200 = 0xFFE00: from 0xFFFFF, one nibble left gives
  // 0xFFFFE, which is pulled back to 0xFFE00. The last case also needs the move added in 64 bits,
  // as 0x7FFFFFFF + 0x1000 does not fit in 32.
  const Case cases[] = {
      {"each digit", 0x2000, "28643917",
       {"2000", "2020", "2000", "2001", "2000", "2200", "2000", "3000", "2000"}},
      {"row up at 0", 0, "8", {"0", "0"}},
      {"screen up at 0", 0, "9", {"0", "0"}},
      {"0x1000 up at 0", 0, "7", {"0", "0"}},
      {"nibble left from 1", 1, "44", {"1", "0", "0"}},
      {"row down at the last screen", 0xFFE00, "2", {"FFE00", "FFE00"}},
      {"start beyond the last screen", 0xFFFFF, "4", {"FFFFF", "FFE00"}},
      {"start beyond the address space", 0x100000, "6", {"100000", "FFE00"}},
      {"start at the top of the signed range", 0x7FFFFFFF, "1", {"7FFFFFFF", "FFE00"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> addresses;
    for (const std::string& screen : screens_of(view_with_keys(c.start, c.keys)))
      addresses.push_back(first_row_address(screen));
    EXPECT_EQ(c.addresses, addresses);
  }
}

TEST(MemoryView, OtherKeysRedrawTheSameScreen) {
  ScopedTempDir dir;
  open_rom_of("0123456789ABCDEF");
  std::vector<std::string> screens = screens_of(view_with_keys(0x2, "5x\r \x01"));
  // Five keys and the starting screen: a key without a move still redraws, and 5 is the one digit
  // from 1 to 9 that has none.
  ASSERT_EQ(6u, screens.size());
  for (const std::string& screen : screens) EXPECT_EQ(screens[0], screen);
  EXPECT_EQ("2", first_row_address(screens[0]));
}

TEST(MemoryView, EscLeavesAndTheNextKeyStaysUnread) {
  ScopedTempDir dir;
  open_rom_of("0");
  // The literal is split because "\x1b9" would be read as a single hex escape. The start and the 2
  // draw the two screens.
  EXPECT_EQ(2u, screens_of(view_with_keys(0x40, "2\x1b" "9")).size());
  // Reads on in the same scripted input, so it must follow the view's run; the 9 is there only if
  // Esc returned without reading ahead.
  EXPECT_EQ('9', read_key());
}

}  // namespace
