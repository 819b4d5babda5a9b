#include <gtest/gtest.h>

#include <string>

#include "atlas/atlas_internal.h"
#include "disasm/disasm.h"
#include "flow/flow.h"
#include "tests/support/test_support.h"

namespace {

// Code that the flow analysis reaches, with unknown nibbles between, and a
// named object:
//   00000 8F00100  GOSBVL =SAVPTR   reached from the reset vector
//   00007 6900     GOTO   00011
//   0000B 1B0E     (=OTHER) unknown: too few for the instruction they begin
//   0000F 01       RTN              reached from the interrupt vector
//   00011 142 164 808C              reached by the GOTO
//   0001B ...      unknown zeros
//   00100 01       (=SAVPTR) RTN    reached by the call
//   00300 BINT 10  (=TEN) an object that the walk reaches from its name
std::string image() {
  std::string nibbles = "8F00100" "6900" "1B0E" "01" "142" "164" "808C";
  nibbles.resize(0x100, '0');
  nibbles += "01";
  nibbles.resize(0x300, '0');
  nibbles += "11920" "A0000";
  nibbles.resize(0x320, '0');
  return nibbles;
}

class ListingHtml : public ::testing::Test {
 protected:
  void SetUp() override {
    open_rom_of(image());
    load_entry_tables_of("=SAVPTR EQU #00100\n=OTHER EQU #0000B\n=TEN EQU #00300\n");
    build_model(model, test_workspace(), static_cast<int32_t>(image().size()));
  }

  std::string lines(int32_t from, int32_t to, LineStyle style) {
    std::string out;
    append_code_lines(out, model, from, to, style);
    return out;
  }

  ScopedTempDir dir;
  AtlasModel model;
};

TEST_F(ListingHtml, SpansAndLinesFollowTheFlowAnalysis) {
  const struct {
    int32_t start, end;
    SpanKind kind;
  } SPANS[] = {{0, 0xB, SpanKind::CODE},       {0xB, 0xF, SpanKind::UNKNOWN},     {0xF, 0x1B, SpanKind::CODE},
               {0x1B, 0x100, SpanKind::UNKNOWN}, {0x100, 0x102, SpanKind::CODE},  {0x102, 0x300, SpanKind::UNKNOWN},
               {0x300, 0x30A, SpanKind::OBJECT}, {0x30A, 0x320, SpanKind::UNKNOWN}};
  ASSERT_EQ(std::size(SPANS), model.spans.size());
  for (size_t k = 0; k < model.spans.size(); ++k) {
    EXPECT_EQ(SPANS[k].start, model.spans[k].start) << k;
    EXPECT_EQ(SPANS[k].end, model.spans[k].end) << k;
    EXPECT_EQ(SPANS[k].kind, model.spans[k].kind) << k;
  }
  // The line that holds an address: an instruction's, the unknown nibbles',
  // the object's, none outside the image.
  const int32_t HOLDING[][2] = {{0, 0},        {6, 0},          {7, 7},         {0xE, 0xB},   {0x10, 0xF},
                                {0x11, 0x11},  {0x1A, 0x17},    {0x305, 0x300}, {0x31F, 0x31E},
                                {0x320, -1},   {-1, -1}};
  for (const auto& c : HOLDING) EXPECT_EQ(c[1], line_holding(model, c[0])) << std::hex << c[0];
  EXPECT_EQ(0xB, named_at_or_below(model, 0xFF));
  EXPECT_EQ(-1, named_at_or_below(model, 0xA));
  EXPECT_EQ(0x100, named_above(model, 0xB));
  EXPECT_EQ(-1, named_above(model, 0x300));
}

TEST_F(ListingHtml, CodeLinesWithTheirLabelsLinksAndKinds) {
  LineStyle code{"../", true};
  // The routine's label from the analysis, a named call linked to its
  // entry, a jump linked to its target's line, which has its label.
  EXPECT_EQ("<span id=\"00000\"><span class=\"label\">SUB_00000:</span>\n"
            "<a class=\"line\" href=\"#00000\">00000</a> 8F00100            GOSBVL "
            "<a href=\"../entry/00100.html\">=SAVPTR</a>       </span>\n"
            "<span id=\"00007\"><a class=\"line\" href=\"#00007\">00007</a> 6900               GOTO   "
            "<a href=\"../code/00000.html#00011\">L_00011</a></span>\n",
            lines(0, 0xB, code));
  // Unknown nibbles too few for their instruction: the nibbles alone, on an
  // unknown ground, under the label of their name.
  EXPECT_EQ("<span id=\"0000B\"><span class=\"label\"><a href=\"../entry/0000B.html\">=OTHER:</a></span>\n"
            "<span class=\"unknown\"><a class=\"line\" href=\"#0000B\">0000B</a> 1B0E</span></span>\n",
            lines(0xB, 0xF, code));
  EXPECT_EQ("<span id=\"00011\"><span class=\"label\">L_00011:</span>\n"
            "<a class=\"line\" href=\"#00011\">00011</a> 142                A=DAT0 A</span>\n",
            lines(0x11, 0x12, code));
  // The object as the object display shows it, its lines anchored.
  EXPECT_EQ("<span id=\"00300\"><span class=\"label\"><a href=\"../entry/00300.html\">=TEN:</a></span>\n"
            "<a class=\"line\" href=\"#00300\">00300</a>  02911  #0000A (10)\n</span>",
            lines(0x300, 0x30A, code));
  // Outside the code pages the address leads to the line in them.
  EXPECT_EQ("<a class=\"line\" href=\"../code/00000.html#00014\">00014</a> 164                D0=D0+ 5\n",
            lines(0x14, 0x15, LineStyle{"../", false}));
}

}  // namespace
