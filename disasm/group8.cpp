// Instructions of first nibble 8: I/O and configuration, LAHEX (the longest
// instruction, up to 21 nibbles), bit operations, group 81, the hardware
// status bits, the status, pointer and A-field tests and the long jumps.
#include <iterator>

#include "disasm/decoder_internal.h"

// clang-format off
// 8Ax and 9fx with f 0-7, by the operation nibble.
extern constexpr std::string_view EQUALITY_TEST_TEXT[] = {
    /* 0 */ "?A=B  ", "?B=C  ", "?C=A  ", "?D=C  ",
    /* 4 */ "?A<>B ", "?B<>C ", "?C<>A ", "?D<>C ",
    /* 8 */ "?A=0  ", "?B=0  ", "?C=0  ", "?D=0  ",
    /* C */ "?A<>0 ", "?B<>0 ", "?C<>0 ", "?D<>0 ",
};
static_assert(std::size(EQUALITY_TEST_TEXT) == 16, "one text per operation nibble");

// 8Bx and 9fx with f 8-F, by the operation nibble.
extern constexpr std::string_view ORDER_TEST_TEXT[] = {
    /* 0 */ "?A>B  ", "?B>C  ", "?C>A  ", "?D>C  ",
    /* 4 */ "?A<B  ", "?B<C  ", "?C<A  ", "?D<C  ",
    /* 8 */ "?A>=B ", "?B>=C ", "?C>=A ", "?D>=C ",
    /* C */ "?A<=B ", "?B<=C ", "?C<=A ", "?D<=C ",
};
static_assert(std::size(ORDER_TEST_TEXT) == 16, "one text per operation nibble");
// clang-format on

namespace {

// clang-format off
// 80x, by N2; 808 is decoded apart.
constexpr std::string_view GROUP80_TEXT[] = {
    /* 0 */ "OUT=CS", "OUT=C",  "A=IN",   "C=IN",
    /* 4 */ "UNCNFG", "CONFIG", "C=ID",   "SHUTDN",
    /* 8 */ "",       "C+P+1",  "RESET",  "BUSCC",
    /* C */ "C=P   ", "P=C   ", "SREQ?",  "CPEX  ",
};
static_assert(std::size(GROUP80_TEXT) == 16, "one text per N2");

// 808x, by N3.
constexpr std::string_view GROUP808_TEXT[] = {
    /* 0 */ "INTON",   "RSI",     "LAHEX ",  "BUSCB",
    /* 4 */ "ABIT=0",  "ABIT=1",  "?ABIT=0", "?ABIT=1",
    /* 8 */ "CBIT=0",  "CBIT=1",  "?CBIT=0", "?CBIT=1",
    /* C */ "PC=(A)",  "BUSCD",   "PC=(C)",  "INTOFF",
};
static_assert(std::size(GROUP808_TEXT) == 16, "one text per N3");

// 81x, by N2; 818 to 81B are decoded apart.
constexpr std::string_view GROUP81_TEXT[] = {
    /* 0 */ "ASLC", "BSLC", "CSLC", "DSLC",
    /* 4 */ "ASRC", "BSRC", "CSRC", "DSRC",
    /* 8 */ "",     "",     "",     "",
    /* C */ "ASRB", "BSRB", "CSRB", "DSRB",
};
static_assert(std::size(GROUP81_TEXT) == 16, "one text per N2");

// 818fxn, by the register and sign bits of x.
constexpr std::string_view CONSTANT_ARITH_TEXT[] = {
    /* 0 */ "A=A+", "B=B+", "C=C+", "D=D+",
    /* 4 */ "A=A-", "B=B-", "C=C-", "D=D-",
};
static_assert(std::size(CONSTANT_ARITH_TEXT) == 8, "one text per register and sign");

// 819fx, by x.
constexpr std::string_view BIT_SHIFT_TEXT[] = {
    "ASRB  ", "BSRB  ", "CSRB  ", "DSRB  ",
};
static_assert(std::size(BIT_SHIFT_TEXT) == 4, "one text per register");

// 81Af0r, 81Af1r, 81Af2r: by the register nibble r.
constexpr std::string_view SCRATCH_STORE_TEXT[] = {
    /* 0 */ "R0=A  ", "R1=A  ", "R2=A  ", "R3=A  ", "R4=A  ", "???   ", "???   ", "???   ",
    /* 8 */ "R0=C  ", "R1=C  ", "R2=C  ", "R3=C  ", "R4=C  ", "???   ", "???   ", "???   ",
};
constexpr std::string_view SCRATCH_LOAD_TEXT[] = {
    /* 0 */ "A=R0  ", "A=R1  ", "A=R2  ", "A=R3  ", "A=R4  ", "???   ", "???   ", "???   ",
    /* 8 */ "C=R0  ", "C=R1  ", "C=R2  ", "C=R3  ", "C=R4  ", "???   ", "???   ", "???   ",
};
constexpr std::string_view SCRATCH_EXCHANGE_TEXT[] = {
    /* 0 */ "AR0EX ", "AR1EX ", "AR2EX ", "AR3EX ", "AR4EX ", "???   ", "???   ", "???   ",
    /* 8 */ "CR0EX ", "CR1EX ", "CR2EX ", "CR3EX ", "CR4EX ", "???   ", "???   ", "???   ",
};
static_assert(std::size(SCRATCH_STORE_TEXT) == 16, "one text per register nibble");
static_assert(std::size(SCRATCH_LOAD_TEXT) == 16, "one text per register nibble");
static_assert(std::size(SCRATCH_EXCHANGE_TEXT) == 16, "one text per register nibble");

// 81Bx, by x from 0 to 7.
constexpr std::string_view PC_TEXT[] = {
    /* 0 */ "???",  "???",  "PC=A",  "PC=C",
    /* 4 */ "A=PC", "C=PC", "APCEX", "CPCEX",
};
static_assert(std::size(PC_TEXT) == 8, "one text per N3 from 0 to 7");

// 82x: clear hardware status bits, by N2.
constexpr std::string_view CLEAR_HS_TEXT[] = {
    /* 0 */ "NOP820", "XM=0",   "SB=0",   "HBM=0",
    /* 4 */ "SR=0",   "HRM=0",  "HRB=0",  "HRBM=0",
    /* 8 */ "MP=0",   "HPM=0",  "HPB=0",  "HPBM=0",
    /* C */ "HPR=0",  "HPRM=0", "HPRB=0", "CLRHST",
};
static_assert(std::size(CLEAR_HS_TEXT) == 16, "one text per N2");

// 83x: test hardware status bits, by N2.
constexpr std::string_view TEST_HS_TEXT[] = {
    /* 0 */ "?H0=0",  "?XM=0",   "?SB=0",   "?HBM=0",
    /* 4 */ "?SR=0",  "?HRM=0",  "?HRB=0",  "?HRBM=0",
    /* 8 */ "?MP=0",  "?HPM=0",  "?HPB=0",  "?HPBM=0",
    /* C */ "?HPR=0", "?HPRM=0", "?HPRB=0", "?HPRBM=0",
};
static_assert(std::size(TEST_HS_TEXT) == 16, "one text per N2");

// 84 to 89, by N1 - 4: the status bit and pointer operations.
constexpr std::string_view STATUS_POINTER_TEXT[] = {
    "ST=0  ", "ST=1  ", "?ST=0 ", "?ST=1 ", "?P<>  ", "?P=   ",
};
static_assert(std::size(STATUS_POINTER_TEXT) == 6, "one text per N1 from 4 to 9");
// clang-format on

constexpr std::string_view NO_OPERATION = "???";
constexpr std::string_view NO_SCRATCH_OPERATION = "???   ";

// The GOYES of a test follows its 3 leading nibbles, or 5 for the bit tests.
constexpr int TEST_TAIL_BASE = 3;
constexpr int BIT_TEST_TAIL_BASE = 5;
// GOLONG counts from its offset field, GOSUBL from the next instruction.
constexpr int GOLONG_BASE = 2;
constexpr int GOSUBL_BASE = 6;

int decode_group818(int32_t, const char* window, InstructionText& text) {
  // x: bit 3 the sign, bits 0-1 the register; bit 2 set names nothing.
  int x = nibble_of(window[4]);
  if (x & 4) {
    text = NO_OPERATION;
    return 6;
  }
  text = CONSTANT_ARITH_TEXT[(x & 3) | (x & 8) >> 1];
  append_count(text, window[5]);
  append_field_or_a(text, window[3]);
  return 6;
}

int decode_group819(int32_t, const char* window, InstructionText& text) {
  int x = nibble_of(window[4]);
  if (x >= 4) {
    text = NO_OPERATION;
    return 5;
  }
  text = BIT_SHIFT_TEXT[x];
  append_field_or_a(text, window[3]);
  return 5;
}

int decode_group81a(int32_t, const char* window, InstructionText& text) {
  int r = nibble_of(window[5]);
  switch (window[4]) {
    case '0':
      text = SCRATCH_STORE_TEXT[r];
      break;
    case '1':
      text = SCRATCH_LOAD_TEXT[r];
      break;
    case '2':
      text = SCRATCH_EXCHANGE_TEXT[r];
      break;
    default:
      text = NO_SCRATCH_OPERATION;
      break;
  }
  append_field_or_a(text, window[3]);
  return 6;
}

int decode_group81b(int32_t, const char* window, InstructionText& text) {
  int x = nibble_of(window[3]);
  text = x > 7 ? NO_OPERATION : PC_TEXT[x];
  return 4;
}

int decode_group81(int32_t address, const char* window, InstructionText& text) {
  switch (nibble_of(window[2])) {
    case 0x8:
      return decode_group818(address, window, text);
    case 0x9:
      return decode_group819(address, window, text);
    case 0xA:
      return decode_group81a(address, window, text);
    case 0xB:
      return decode_group81b(address, window, text);
    default:
      text = GROUP81_TEXT[nibble_of(window[2])];
      return 3;
  }
}

int decode_group808(int32_t address, const char* window, InstructionText& text) {
  int i = nibble_of(window[3]);
  text = GROUP808_TEXT[i];
  switch (i) {
    case 0x1:
      // RSI takes a fifth nibble that must be 0.
      if (window[4] != '0') text += NO_OPERATION;
      return 5;
    case 0x2: {
      int count = nibble_of(window[4]) + 1;
      if (count == 5) text = "LA(5) ";
      append_constant(text, window + 5, count);
      return count + 5;
    }
    case 0x4:
    case 0x5:
    case 0x8:
    case 0x9:
      append_number(text, window[4]);
      return 5;
    case 0x6:
    case 0x7:
    case 0xA:
    case 0xB:
      append_number(text, window[4]);
      append_yes_tail(text, address + BIT_TEST_TAIL_BASE, window + 5);
      return 7;
    default:  // 0, 3, C, D, E, F
      return 4;
  }
}

int decode_group80(int32_t address, const char* window, InstructionText& text) {
  int n2 = nibble_of(window[2]);
  if (n2 == 8) return decode_group808(address, window, text);
  text = GROUP80_TEXT[n2];
  // C=P, P=C and CPEX name a nibble of C.
  if (n2 == 0xC || n2 == 0xD || n2 == 0xF) {
    append_number(text, window[3]);
    return 4;
  }
  return 3;
}

}  // namespace

int decode_group8(int32_t address, const char* window, InstructionText& text) {
  int n1 = nibble_of(window[1]);
  int n2 = nibble_of(window[2]);
  switch (n1) {
    case 0x0:
      return decode_group80(address, window, text);
    case 0x1:
      return decode_group81(address, window, text);
    case 0x2:
      text = CLEAR_HS_TEXT[n2];
      return 3;
    case 0x3:
      text = TEST_HS_TEXT[n2];
      append_yes_tail(text, address + TEST_TAIL_BASE, window + 3);
      return 5;
    case 0x4:
    case 0x5:
      text = STATUS_POINTER_TEXT[n1 - 4];
      append_number(text, window[2]);
      return 3;
    case 0x6:
    case 0x7:
    case 0x8:
    case 0x9:
      text = STATUS_POINTER_TEXT[n1 - 4];
      append_number(text, window[2]);
      append_yes_tail(text, address + TEST_TAIL_BASE, window + 3);
      return 5;
    case 0xA:
    case 0xB:
      text = (n1 == 0xA ? EQUALITY_TEST_TEXT : ORDER_TEST_TEXT)[n2];
      append_fixed_field(text, " A");
      append_yes_tail(text, address + TEST_TAIL_BASE, window + 3);
      return 5;
    case 0xC:
      text = "GOLONG";
      append_jump_target(text, address + GOLONG_BASE, window + 2, 4);
      return 6;
    case 0xD:
      text = "GOVLNG";
      append_address(text, window + 2);
      return 7;
    case 0xE:
      text = "GOSUBL";
      append_jump_target(text, address + GOSUBL_BASE, window + 2, 4);
      return 6;
    default:  // F
      text = "GOSBVL";
      append_address(text, window + 2);
      return 7;
  }
}
