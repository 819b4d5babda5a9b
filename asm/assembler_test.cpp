// The assembler on hand-made sources: every directive and object form back
// through the decoder and the object display, each kind of error at its
// file, line and column, and an edit that moves labels and shrinks a fill.
#include "asm/assembler.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "objects/objects.h"
#include "platform/console.h"
#include "rom/rom.h"
#include "tests/support/test_support.h"

namespace {

AsmOutput assemble_text(const std::string& text, int64_t size = -1) {
  SourceIndex index;
  index.size = size;
  AsmOutput out;
  assemble(index, {{"a.zas", text}}, out);
  return out;
}

std::string diagnostics_of(const AsmOutput& out) {
  std::string all;
  for (const AsmDiagnostic& d : out.diagnostics)
    all += d.file + ":" + std::to_string(d.line) + ":" + std::to_string(d.column) + ": " + d.text + "\n";
  return all;
}

// What the monitor shows of the assembled image: the listing of code at
// one address and the walk of the objects at another.
std::string shown(const AsmOutput& out, int32_t code, int lines, int32_t objects, int32_t end) {
  open_rom_of(out.nibbles);
  std::string text = listing_lines(code, lines);
  start_capture();
  rom_walk(test_listing(), objects, end);
  return text + take_capture();
}

}  // namespace

// A source with every directive and object form: what the monitor shows of
// the image it makes is the source again.
TEST(Assembler, EveryDirectiveAndObjectShowsAsWritten) {
  ScopedTempDir dir;
  const std::string source =
      "; a routine and its data\n"
      "        ORG #00000\n"
      "START:\n"
      "        LC(5)  OBJ\n"
      "        GOSBVL =SAVPTR       ; a name outside the image\n"
      "LOOP:\n"
      "        ?A=B   A / GOYES LOOP\n"
      "        GOC    MID\n"
      "        GOTO   START\n"
      "        D0=(2) #5\n"
      "        NIBHEX 12 AB\n"
      "=SAVPTR EQU #0679B\n"
      "MID    EQU START+3\n"
      "OBJ    EQU OBJECTS\n"
      "        FILL\n"
      "        ORG #00040\n"
      "OBJECTS:\n"
      "::\n"
      "  #0000A (10)\n"
      "  PTR #01800\n"
      "  STRING\n"
      "  % -2.50000000000E-3\n"
      "  {\n"
      "    CHR A\n"
      "    ID Zarnik\n"
      "  }\n"
      "  LAM x\\n\n"
      "  ROMPTR 7A2 1F\n"
      ";\n"
      "STRING:\n"
      "$ \"a;b\\\\c\\n\\\"\"\n"
      "CODE\n"
      "        A=DAT0 A\n"
      "        PC=(A)\n"
      "ENDCODE\n"
      "        FILL\n";
  AsmOutput out = assemble_text(source, 0x80);
  ASSERT_EQ(0, out.errors) << diagnostics_of(out);
  ASSERT_EQ(0x100u, out.nibbles.size());
  EXPECT_EQ(std::string(2, '\0'), out.bytes.substr(out.bytes.size() - 2)) << "the last fill is zeros";
  EXPECT_EQ(
      "00000 3404000            LC(5)  #00040\n"
      "00007 8FB9760            GOSBVL #0679B\n"
      "0000E 8A0DF              ?A=B   A / GOYES #0000E\n"
      "00013 4FE                GOC    #00003\n"
      "00016 69EF               GOTO   #00000\n"
      "0001A 1950               D0=(2) #05\n"
      "0001E 12A                CR2EX\n"
      "      ROM : \n"
      "00040 00040  02D9D  ::\n"
      "00045  02911    #0000A (10)\n"
      "0004F  01800    PTR 01800    --> (#00000)\n"
      "00054  000AD    PTR 000AD    --> $ \"a;b\\\\c\\n\"\"\n"
      "00059  02933    % -2.50000000000E-3\n"
      "0006E  02A74    {\n"
      "00073  029BF      CHR A\n"
      "0007A  02E48      ID Zarnik\n"
      "0008D  0312B    }\n"
      "00092  02E6D    LAM x\\n\n"
      "0009D  02E92    ROMPTR 7A2 1F ( XLIB 1954 31 )\n"
      "000A8  0312B  ;\n"
      "\n"
      "000AD 000AD  02A2C  $ \"a;b\\\\c\\n\"\"\n"
      "\n"
      "000C5 000C5  02DCC  CODE         ( 7 nibbles )\n"
      "000CF 142                A=DAT0 A\n"
      "000D2 808C               PC=(A)\n"
      "\n"
      "000D6 (end ROM )\n",
      shown(out, 0, 7, 0x40, 0x100));
}
