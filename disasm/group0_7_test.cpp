/*
 * Checks the text and length in nibbles expected for encodings that start with 0 to 7. Each row
 * gives the nibbles in memory order, then the text and the length; the first argument of
 * expect_decodes is the instruction's address, which affects just the jump targets. Constants and
 * offsets lie low nibble first, so their digits appear reversed in the text.
 */
#include "disasm/decode_test_support.h"

namespace {

using Group0 = DecodeWithoutNames;
using Group1 = DecodeWithoutNames;
using LoadsAndJumps = DecodeWithoutNames;

// 0E has to leave the two-nibble path before the table lookup, because its entry there is empty.
// In 0E12 the 1 selects field WP and the 2 selects C=C&A. An unnamed field prints ? but keeps the
// length at 4.
TEST_F(Group0, ReturnsModesAndLogicalOperations) {
  expect_decodes(0, {
      {"00", "RTNSXM", 2}, {"01", "RTN", 2},    {"02", "RTNSC", 2},  {"03", "RTNCC", 2},
      {"04", "SETHEX", 2}, {"05", "SETDEC", 2}, {"06", "RSTK=C", 2}, {"07", "C=RSTK", 2},
      {"08", "CLRST", 2},  {"09", "C=ST", 2},   {"0A", "ST=C", 2},   {"0B", "CSTEX", 2},
      {"0C", "P=P+1", 2},  {"0D", "P=P-1", 2},  {"0F", "RTI", 2},
      // 0E: field in N2, operation in N3.
      {"0EF0", "A=A&B  A", 4},  {"0E01", "B=B&C  P", 4},  {"0E12", "C=C&A  WP", 4},
      {"0E23", "D=D&C  XS", 4}, {"0E34", "B=B&A  X", 4},  {"0E45", "C=C&B  S", 4},
      {"0E56", "A=A&C  M", 4},  {"0E67", "C=C&D  B", 4},  {"0E78", "A=A!B  W", 4},
      {"0EF9", "B=B!C  A", 4},  {"0EFA", "C=C!A  A", 4},  {"0EFB", "D=D!C  A", 4},
      {"0EFC", "B=B!A  A", 4},  {"0EFD", "C=C!B  A", 4},  {"0EFE", "A=A!C  A", 4},
      {"0EFF", "C=C!D  A", 4},
      // Selectors 8 to E name no field.
      {"0E80", "A=A&B  ?", 4},  {"0EE0", "A=A&B  ?", 4},
  });
}

// The table index is 16 * N1 + N2, so 132 reads entry 50, AD0EX. Unassigned register numbers still
// consume 3 nibbles, which keeps the following instruction aligned.
TEST_F(Group1, RegisterTransfers) {
  expect_decodes(0, {
      {"100", "R0=A", 3},  {"101", "R1=A", 3},  {"102", "R2=A", 3},  {"103", "R3=A", 3},
      {"104", "R4=A", 3},  {"105", "???", 3},   {"106", "???", 3},   {"107", "???", 3},
      {"108", "R0=C", 3},  {"109", "R1=C", 3},  {"10A", "R2=C", 3},  {"10B", "R3=C", 3},
      {"10C", "R4=C", 3},  {"10D", "???", 3},   {"10E", "???", 3},   {"10F", "???", 3},
      {"110", "A=R0", 3},  {"111", "A=R1", 3},  {"112", "A=R2", 3},  {"113", "A=R3", 3},
      {"114", "A=R4", 3},  {"115", "???", 3},   {"116", "???", 3},   {"117", "???", 3},
      {"118", "C=R0", 3},  {"119", "C=R1", 3},  {"11A", "C=R2", 3},  {"11B", "C=R3", 3},
      {"11C", "C=R4", 3},  {"11D", "???", 3},   {"11E", "???", 3},   {"11F", "???", 3},
      {"120", "AR0EX", 3}, {"121", "AR1EX", 3}, {"122", "AR2EX", 3}, {"123", "AR3EX", 3},
      {"124", "AR4EX", 3}, {"125", "???", 3},   {"126", "???", 3},   {"127", "???", 3},
      {"128", "CR0EX", 3}, {"129", "CR1EX", 3}, {"12A", "CR2EX", 3}, {"12B", "CR3EX", 3},
      {"12C", "CR4EX", 3}, {"12D", "???", 3},   {"12E", "???", 3},   {"12F", "???", 3},
      {"130", "D0=A", 3},  {"131", "D1=A", 3},  {"132", "AD0EX", 3}, {"133", "AD1EX", 3},
      {"134", "D0=C", 3},  {"135", "D1=C", 3},  {"136", "CD0EX", 3}, {"137", "CD1EX", 3},
      {"138", "D0=AS", 3}, {"139", "D1=AS", 3}, {"13A", "AD0XS", 3}, {"13B", "AD1XS", 3},
      {"13C", "D0=CS", 3}, {"13D", "D1=CS", 3}, {"13E", "CD0XS", 3}, {"13F", "CD1XS", 3},
  });
}

// In 1584 the 8 keeps transfer 0 (8 & 7) but turns the last nibble into a count stored less one,
// so 4 prints as 5. In 1507 the same transfer takes field W.
TEST_F(Group1, MemoryTransfers) {
  expect_decodes(0, {
      // 14x: field A for x 0-7, B for 8-F.
      {"140", "DAT0=A A", 3}, {"141", "DAT1=A A", 3}, {"142", "A=DAT0 A", 3},
      {"143", "A=DAT1 A", 3}, {"144", "DAT0=C A", 3}, {"145", "DAT1=C A", 3},
      {"146", "C=DAT0 A", 3}, {"147", "C=DAT1 A", 3}, {"148", "DAT0=A B", 3},
      {"14B", "A=DAT1 B", 3}, {"14F", "C=DAT1 B", 3},
      // 15x: a field for x 0-7 (F is the A field, 8-E none), a nibble count
      // for 8-F.
      {"1507", "DAT0=A W", 4},  {"1510", "DAT1=A P", 4},  {"1521", "A=DAT0 WP", 4},
      {"1532", "A=DAT1 XS", 4}, {"1543", "DAT0=C X", 4},  {"1554", "DAT1=C S", 4},
      {"1565", "C=DAT0 M", 4},  {"1576", "C=DAT1 B", 4},  {"150F", "DAT0=A A", 4},
      {"153F", "A=DAT1 A", 4},  {"157F", "C=DAT1 A", 4},  {"1508", "DAT0=A ?", 4},
      {"153E", "A=DAT1 ?", 4},
      {"1584", "DAT0=A 5", 4},  {"159F", "DAT1=A 16", 4}, {"15F0", "C=DAT1 1", 4},
  });
}

// Counts are stored less one, so F means 16, while pointer constants keep their leading zeros.
TEST_F(Group1, PointerArithmeticAndLoads) {
  expect_decodes(0, {
      {"16F", "D0=D0+ 16", 3}, {"170", "D1=D1+ 1", 3}, {"184", "D0=D0- 5", 3},
      {"1C9", "D1=D1- 10", 3},
      {"1932", "D0=(2) #23", 4},      {"1D0F", "D1=(2) #F0", 4},
      {"1A1234", "D0=(4) #4321", 6},  {"1E0000", "D1=(4) #0000", 6},
      {"1BB9760", "D0=(5) #0679B", 7}, {"1F00100", "D1=(5) #00100", 7},
  });
}

// P= prints its nibble unchanged, but LC stores its digit count less one: 3F has 16 digits and is
// 18 nibbles long. Exactly five digits change the name to LC(5).
TEST_F(LoadsAndJumps, LoadPointerAndConstants) {
  expect_decodes(0, {
      {"20", "P=     0", 2}, {"29", "P=     9", 2}, {"2F", "P=     15", 2},
      {"30A", "LCHEX  #A", 3},
      {"31FE", "LCHEX  #EF", 4},
      {"331234", "LCHEX  #4321", 6},
      {"34B9760", "LC(5)  #0679B", 7},
      {"3512345A", "LCHEX  #A54321", 8},
      {"3F0123456789ABCDEF", "LCHEX  #FEDCBA9876543210", 18},
  });
}

// Offsets are signed and count from address + 1: 421 holds 0x12, giving 0x10001 + 0x12 = 0x10013.
// Offset 2 is a no-op for GOC alone; 520 stays a GONC.
TEST_F(LoadsAndJumps, CarryJumpsAndReturns) {
  expect_decodes(0x10000, {
      {"400", "RTNC", 3},
      {"420", "NOP3", 3},
      {"421", "GOC    #10013", 3},
      {"4F7", "GOC    #10080", 3},  // +127
      {"408", "GOC    #0FF81", 3},  // -128
      {"500", "RTNNC", 3},
      {"520", "GONC   #10003", 3},
      {"5FF", "GONC   #10000", 3},
  });
}

// 64000 and 64001 share their first four nibbles, so the fifth decides between a 5-nibble NOP5 and
// a 4-nibble GOTO. GOSUB counts from address + 4, hence offset 0 gives 0x10004.
TEST_F(LoadsAndJumps, GotoAndGosub) {
  expect_decodes(0x10000, {
      {"6300", "NOP4", 4},
      {"64000", "NOP5", 5},
      {"64001", "GOTO   #10005", 4},
      {"6310", "GOTO   #10014", 4},
      {"6FFF", "GOTO   #10000", 4},
      {"6008", "GOTO   #0F801", 4},  // -2048
      {"6FF7", "GOTO   #10800", 4},  // +2047
      {"7000", "GOSUB  #10004", 4},
      {"7FFF", "GOSUB  #10003", 4},
      {"7008", "GOSUB  #0F804", 4},
  });
}

TEST_F(LoadsAndJumps, TargetsWrapToTwentyBits) {
  expect_decodes(0, {
      {"408", "GOC    #FFF81", 3},
      {"6FFF", "GOTO   #00000", 4},
  });
  // The offset is 0xFF0, or -16, so 2 + 1 - 16 = -13 wraps to 0xFFFF3.
  expect_decodes(2, {{"60FF", "GOTO   #FFFF3", 4}});
  // Wrapping upwards: 0xFFFF0 + 4 + 15 = 0x100003, which loses its top bit.
  expect_decodes(0xFFFF0, {{"7F00", "GOSUB  #00003", 4}});
}

}  // namespace
