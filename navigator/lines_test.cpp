// The navigator's lines: their text as D and O print it, and the styled
// parts that the records give each line, which the screen colours from.
#include "navigator/lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "objects/objects.h"
#include "objects/records.h"
#include "tests/support/test_support.h"
#include "workspace/workspace.h"

namespace {

// The text with each styled part in brackets, its style's letter first.
std::string marked(const std::string& text, const std::vector<StyledPart>& parts) {
  const char letters[] = "-anmkcl|";
  std::string out;
  size_t at = 0;
  for (const StyledPart& part : parts) {
    EXPECT_GE(part.start, at) << text;
    EXPECT_LE(part.start + part.length, text.size()) << text;
    out += text.substr(at, part.start - at);
    out += std::string("[") + letters[part.style] + text.substr(part.start, part.length) + "]";
    at = part.start + part.length;
  }
  return out + text.substr(at);
}

// Code at 0 and 0x100, a program at 0x200, a code object at 0x300 and a
// library at 0x390; two names for 0x100, the second without its mark, and
// the user's comments.
class NavigatorLines : public ::testing::Test {
 protected:
  void SetUp() override {
    load_entry_tables_of("=SAVPTR EQU #00100\r\n=SAVE2 EQU #00100\r\n=INCODE EQU #0030A\r\n");
    std::string nibbles(0x400, '0');
    auto put = [&](int32_t address, const std::string& digits) {
      nibbles.replace(static_cast<size_t>(address), digits.size(), digits);
    };
    put(0x000, "8F00100");  // GOSBVL =SAVPTR
    put(0x007, "1B34120");  // D0=(5) #02143
    put(0x100, "01");       // RTN
    // :: =SAVPTR BINT 10 ;
    put(0x200, "D9D20" "00100" "11920" "A0000" "B2130");
    // CODE: GOSBVL =SAVPTR, RTN
    put(0x300, "CCD20" "E0000" "8F00100" "01");
    // A primitive: its prolog is its own address plus five.
    put(0x380, "58300" "01");
    // A library numbered 7 whose link table at 0x3C0 holds one object, a
    // system binary at 0x3D0.
    put(0x390, "04B20" "A4000" "00" "700" "00000" "00000" "71000" "00000");
    put(0x3C0, "00000" "A0000" "60000");
    put(0x3D0, "11920" "A0000");
    open_rom_of(nibbles);
    write_file("TEST.BIN.notes", "00000\t\tcalls it\n00205\t\tthe saving\n00311\t\tback\n00380\t\tits own\n");
    test_workspace().load_notes("TEST.BIN.notes");
  }

  // The lines at address, each as its rows: those above it, marked with
  // their style, then its own line with its parts marked.
  std::vector<std::string> rows_at(int32_t address, bool object) {
    std::vector<Line> lines;
    lines_at(test_listing(true), address, object, lines);
    std::vector<std::string> rows;
    for (const Line& line : lines) {
      for (const LineAbove& above : line.above) rows.push_back(marked(above.text, {{0, above.text.size(), above.style}}));
      rows.push_back(marked(line.text, line.parts));
    }
    return rows;
  }

 private:
  ScopedTempDir dir_;
};

TEST_F(NavigatorLines, CodeLinesCarryTheirRecordsParts) {
  struct Case {
    int32_t address;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      // Every name is a part, the second without its mark too; the
      // comment goes above.
      {0x000, {"[c; calls it]", "[a00000] [n8F00100]            [mGOSBVL] [k=SAVPTR]       [kSAVE2]        "}},
      // An operand by its digits is no part.
      {0x007, {"[a00007] [n1B34120]            [mD0=(5)] #02143"}},
      {0x100, {"[l=SAVPTR       SAVE2:]", "[a00100] [n01]                 [mRTN]"}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.want, rows_at(c.address, false)) << std::hex << c.address;
}

TEST_F(NavigatorLines, ObjectLinesCarryTheDisplaysParts) {
  struct Case {
    int32_t address;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {0x200,
       {"[a00200]  [n02D9D]  [m::]", "[c; the saving]", "[a00205]  [n00100]    [kSAVPTR]       [kSAVE2]        ",
        "[a0020A]  [n02911]    #0000A (10)", "[a00214]  [n0312B]  [m;]"}},
      // The code inside an object as the listing gives it.
      {0x300,
       {"[a00300]  [n02DCC]  [mCODE]         ( 9 nibbles )", "[l=INCODE:]",
        "[a0030A] [n8F00100]            [mGOSBVL] [k=SAVPTR]       [kSAVE2]        ", "[c; back]",
        "[a00311] [n01]                 [mRTN]"}},
      // A library's lines that head nothing of their own are no comment:
      // they show in the label's style, as the screen has always shown them.
      {0x390,
       {"[a00390]  [n02B40]  [mLibrary]          length 74", "[l        lib. number : 7]",
        "[l  Hash: 00000  Msg: 00000  Link: 003C0  Conf: 00000]", "[l]", "[l  Link Table : 1 objects]", "[l]",
        "[a003D0] Object 0", "[a003D0]  [n02911]  #0000A (10)"}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.want, rows_at(c.address, true)) << std::hex << c.address;
}

// The collected text of O gives the lines above, the user's comments and
// the labels, as whole parts of their own.
TEST_F(NavigatorLines, CollectedTextGivesCommentAndLabelLinesWhole) {
  DisplayState display(test_listing(true));
  ObjectTextBuilder built(test_listing(true));
  show_object(display, built, 0x300);
  std::vector<std::string> rows;
  for (const ObjectTextBuilder::TextLine& line : built.lines()) {
    std::vector<StyledPart> parts;
    for (size_t k = line.first_part; k < line.first_part + line.part_count; ++k) {
      const ObjectTextBuilder::TextPart& part = built.parts()[k];
      parts.push_back({part.start - line.start, part.length, part.style});
    }
    if (line.address < 0) rows.push_back(marked(built.text().substr(line.start, line.length), parts));
  }
  EXPECT_EQ((std::vector<std::string>{"[l=INCODE:]", "[c; back]"}), rows);
}

}  // namespace

// Where Enter leads from a line: a code line's operand, also inside a code
// object, where the line is one of the object display's; an object line's
// pointer.
TEST_F(NavigatorLines, TargetsOfCodeAndObjectLines) {
  std::vector<Line> lines;
  lines_at(test_listing(true), 0x300, true, lines);
  const Line* call = nullptr;
  for (const Line& line : lines)
    if (line.address == 0x30A) call = &line;
  ASSERT_NE(nullptr, call);
  EXPECT_TRUE(call->object);
  EXPECT_TRUE(call->code);
  EXPECT_EQ(0x100, target_of(test_workspace().image(), *call));

  lines.clear();
  lines_at(test_listing(true), 0x200, true, lines);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(0x205, lines[1].address);
  EXPECT_FALSE(lines[1].code);
  EXPECT_EQ(0x100, target_of(test_workspace().image(), lines[1]));

  lines.clear();
  lines_at(test_listing(true), 0x000, false, lines);
  ASSERT_EQ(1u, lines.size());
  EXPECT_TRUE(lines[0].code);
  EXPECT_EQ(0x100, target_of(test_workspace().image(), lines[0]));
}

// A primitive's object line is its heading alone, its code the listing's;
// a comment on it stands above that heading.
TEST_F(NavigatorLines, ACommentedPrimitiveKeepsItsHeading) {
  std::vector<Line> lines;
  lines_at(test_listing(true), 0x380, true, lines);
  ASSERT_EQ(1u, lines.size());
  EXPECT_EQ(0x380, lines[0].address);
  ASSERT_EQ(1u, lines[0].above.size());
  EXPECT_EQ("; its own", lines[0].above[0].text);
  EXPECT_EQ(STYLE_COMMENT, lines[0].above[0].style);
  EXPECT_NE(std::string::npos, lines[0].text.find("Primitive")) << lines[0].text;
  EXPECT_EQ(0x385, lines[0].next);
}
