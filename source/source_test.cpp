// The writer of sources: what it writes assembles back to the image it was
// written from, on the bundled sample and on random images, with the share
// of data it reports; an edit through its own output; and its folder,
// written whole or not at all.
#include "source/source.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <random>
#include <string>
#include <vector>

#include "asm/assembler.h"
#include "disasm/disasm.h"
#include "dump2rom/convert.h"
#include "libraries/library_fixture.h"
#include "platform/checksum.h"
#include "platform/console.h"
#include "rom/rom.h"
#include "tests/support/process.h"
#include "tests/support/test_support.h"

namespace {

const std::string ZARNIK = ZARNIK_BINARY;
const std::string ASSEMBLER = ASSEMBLER_BINARY;
const std::string SAMPLE = ZARNIK_SAMPLE_DIR;

// The source of the test workspace's image, assembled again.
struct RoundTrip {
  SourceTree tree;
  AsmOutput out;
  bool written = false;
  bool assembled = false;
};

RoundTrip round_trip() {
  RoundTrip trip;
  std::string failure;
  trip.written = make_source(test_workspace(), trip.tree, &failure);
  if (!trip.written) return trip;
  SourceIndex index;
  AsmOutput parsed;
  parse_index("index.zas", trip.tree.index, index, parsed);
  trip.assembled = parsed.errors == 0 && assemble(index, trip.tree.files, trip.out);
  return trip;
}

std::string diagnostics_of(const AsmOutput& out) {
  std::string all;
  for (const AsmDiagnostic& d : out.diagnostics)
    all += d.file + ":" + std::to_string(d.line) + ":" + std::to_string(d.column) + ": " + d.text + "\n";
  return all;
}

// The whole source as one text, for what a test looks for in it.
std::string all_text(const SourceTree& tree) {
  std::string text;
  for (const SourceFile& file : tree.files) text += file.text;
  return text;
}

// Checks that the image came back: every nibble, the CRC of the index, and
// the count of data nibbles that the writer reported against the
// assembler's own count of NIBHEX nibbles.
void expect_same_image(const RoundTrip& trip, const std::string& nibbles) {
  ASSERT_TRUE(trip.written);
  ASSERT_TRUE(trip.assembled) << diagnostics_of(trip.out);
  EXPECT_TRUE(trip.out.diagnostics.empty()) << diagnostics_of(trip.out);
  EXPECT_EQ(nibbles.size(), trip.out.nibbles.size());
  EXPECT_TRUE(nibbles == trip.out.nibbles) << "the assembled image differs";
  std::string bytes = rom_bytes_of(nibbles);
  EXPECT_EQ(crc32_of(bytes.data(), bytes.size()), trip.tree.report.crc);
  EXPECT_EQ(bytes, trip.out.bytes);
  EXPECT_EQ(trip.tree.report.data_nibbles, trip.out.data_nibbles);
  EXPECT_EQ(trip.tree.report.fill_nibbles, trip.out.fill_nibbles);
}

std::string random_nibbles(std::mt19937& random, size_t count) {
  std::string nibbles(count, '0');
  for (char& c : nibbles) c = hex_char(static_cast<int>(random() & 0xF));
  return nibbles;
}

void put(std::string& image, size_t at, const std::string& nibbles) { image.replace(at, nibbles.size(), nibbles); }

// A hand-made image: code from the reset vector that calls and jumps
// across itself, a named program of objects, a string the program points
// to, zero fill between them and random nibbles elsewhere.
std::string made_image(std::mt19937& random, size_t count) {
  std::string image = random_nibbles(random, count);
  // 00000: a call forward and a loop back across the routine's middle;
  // the routine it calls; then fill.
  put(image, 0x00,
      "7D00"     // 00000 GOSUB 00011 (base 00004 + 0000D)
      "20"       // 00004 P= 0
      "34D9D20"  // 00006 LC(5) #02D9D
      "66FF"     // 0000D GOTO 00004 (base 0000E - 0000A)
      "D0"       // 00011 A=0 A
      "01");     // 00013 RTN
  put(image, 0x15, std::string(0x40 - 0x15, '0'));
  // 00040: a program with a real, a list of a character, a name, a pointer
  // to the string after it, and its end.
  put(image, 0x40,
      "D9D20"                                // ::
      "33920" "000" "000000000051" "0"       // % 1.5E0
      "47A20" "FB920" "14" "B2130"           // { CHR A }
      "84E20" "30" "A51627"                  // ID Zar
      "28000"                                // a pointer to 00082
      "B2130");                              // ;
  put(image, 0x82, "C2A20" "B0000" "142434");  // $ "ABC"
  put(image, 0x92, std::string(0xC0 - 0x92, '0'));
  return image;
}

}  // namespace

// The bundled sample, as dump2rom makes it, comes back bit for bit, with
// its code as instructions, its objects in their RPL form and its names as
// labels.
TEST(Source, SampleComesBackBitForBit) {
  ScopedTempDir dir;
  ASSERT_EQ(0, convert_dump((SAMPLE + "/sample.dump").c_str(), "ROM48.BIN"));
  std::string bytes = read_file("ROM48.BIN");
  std::string nibbles;
  for (unsigned char b : bytes) nibbles += std::string{hex_char(b & 0xF), hex_char(b >> 4)};
  write_file("ENTR48.ADD", read_file(SAMPLE + "/ENTR48.ADD"));
  write_file("UENTR48.ADD", read_file(SAMPLE + "/UENTR48.ADD"));
  load_entry_tables_of(read_file("ENTR48.ADD"), read_file("UENTR48.ADD"));
  open_rom_of(nibbles, "ROM48.BIN");
  RoundTrip trip = round_trip();
  expect_same_image(trip, nibbles);
  std::string text = all_text(trip.tree);
  for (const char* wanted : {"GOSBVL =SAVPTR", "=SAVPTR:\n", "; callers: ", "        ::", "ID Zarnik",
                             "ROMPTR 7A2 01F", "        CODE", "        FILL"})
    EXPECT_NE(std::string::npos, text.find(wanted)) << wanted;
  // Most of the sample is code and objects; the graphics are its data.
  EXPECT_GT(trip.tree.report.instructions, 20);
  EXPECT_LT(data_permille(trip.tree.report), 300);
  load_entry_tables_of("", "");
}

// Random nibbles of several sizes, alone and around hand-made code and
// objects: whatever the writer makes of them assembles back to them.
TEST(Source, RandomImagesComeBackBitForBit) {
  // The image and the tables are files: a folder of its own, as the
  // tests of one program run side by side.
  ScopedTempDir dir;
  load_entry_tables_of("", "");
  std::mt19937 random(48);
  struct Case {
    size_t nibbles;
    bool made;
  };
  const Case cases[] = {{0x100, false}, {0x2000, false}, {0x11000, false}, {0x100, true}, {0x3000, true},
                        {0x20000, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.nibbles) + (c.made ? " made" : " random"));
    std::string nibbles = c.made ? made_image(random, c.nibbles) : random_nibbles(random, c.nibbles);
    open_rom_of(nibbles);
    RoundTrip trip = round_trip();
    expect_same_image(trip, nibbles);
    // A file per bank of the address space.
    EXPECT_EQ(static_cast<size_t>((c.nibbles + 0xFFFF) / 0x10000), trip.tree.files.size());
    if (c.made) {
      std::string text = all_text(trip.tree);
      for (const char* wanted : {"GOSUB  SUB_00011", "GOTO   L_00004", "L_00082\n", "% 1.50000000000E0", "CHR A", "ID Zar",
                                 "$ \"ABC\"", "LC(5)  #02D9D", "        FILL"})
        EXPECT_NE(std::string::npos, text.find(wanted)) << wanted;
    }
    // The code that the flow follows from the reset vector is written as
    // code, the rest as data, even in random nibbles.
    EXPECT_GT(trip.tree.report.instructions, 0);
    EXPECT_GT(trip.tree.report.data_nibbles, 0);
  }
}

// An instruction inserted into a routine of the writer's own source: the
// branches across it still reach their labels, which moved with it, and
// the region's fill shrinks by its length so that the next origin stays.
TEST(Source, InsertedInstructionMovesLabelsAndShrinksTheFill) {
  ScopedTempDir dir;
  load_entry_tables_of("", "");
  std::mt19937 random(7);
  std::string nibbles = made_image(random, 0x100);
  open_rom_of(nibbles);
  RoundTrip trip = round_trip();
  ASSERT_TRUE(trip.assembled) << diagnostics_of(trip.out);
  SourceTree edited = trip.tree;
  std::string& text = edited.files[0].text;
  // Into the routine, before its LC(5): two nibbles.
  size_t at = text.find("        LC(5)");
  ASSERT_NE(std::string::npos, at);
  text.insert(at, "        B=0    A\n");
  SourceIndex index;
  AsmOutput parsed;
  ASSERT_TRUE(parse_index("index.zas", edited.index, index, parsed));
  AsmOutput out;
  ASSERT_TRUE(assemble(index, edited.files, out)) << diagnostics_of(out);
  // The CRC no longer matches the index's: a warning, no error.
  ASSERT_EQ(1u, out.diagnostics.size());
  EXPECT_TRUE(out.diagnostics[0].warning);
  EXPECT_EQ(trip.out.fill_nibbles - 2, out.fill_nibbles);
  auto decoded = [&](int32_t address) {
    std::string window = out.nibbles.substr(static_cast<size_t>(address), WINDOW_NIBBLES);
    window.resize(WINDOW_NIBBLES, '0');
    InstructionFlow flow = instruction_flow(address, window.c_str());
    return flow.target;
  };
  // Both branches cross the insertion: the call follows its routine from
  // 00011 to 00013, the loop, moved to 0000F, still goes back to 00004.
  EXPECT_EQ(0x13, decoded(0x00));
  EXPECT_EQ(0x04, decoded(0x0F));
  EXPECT_EQ("D001", out.nibbles.substr(0x13, 4));
  EXPECT_EQ("D1", out.nibbles.substr(0x06, 2));  // B=0 A
  EXPECT_EQ(nibbles.substr(0x06, 7), out.nibbles.substr(0x08, 7));  // LC(5) #02D9D, moved
  // What follows the fill has not moved.
  EXPECT_EQ(nibbles.substr(0x40), out.nibbles.substr(0x40));
}

// The hand-made library object comes back bit for bit in its structure: its
// number and title, its header's fields and its link table by label, its
// commands as objects, its CRC field as it was.
TEST(Source, LibraryComesBackInItsStructure) {
  ScopedTempDir dir;
  load_entry_tables_of(LIBRARY_FIXTURE_SUPPORTED);
  std::string nibbles = library_fixture_digits();
  open_rom_of(nibbles);
  RoundTrip trip = round_trip();
  expect_same_image(trip, nibbles);
  std::string text = all_text(trip.tree);
  size_t library = text.find("        ORG #00200\n");
  ASSERT_NE(std::string::npos, library) << text;
  // The order of the object's parts, each where the writer puts it.
  size_t at = library;
  for (const char* wanted : {"LIBRARY 123 \"DEMO\"", "LIBHASH L_00240", "LIBMESSAGES 0", "LIBLINKS L_002C0",
                             "LIBCONFIG L_00300", "L_002C0:\n        LINKS", "@FIRST ", "@TWO ", "ENDLINKS",
                             "L_00300:\n        ::", "@FIRST:\n        CODE", "@TWO:\n        ::",
                             "ENDLIBRARY #0000\n", "FILL"}) {
    size_t found = text.find(wanted, at);
    ASSERT_NE(std::string::npos, found) << wanted << " after " << at << "\n" << text.substr(library);
    at = found;
  }
  // Nothing of the library but its hash table and the zeros between its
  // parts is data.
  EXPECT_EQ(0, trip.tree.report.data_places);
  load_entry_tables_of("", "");
}

// A command of the library that grows: what follows it moves, the link
// table's offsets and the library's size follow, the fill after the
// library shrinks by as much and what follows the fill stays.
TEST(Source, GrownCommandMovesTheLinksThatFollow) {
  ScopedTempDir dir;
  load_entry_tables_of(LIBRARY_FIXTURE_SUPPORTED);
  std::string nibbles = library_fixture_digits();
  open_rom_of(nibbles);
  RoundTrip trip = round_trip();
  ASSERT_TRUE(trip.assembled) << diagnostics_of(trip.out);
  SourceTree edited = trip.tree;
  std::string& text = edited.files[0].text;
  // Into the configuration object, before the two commands: a pointer,
  // five nibbles.
  size_t at = text.find("L_00300:\n        ::");
  ASSERT_NE(std::string::npos, at) << text;
  at = text.find('\n', text.find("::", at)) + 1;
  text.insert(at, "          PTR #ABCDE\n");
  SourceIndex index;
  AsmOutput parsed;
  ASSERT_TRUE(parse_index("index.zas", edited.index, index, parsed));
  AsmOutput out;
  ASSERT_TRUE(assemble(index, edited.files, out)) << diagnostics_of(out);
  ASSERT_EQ(1u, out.diagnostics.size()) << diagnostics_of(out);  // the CRC's warning
  EXPECT_TRUE(out.diagnostics[0].warning);
  auto value = [&](int32_t address, int n) {
    int32_t v = 0;
    for (int k = n - 1; k >= 0; --k) v = v * 16 + hex_value(out.nibbles[static_cast<size_t>(address + k)]);
    return v;
  };
  auto relative = [&](int32_t field) { return (field + value(field, 5)) & 0xFFFFF; };
  EXPECT_EQ("EDCBA", out.nibbles.substr(FIXTURE_CONFIG + 5, 5));
  // Both commands five nibbles on, and their links with them.
  EXPECT_EQ(FIXTURE_FIRST + 5, relative(FIXTURE_LINKS + 10));
  EXPECT_EQ(FIXTURE_TWO + 5, relative(FIXTURE_LINKS + 15));
  EXPECT_EQ(nibbles.substr(FIXTURE_FIRST, FIXTURE_LIBRARY_END - FIXTURE_FIRST),
            out.nibbles.substr(FIXTURE_FIRST + 5, FIXTURE_LIBRARY_END - FIXTURE_FIRST));
  // The header's fields before the growth stay, the size grows.
  EXPECT_EQ(FIXTURE_HASH, relative(FIXTURE_HEADER + 3));
  EXPECT_EQ(FIXTURE_LINKS, relative(FIXTURE_HEADER + 13));
  EXPECT_EQ(FIXTURE_CONFIG, relative(FIXTURE_HEADER + 18));
  EXPECT_EQ(FIXTURE_LIBRARY_END + 5 - FIXTURE_LIBRARY - 5, value(FIXTURE_LIBRARY + 5, 5));
  EXPECT_EQ(trip.out.fill_nibbles - 5, out.fill_nibbles);
  EXPECT_EQ(nibbles.substr(FIXTURE_CALLER), out.nibbles.substr(FIXTURE_CALLER));
  load_entry_tables_of("", "");
}

// The folder: made whole, replaced only when it is a source, and left as
// it was (with nothing beside it) when the source cannot be written.
TEST(Source, FolderIsWrittenWholeOrNotAtAll) {
  ScopedTempDir dir;
  ASSERT_EQ(0, convert_dump((SAMPLE + "/sample.dump").c_str(), "ROM48.BIN"));
  RunResult r = run_program(ZARNIK, {"ROM48.BIN", "--source", "src"}, "");
  ASSERT_EQ(0, r.status) << r.errors;
  EXPECT_NE(std::string::npos, r.errors.find("Source : src")) << r.errors;
  r = run_program(ASSEMBLER, {"src", "-o", "BACK.BIN"}, "");
  ASSERT_EQ(0, r.status) << r.errors;
  EXPECT_EQ(read_file("ROM48.BIN"), read_file("BACK.BIN"));
  // A source folder is replaced by the new source.
  write_file("src/rom_77777.zas", "; a file of an older source\n");
  r = run_program(ZARNIK, {"ROM48.BIN", "--source", "src"}, "");
  ASSERT_EQ(0, r.status) << r.errors;
  EXPECT_FALSE(file_exists("src/rom_77777.zas"));
  EXPECT_TRUE(file_exists("src/index.zas"));

  struct Case {
    const char* name;
    const char* image;
    const char* holding;  // a file of the user's in the folder, or nullptr
    const char* says;
  };
  const Case cases[] = {
      {"a folder of other files", "ROM48.BIN", "notes.txt", "out n'est pas une source (il contient notes.txt)"},
      {"an image larger than the address space", "BIG.BIN", nullptr, "l'image a 1048578 quartets"},
  };
  write_file("BIG.BIN", std::string(0x80001, '\0'));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedTempDir inner;
    write_file("ROM48.BIN", read_file(dir.path() + "/ROM48.BIN"));
    write_file("BIG.BIN", read_file(dir.path() + "/BIG.BIN"));
    if (c.holding) {
      mkdir("out", 0755);
      write_file(std::string("out/") + c.holding, "mine\n");
    }
    r = run_program(ZARNIK, {c.image, "--source", "out"}, "");
    EXPECT_EQ(1, r.status);
    EXPECT_NE(std::string::npos, r.errors.find(c.says)) << r.errors;
    if (c.holding) {
      EXPECT_EQ("mine\n", read_file(std::string("out/") + c.holding));
      EXPECT_FALSE(file_exists("out/index.zas"));
    } else {
      EXPECT_FALSE(file_exists("out"));
    }
    // Nothing left beside it either.
    r = run_program("/bin/sh", {"-c", "ls -A"}, "");
    EXPECT_EQ(std::string("BIG.BIN\nROM48.BIN\n") + (c.holding ? "out\n" : ""), r.output);
  }
}
