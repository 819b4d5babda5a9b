// The control flow of an instruction: its length, what it does with the
// flow and where it goes, decoded without text. The flow analysis decodes
// every instruction it reaches this way, so it neither builds texts nor
// looks up names; a test holds every length to the one decode_instruction
// gives.
#include <iterator>

#include "disasm/decoder_internal.h"
#include "disasm/disasm.h"

namespace {

InstructionFlow next(int length) { return {length, FlowKind::NEXT, -1}; }

// A test of the given length whose last two nibbles are its GOYES offset,
// counted from base: offset 0 is RTNYES.
InstructionFlow test_with_tail(int32_t base, const char* tail, int length) {
  if (window_value(tail, 2) == 0) return {length, FlowKind::CONDITIONAL_RETURN, -1};
  return {length, FlowKind::CONDITIONAL_JUMP, relative_target(base, tail, 2)};
}

// clang-format off
// 0x, by N1: RTNSXM, RTN, RTNSC and RTNCC return, and so does RTI; 0E is
// the 4-nibble logical group.
constexpr FlowKind GROUP0_KIND[] = {
    /* 0 */ FlowKind::RETURN, FlowKind::RETURN, FlowKind::RETURN, FlowKind::RETURN,
    /* 4 */ FlowKind::NEXT,   FlowKind::NEXT,   FlowKind::NEXT,   FlowKind::NEXT,
    /* 8 */ FlowKind::NEXT,   FlowKind::NEXT,   FlowKind::NEXT,   FlowKind::NEXT,
    /* C */ FlowKind::NEXT,   FlowKind::NEXT,   FlowKind::NEXT,   FlowKind::RETURN,
};
static_assert(std::size(GROUP0_KIND) == 16, "one kind per N1");

// 1x, by N1: register and memory transfers, pointer arithmetic and loads.
constexpr int GROUP1_LENGTH[] = {
    /* 0 */ 3, 3, 3, 3,
    /* 4 */ 3, 4, 3, 3,
    /* 8 */ 3, 4, 6, 7,
    /* C */ 3, 4, 6, 7,
};
static_assert(std::size(GROUP1_LENGTH) == 16, "one length per N1");

// 808x, by N3; 2 (LAHEX) has a length of its own, and 6, 7, A and B are
// bit tests with a GOYES tail.
constexpr int GROUP808_LENGTH[] = {
    /* 0 */ 4, 5, 0, 4,
    /* 4 */ 5, 5, 7, 7,
    /* 8 */ 5, 5, 7, 7,
    /* C */ 4, 4, 4, 4,
};
static_assert(std::size(GROUP808_LENGTH) == 16, "one length per N3");

// 80x, by N2; 8 is the 808 group.
constexpr int GROUP80_LENGTH[] = {
    /* 0 */ 3, 3, 3, 3,
    /* 4 */ 3, 3, 3, 3,
    /* 8 */ 0, 3, 3, 3,
    /* C */ 4, 4, 3, 4,
};
static_assert(std::size(GROUP80_LENGTH) == 16, "one length per N2");

// 81x, by N2: 818 to 81B are longer.
constexpr int GROUP81_LENGTH[] = {
    /* 0 */ 3, 3, 3, 3,
    /* 4 */ 3, 3, 3, 3,
    /* 8 */ 6, 5, 6, 4,
    /* C */ 3, 3, 3, 3,
};
static_assert(std::size(GROUP81_LENGTH) == 16, "one length per N2");

// 81Bx, by N3: PC=A, PC=C, APCEX and CPCEX go where a register says.
constexpr FlowKind GROUP81B_KIND[] = {
    /* 0 */ FlowKind::NEXT, FlowKind::NEXT, FlowKind::COMPUTED_JUMP, FlowKind::COMPUTED_JUMP,
    /* 4 */ FlowKind::NEXT, FlowKind::NEXT, FlowKind::COMPUTED_JUMP, FlowKind::COMPUTED_JUMP,
    /* 8 */ FlowKind::NEXT, FlowKind::NEXT, FlowKind::NEXT,          FlowKind::NEXT,
    /* C */ FlowKind::NEXT, FlowKind::NEXT, FlowKind::NEXT,          FlowKind::NEXT,
};
static_assert(std::size(GROUP81B_KIND) == 16, "one kind per N3");
// clang-format on

// Where the offsets count from, as the group decoders place them.
constexpr int SHORT_JUMP_BASE = 1;
constexpr int GOSUB_BASE = 4;
constexpr int GOLONG_BASE = 2;
constexpr int GOSUBL_BASE = 6;
constexpr int TEST_TAIL_BASE = 3;
constexpr int BIT_TEST_TAIL_BASE = 5;

InstructionFlow flow_group808(int32_t address, const char* window) {
  int n3 = nibble_of(window[3]);
  switch (n3) {
    case 0x2:
      return next(nibble_of(window[4]) + 6);
    case 0x6:
    case 0x7:
    case 0xA:
    case 0xB:
      return test_with_tail(address + BIT_TEST_TAIL_BASE, window + 5, 7);
    case 0xC:  // PC=(A)
    case 0xE:  // PC=(C)
      return {4, FlowKind::COMPUTED_JUMP, -1};
    default:
      return next(GROUP808_LENGTH[n3]);
  }
}

InstructionFlow flow_group8(int32_t address, const char* window) {
  int n1 = nibble_of(window[1]);
  int n2 = nibble_of(window[2]);
  switch (n1) {
    case 0x0:
      return n2 == 8 ? flow_group808(address, window) : next(GROUP80_LENGTH[n2]);
    case 0x1:
      if (n2 == 0xB) return {4, GROUP81B_KIND[nibble_of(window[3])], -1};
      return next(GROUP81_LENGTH[n2]);
    case 0x2:
    case 0x4:
    case 0x5:
      return next(3);
    case 0xC:
      return {6, FlowKind::JUMP, relative_target(address + GOLONG_BASE, window + 2, 4)};
    case 0xD:
      return {7, FlowKind::JUMP, static_cast<int32_t>(window_value(window + 2, 5))};
    case 0xE:
      return {6, FlowKind::CALL, relative_target(address + GOSUBL_BASE, window + 2, 4)};
    case 0xF:
      return {7, FlowKind::CALL, static_cast<int32_t>(window_value(window + 2, 5))};
    default:  // 3 and 6 to B: the tests
      return test_with_tail(address + TEST_TAIL_BASE, window + 3, 5);
  }
}

bool starts_with(const char* window, const char* pattern) {
  for (; *pattern; ++pattern, ++window)
    if (*window != *pattern) return false;
  return true;
}

}  // namespace

InstructionFlow instruction_flow(int32_t address, const char* window) {
  switch (nibble_of(window[0])) {
    case 0x0:
      if (window[1] == 'E') return next(4);
      return {2, GROUP0_KIND[nibble_of(window[1])], -1};
    case 0x1:
      return next(GROUP1_LENGTH[nibble_of(window[1])]);
    case 0x2:
      return next(2);
    case 0x3:
      return next(nibble_of(window[1]) + 3);
    case 0x4:
      // RTNC; GOC to the next instruction is NOP3.
      if (starts_with(window, "400")) return {3, FlowKind::CONDITIONAL_RETURN, -1};
      if (starts_with(window, "420")) return next(3);
      return {3, FlowKind::CONDITIONAL_JUMP, relative_target(address + SHORT_JUMP_BASE, window + 1, 2)};
    case 0x5:
      if (starts_with(window, "500")) return {3, FlowKind::CONDITIONAL_RETURN, -1};
      return {3, FlowKind::CONDITIONAL_JUMP, relative_target(address + SHORT_JUMP_BASE, window + 1, 2)};
    case 0x6:
      if (starts_with(window, "6300")) return next(4);
      if (starts_with(window, "64000")) return next(5);
      return {4, FlowKind::JUMP, relative_target(address + SHORT_JUMP_BASE, window + 1, 3)};
    case 0x7:
      return {4, FlowKind::CALL, relative_target(address + GOSUB_BASE, window + 1, 3)};
    case 0x8:
      return flow_group8(address, window);
    case 0x9:
      return test_with_tail(address + TEST_TAIL_BASE, window + 3, 5);
    case 0xA:
    case 0xB:
      return next(3);
    default:  // C to F: the short arithmetic of the field A
      return next(2);
  }
}
