#include "disasm/decode_test_support.h"

namespace {

// A name at 0x200, the largest constant never looked up, and at 0x201, the
// smallest one that is; names below and above both; a target that both a
// 2-nibble and a 3-nibble jump reach; names only among the unsupported
// entries; and seven names sharing one address.
const char SUPPORTED[] =
    "* supported entries\r\n"
    "=EDGE EQU #00200\r\n"
    "=ABOVE EQU #00201\r\n"
    "=LOW EQU #00100\r\n"
    "=TARGET EQU #10013\r\n"
    "=SHARED EQU #0ABCD\r\n"
    "=FIRST EQU #22222\r\n"
    "=SECOND EQU #22222\r\n"
    "=THIRD EQU #22222\r\n"
    "=FOURTH EQU #22222\r\n"
    "=FIFTH EQU #22222\r\n"
    "=SIXTH EQU #22222\r\n"
    "=SEVENTH EQU #22222\r\n";

const char UNSUPPORTED[] =
    "* unsupported entries\r\n"
    "=HIDDEN EQU #0679B\r\n"
    "=ALSOHIDDEN EQU #0679B\r\n"
    "=NOTSHOWN EQU #0ABCD\r\n"
    "=FAR EQU #FFF81\r\n";

class Symbols : public ::testing::Test {
 protected:
  void SetUp() override { load_entry_tables_of(SUPPORTED, UNSUPPORTED); }

 private:
  ScopedTempDir dir_;
};

TEST_F(Symbols, ConstantsOfFiveNibblesAboveTheThreshold) {
  expect_decodes(0, {
      {"3400200", "LC(5)  #00200", 7},
      {"3410200", "LC(5)  =ABOVE        ", 7},
      {"1B10200", "D0=(5) =ABOVE        ", 7},
      {"1F00100", "D1=(5) #00100", 7},
      {"80824102000", "LA(5)  =ABOVE        ", 10},
      // Only 5-nibble constants stand for addresses.
      {"3310200", "LCHEX  #0201", 6},
      {"35102000", "LCHEX  #000201", 8},
      {"1A1020", "D0=(4) #0201", 6},
  });
}

TEST_F(Symbols, AbsoluteAddressesWhateverTheirValue) {
  expect_decodes(0, {
      {"8D00100", "GOVLNG =LOW          ", 7},
      {"8F00200", "GOSBVL =EDGE         ", 7},
      {"8F00300", "GOSBVL #00300", 7},
  });
}

TEST_F(Symbols, RelativeTargetsOfThreeAndFourNibbles) {
  expect_decodes(0x10000, {
      {"421", "GOC    #10013", 3},
      {"521", "GONC   #10013", 3},
      {"6210", "GOTO   =TARGET       ", 4},
      {"7F00", "GOSUB  =TARGET       ", 4},
      {"8C1100", "GOLONG =TARGET       ", 6},
      {"8ED000", "GOSUBL =TARGET       ", 6},
      // A test tail is always a number.
      {"90001", "?A=B   P / GOYES #10013", 5},
  });
  // Across the wrap at the top of the address space.
  expect_decodes(0, {
      {"408", "GOC    #FFF81", 3},
      {"608F", "GOTO   _FAR          ", 4},
  });
}

TEST_F(Symbols, UnsupportedNamesFollowASingleBlank) {
  expect_decodes(0, {
      // Supported names hide unsupported ones at the same address.
      {"8FDCBA0", "GOSBVL =SHARED       ", 7},
      {"8FB9760", "GOSBVL _HIDDEN       ALSOHIDDEN   ", 7},
      {"34B9760", "LC(5)  _HIDDEN       ALSOHIDDEN   ", 7},
  });
}

TEST_F(Symbols, EveryNameOfAnAddressIsKept) {
  expect_decodes(0, {
      {"8F22222",
       "GOSBVL =FIRST        SECOND       THIRD        FOURTH       FIFTH        SIXTH        SEVENTH      ",
       7},
  });
}

// Far more names than an instruction text usually holds: none is lost, in
// the decoded text or in the listing line.
TEST(ManyNames, AllArriveInTheTextAndTheListingLine) {
  ScopedTempDir dir;
  std::string entries, names;
  for (int k = 0; k < 30; ++k) {
    std::string name = "NAME" + std::to_string(100 + k);
    entries += "=" + name + " EQU #33333\r\n";
    names += name + std::string(13 - name.size(), ' ');
  }
  load_entry_tables_of(entries);
  expect_decodes(0, {{"8F33333", ("GOSBVL =" + names).c_str(), 7}});

  open_rom_of("8F33333");
  start_capture();
  disassemble_line(test_listing(), 0);
  EXPECT_EQ("00000 8F33333            GOSBVL =" + names + "\n", take_capture());
}

}  // namespace
