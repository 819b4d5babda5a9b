/*
 * Runs the object display over small memory images built nibble by nibble, and compares the
 * printed text, blanks included, with literal expectations. A test lays out objects with put and
 * opens the image, then calls show_at for a single display or walk_from for a whole walk. Where a
 * display reads keys, feed_input has to supply them before the call. Listings of machine code are
 * not spelled out: listing_lines produces the expected lines and the address that follows them.
 */
#include <cstdio>
#include <string>

#include "disasm/disasm.h"
#include "objects/objects_test_util.h"

namespace objects_test {
namespace {

// Ten nibbles in all, the prolog and a five-nibble value, so a display that starts at 0x100 ends
// at 0x10A. The addresses expected below count on this length.
const std::string BINT10 = field(0x02911) + field(10);

// For addresses a test learns only while running. Zero-padded upper-case digits match the form of
// the displayed lines.
std::string hex5(int32_t address) {
  char text[16];
  snprintf(text, sizeof text, "%05X", static_cast<unsigned>(address));
  return text;
}

bool ends_with(const std::string& text, const std::string& end) {
  // The size test must come first: with a shorter text the unsigned subtraction would wrap round
  // and compare would throw std::out_of_range.
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST_F(ObjectDisplay, SystemBinaryUnderO) {
  Image().put(0x100, BINT10).open();
  Shown shown = show_at(0x100);
  EXPECT_EQ("00100  02911  #0000A (10)\n", shown.text);
  EXPECT_EQ(0x10A, shown.next);
}

TEST_F(ObjectDisplay, SystemBinaryUnderR) {
  Image().put(0x100, BINT10).open();
  // The address appears twice on an object's first line, once from the walk and once from the
  // display itself. The closing line gives the address where the walk ended.
  EXPECT_EQ("      ROM : \n"
            "00100 00100  02911  #0000A (10)\n"
            "\n"
            "0010A (end ROM )\n",
            walk_from(0x100));
}

TEST_F(ObjectDisplay, DupAndThenShowsTheNextObjectOnItsOwnLine) {
  Image().put(0x100, field(0x641CC) + BINT10).open();
  Shown shown = show_at(0x100);
  EXPECT_EQ("00100  641CC  DupAndThen\n"
            "00105  02911  #0000A (10)\n",
            shown.text);
  // The end is that of the object after the DupAndThen: 0x100 + 5 + 10.
  EXPECT_EQ(0x10F, shown.next);

  // Inside a list both lines keep the list's indentation.
  Image().put(0, field(0x02A74) + field(0x641CC) + field(0x641CC) + BINT10 + field(0x0312B)).open();
  shown = show_at(0);
  EXPECT_EQ("00000  02A74  {\n"
            "00005  641CC    DupAndThen\n"
            "0000A  641CC    DupAndThen\n"
            "0000F  02911    #0000A (10)\n"
            "00019  0312B  }\n",
            shown.text);
  // Prolog 5, two DupAndThen 10, binary 10 and end marker 5 make 30 nibbles, 0x1E.
  EXPECT_EQ(0x1E, shown.next);
}

TEST_F(ObjectDisplay, LongDupAndThenChainEnds) {
  // A chain is followed without recursion, and never past the address space.
  Image image;
  // This writes 820 links, far more than MAX_NESTING, so following them by recursion would end in
  // the nesting message instead. The last link starts at FFFFF, the final nibble of the address
  // space, and its other four nibbles lie beyond it.
  for (int32_t a = 0xFF000; a < 0x100000; a += 5) image.put(a, field(0x641CC));
  image.open();
  Shown shown = show_at(0xFF000);
  EXPECT_TRUE(ends_with(shown.text,
                        "FFFFA  641CC  DupAndThen\n"
                        "FFFFF  641CC  DupAndThen\n"
                        "DupAndThen jusqu'à la fin de la mémoire : affichage arrêté\n"))
      << shown.text.substr(shown.text.size() - 200);
}

TEST_F(ObjectDisplay, PrimitivePagesUntilEscOrEndOfInput) {
  // The body is zeros: two-nibble instructions.
  Image().put(0x100, field(0x105)).put(0x200, "0").open();
  struct Case {
    const char* keys;
    int pages;
  };
  // The first page needs no key and each Return adds one. In the last case the 7 is ignored and
  // the input then runs out, so two Returns give three pages.
  const Case CASES[] = {
      {"\x1b", 1},
      {"", 1},           // end of input answers Esc
      {"xq\r\x1b", 2},   // other keys are ignored
      {"\r7\r", 3},
  };
  for (const Case& c : CASES) {
    SCOPED_TRACE(c.keys);
    int32_t next;
    std::string expected = "00100  00105  Primitive\n" + listing_lines(0x105, 20 * c.pages, &next);
    feed_input(c.keys);
    Shown shown = show_at(0x100);
    EXPECT_EQ(expected, shown.text);
    EXPECT_EQ(next, shown.next);
  }
}

TEST_F(ObjectDisplay, PrimitiveInTheWalkEndsItsListingOnly) {
  Image image;
  // The image is opened once so that the listing can tell where 20 instructions end, and again
  // with a binary placed exactly there.
  image.put(0x100, field(0x105)).put(0x105, std::string(40, '0')).open();
  int32_t after;
  listing_lines(0x105, 20, &after);
  image.put(after, BINT10).open();
  int32_t end_of_listing;
  std::string lines = listing_lines(0x105, 20, &end_of_listing);
  // Guards the layout: the added object must not have changed the listing before it.
  ASSERT_EQ(after, end_of_listing);
  // The pager takes this Esc. show_primitive returns without setting d.stopped, so the walk goes
  // on to the binary.
  feed_input("\x1b");
  EXPECT_EQ("      ROM : \n"
            "00100 00100  00105  Primitive\n" +
                lines + "\n" + hex5(after) + " " + hex5(after) + "  02911  #0000A (10)\n\n" +
                hex5(after + 10) + " (end ROM )\n",
            walk_from(0x100));
}

TEST_F(ObjectDisplay, NamedPointers) {
  load_entry_tables_of("* names\r\n=TEN EQU #00200\r\n=LST EQU #00300\r\n", "=HIDDEN EQU #00400\r\n");
  Image()
      .put(0x100, field(0x200) + field(0x300) + field(0x400))
      .put(0x200, BINT10)
      .put(0x300, field(0x02A74) + field(0x0312B))
      .put(0x400, BINT10)
      .open();
  // After a name, a system binary's value starts in the column the padding
  // gives it; any other target shows the name alone.
  EXPECT_EQ("00100  00200  TEN          #0000A (10)\n", show_at(0x100).text);
  EXPECT_EQ("00105  00300  LST          \n", show_at(0x105).text);
  EXPECT_EQ("0010A  00400  _HIDDEN       #0000A (10)\n", show_at(0x10A).text);
  // A pointer occupies five nibbles whatever it points to, so the value read from the target does
  // not move the next address.
  EXPECT_EQ(0x10F, show_at(0x10A).next);
}

TEST_F(ObjectDisplay, UnnamedPointerShowsItsTargetByKind) {
  struct Case {
    uint32_t prolog;
    const char* shown;
  };
  // Targets of zeros after their prolog.
  const Case CASES[] = {
      {0x02911, "#00000 (0)\n"},
      {0x02933, "% 0.00000000000E0\n"},
      {0x02955, "%% 0.00000000000000E0\n"},
      {0x02977, "C% 0.00000000000E0 0.00000000000E0\n"},
      {0x0299D, "C%% 0.00000000000000E0 0.00000000000000E0\n"},
      {0x029BF, "CHR \\00\n"},
      {0x029E8, "(array)\n"},
      {0x02A2C, "$ \"\"\n"},
      {0x02A4E, "(binary)\n"},
      {0x02A74, "(list)\n"},
      {0x02A96, "(dir)\n"},
      {0x02AB8, "(algebr)\n"},
      {0x02D9D, "(prog)\n"},
      {0x02DCC, "(code)\n"},
      {0x02E48, "ID \n"},
      {0x02E6D, "LAM \n"},
      {0x02E92, "ROMPTR 0 0 ( XLIB 0 0 )\n"},
      {0x02A0A, "(larray)\n"},
      {0x02ADA, "(unit)\n"},
      {0x02AFC, "(tagged)\n"},
      {0x02B1E, "(graph)\n"},
      {0x02B40, "(library)\n"},
      {0x02B62, "(backup)\n"},
      {0x02B88, "(libdata)\n"},
      {0x02BAA, "(acptr)\n"},
      {0x02BCC, "(reserved2)\n"},
      {0x02BEE, "(reserved3)\n"},
      {0x02C10, "(reserved4)\n"},
      {0x00205, "(primitive)\n"},
      {0x641CC, "(#641CC)\n"},
      {0x0312B, "(#0312B)\n"},
  };
  // Kinds with a pointer_text show that short text, and the other kinds display the target in
  // full. 00205 is the target 0x200 plus 5, hence a primitive. The last two prolog values belong
  // to no kind and are shown as plain numbers.
  for (const Case& c : CASES) {
    SCOPED_TRACE(c.shown);
    Image().put(0x100, field(0x200)).put(0x200, field(c.prolog)).open();
    Shown shown = show_at(0x100);
    EXPECT_EQ(std::string("00100  00200  PTR 00200    --> ") + c.shown, shown.text);
    // The end of a target shown in full is discarded; the pointer's own end counts.
    EXPECT_EQ(0x105, shown.next);
  }
}

TEST_F(ObjectDisplay, PointerToARealShowsItWhole) {
  Image()
      .put(0x100, field(0x200))
      .put(0x200, field(0x02933) + reversed("0" "150000000000" "000"))
      .open();
  // The digits are not zero, so reading the value after the pointer rather than after the target's
  // prolog would show here.
  EXPECT_EQ("00100  00200  PTR 00200    --> % 1.50000000000E0\n", show_at(0x100).text);
}

TEST_F(ObjectDisplay, WalkOverLeadingZeroFields) {
  // The first object is shown whatever it holds; five zero nibbles after an
  // object end the walk.
  Image().open();
  EXPECT_EQ("      ROM : \n"
            "00000 00000  00000  PTR 00000    --> (#00000)\n"
            "\n"
            "00005 (end ROM )\n",
            walk_from(0));
  // The zero test looks at the field after the object just shown. Here that is 02911 at 5, so the
  // walk continues and stops at 0000F.
  Image().put(5, BINT10).open();
  EXPECT_EQ("      ROM : \n"
            "00000 00000  00000  PTR 00000    --> (#00000)\n"
            "\n"
            "00005 00005  02911  #0000A (10)\n"
            "\n"
            "0000F (end ROM )\n",
            walk_from(0));
}

TEST_F(ObjectDisplay, EscStopsTheWalkOnlyFromATerminal) {
  Image().put(0x100, BINT10 + BINT10 + BINT10).open();
  const std::string first_two =
      "      ROM : \n"
      "00100 00100  02911  #0000A (10)\n\n"
      "0010A 0010A  02911  #0000A (10)\n\n";
  // Other keys are discarded; Esc ends the walk after the object shown.
  feed_input("x\x1b", true);
  // The walk polls the keys after each object: x is dropped after the first and Esc is seen after
  // the second. The address has already advanced by then, so the last line shows 00114.
  EXPECT_EQ(first_two + "00114 (end ROM )\n", walk_from(0x100));
  // Piped keys are kept for the reads that wait.
  feed_input("\x1b");
  EXPECT_EQ(first_two + "00114 00114  02911  #0000A (10)\n\n0011E (end ROM )\n", walk_from(0x100));
}

TEST_F(ObjectDisplay, WalkStopsAtTheEndOfTheAddressSpace) {
  // A linked array long enough to reach 0x100000.
  Image().put(0, field(0x02A0A) + field(0xFFFFB)).open();
  EXPECT_EQ("      ROM : \n"
            "00000 00000  02A0A  Linked Array\n"
            "\n"
            "Fin de l'espace d'adresses : parcours arrêté\n"
            "100000 (end ROM )\n",
            walk_from(0));
}

TEST_F(ObjectDisplay, DepthStartsFromZeroAtEveryTopLevelDisplay) {
  Image()
      .put(0, field(0x02A74) + field(0x02A74) + BINT10 + field(0x0312B) + field(0x0312B))
      .put(0x100, BINT10)
      .open();
  EXPECT_EQ("00000  02A74  {\n"
            "00005  02A74    {\n"
            "0000A  02911      #0000A (10)\n"
            "00014  0312B    }\n"
            "00019  0312B  }\n",
            show_at(0).text);
  EXPECT_EQ("00100  02911  #0000A (10)\n", show_at(0x100).text);
  // Starting at 5 makes the inner list a top-level object with no indentation. The outer list's
  // end marker at 00019 then has no list around it, so it is dispatched like any other field and
  // shown as a pointer.
  EXPECT_EQ("      ROM : \n"
            "00005 00005  02A74  {\n"
            "0000A  02911    #0000A (10)\n"
            "00014  0312B  }\n"
            "\n"
            "00019 00019  0312B  PTR 0312B    --> (#00000)\n"
            "\n"
            "0001E (end ROM )\n",
            walk_from(5));
}

TEST_F(ObjectDisplay, AddressFarOutsideTheAddressSpace) {
  Image().open();
  // The range check in show_object comes before dispatch, so nothing is read and no line is begun;
  // the message is the whole text.
  Shown shown = show_at(0x7FFFFFF0);
  EXPECT_EQ("Adresse hors de la mémoire : affichage arrêté\n", shown.text);
}

}  // namespace
}  // namespace objects_test
