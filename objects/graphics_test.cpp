#include <string>

#include "objects/objects_test_util.h"

namespace objects_test {
namespace {

const std::string END = field(0x0312B);
const std::string BINT10 = field(0x02911) + field(10);
const std::string REAL_1_5 = field(0x02933) + reversed("0150000000000000");

std::string graphic(uint32_t height, uint32_t width, const std::string& data) {
  return field(0x02B1E) + field(static_cast<uint32_t>(15 + data.size())) + field(height) +
         field(width) + data;
}

TEST_F(ObjectDisplay, Graphics) {
  // Rows of 131 pixels take 34 nibbles, the last a pad nibble (F here, a
  // digit no row shows): a reading without the pad would shift every row.
  std::string rows, digits;
  for (int r = 0; r < 64; ++r) {
    rows += std::string(33, hex_char(r % 15)) + "F";
    digits += std::string(33, hex_char(r % 15));
  }
  const DisplayCase CASES[] = {
      {"131 x 64", graphic(64, 131, rows), "00000  02B1E  GROB 131 64 " + digits + "\n", 2196},
      {"odd digits per row", graphic(2, 9, "123F456F"), "00000  02B1E  GROB 9 2 123456\n", 28},
      {"width 0", graphic(3, 0, "123456"), "00000  02B1E  GROB 0 3 \n", 26},
      // A damaged height shows only the rows within the object.
      {"height past the end", graphic(0xFFFFF, 4, "1A2B"), "00000  02B1E  GROB 4 1048575 12\n", 24},
  };
  for (const DisplayCase& c : CASES) expect_display(c);
}

TEST_F(ObjectDisplay, SizedObjects) {
  struct Case {
    uint32_t prolog;
    uint32_t length;
    const char* text;
  };
  const Case CASES[] = {
      {0x02B62, 100, "00000  02B62  Backup      len 100\n"},
      {0x02B88, 0x12345, "00000  02B88  Library Data      len 74565\n"},
      {0x02BCC, 5, "00000  02BCC  Reserved 2      len 5\n"},
      {0x02BEE, 7, "00000  02BEE  Reserved 3      len 7\n"},
      {0x02C10, 9, "00000  02C10  Reserved 3      len 9\n"},
  };
  for (const Case& c : CASES) {
    SCOPED_TRACE(c.text);
    Image().put(0, field(c.prolog) + field(c.length)).open();
    Shown shown = show_at(0);
    EXPECT_EQ(c.text, shown.text);
    EXPECT_EQ(static_cast<int32_t>(5 + c.length), shown.next);
  }
}

TEST_F(ObjectDisplay, LibraryWithoutNameOrTables) {
  Image().put(0, field(0x02B40) + field(30) + field(0, 2) + field(0x700, 3) + std::string(20, '0')).open();
  Shown shown = show_at(0);
  EXPECT_EQ("00000  02B40  Library          length 30\n"
            "        lib. number : 1792\n"
            "  Hash: 00000  Msg: 00000  Link: 00000  Conf: 00000\n",
            shown.text);
  EXPECT_EQ(35, shown.next);
}

// A library at 0x100 named XY with all four tables: a hash table of two
// names (and an empty entry between them), a list of one message, a program
// as configuration object and a link table of two objects.
std::string library() {
  std::string hash = std::string(90, '0') + field(23) + field(2, 2) + chars("AB") + field(1, 3) +
                     field(0, 2) + field(1, 2) + chars("C") + field(2, 3);
  std::string messages = field(0x02A74) + field(0x02A2C) + field(9) + chars("Hi") + END;
  std::string configuration = field(0x02D9D) + BINT10 + END;
  std::string links = field(0x02A4E) + field(15) + field(10) + field(15);
  return field(0x02B40) + field(244) + field(2, 2) + chars("XY") + field(2, 2) + field(0x2AB, 3) +
         field(20) + field(128) + field(167) + field(142) + hash + messages + configuration + links +
         BINT10 + REAL_1_5;
}

const char LIBRARY_HEADER[] =
    "Library          length 244\n"
    "      name : \"XY\"        lib. number : 683\n"
    "  Hash: 00129  Msg: 0019A  Link: 001C6  Conf: 001B2\n"
    "\n  HashTable :\n"
    "  \"AB\"  1\n"
    "  \"C\"  2\n"
    "\n  Message Table : 0019A  02A74  {\n"
    "0019F  02A2C    $ \"Hi\"\n"
    "001AD  0312B  }\n";

const char LIBRARY_CONFIGURATION_AND_LINKS[] =
    "\n  Configuration Object :\n"
    "001B2  02D9D  ::\n"
    "001B7  02911    #0000A (10)\n"
    "001C1  0312B  ;\n"
    "\n  Link Table : 2 objects\n"
    "\n001DA Object 0\n"
    "001DA  02911  #0000A (10)\n"
    "\n001E4 Object 1\n"
    "001E4  02933  % 1.50000000000E0\n";

TEST_F(ObjectDisplay, LibraryUnderRAndUnderO) {
  Image().put(0x100, library()).open();
  // The walk leaves out the configuration object and the link table's
  // objects.
  EXPECT_EQ(std::string("      ROM : \n00100 00100  02B40  ") + LIBRARY_HEADER +
                "\n  Link Table : 2 objects\n"
                "\n"
                "001F9 (end ROM )\n",
            walk_from(0x100));

  // Once the walk is over, O shows them.
  Shown shown = show_at(0x100);
  EXPECT_EQ(std::string("00100  02B40  ") + LIBRARY_HEADER + LIBRARY_CONFIGURATION_AND_LINKS,
            shown.text);
  EXPECT_EQ(0x1F9, shown.next);
}

TEST_F(ObjectDisplay, EscEndsTheLinkTableListing) {
  Image().put(0x100, library()).open();
  feed_input("\x1b", true);
  Shown shown = show_at(0x100);
  std::string full = std::string("00100  02B40  ") + LIBRARY_HEADER + LIBRARY_CONFIGURATION_AND_LINKS;
  EXPECT_EQ(full.substr(0, full.find("\n001E4 Object 1")), shown.text);
  EXPECT_EQ(0x1F9, shown.next);
}

TEST_F(ObjectDisplay, LinkTableWithoutObjects) {
  struct Case {
    uint32_t length;
    const char* count;
  };
  const Case CASES[] = {{0, "-1 objects\n"}, {4, "0 objects\n"}, {5, "0 objects\n"}};
  for (const Case& c : CASES) {
    SCOPED_TRACE(c.count);
    // The link table right after the library's offsets, at 0x29; the field
    // after its length would designate an object at 0x2E.
    Image()
        .put(0, field(0x02B40) + field(0x100) + field(0, 2) + field(1, 3) + field(0) + field(0) +
                    field(0x10) + field(0))
        .put(0x29, field(0x02A4E) + field(c.length) + field(0x5))
        .open();
    Shown shown = show_at(0);
    EXPECT_EQ(std::string("00000  02B40  Library          length 256\n"
                          "        lib. number : 1\n"
                          "  Hash: 00000  Msg: 00000  Link: 00029  Conf: 00000\n"
                          "\n  Link Table : ") +
                  c.count,
              shown.text);
    EXPECT_EQ(0x105, shown.next);
  }
}

}  // namespace
}  // namespace objects_test
