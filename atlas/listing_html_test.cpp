#include <gtest/gtest.h>

#include <string>

#include "atlas/atlas_internal.h"
#include "disasm/disasm.h"
#include "tests/support/test_support.h"

namespace {

// A little code whose operands are of every kind the pages link or not:
// a named call, a jump to the middle of an instruction, a constant beyond
// the image, and a label line.
//   00000 8F00100  GOSBVL =SAVPTR
//   00007 6400     GOTO   0000C (inside the next line)
//   0000B 1B0E907  D0=(5) #709E0 (beyond the image)
//   00012 142      A=DAT0 A
//   00100 (SAVPTR) 01 RTN
std::string image() {
  std::string nibbles = "8F00100" "6400" "1B0E907" "142";
  nibbles.resize(0x100, '0');
  return nibbles + "01" + "0000";
}

class ListingHtml : public ::testing::Test {
 protected:
  void SetUp() override {
    open_rom_of(image());
    load_entry_tables_of("=SAVPTR EQU #00100\n=OTHER EQU #0000B\n");
    build_model(model, test_workspace(), static_cast<int32_t>(image().size()));
  }

  std::string line(int32_t address, LineStyle style) {
    std::string out;
    append_listing_line(out, model, address, style);
    return out;
  }

  ScopedTempDir dir;
  AtlasModel model;
};

TEST_F(ListingHtml, OperandsLinkToEntriesAndLines) {
  LineStyle code{"../", true};
  EXPECT_EQ("<span id=\"00000\"><a class=\"line\" href=\"#00000\">00000</a> 8F00100            GOSBVL "
            "<a href=\"../entry/00100.html\">=SAVPTR</a>       </span>\n",
            line(0, code));
  // The target lies inside the instruction at 0000B: its line is linked.
  EXPECT_EQ("<span id=\"00007\"><a class=\"line\" href=\"#00007\">00007</a> 6400               GOTO   "
            "<a href=\"../code/00000.html#0000B\">#0000C</a></span>\n",
            line(7, code));
  // A label line, then a constant beyond the image, which links nowhere.
  EXPECT_EQ("<span class=\"label\"><a href=\"../entry/0000B.html\">=OTHER:</a></span>\n"
            "<span id=\"0000B\"><a class=\"line\" href=\"#0000B\">0000B</a> 1B0E907            D0=(5) "
            "#709E0</span>\n",
            line(0xB, code));
  // Outside the code pages the address leads to the line in them.
  EXPECT_EQ("<a class=\"line\" href=\"../code/00000.html#00012\">00012</a> 142                A=DAT0 A\n",
            line(0x12, LineStyle{"../", false}));
}

TEST_F(ListingHtml, LinesOfTheLinearListing) {
  EXPECT_EQ(0, line_holding(model, 0));
  EXPECT_EQ(0, line_holding(model, 6));
  EXPECT_EQ(7, line_holding(model, 7));
  EXPECT_EQ(0xB, line_holding(model, 0x11));
  EXPECT_EQ(-1, line_holding(model, static_cast<int32_t>(image().size())));
  EXPECT_EQ(-1, line_holding(model, -1));
  EXPECT_EQ(0xB, named_at_or_below(model, 0xFF));
  EXPECT_EQ(-1, named_at_or_below(model, 0xA));
  EXPECT_EQ(0x100, named_above(model, 0xB));
  EXPECT_EQ(-1, named_above(model, 0x100));
}

}  // namespace
