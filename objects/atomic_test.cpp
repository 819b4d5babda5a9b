#include <string>

#include "objects/objects_test_util.h"

namespace objects_test {
namespace {

// A real body from its digits written sign, mantissa, exponent (each most
// significant first), as the calculator's display reads them.
std::string real(const std::string& sign_mantissa_exponent) {
  return field(0x02933) + reversed(sign_mantissa_exponent);
}
std::string extended(const std::string& sign_mantissa_exponent) {
  return field(0x02955) + reversed(sign_mantissa_exponent);
}
std::string character(int code) { return field(0x029BF) + field(static_cast<uint32_t>(code), 2); }
std::string string_of(const std::string& text) {
  return field(0x02A2C) + field(static_cast<uint32_t>(5 + 2 * text.size())) + chars(text);
}
std::string hex_string(const std::string& digits) {
  return field(0x02A4E) + field(static_cast<uint32_t>(5 + digits.size())) + digits;
}

using Case = DisplayCase;

TEST_F(ObjectDisplay, Numbers) {
  const Case CASES[] = {
      {"system binary", field(0x02911) + field(0xABCDE), "00000  02911  #ABCDE (703710)\n", 10},
      {"real", real("0150000000000000"), "00000  02933  % 1.50000000000E0\n", 21},
      {"negative real", real("9250000000000997"), "00000  02933  % -2.50000000000E-3\n", 21},
      {"exponent 500", real("0100000000000500"), "00000  02933  % 1.00000000000E-500\n", 21},
      {"exponent 499", real("0100000000000499"), "00000  02933  % 1.00000000000E499\n", 21},
      // A digit above 9 ends the exponent's number; in the mantissa it shows.
      {"hex digits", real("1A000000000001B7"), "00000  02933  % A.00000000000E1\n", 21},
      {"hex first digit", real("0100000000000C12"), "00000  02933  % 1.00000000000E0\n", 21},
      {"extended real", extended("0123456789012345" "00012"),
       "00000  02955  %% 1.23456789012345E12\n", 26},
      {"extended exponent 50000", extended("9100000000000000" "50000"),
       "00000  02955  %% -1.00000000000000E-50000\n", 26},
      {"extended exponent 49999", extended("0100000000000000" "49999"),
       "00000  02955  %% 1.00000000000000E49999\n", 26},
      {"complex",
       field(0x02977) + reversed("0100000000000000") + reversed("9200000000000001"),
       "00000  02977  C% 1.00000000000E0 -2.00000000000E1\n", 37},
      {"extended complex",
       field(0x0299D) + reversed("0100000000000000" "00000") + reversed("9300000000000000" "99999"),
       "00000  0299D  C%% 1.00000000000000E0 -3.00000000000000E-1\n", 47},
  };
  for (const Case& c : CASES) expect_display(c);
}

TEST_F(ObjectDisplay, CharactersAndStrings) {
  const Case CASES[] = {
      {"letter", character('A'), "00000  029BF  CHR A\n", 7},
      {"code 0", character(0), "00000  029BF  CHR \\00\n", 7},
      {"code 127", character(127), "00000  029BF  CHR \xE2\x8C\x82\n", 7},
      {"code 128", character(128), "00000  029BF  CHR \\80\n", 7},
      {"code 255", character(255), "00000  029BF  CHR \\FF\n", 7},
      {"code 31", character(31), "00000  029BF  CHR \\1F\n", 7},
      {"empty string", string_of(""), "00000  02A2C  $ \"\"\n", 10},
      {"abc", string_of("abc"), "00000  02A2C  $ \"abc\"\n", 16},
      {"escapes", string_of("a\n\\\r\f\t\""), "00000  02A2C  $ \"a\\n\\\\\\r\\f\\t\"\"\n", 24},
      // An odd nibble count shows the last half character with the nibble
      // after the string.
      {"odd length", field(0x02A2C) + field(8) + chars("a") + "1" + "2",
       "00000  02A2C  $ \"a!\"\n", 13},
      {"global name", field(0x02E48) + field(3, 2) + chars("X\\y"), "00000  02E48  ID X\\\\y\n", 13},
      {"empty name", field(0x02E48) + field(0, 2), "00000  02E48  ID \n", 7},
      {"local name", field(0x02E6D) + field(2, 2) + chars("n\n"), "00000  02E6D  LAM n\\n\n", 11},
  };
  for (const Case& c : CASES) expect_display(c);
}

// Typed words keep everything but the control characters (C0, DEL and C1)
// and the bytes that are no UTF-8, which take the escapes that the displays
// give characters.
TEST(TypedText, ControlCharactersEscapedOthersAsTyped) {
  const struct {
    const char* typed;
    const char* shown;
  } CASES[] = {
      {"SAVPTR", "SAVPTR"},
      {"\x1B[31mRED", "\\1B[31mRED"},
      {"a\x7F" "b\x01", "a\\7Fb\\01"},
      {"\t\r\f\n", "\\t\\r\\f\\n"},
      // A backslash and the bytes of UTF-8 text are no control characters.
      {"a\\1B\xC3\xA9~", "a\\1B\xC3\xA9~"},
      // The C1 controls (U+009B is CSI) by their codes, as the C0 ones;
      // U+00A0 and the characters past it as they are.
      {"\xC2\x9B" "31m\xC2\x80\xC2\x9F", "\\9B31m\\80\\9F"},
      {"\xC2\xA0\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC2\xA0\xE2\x82\xAC\xF0\x9F\x98\x80"},
      // A byte that is no well-formed UTF-8 by its value: alone, a lead
      // byte cut short, an overlong form, a surrogate.
      {"A\xFF" "B\x9B", "A\\FFB\\9B"},
      {"\xC3" "A\xE2\x82", "\\C3A\\E2\\82"},
      {"\xC0\xAF\xED\xA0\x80", "\\C0\\AF\\ED\\A0\\80"},
      {"", ""},
  };
  for (const auto& c : CASES) EXPECT_EQ(c.shown, typed_text_shown(c.typed)) << c.shown;
}

TEST_F(ObjectDisplay, HexStrings) {
  const Case CASES[] = {
      {"no digit", hex_string(""), "00000  02A4E  HXS 0   ( #h )\n", 10},
      {"five digits", hex_string("12345"), "00000  02A4E  HXS 5 12345  ( #54321h )\n", 15},
      {"16 digits", hex_string("0123456789ABCDEF"),
       "00000  02A4E  HXS 10 0123456789ABCDEF  ( #FEDCBA9876543210h )\n", 26},
      {"17 digits", hex_string("0123456789ABCDEF7"), "00000  02A4E  HXS 11 0123456789ABCDEF7\n", 27},
  };
  for (const Case& c : CASES) expect_display(c);
}

TEST_F(ObjectDisplay, ReferencesAndSizedAtoms) {
  const Case CASES[] = {
      {"ROM pointer", field(0x02E92) + field(0x2AB, 3) + field(0x01F, 3),
       "00000  02E92  ROMPTR 2AB 1F ( XLIB 683 31 )\n", 11},
      {"access pointer", field(0x02BAA) + field(0x12345) + field(0x6789A),
       "00000  02BAA  ACPTR 12345 6789A\n", 15},
      // Lengths are 20-bit: a 16-bit reading would fall short.
      {"linked array", field(0x02A0A) + field(0x12345), "00000  02A0A  Linked Array\n", 0x1234A},
  };
  for (const Case& c : CASES) expect_display(c);
}

TEST_F(ObjectDisplay, Arrays) {
  const std::string prolog = field(0x029E8);
  const std::string binaries = field(0x02911);
  const Case CASES[] = {
      {"3 system binaries",
       prolog + field(35) + binaries + field(1) + field(3) + field(1) + field(2) + field(10),
       "00000  029E8  Array of 3 system binaries\n"
       "#00001 (1)\n"
       "#00002 (2)\n"
       "#0000A (10)\n",
       40},
      {"2 x 1 strings",
       prolog + field(39) + field(0x02A2C) + field(2) + field(2) + field(1) + field(9) + chars("ab") +
           field(5),
       "00000  029E8  Array of 2 x 1 strings\n"
       "$ \"ab\"\n"
       "$ \"\"\n",
       44},
      {"3 x 3 reals", prolog + field(0x10000) + field(0x02933) + field(2) + field(3) + field(3),
       "00000  029E8  Array of 3 x 3 ?\n", 0x10005},
      // The first dimension is shown even when the count says there is none.
      {"no dimension", prolog + field(20) + binaries + field(0) + field(7),
       "00000  029E8  Array of 7 system binaries\n", 25},
      // A damaged dimension lists only the elements within the array.
      {"damaged dimension", prolog + field(30) + binaries + field(1) + field(0xFFFFF) + field(1) +
                                field(2) + field(3),
       "00000  029E8  Array of 1048575 system binaries\n"
       "#00001 (1)\n"
       "#00002 (2)\n",
       35},
      {"damaged dimension count", prolog + field(25) + binaries + field(0xFFFFF) + field(4) +
                                      field(5) + field(6),
       "00000  029E8  Array of 4 x 5 system binaries\n", 30},
  };
  for (const Case& c : CASES) expect_display(c);
}

}  // namespace
}  // namespace objects_test
