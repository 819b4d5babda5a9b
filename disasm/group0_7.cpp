// Instructions of first nibbles 0 to 7: returns and modes, register and
// memory transfers, P=, LC and the short jumps. LCHEX is of variable length
// (3 to 18 nibbles), and first nibble 6 holds NOP5, the one 5-nibble form.
#include <iterator>

#include "disasm/decoder_internal.h"

namespace {

// clang-format off
// 0x, by N1; 0E is decoded through the logical table.
constexpr std::string_view GROUP0_TEXT[] = {
    /* 0 */ "RTNSXM", "RTN",    "RTNSC",  "RTNCC",
    /* 4 */ "SETHEX", "SETDEC", "RSTK=C", "C=RSTK",
    /* 8 */ "CLRST",  "C=ST",   "ST=C",   "CSTEX",
    /* C */ "P=P+1",  "P=P-1",  "",       "RTI",
};
static_assert(std::size(GROUP0_TEXT) == 16, "one text per N1");

// 0Efx, by N3.
constexpr std::string_view LOGICAL_TEXT[] = {
    /* 0 */ "A=A&B ", "B=B&C ", "C=C&A ", "D=D&C ",
    /* 4 */ "B=B&A ", "C=C&B ", "A=A&C ", "C=C&D ",
    /* 8 */ "A=A!B ", "B=B!C ", "C=C!A ", "D=D!C ",
    /* C */ "B=B!A ", "C=C!B ", "A=A!C ", "C=C!D ",
};
static_assert(std::size(LOGICAL_TEXT) == 16, "one text per N3");

// 10x to 13x, by 16 * N1 + N2.
constexpr std::string_view REGISTER_TRANSFER_TEXT[] = {
    /* 10x */ "R0=A",  "R1=A",  "R2=A",  "R3=A",  "R4=A",  "???",   "???",   "???",
              "R0=C",  "R1=C",  "R2=C",  "R3=C",  "R4=C",  "???",   "???",   "???",
    /* 11x */ "A=R0",  "A=R1",  "A=R2",  "A=R3",  "A=R4",  "???",   "???",   "???",
              "C=R0",  "C=R1",  "C=R2",  "C=R3",  "C=R4",  "???",   "???",   "???",
    /* 12x */ "AR0EX", "AR1EX", "AR2EX", "AR3EX", "AR4EX", "???",   "???",   "???",
              "CR0EX", "CR1EX", "CR2EX", "CR3EX", "CR4EX", "???",   "???",   "???",
    /* 13x */ "D0=A",  "D1=A",  "AD0EX", "AD1EX", "D0=C",  "D1=C",  "CD0EX", "CD1EX",
              "D0=AS", "D1=AS", "AD0XS", "AD1XS", "D0=CS", "D1=CS", "CD0XS", "CD1XS",
};
static_assert(std::size(REGISTER_TRANSFER_TEXT) == 64, "one text per N1 0-3 and N2");

// 14x and 15x, by N2 & 7.
constexpr std::string_view MEMORY_TRANSFER_TEXT[] = {
    /* 0 */ "DAT0=A", "DAT1=A", "A=DAT0", "A=DAT1",
    /* 4 */ "DAT0=C", "DAT1=C", "C=DAT0", "C=DAT1",
};
static_assert(std::size(MEMORY_TRANSFER_TEXT) == 8, "one text per N2 & 7");

// 16 to 1F, by N1 - 6.
constexpr std::string_view POINTER_TEXT[] = {
    /* 16 */ "D0=D0+", "D1=D1+", "D0=D0-", "D0=(2)", "D0=(4)",
    /* 1B */ "D0=(5)", "D1=D1-", "D1=(2)", "D1=(4)", "D1=(5)",
};
static_assert(std::size(POINTER_TEXT) == 10, "one text per N1 from 6 to F");
// clang-format on

// Where a jump offset starts counting: the offset field itself for GOC, GONC
// and GOTO, the next instruction for GOSUB.
constexpr int SHORT_JUMP_BASE = 1;
constexpr int GOSUB_BASE = 4;

bool starts_with(const char* window, const char* pattern) {
  for (; *pattern; ++pattern, ++window)
    if (*window != *pattern) return false;
  return true;
}

}  // namespace

int decode_group0(int32_t, const char* window, InstructionText& text) {
  if (window[1] != 'E') {
    text = GROUP0_TEXT[nibble_of(window[1])];
    return 2;
  }
  // 0E: the operation is N3, the field N2.
  text = LOGICAL_TEXT[nibble_of(window[3])];
  append_field_or_a(text, window[2]);
  return 4;
}

int decode_group1(int32_t, const char* window, InstructionText& text) {
  int n1 = nibble_of(window[1]);
  int n2 = nibble_of(window[2]);
  if (n1 <= 3) {
    text = REGISTER_TRANSFER_TEXT[16 * n1 + n2];
    return 3;
  }
  if (n1 == 4) {
    // The register is in N2 & 7, the field (A or B) in its high bit.
    text = MEMORY_TRANSFER_TEXT[n2 & 7];
    append_fixed_field(text, n2 < 8 ? " A" : " B");
    return 3;
  }
  if (n1 == 5) {
    // A field for N2 0-7, a nibble count for 8-F. Field code F is the A
    // field here as in every other field-selecting encoding.
    text = MEMORY_TRANSFER_TEXT[n2 & 7];
    if (n2 < 8)
      append_field_or_a(text, window[3]);
    else
      append_count(text, window[3]);
    return 4;
  }
  text = POINTER_TEXT[n1 - 6];
  switch (n1) {
    case 0x6:
    case 0x7:
    case 0x8:
    case 0xC:
      append_count(text, window[2]);
      return 3;
    case 0x9:
    case 0xD:
      append_constant(text, window + 2, 2);
      return 4;
    case 0xA:
    case 0xE:
      append_constant(text, window + 2, 4);
      return 6;
    default:  // B and F
      append_constant(text, window + 2, 5);
      return 7;
  }
}

int decode_load_p(int32_t, const char* window, InstructionText& text) {
  text = "P=    ";
  append_number(text, window[1]);
  return 2;
}

int decode_load_constant(int32_t, const char* window, InstructionText& text) {
  int count = nibble_of(window[1]) + 1;
  text = count == 5 ? "LC(5) " : "LCHEX ";
  append_constant(text, window + 2, count);
  return count + 2;
}

int decode_jump_carry(int32_t address, const char* window, InstructionText& text) {
  // Offset 0 would jump into the instruction itself, so it means the return;
  // offset 2 lands on the next instruction, a 3-nibble no-op.
  if (starts_with(window, "400")) {
    text = "RTNC";
  } else if (starts_with(window, "420")) {
    text = "NOP3";
  } else {
    text = "GOC   ";
    append_jump_target(text, address + SHORT_JUMP_BASE, window + 1, 2);
  }
  return 3;
}

int decode_jump_no_carry(int32_t address, const char* window, InstructionText& text) {
  if (starts_with(window, "500")) {
    text = "RTNNC";
  } else {
    text = "GONC  ";
    append_jump_target(text, address + SHORT_JUMP_BASE, window + 1, 2);
  }
  return 3;
}

int decode_goto(int32_t address, const char* window, InstructionText& text) {
  // A GOTO to the next instruction is a 4-nibble no-op; one that also skips
  // a single 0 nibble is the 5-nibble no-op.
  if (starts_with(window, "6300")) {
    text = "NOP4";
    return 4;
  }
  if (starts_with(window, "64000")) {
    text = "NOP5";
    return 5;
  }
  text = "GOTO  ";
  append_jump_target(text, address + SHORT_JUMP_BASE, window + 1, 3);
  return 4;
}

int decode_gosub(int32_t address, const char* window, InstructionText& text) {
  text = "GOSUB ";
  append_jump_target(text, address + GOSUB_BASE, window + 1, 3);
  return 4;
}
