/*
 * Checks the text and length expected for encodings that start with 8, whose length runs from 3 to
 * 21 nibbles depending on the nibbles after it. The rows follow the decoder's nested dispatch,
 * from N1 down into 80, 808 and 81 with their own subgroups. Encodings that name no operation are
 * included because they must still report a length. Tests with a yes-tail use offset 00 for RTNYES
 * and a signed offset for GOYES.
 */
#include "disasm/decode_test_support.h"

namespace {

using Group8 = DecodeWithoutNames;

// The three forms that name a nibble of C are one nibble longer than their neighbours and print
// that nibble as it is, not plus one: 80DF gives 15.
TEST_F(Group8, InputOutputAndConfiguration) {
  expect_decodes(0, {
      {"800", "OUT=CS", 3}, {"801", "OUT=C", 3},   {"802", "A=IN", 3},   {"803", "C=IN", 3},
      {"804", "UNCNFG", 3}, {"805", "CONFIG", 3},  {"806", "C=ID", 3},   {"807", "SHUTDN", 3},
      {"809", "C+P+1", 3},  {"80A", "RESET", 3},   {"80B", "BUSCC", 3},  {"80E", "SREQ?", 3},
      // C=P, P=C and CPEX carry a nibble number.
      {"80C5", "C=P    5", 4}, {"80DF", "P=C    15", 4}, {"80F0", "CPEX   0", 4},
  });
}

TEST_F(Group8, Group808) {
  expect_decodes(0x10000, {
      {"8080", "INTON", 4},  {"8083", "BUSCB", 4},  {"808C", "PC=(A)", 4},
      {"808D", "BUSCD", 4},  {"808E", "PC=(C)", 4}, {"808F", "INTOFF", 4},
      {"80810", "RSI", 5},   {"80817", "RSI???", 5},
      {"80843", "ABIT=0 3", 5},  {"8085F", "ABIT=1 15", 5},
      {"80884", "CBIT=0 4", 5},  {"80895", "CBIT=1 5", 5},
      // Bit tests: their GOYES counts from the fifth nibble.
      {"8086300", "?ABIT=0 3 / RTNYES", 7},
      {"8087010", "?ABIT=1 0 / GOYES #10006", 7},
      {"808A1FF", "?CBIT=0 1 / GOYES #10004", 7},
      {"808B200", "?CBIT=1 2 / RTNYES", 7},
  });
}

// The fifth nibble is the digit count less one, and the length is the count plus 5, so F gives 16
// digits and 21 nibbles. Five digits switch the name to LA(5), while four and six keep LAHEX.
TEST_F(Group8, LoadA) {
  expect_decodes(0, {
      {"808205", "LAHEX  #5", 6},
      {"80823B976", "LAHEX  #679B", 9},
      {"80824B9760", "LA(5)  #0679B", 10},
      {"80825B97601", "LAHEX  #10679B", 11},
      {"8082F0123456789ABCDEF", "LAHEX  #FEDCBA9876543210", 21},
  });
}

TEST_F(Group8, ShiftsAndCircularShifts) {
  expect_decodes(0, {
      {"810", "ASLC", 3}, {"811", "BSLC", 3}, {"812", "CSLC", 3}, {"813", "DSLC", 3},
      {"814", "ASRC", 3}, {"815", "BSRC", 3}, {"816", "CSRC", 3}, {"817", "DSRC", 3},
      {"81C", "ASRB", 3}, {"81D", "BSRB", 3}, {"81E", "CSRB", 3}, {"81F", "DSRB", 3},
      // 819fx: one-bit shift of a field.
      {"819F0", "ASRB   A", 5}, {"81901", "BSRB   P", 5}, {"81972", "CSRB   W", 5},
      {"819F3", "DSRB   A", 5}, {"81980", "ASRB   ?", 5}, {"819F4", "???", 5},
      {"819FF", "???", 5},
  });
}

// In 818395 the x nibble is 9: bit 3 means subtract and the low bits give register 1, so the table
// index is 1 | 4 = 5, B=B-. The last nibble 5 prints as 6, and field 3 is X. With bit 2 of x set,
// neither constant nor field is printed.
TEST_F(Group8, ConstantArithmetic) {
  expect_decodes(0, {
      // 818fxn: the constant n + 1 comes before the field f.
      {"818F07", "A=A+ 8 A", 6},   {"818011", "B=B+ 2 P", 6},  {"818120", "C=C+ 1 WP", 6},
      {"818130", "D=D+ 1 WP", 6},  {"81828F", "A=A- 16 XS", 6}, {"818395", "B=B- 6 X", 6},
      {"818FA0", "C=C- 1 A", 6},   {"818FB0", "D=D- 1 A", 6},  {"818800", "A=A+ 1 ?", 6},
      {"818F47", "???", 6},        {"818F70", "???", 6},       {"818FC0", "???", 6},
      {"818FF0", "???", 6},
  });
}

TEST_F(Group8, ScratchRegisters) {
  expect_decodes(0, {
      {"81AF00", "R0=A   A", 6}, {"81AF01", "R1=A   A", 6}, {"81AF02", "R2=A   A", 6}, {"81AF03", "R3=A   A", 6},
      {"81AF04", "R4=A   A", 6}, {"81AF05", "???    A", 6}, {"81AF06", "???    A", 6}, {"81AF07", "???    A", 6},
      {"81AF08", "R0=C   A", 6}, {"81AF09", "R1=C   A", 6}, {"81AF0A", "R2=C   A", 6}, {"81AF0B", "R3=C   A", 6},
      {"81AF0C", "R4=C   A", 6}, {"81AF0D", "???    A", 6}, {"81AF0E", "???    A", 6}, {"81AF0F", "???    A", 6},
      {"81AF10", "A=R0   A", 6}, {"81AF11", "A=R1   A", 6}, {"81AF12", "A=R2   A", 6}, {"81AF13", "A=R3   A", 6},
      {"81AF14", "A=R4   A", 6}, {"81AF15", "???    A", 6}, {"81AF16", "???    A", 6}, {"81AF17", "???    A", 6},
      {"81AF18", "C=R0   A", 6}, {"81AF19", "C=R1   A", 6}, {"81AF1A", "C=R2   A", 6}, {"81AF1B", "C=R3   A", 6},
      {"81AF1C", "C=R4   A", 6}, {"81AF1D", "???    A", 6}, {"81AF1E", "???    A", 6}, {"81AF1F", "???    A", 6},
      {"81AF20", "AR0EX  A", 6}, {"81AF21", "AR1EX  A", 6}, {"81AF22", "AR2EX  A", 6}, {"81AF23", "AR3EX  A", 6},
      {"81AF24", "AR4EX  A", 6}, {"81AF25", "???    A", 6}, {"81AF26", "???    A", 6}, {"81AF27", "???    A", 6},
      {"81AF28", "CR0EX  A", 6}, {"81AF29", "CR1EX  A", 6}, {"81AF2A", "CR2EX  A", 6}, {"81AF2B", "CR3EX  A", 6},
      {"81AF2C", "CR4EX  A", 6}, {"81AF2D", "???    A", 6}, {"81AF2E", "???    A", 6}, {"81AF2F", "???    A", 6},
      // The field comes from N3, also for the kinds that name no operation.
      {"81A000", "R0=A   P", 6}, {"81A719", "C=R1   W", 6}, {"81A82C", "CR4EX  ?", 6},
      {"81A030", "???    P", 6}, {"81AFF0", "???    A", 6},
  });
}

// The table ends at x = 7, so 81B8 and 81BF cover the bounds check that must come before the
// lookup.
TEST_F(Group8, ProgramCounter) {
  expect_decodes(0, {
      {"81B0", "???", 4},  {"81B1", "???", 4},  {"81B2", "PC=A", 4},  {"81B3", "PC=C", 4},
      {"81B4", "A=PC", 4}, {"81B5", "C=PC", 4}, {"81B6", "APCEX", 4}, {"81B7", "CPCEX", 4},
      {"81B8", "???", 4},  {"81BF", "???", 4},
  });
}

// The clear and test tables are not parallel at their ends: 820 is a no-op but 830 is a test with
// a tail, and 82F is CLRHST where 83F is ?HPRBM=0.
TEST_F(Group8, HardwareStatusBits) {
  expect_decodes(0, {
      {"820", "NOP820", 3}, {"821", "XM=0", 3},   {"822", "SB=0", 3},   {"823", "HBM=0", 3},
      {"824", "SR=0", 3},   {"825", "HRM=0", 3},  {"826", "HRB=0", 3},  {"827", "HRBM=0", 3},
      {"828", "MP=0", 3},   {"829", "HPM=0", 3},  {"82A", "HPB=0", 3},  {"82B", "HPBM=0", 3},
      {"82C", "HPR=0", 3},  {"82D", "HPRM=0", 3}, {"82E", "HPRB=0", 3}, {"82F", "CLRHST", 3},
      {"83000", "?H0=0 / RTNYES", 5},   {"83100", "?XM=0 / RTNYES", 5},   {"83200", "?SB=0 / RTNYES", 5},
      {"83300", "?HBM=0 / RTNYES", 5},  {"83400", "?SR=0 / RTNYES", 5},   {"83500", "?HRM=0 / RTNYES", 5},
      {"83600", "?HRB=0 / RTNYES", 5},  {"83700", "?HRBM=0 / RTNYES", 5}, {"83800", "?MP=0 / RTNYES", 5},
      {"83900", "?HPM=0 / RTNYES", 5},  {"83A00", "?HPB=0 / RTNYES", 5},  {"83B00", "?HPBM=0 / RTNYES", 5},
      {"83C00", "?HPR=0 / RTNYES", 5},  {"83D00", "?HPRM=0 / RTNYES", 5}, {"83E00", "?HPRB=0 / RTNYES", 5},
      {"83F00", "?HPRBM=0 / RTNYES", 5},
  });
}

// 84 and 85 stop after the bit number, while 86 to 89 go on with a tail that counts from address +
// 3. In 899FF the offset is -1, giving 0x10002.
TEST_F(Group8, StatusAndPointerBits) {
  expect_decodes(0x10000, {
      {"84F", "ST=0   15", 3}, {"850", "ST=1   0", 3},
      {"86300", "?ST=0  3 / RTNYES", 5},
      {"87710", "?ST=1  7 / GOYES #10004", 5},
      {"88200", "?P<>   2 / RTNYES", 5},
      {"899FF", "?P=    9 / GOYES #10002", 5},
  });
}

// These two text tables also serve the tests of first nibble 9, so changing an entry alters both
// groups. Here the field is fixed to A and not read from the encoding.
TEST_F(Group8, FieldATests) {
  expect_decodes(0, {
      {"8A000", "?A=B   A / RTNYES", 5},  {"8A100", "?B=C   A / RTNYES", 5},  {"8A200", "?C=A   A / RTNYES", 5},
      {"8A300", "?D=C   A / RTNYES", 5},  {"8A400", "?A<>B  A / RTNYES", 5},  {"8A500", "?B<>C  A / RTNYES", 5},
      {"8A600", "?C<>A  A / RTNYES", 5},  {"8A700", "?D<>C  A / RTNYES", 5},  {"8A800", "?A=0   A / RTNYES", 5},
      {"8A900", "?B=0   A / RTNYES", 5},  {"8AA00", "?C=0   A / RTNYES", 5},  {"8AB00", "?D=0   A / RTNYES", 5},
      {"8AC00", "?A<>0  A / RTNYES", 5},  {"8AD00", "?B<>0  A / RTNYES", 5},  {"8AE00", "?C<>0  A / RTNYES", 5},
      {"8AF00", "?D<>0  A / RTNYES", 5},
      {"8B000", "?A>B   A / RTNYES", 5},  {"8B100", "?B>C   A / RTNYES", 5},  {"8B200", "?C>A   A / RTNYES", 5},
      {"8B300", "?D>C   A / RTNYES", 5},  {"8B400", "?A<B   A / RTNYES", 5},  {"8B500", "?B<C   A / RTNYES", 5},
      {"8B600", "?C<A   A / RTNYES", 5},  {"8B700", "?D<C   A / RTNYES", 5},  {"8B800", "?A>=B  A / RTNYES", 5},
      {"8B900", "?B>=C  A / RTNYES", 5},  {"8BA00", "?C>=A  A / RTNYES", 5},  {"8BB00", "?D>=C  A / RTNYES", 5},
      {"8BC00", "?A<=B  A / RTNYES", 5},  {"8BD00", "?B<=C  A / RTNYES", 5},  {"8BE00", "?C<=A  A / RTNYES", 5},
      {"8BF00", "?D<=C  A / RTNYES", 5},
  });
}

TEST_F(Group8, TestTails) {
  // The GOYES offset is signed and counts from the offset field, A + 3.
  expect_decodes(0x10000, {
      {"8A0FF", "?A=B   A / GOYES #10002", 5},
      {"8A0F7", "?A=B   A / GOYES #10082", 5},
      {"8A008", "?A=B   A / GOYES #0FF83", 5},
  });
  // 3 - 128 = -125 wraps within 20 bits to 0xFFF83.
  expect_decodes(0, {{"8A008", "?A=B   A / GOYES #FFF83", 5}});
}

// GOLONG counts from its offset field at address + 2, GOSUBL from the next instruction at address
// + 6, so offset 0 gives different targets. GOVLNG and GOSBVL hold five absolute digits, low
// nibble first, and ignore the address.
TEST_F(Group8, LongJumpsAndCalls) {
  expect_decodes(0x10000, {
      {"8C0000", "GOLONG #10002", 6},
      {"8CFFF7", "GOLONG #18001", 6},  // +32767
      {"8C0008", "GOLONG #08002", 6},  // -32768
      {"8DB9760", "GOVLNG #0679B", 7},
      {"8E0000", "GOSUBL #10006", 6},
      {"8EFFFF", "GOSUBL #10005", 6},
      {"8F00100", "GOSBVL #00100", 7},
  });
  // 2 - 32768 = -32766, which wraps to 0xF8002.
  expect_decodes(0, {{"8C0008", "GOLONG #F8002", 6}});
}

}  // namespace
