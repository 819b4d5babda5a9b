#include "disasm/xref.h"

#include <cstring>
#include <string>
#include <vector>

#include "disasm/decode_test_support.h"

namespace {

constexpr int32_t TARGET = 0x400;

// The pieces of an image that is otherwise zeros (RTNSXM, two nibbles each,
// so that the listing from 0 reaches every piece at its own address).
// Every jump and call form aimed at TARGET, from before and after it, a
// constant load and an address load of it, an RPL program that calls it and
// a 6-nibble constant that holds its five nibbles without naming it.
const std::pair<int, const char*> TARGET_PIECES[] = {
    {0x000, "8F00400"},  // GOSBVL
    {0x007, "8D00400"},  // GOVLNG
    {0x00E, "8C0F30"},   // GOLONG, base 0x10
    {0x014, "8E6E30"},   // GOSUBL, base 0x1A
    {0x01A, "65E3"},     // GOTO, base 0x1B
    {0x01E, "7ED3"},     // GOSUB, base 0x22
    {0x022, "3400400"},  // LC(5)
    {0x029, "1B00400"},  // D0=(5)
    {0x3F0, "4F0"},      // GOC, base 0x3F1
    {0x3F3, "8A0A0"},    // ?A=B A, GOYES based at 0x3F6
    {0x400, "01"},       // RTN
    {0x402, "5DF"},      // GONC backwards, base 0x403
    {0x405, "9008F"},    // ?A=B P, GOYES backwards, based at 0x408
    {0x40A, "65FF"},     // GOTO backwards, base 0x40B
    {0x500, "D9D20" "00400" "B2130"},  // :: TARGET ;
    {0x510, "35004000"},               // LCHEX #000400
};

const char SUPPORTED[] = "=MID EQU #00010\r\n=AT1A EQU #0001A\r\n=TARGET EQU #00400\r\n";
const char UNSUPPORTED[] = "=UPROG EQU #00500\r\n=UPROG2 EQU #00500\r\n";

// The output of X, the keys given as input.
std::string xref_of(int32_t target, const std::string& keys = "", bool labels = false) {
  feed_input(keys);
  start_capture();
  xref_command(test_listing(labels), target);
  return take_capture();
}

class Xref : public ::testing::Test {
 protected:
  void SetUp() override {
    load_entry_tables_of(SUPPORTED, UNSUPPORTED);
    std::string nibbles(0x520, '0');
    for (const auto& piece : TARGET_PIECES)
      nibbles.replace(static_cast<size_t>(piece.first), std::strlen(piece.second), piece.second);
    open_rom_of(nibbles);
  }

 private:
  ScopedTempDir dir_;
};

TEST_F(Xref, EveryFormOfReferenceInAddressOrderWithContext) {
  EXPECT_EQ(xref_of(TARGET),
            "00000 8F00400            GOSBVL =TARGET       \n"
            "00007 8D00400            GOVLNG =TARGET       \n"
            "0000E 8C0F30             GOLONG =TARGET       \n"
            "00014 8E6E30             GOSUBL =TARGET         ; =MID+4\n"
            "0001A 65E3               GOTO   =TARGET         ; =AT1A\n"
            "0001E 7ED3               GOSUB  =TARGET         ; =AT1A+4\n"
            "00022 3400400            LC(5)  =TARGET         ; =AT1A+8\n"
            "00029 1B00400            D0=(5) =TARGET         ; =AT1A+F\n"
            "003F0 4F0                GOC    #00400  ; =AT1A+3D6\n"
            "003F3 8A0A0              ?A=B   A / GOYES #00400  ; =AT1A+3D9\n"
            "00402 5DF                GONC   #00400  ; =TARGET+2\n"
            "00405 9008F              ?A=B   P / GOYES #00400  ; =TARGET+5\n"
            "0040A 65FF               GOTO   =TARGET         ; =TARGET+A\n"
            "00505                    PTR =TARGET            ; _UPROG+5\n"
            "00512                    PTR =TARGET            ; _UPROG+12\n"
            "15 références : 13 dans le code, 2 pointeurs\n");
}

TEST_F(Xref, ReferencesAsTheApiGivesThem) {
  std::vector<Reference> refs;
  find_references(test_workspace(), 0x500, refs);
  EXPECT_TRUE(refs.empty());
  find_references(test_workspace(), TARGET, refs);
  ASSERT_EQ(15u, refs.size());
  EXPECT_EQ(0x000, refs[0].address);
  EXPECT_TRUE(refs[0].is_code);
  EXPECT_EQ(0x505, refs[13].address);
  EXPECT_FALSE(refs[13].is_code);
}

TEST_F(Xref, NothingReferredOrBeyondTheImageGivesOnlyTheCount) {
  const char none[] = "0 référence : 0 dans le code, 0 pointeur\n";
  EXPECT_EQ(none, xref_of(0x300));
  EXPECT_EQ(none, xref_of(0x520));  // the first address past the image
  EXPECT_EQ(none, xref_of(0xFFFFF));
  EXPECT_EQ(none, xref_of(0x7FFFFFFF));
}

TEST_F(Xref, WithoutNamesNumbersAndNoContext) {
  ScopedTempDir unnamed;  // where no index of the named tables lies
  load_entry_tables_of("", "");
  std::string x = xref_of(TARGET);
  EXPECT_EQ(0u, x.find("00000 8F00400            GOSBVL #00400\n"
                       "00007 8D00400            GOVLNG #00400\n"));
  EXPECT_NE(x.find("\n00505                    PTR 00400\n"
                   "00512                    PTR 00400\n"
                   "15 références"),
            std::string::npos)
      << x;
}

TEST(EntryContext, NearestEntryItsFirstNameAndMark) {
  ScopedTempDir dir;
  load_entry_tables_of(SUPPORTED, UNSUPPORTED);
  EntryContext c;
  EXPECT_FALSE(entry_context(test_workspace().names(), 0x00F, c));
  ASSERT_TRUE(entry_context(test_workspace().names(), 0x010, c));
  EXPECT_EQ(0x010, c.entry);
  EXPECT_EQ("=MID", c.name);
  EXPECT_EQ(0, c.offset);
  ASSERT_TRUE(entry_context(test_workspace().names(), 0x5FF, c));
  EXPECT_EQ("_UPROG", c.name);
  EXPECT_EQ(0xFF, c.offset);
}

TEST_F(Xref, TheIndexFollowsTheOpenImage) {
  std::vector<Reference> refs;
  find_references(test_workspace(), TARGET, refs);
  EXPECT_EQ(15u, refs.size());
  open_rom_of("8F50000");  // GOSBVL #00005
  find_references(test_workspace(), 5, refs);
  ASSERT_EQ(1u, refs.size());
  EXPECT_TRUE(refs[0].is_code);
  // A pointer that ends at the image's last nibble, and an image too short
  // to hold any.
  open_rom_of("00050000");
  find_references(test_workspace(), 5, refs);
  ASSERT_EQ(1u, refs.size());
  EXPECT_EQ(3, refs[0].address);
  EXPECT_FALSE(refs[0].is_code);
  open_rom_of("0020");
  find_references(test_workspace(), 2, refs);
  EXPECT_TRUE(refs.empty());
  // A jump in the last four nibbles, past the last address where a pointer
  // fits: NOP3, RTNSXM three times, then GOC #00003 at 9.
  open_rom_of("420" "000000" "49F");
  find_references(test_workspace(), 3, refs);
  ASSERT_EQ(1u, refs.size());
  EXPECT_EQ(9, refs[0].address);
  EXPECT_TRUE(refs[0].is_code);
}

// A reference per GOSBVL, listed exactly as the D listing prints the same
// instruction; twenty to a page.
class XrefPages : public ::testing::Test {
 protected:
  void SetUp() override {
    load_entry_tables_of("", "");
    std::string code;
    for (int k = 0; k < 45; ++k) code += "8F00100";
    open_rom_of(code);
  }
  static std::string listing_of(int first, int count) {
    start_capture();
    for (int k = first; k < first + count; ++k) disassemble_line(test_listing(), 7 * k);
    return take_capture();
  }

 private:
  ScopedTempDir dir_;
};

TEST_F(XrefPages, EnterForTheNextPageEscStops) {
  const std::string counts = "45 références : 45 dans le code, 0 pointeur\n";
  EXPECT_EQ(xref_of(0x100, "\x1b"), listing_of(0, 20));
  EXPECT_EQ(xref_of(0x100, "x\r\x1b"), listing_of(0, 40));
  EXPECT_EQ(xref_of(0x100, "\r\r"), listing_of(0, 45) + counts);
  // End of input stops it as Esc does.
  EXPECT_EQ(xref_of(0x100, "\r"), listing_of(0, 40));
}

TEST_F(XrefPages, BatchModeListsAllAtOnce) {
  set_batch_mode(true);
  std::string all = xref_of(0x100, "");
  set_batch_mode(false);
  EXPECT_EQ(all, listing_of(0, 45) + "45 références : 45 dans le code, 0 pointeur\n");
}

TEST_F(Xref, LabelLinesBeforeNamedInstructions) {
  start_capture();
  int32_t address = 0x014;
  for (int k = 0; k < 3; ++k) address = disassemble_line(test_listing(true), address);
  address = 0x3FE;
  for (int k = 0; k < 2; ++k) address = disassemble_line(test_listing(true), address);
  disassemble_line(test_listing(true), 0x500);
  EXPECT_EQ(take_capture(),
            "00014 8E6E30             GOSUBL =TARGET       \n"
            "=AT1A:\n"
            "0001A 65E3               GOTO   =TARGET       \n"
            "0001E 7ED3               GOSUB  =TARGET       \n"
            "003FE 00                 RTNSXM\n"
            "=TARGET:\n"
            "00400 01                 RTN\n"
            "_UPROG        UPROG2:\n"
            "00500 D9                 C=B    A\n");
  // X's code lines take them too, its pointer lines never.
  std::string x = xref_of(TARGET, "", true);
  EXPECT_NE(x.find("=AT1A:\n0001A 65E3 "), std::string::npos) << x;
  EXPECT_NE(x.find("\n00505                    PTR"), std::string::npos) << x;
}

TEST_F(Xref, LabelLinesComeOnTopOfTwentyInstructions) {
  feed_input("\x1b");
  start_capture();
  disassemble_pages(test_listing(true), 0x3F0);
  std::string page = take_capture();
  start_capture();
  for (int32_t address = 0x3F0, k = 0; k < 20; ++k) address = disassemble_line(test_listing(), address);
  std::string plain = take_capture();
  size_t label = plain.find("00400 ");
  ASSERT_NE(label, std::string::npos);
  plain.insert(label, "=TARGET:\n");
  // Under labels the branches name their targets: the lines compare by
  // their first words, the addresses and the label.
  auto first_words = [](const std::string& text) {
    std::string words;
    for (size_t at = 0; at < text.size(); at = text.find('\n', at) + 1)
      words += text.substr(at, text.find_first_of(" \n", at) - at) + '\n';
    return words;
  };
  EXPECT_EQ(first_words(page), first_words(plain));
  EXPECT_NE(page.find("GONC   =TARGET"), std::string::npos) << page;
}

}  // namespace
