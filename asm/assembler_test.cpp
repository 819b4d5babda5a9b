// The assembler on hand-made sources: every directive and object form back
// through the decoder and the object display, each kind of error at its
// file, line and column, and an edit that moves labels and shrinks a fill.
#include "asm/assembler.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "disasm/disasm.h"
#include "objects/objects.h"
#include "platform/checksum.h"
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

// Each kind of error at its place, with no image: the first file holds a
// region that the second's origin cuts into.
TEST(Assembler, ErrorsNameFileLineAndColumnAndWriteNoImage) {
  const struct Case {
    const char* name;
    const char* first;
    const char* second;
    const char* where;  // file:line:column
    const char* words;  // a part of the message
  } CASES[] = {
      {"unknown mnemonic", "  ORG #00000\n  RTN\n  FOO    A\n", "", "a.zas:3:3", "mnémonique inconnu : FOO"},
      {"unknown operand", "  A=A+B  Q\n", "", "a.zas:1:10", "opérande inconnu : Q"},
      {"missing operand", "  ?A=B   A / GOYES\n", "", "a.zas:1:19", "opérande manquant"},
      {"unknown label", "  RTN\n  GOTO   NOWHERE ; nothing\n", "", "a.zas:2:10", "étiquette inconnue : NOWHERE"},
      {"a # without digits", "  D0=(2) #\n", "", "a.zas:1:10", "étiquette inconnue : #"},
      {"unknown pointer", "::\n  NOSUCH\n;\n", "", "a.zas:2:3", "étiquette inconnue : NOSUCH"},
      {"unknown in an equate", "X EQU Y+2\n", "", "a.zas:1:7", "étiquette inconnue : Y"},
      {"duplicate label", "HERE:\n  RTN\n", "  RTN\nHERE:\n", "b.zas:2:1", "HERE (déjà définie en a.zas:1)"},
      {"branch out of range", "  GOC    FAR\nFAR EQU #00200\n", "", "a.zas:1:10", "cible hors de portée : FAR"},
      {"encodes as another", "  GOC    NEXT\nNEXT:\n", "", "a.zas:1:3", "se décode en « NOP3 »"},
      {"does not fit", "  D0=(2) #123\n", "", "a.zas:1:10", "trop grande pour son champ : #123"},
      {"does not fit as a symbol", "  D0=(2) FAR\nFAR EQU #00200\n", "", "a.zas:1:10", "trop grande pour son champ : FAR"},
      {"region into the next", "  ORG #00000\n  NIBHEX 0123456789\n  FILL\n", "  ORG #00008\n  RTN\n", "b.zas:1:1",
       "la région commencée en a.zas:1 déborde sur l'origine 00008 de b.zas:1"},
      {"past the image", "  ORG #00010\n  NIBHEX 00000000000000000000000000\n", "", "a.zas:1:1", "déborde de l'image"},
      {"unclosed program", "::\n  PTR #01234\n", "", "a.zas:1:1", "« :: » jamais fermé"},
      {"close without open", "}\n", "", "a.zas:1:1", "« } » sans ouverture"},
      {"bad digits", "  NIBHEX 12G4\n", "", "a.zas:1:10", "chiffres hexadécimaux attendus : 12G4"},
  };
  for (const Case& c : CASES) {
    SCOPED_TRACE(c.name);
    SourceIndex index;
    index.size = 0x10;
    AsmOutput out;
    EXPECT_FALSE(assemble(index, {{"a.zas", c.first}, {"b.zas", c.second}}, out));
    EXPECT_TRUE(out.bytes.empty());
    ASSERT_FALSE(out.diagnostics.empty());
    std::string all = diagnostics_of(out);
    EXPECT_NE(std::string::npos, all.find(std::string(c.where) + ": ")) << all;
    EXPECT_NE(std::string::npos, all.find(c.words)) << all;
  }
}

// Equates that lead back to themselves: each use says so, whether an
// equate, an instruction, a pointer or a library's field, with the name
// where the loop closed.
TEST(Assembler, CircularEquateIsSaidAtEachUse) {
  AsmOutput out = assemble_text(
      "X EQU Y\n"
      "Y EQU X\n"
      "  GOTO X\n"
      "::\n"
      "  PTR X\n"
      "  Y\n"
      ";\n"
      "  LIBRARY 1\n"
      "  LIBHASH X\n"
      "  LIBMESSAGES 0\n"
      "  LIBLINKS 0\n"
      "  LIBCONFIG 0\n"
      "  ENDLIBRARY #0\n",
      0x100);
  EXPECT_TRUE(out.bytes.empty());
  EXPECT_EQ(
      "a.zas:1:7: équivalence circulaire : X\n"
      "a.zas:2:7: équivalence circulaire : Y\n"
      "a.zas:3:8: équivalence circulaire : X\n"
      "a.zas:5:7: équivalence circulaire : X\n"
      "a.zas:6:3: équivalence circulaire : Y\n"
      "a.zas:9:11: équivalence circulaire : X\n",
      diagnostics_of(out));
}

namespace {

int32_t value_at(const AsmOutput& out, int32_t address, int n) {
  int32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = v * 16 + hex_value(out.nibbles[static_cast<size_t>(address + i)]);
  return v;
}

int32_t target_at(const AsmOutput& out, int32_t address) {
  std::string window = out.nibbles.substr(static_cast<size_t>(address), WINDOW_NIBBLES);
  window.resize(WINDOW_NIBBLES, '0');
  return instruction_flow(address, window.c_str()).target;
}

}  // namespace

// An instruction inserted into a routine: the branches across it still
// reach their labels, what names a moved label follows it, the next region
// stays where it was and the fill before it shrinks by the instruction's
// length; the index's CRC no longer matches, which is a warning only.
TEST(Assembler, InsertedInstructionMovesLabelsAndShrinksTheFill) {
  const std::string before =
      "  ORG #00000\n"
      "START:\n"
      "  GOSUB  SUB\n"
      "  GOTO   END\n"
      "SUB:\n"
      "  A=0    A\n";
  const std::string after =
      "  RTN\n"
      "END:\n"
      "  LC(5)  END\n"
      "  GOC    START\n"
      "  FILL\n"
      "  ORG #00040\n"
      "::\n"
      "  PTR END\n"
      ";\n";
  SourceIndex index;
  index.size = 0x30;
  AsmOutput first;
  ASSERT_TRUE(assemble(index, {{"a.zas", before + after}}, first)) << diagnostics_of(first);
  EXPECT_TRUE(first.diagnostics.empty());
  index.has_crc = true;
  index.crc = crc32_of(first.bytes.data(), first.bytes.size());
  AsmOutput again;
  ASSERT_TRUE(assemble(index, {{"a.zas", before + after}}, again));
  EXPECT_TRUE(again.diagnostics.empty()) << "the same source matches its CRC";

  AsmOutput edited;
  ASSERT_TRUE(assemble(index, {{"a.zas", before + "  B=0    A\n" + after}}, edited)) << diagnostics_of(edited);
  ASSERT_EQ(1u, edited.diagnostics.size());
  EXPECT_TRUE(edited.diagnostics[0].warning);
  EXPECT_NE(std::string::npos, edited.diagnostics[0].text.find("CRC-32"));

  const struct {
    const AsmOutput& out;
    int32_t end;  // where END lies
  } IMAGES[] = {{first, 0x0C}, {edited, 0x0E}};
  for (const auto& image : IMAGES) {
    SCOPED_TRACE(image.end);
    EXPECT_EQ(0x08, target_at(image.out, 0x00)) << "GOSUB SUB, before the insertion";
    EXPECT_EQ(image.end, target_at(image.out, 0x04)) << "GOTO END, across it";
    EXPECT_EQ(image.end, value_at(image.out, image.end + 2, 5)) << "LC(5) END";
    EXPECT_EQ(0x00, target_at(image.out, image.end + 7)) << "GOC START, back across it";
    EXPECT_EQ(0x02D9D, value_at(image.out, 0x40, 5)) << "the next region stays";
    EXPECT_EQ(image.end, value_at(image.out, 0x45, 5)) << "PTR END";
    EXPECT_EQ(0x40 - (image.end + 10), image.out.fill_nibbles);
    EXPECT_EQ(std::string(static_cast<size_t>(image.out.fill_nibbles), '0'),
              image.out.nibbles.substr(static_cast<size_t>(image.end + 10), static_cast<size_t>(image.out.fill_nibbles)));
  }
  EXPECT_EQ(first.fill_nibbles - 2, edited.fill_nibbles);
}

// A source saved with CR LF line ends assembles as the same source with LF
// alone: a carriage return is a blank, also after an instruction's last
// operand, where the second pass once read it as part of a label or of a
// mnemonic without operands.
TEST(Assembler, CarriageReturnsAreBlanks) {
  const std::string source =
      "  ORG #00000\n"
      "START:\n"
      "  GOSUB  SUB\n"
      "  GOTO   END ; forward\n"
      "SUB:\n"
      "  A=0    A\n"
      "  RTN\n"
      "END:\n"
      "  LC(5)  END\n"
      "  GOC    START\n"
      "  NIBHEX 12AB\n"
      "  FILL\n"
      "  ORG #00040\n"
      "::\n"
      "  PTR END\n"
      "  $ \"a b\"\n"
      ";\n";
  std::string crlf;
  for (char c : source) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  AsmOutput lf = assemble_text(source, 0x30);
  ASSERT_EQ(0, lf.errors) << diagnostics_of(lf);
  AsmOutput out = assemble_text(crlf, 0x30);
  ASSERT_EQ(0, out.errors) << diagnostics_of(out);
  EXPECT_TRUE(out.diagnostics.empty()) << diagnostics_of(out);
  EXPECT_EQ(lf.nibbles, out.nibbles);
}

// The errors of a library's lines at their place, with no image.
TEST(Assembler, LibraryErrorsNameFileLineAndColumn) {
  const std::string header = "  LIBHASH 0\n  LIBMESSAGES 0\n  LIBLINKS T\n  LIBCONFIG 0\n";
  const struct Case {
    const char* name;
    std::string text;
    const char* where;
    const char* words;
  } CASES[] = {
      {"a link to an unknown label", "  LIBRARY 123\n" + header + "T:\n  LINKS\n    T NOWHERE\n  ENDLINKS\n  ENDLIBRARY #0\n",
       "a.zas:8:7", "étiquette inconnue : NOWHERE"},
      {"a header's field to an unknown label", "  LIBRARY 123\n" + header + "  ENDLIBRARY #0\n", "a.zas:4:12",
       "étiquette inconnue : T"},
      {"a number out of range", "  LIBRARY 1000 \"BIG\"\n" + header + "T:\n  ENDLIBRARY #0\n", "a.zas:1:11",
       "numéro de bibliothèque hors limites (000 à FFF) : 1000"},
      {"a field outside a library", "  LIBLINKS T\nT:\n", "a.zas:1:3", "« LIBLINKS » hors d'une bibliothèque"},
      {"an end without its library", "  ENDLIBRARY #0\n", "a.zas:1:3", "« ENDLIBRARY » sans ouverture"},
      {"an end inside a program", "  LIBRARY 1\n  ::\n  ENDLIBRARY #0\n  ;\n", "a.zas:3:3", "« ENDLIBRARY » sans ouverture"},
      {"a library never closed", "  LIBRARY 1\n" + header + "T:\n", "a.zas:1:3", "« LIBRARY » jamais fermé"},
      {"a malformed title", "  LIBRARY 1 DEMO\n", "a.zas:1:13", "ligne mal formée : LIBRARY 1 DEMO"},
  };
  for (const Case& c : CASES) {
    SCOPED_TRACE(c.name);
    AsmOutput out = assemble_text(c.text, 0x100);
    EXPECT_GT(out.errors, 0);
    EXPECT_TRUE(out.bytes.empty());
    std::string all = diagnostics_of(out);
    EXPECT_NE(std::string::npos, all.find(std::string(c.where) + ": ")) << all;
    EXPECT_NE(std::string::npos, all.find(c.words)) << all;
  }
}

// A library written by hand: its size, its title on both sides, its
// header's offsets and its link table computed from where the labels fall.
TEST(Assembler, LibraryFieldsFollowTheirLabels) {
  AsmOutput out = assemble_text(
      "  ORG #00000\n"
      "  LIBRARY 2A \"Hi\"\n"   // 00000: 5 + 5 + 2 + 4 + 2 + 3 nibbles
      "  LIBHASH 0\n"            // 00015
      "  LIBMESSAGES M\n"        // 0001A
      "  LIBLINKS L\n"           // 0001F
      "  LIBCONFIG 0\n"          // 00024
      "L:\n"
      "  LINKS\n"                // 00029
      "    C 0\n"                // 00033, 00038
      "    M\n"                  // 0003D
      "  ENDLINKS\n"
      "C:\n"
      "  ::\n"                   // 00042
      "  ;\n"
      "M:\n"
      "  NIBHEX 12\n"            // 0004C
      "  ENDLIBRARY #BEEF\n",    // 0004E
      0x29);
  ASSERT_EQ(0, out.errors) << diagnostics_of(out);
  EXPECT_EQ("04B20" "D4000" "20" "8496" "20" "A20", out.nibbles.substr(0, 0x15));
  EXPECT_EQ(0, value_at(out, 0x15, 5));
  EXPECT_EQ(0x4C - 0x1A, value_at(out, 0x1A, 5));
  EXPECT_EQ(0x29 - 0x1F, value_at(out, 0x1F, 5));
  EXPECT_EQ("E4A20" "41000", out.nibbles.substr(0x29, 10));
  EXPECT_EQ(0x42 - 0x33, value_at(out, 0x33, 5));
  EXPECT_EQ(0, value_at(out, 0x38, 5));
  EXPECT_EQ(0x4C - 0x3D, value_at(out, 0x3D, 5));
  EXPECT_EQ("FEEB", out.nibbles.substr(0x4E, 4));
}
