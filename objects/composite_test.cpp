#include <string>

#include "disasm/disasm.h"
#include "objects/objects_test_util.h"

namespace objects_test {
namespace {

const std::string END = field(0x0312B);
const std::string BINT10 = field(0x02911) + field(10);
const std::string REAL_1_5 = field(0x02933) + reversed("0150000000000000");

bool ends_with(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST_F(ObjectDisplay, EmptySequences) {
  struct Case {
    uint32_t prolog;
    const char* text;
  };
  const Case CASES[] = {
      {0x02A74, "00000  02A74  {\n00005  0312B  }\n"},
      {0x02AB8, "00000  02AB8  SYMBOL\n00005  0312B  ;\n"},
      {0x02D9D, "00000  02D9D  ::\n00005  0312B  ;\n"},
      {0x02ADA, "00000  02ADA  UNIT\n00005  0312B  ;\n"},
  };
  for (const Case& c : CASES) {
    SCOPED_TRACE(c.text);
    Image().put(0, field(c.prolog) + END).open();
    Shown shown = show_at(0);
    EXPECT_EQ(c.text, shown.text);
    EXPECT_EQ(10, shown.next);
  }
}

TEST_F(ObjectDisplay, NestedSequencesIndentByLevel) {
  Image().put(0, field(0x02D9D) + BINT10 + field(0x02A74) + BINT10 + END + field(0x200) + END).open();
  Shown shown = show_at(0);
  EXPECT_EQ("00000  02D9D  ::\n"
            "00005  02911    #0000A (10)\n"
            "0000F  02A74    {\n"
            "00014  02911      #0000A (10)\n"
            "0001E  0312B    }\n"
            "00023  00200    PTR 00200    --> (#00000)\n"
            "00028  0312B  ;\n",
            shown.text);
  EXPECT_EQ(0x2D, shown.next);
}

TEST_F(ObjectDisplay, TaggedObjectOnOneLine) {
  Image().put(0, field(0x02AFC) + field(2, 2) + chars("ab") + REAL_1_5 + BINT10).open();
  Shown shown = show_at(0);
  EXPECT_EQ("00000  02AFC  TAG ab 0000B  02933  % 1.50000000000E0\n", shown.text);
  EXPECT_EQ(0x20, shown.next);
}

// A directory at 0 with the entries "a" (a system binary) and "bc" (a real):
// the offset after the prolog designates the last entry, and each entry's
// preceding field holds the distance back to the one before it.
std::string directory(uint32_t library, uint32_t last_link) {
  std::string first = field(1, 2) + chars("a") + field(1, 2) + BINT10;  // at 18
  std::string second = field(2, 2) + chars("bc") + field(2, 2) + REAL_1_5;
  const uint32_t second_at = 18 + static_cast<uint32_t>(first.size()) + 5;
  return field(0x02A96) + field(library, 3) + field(second_at - 8) + field(0) + first +
         field(last_link) + second;
}

TEST_F(ObjectDisplay, Directories) {
  const uint32_t DISTANCE = 16;  // from the second entry's link field to the first entry
  const DisplayCase CASES[] = {
      {"empty", field(0x02A96) + field(0x7FF, 3) + field(0),
       "00000  02A96  Directory  \nEnd directory\n", 13},
      {"empty with a library", field(0x02A96) + field(0x2AB, 3) + field(0),
       "00000  02A96  Directory  \nattached library 683\nEnd directory\n", 13},
      // Shown from the last entry back; it ends after the highest object.
      {"two entries", directory(0x7FF, DISTANCE),
       "00000  02A96  Directory  \n"
       "bc\n"
       "0002F  02933  % 1.50000000000E0\n"
       "\n"
       "a\n"
       "00018  02911  #0000A (10)\n"
       "\n"
       "End directory\n",
       0x44},
  };
  for (const DisplayCase& c : CASES) expect_display(c);
}

TEST_F(ObjectDisplay, DirectoryChainThatLoopsOrLeavesStops) {
  struct Case {
    uint32_t last_link;
    const char* message;
  };
  const Case CASES[] = {
      // -5 in 20 bits: the entry leads back to itself.
      {0xFFFFB, "Chaîne du répertoire en boucle : affichage arrêté\n"},
      {0x7FFFF, "Chaîne du répertoire hors de la mémoire : affichage arrêté\n"},
  };
  for (const Case& c : CASES) {
    SCOPED_TRACE(c.message);
    Image().put(0, directory(0x7FF, c.last_link)).put(0x100, BINT10).open();
    Shown shown = show_at(0);
    EXPECT_EQ(std::string("00000  02A96  Directory  \n"
                          "bc\n"
                          "0002F  02933  % 1.50000000000E0\n"
                          "\n") +
                  c.message,
              shown.text);
    // The monitor goes on as before.
    EXPECT_EQ("00100  02911  #0000A (10)\n", show_at(0x100).text);
  }
}

TEST_F(ObjectDisplay, CodeObjects) {
  // Two RTN instructions, and a GOVLNG (7 nibbles) in a body of 4.
  Image()
      .put(0, field(0x02DCC) + field(5))
      .put(0x100, field(0x02DCC) + field(9) + "0101")
      .put(0x200, field(0x02DCC) + field(9) + "8D" + field(0x12345))
      .open();
  Shown shown = show_at(0);
  EXPECT_EQ("00000  02DCC  CODE         ( 0 nibbles )\n", shown.text);
  EXPECT_EQ(10, shown.next);

  std::string expected = "00100  02DCC  CODE         ( 4 nibbles )\n" + listing_lines(0x10A, 1) +
                         listing_lines(0x10C, 1);
  shown = show_at(0x100);
  EXPECT_EQ(expected, shown.text);
  EXPECT_EQ(0x10E, shown.next);

  // The last instruction runs past the end: the object still ends at its length.
  expected = "00200  02DCC  CODE         ( 4 nibbles )\n" + listing_lines(0x20A, 1);
  shown = show_at(0x200);
  EXPECT_EQ(expected, shown.text);
  EXPECT_EQ(0x20E, shown.next);
}

TEST_F(ObjectDisplay, RunawayDisplaysEndAtTheirBound) {
  // Several hundred list prologs in a row nest without end.
  Image image;
  for (int k = 0; k < 500; ++k) image.put(5 * k, field(0x02A74));
  image.put(0x1000, BINT10).open();
  Shown shown = show_at(0);
  EXPECT_TRUE(ends_with(shown.text,
                        "    {\n"
                        "Objet imbriqué trop profondément : affichage arrêté\n"))
      << shown.text;
  EXPECT_EQ("00000  02A74  {\n00005  02A74    {\n", shown.text.substr(0, 34));
  EXPECT_EQ("01000  02911  #0000A (10)\n", show_at(0x1000).text);
  // The walk stops after such an object, at the address the display reached.
  std::string walk = walk_from(0);
  EXPECT_TRUE(ends_with(walk, "affichage arrêté\n\n00140 (end ROM )\n")) << walk;
}

TEST_F(ObjectDisplay, SequenceWithoutEndMarkerStopsAtTheEndOfTheAddressSpace) {
  // The list's elements run on to the end of the image and beyond it, where
  // zero fields show as pointers.
  Image().put(0xFFFE0, field(0x02D9D) + BINT10).put(0x100000 - 1, "0").open();
  Shown shown = show_at(0xFFFE0);
  EXPECT_EQ("FFFE0  02D9D  ::\n"
            "FFFE5  02911    #0000A (10)\n"
            "FFFEF  00000    PTR 00000    --> (#00000)\n"
            "FFFF4  00000    PTR 00000    --> (#00000)\n"
            "FFFF9  00000    PTR 00000    --> (#00000)\n"
            "FFFFE  00000    PTR 00000    --> (#00000)\n"
            "Pas de marque de fin avant la fin de la mémoire : affichage arrêté\n",
            shown.text);
  EXPECT_EQ("      ROM : \n"
            "FFFE0 " + shown.text + "\n100003 (end ROM )\n",
            walk_from(0xFFFE0));
}

}  // namespace
}  // namespace objects_test
