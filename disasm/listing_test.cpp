#include <string>

#include "disasm/decode_test_support.h"

namespace {

class Listing : public ::testing::Test {
 protected:
  void SetUp() override { load_entry_tables_of("=SAVED EQU #01000\r\n", ""); }

 private:
  ScopedTempDir dir_;
};

TEST_F(Listing, RawColumnIsPaddedToEighteenAndNeverCut) {
  // RTN (2 nibbles), LCHEX of 15 and 16 digits (17, 18), LAHEX of 16 (21).
  open_rom_of("01" "3E0123456789ABCDE" "3F0123456789ABCDEF" "8082F0123456789ABCDEF");
  EXPECT_EQ(listing_lines(0, 4),
            "00000 01                 RTN\n"
            "00002 3E0123456789ABCDE  LCHEX  #EDCBA9876543210\n"
            "00013 3F0123456789ABCDEF LCHEX  #FEDCBA9876543210\n"
            "00025 8082F0123456789ABCDEF LAHEX  #FEDCBA9876543210\n");
}

TEST_F(Listing, LineOfAJumpWithNamesAround) {
  // A GOC to a named address stays numeric; a GOSBVL shows the name.
  open_rom_of(std::string(0x1000, '0') + "4F0" "8F00010");
  EXPECT_EQ(listing_lines(0x1000, 2),
            "01000 4F0                GOC    #01010\n"
            "01003 8F00010            GOSBVL =SAVED        \n");
}

TEST_F(Listing, PastTheImageAndPastTwentyBits) {
  open_rom_of("01");
  EXPECT_EQ(listing_lines(2, 1), "00002 00                 RTNSXM\n");
  EXPECT_EQ(listing_lines(0xFFFFF, 2),
            "FFFFF 00                 RTNSXM\n"
            "100001 00                 RTNSXM\n");
}

TEST_F(Listing, ReturnsTheNextAddress) {
  open_rom_of("64000" "6300");
  start_capture();
  EXPECT_EQ(5, disassemble_line(test_listing(), 0));
  EXPECT_EQ(9, disassemble_line(test_listing(), 5));
  take_capture();
}

class Pages : public Listing {
 protected:
  // A first page of the longest instructions only, then a few instructions
  // of every length class, repeated well past three pages.
  void SetUp() override {
    Listing::SetUp();
    std::string code;
    for (int k = 0; k < 25; ++k) code += "8082F0123456789ABCDEF";
    for (int k = 0; k < 30; ++k) code += "01" "4F0" "6300" "64000" "34B9760" "8082F0123456789ABCDEF";
    open_rom_of(code);
  }

  static std::string pages_for(const std::string& keys) {
    feed_input(keys);
    start_capture();
    disassemble_pages(test_listing(), 0);
    return take_capture();
  }
};

TEST_F(Pages, EnterListsTheNextTwentyLinesEscStops) {
  EXPECT_EQ(pages_for("\x1b"), listing_lines(0, 20));
  EXPECT_EQ(pages_for("\r\x1b"), listing_lines(0, 40));
  EXPECT_EQ(pages_for("\r\r\x1b"), listing_lines(0, 60));
}

TEST_F(Pages, OtherKeysAreIgnored) {
  EXPECT_EQ(pages_for("a q\t\x7f\x1b"), listing_lines(0, 20));
  EXPECT_EQ(pages_for("x\rD 0\r\x1b"), listing_lines(0, 60));
}

TEST_F(Pages, EndOfInputActsAsEsc) { EXPECT_EQ(pages_for("\r"), listing_lines(0, 40)); }

TEST_F(Pages, EndsWhereNoNextAddressCanBeHeld) {
  // A nine-digit address arrives as 0x7FFFFFFF: the listing ends before an
  // address would overflow, without waiting for a key.
  feed_input("");
  start_capture();
  disassemble_pages(test_listing(), 0x7FFFFFD0);
  std::string out = take_capture();
  EXPECT_EQ(0u, out.find("7FFFFFD0 00                 RTNSXM\n"));
  EXPECT_NE(std::string::npos, out.find("7FFFFFEA 00                 RTNSXM\n"));
  EXPECT_EQ(std::string::npos, out.find("7FFFFFEC"));
  start_capture();
  EXPECT_EQ(INT32_MAX, disassemble_line(test_listing(), INT32_MAX));
  take_capture();
}

}  // namespace
