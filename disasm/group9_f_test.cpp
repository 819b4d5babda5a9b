/*
 * Checks decoding of the opcodes that start with 9 to F against tables, where a row holds the
 * nibbles, the exact text with its padding, and the length in nibbles. The number before a table
 * is the address to decode at, which matters only to the GOYES rows, since their target is
 * relative.
 */
#include "disasm/decode_test_support.h"

namespace {

using Group9ToF = DecodeWithoutNames;

// The third digit picks the comparison, and the last two hold a signed offset, low nibble first.
// 00 means RTNYES rather than a jump; "08" is 0x80, or -128, so 0x10003 - 0x80 gives #0FF83.
TEST_F(Group9ToF, RegisterTests) {
  // Selectors 0-7 take the equality tests, 8-F the order tests, with the
  // field of selector & 7.
  expect_decodes(0, {
      {"90000", "?A=B   P / RTNYES", 5}, {"91100", "?B=C   WP / RTNYES", 5},
      {"92200", "?C=A   XS / RTNYES", 5}, {"93300", "?D=C   X / RTNYES", 5},
      {"94400", "?A<>B  S / RTNYES", 5}, {"95500", "?B<>C  M / RTNYES", 5},
      {"96600", "?C<>A  B / RTNYES", 5}, {"97700", "?D<>C  W / RTNYES", 5},
      {"98800", "?A>=B  P / RTNYES", 5}, {"99900", "?B>=C  WP / RTNYES", 5},
      {"9AA00", "?C>=A  XS / RTNYES", 5}, {"9BB00", "?D>=C  X / RTNYES", 5},
      {"9CC00", "?A<=B  S / RTNYES", 5}, {"9DD00", "?B<=C  M / RTNYES", 5},
      {"9EE00", "?C<=A  B / RTNYES", 5}, {"9FF00", "?D<=C  W / RTNYES", 5},
  });
  // The GOYES counts from the offset field, A + 3.
  expect_decodes(0x10000, {
      {"9D210", "?C>A   M / GOYES #10004", 5},
      {"970FF", "?A=B   W / GOYES #10002", 5},
      {"9F008", "?A>B   W / GOYES #0FF83", 5},
  });
}

// The second digit does two jobs: its low three bits select the field, its top bit picks another
// set of operations. In AE6, E is 8 + 6, so the field is B and digit 6 means C=A, while A66 is
// C=C+C. The 64 rows meet each operation once, with one field.
TEST_F(Group9ToF, LongArithmetic) {
  expect_decodes(0, {
      {"A00", "A=A+B  P", 3}, {"A11", "B=B+C  WP", 3}, {"A22", "C=C+A  XS", 3}, {"A33", "D=D+C  X", 3},
      {"A44", "A=A+A  S", 3}, {"A55", "B=B+B  M", 3}, {"A66", "C=C+C  B", 3}, {"A77", "D=D+D  W", 3},
      {"A08", "B=B+A  P", 3}, {"A19", "C=C+B  WP", 3}, {"A2A", "A=A+C  XS", 3}, {"A3B", "C=C+D  X", 3},
      {"A4C", "A=A-1  S", 3}, {"A5D", "B=B-1  M", 3}, {"A6E", "C=C-1  B", 3}, {"A7F", "D=D-1  W", 3},
      {"A80", "A=0    P", 3}, {"A91", "B=0    WP", 3}, {"AA2", "C=0    XS", 3}, {"AB3", "D=0    X", 3},
      {"AC4", "A=B    S", 3}, {"AD5", "B=C    M", 3}, {"AE6", "C=A    B", 3}, {"AF7", "D=C    W", 3},
      {"A88", "B=A    P", 3}, {"A99", "C=B    WP", 3}, {"AAA", "A=C    XS", 3}, {"ABB", "C=D    X", 3},
      {"ACC", "ABEX   S", 3}, {"ADD", "BCEX   M", 3}, {"AEE", "ACEX   B", 3}, {"AFF", "CDEX   W", 3},
      {"B00", "A=A-B  P", 3}, {"B11", "B=B-C  WP", 3}, {"B22", "C=C-A  XS", 3}, {"B33", "D=D-C  X", 3},
      {"B44", "A=A+1  S", 3}, {"B55", "B=B+1  M", 3}, {"B66", "C=C+1  B", 3}, {"B77", "D=D+1  W", 3},
      {"B08", "B=B-A  P", 3}, {"B19", "C=C-B  WP", 3}, {"B2A", "A=A-C  XS", 3}, {"B3B", "C=C-D  X", 3},
      {"B4C", "A=B-A  S", 3}, {"B5D", "B=C-B  M", 3}, {"B6E", "C=A-C  B", 3}, {"B7F", "D=C-D  W", 3},
      {"B80", "ASL    P", 3}, {"B91", "BSL    WP", 3}, {"BA2", "CSL    XS", 3}, {"BB3", "DSL    X", 3},
      {"BC4", "ASR    S", 3}, {"BD5", "BSR    M", 3}, {"BE6", "CSR    B", 3}, {"BF7", "DSR    W", 3},
      {"B88", "A=-A   P", 3}, {"B99", "B=-B   WP", 3}, {"BAA", "C=-C   XS", 3}, {"BBB", "D=-D   X", 3},
      {"BCC", "A=-A-1 S", 3}, {"BDD", "B=-B-1 M", 3}, {"BEE", "C=-C-1 B", 3}, {"BFF", "D=-D-1 W", 3},
  });
}

// No selector of the long forms gives field A. Here the first digit stands for the long form's
// first digit and top selector bit: C and D match A, E and F match B. So D6 is AE6 on field A.
TEST_F(Group9ToF, ShortFormsWorkOnFieldA) {
  expect_decodes(0, {
      {"C0", "A=A+B  A", 2}, {"CA", "A=A+C  A", 2}, {"CF", "D=D-1  A", 2},
      {"D0", "A=0    A", 2}, {"D6", "C=A    A", 2}, {"DC", "ABEX   A", 2},
      {"E0", "A=A-B  A", 2}, {"E4", "A=A+1  A", 2}, {"EF", "D=C-D  A", 2},
      {"F0", "ASL    A", 2}, {"F9", "B=-B   A", 2}, {"FC", "A=-A-1 A", 2},
  });
}

}  // namespace
