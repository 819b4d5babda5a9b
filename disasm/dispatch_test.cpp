#include <random>
#include <string>

#include "disasm/decode_test_support.h"

namespace {

int digit(char c) { return c <= '9' ? c - '0' : c - 'A' + 10; }

// The length of the instruction in a window, from the encoding rules alone:
// most prefixes fix it, the rest need one or two nibbles more.
int expected_length(const std::string& w) {
  // clang-format off
  static const int BY_N1_OF_1[16]   = {3, 3, 3, 3, 3, 4, 3, 3, 3, 4, 6, 7, 3, 4, 6, 7};
  static const int BY_N1_OF_8[16]   = {0, 0, 3, 5, 3, 3, 5, 5, 5, 5, 5, 5, 6, 7, 6, 7};
  static const int BY_N2_OF_80[16]  = {3, 3, 3, 3, 3, 3, 3, 3, 0, 3, 3, 3, 4, 4, 3, 4};
  static const int BY_N3_OF_808[16] = {4, 5, 0, 4, 5, 5, 7, 7, 5, 5, 7, 7, 4, 4, 4, 4};
  static const int BY_N2_OF_81[16]  = {3, 3, 3, 3, 3, 3, 3, 3, 6, 5, 6, 4, 3, 3, 3, 3};
  // clang-format on
  int n1 = digit(w[1]);
  switch (digit(w[0])) {
    case 0x0: return n1 == 0xE ? 4 : 2;
    case 0x1: return BY_N1_OF_1[n1];
    case 0x2: return 2;
    case 0x3: return n1 + 3;
    case 0x4:
    case 0x5: return 3;
    case 0x6: return w.compare(0, 5, "64000") == 0 ? 5 : 4;
    case 0x7: return 4;
    case 0x8:
      if (n1 == 1) return BY_N2_OF_81[digit(w[2])];
      if (n1 != 0) return BY_N1_OF_8[n1];
      if (w[2] != '8') return BY_N2_OF_80[digit(w[2])];
      if (w[3] == '2') return digit(w[4]) + 6;
      return BY_N3_OF_808[digit(w[3])];
    case 0x9: return 5;
    case 0xA:
    case 0xB: return 3;
    default: return 2;
  }
}

using Decoder = DecodeWithoutNames;

TEST_F(Decoder, EveryPrefixHasItsLength) {
  const char DIGITS[] = "0123456789ABCDEF";
  std::mt19937 random(20240611);
  for (int prefix = 0; prefix < 256; ++prefix) {
    // Zeros and Fs reach the special forms (NOP5, 808x, LAHEX of 1 or 16
    // digits); random tails reach everything in between.
    for (int trial = 0; trial < 202; ++trial) {
      std::string w = {DIGITS[prefix >> 4], DIGITS[prefix & 15]};
      for (int k = 2; k < WINDOW_NIBBLES; ++k)
        w += trial == 0 ? '0' : trial == 1 ? 'F' : DIGITS[random() & 15];
      SCOPED_TRACE(w);
      std::string text;
      int length = decode_instruction(test_workspace().names(), 0x12345, w.c_str(), text);
      ASSERT_EQ(expected_length(w), length);
      ASSERT_FALSE(text.empty());
      ASSERT_NE(' ', text[0]);
    }
  }
}

}  // namespace
