#include <random>
#include <string>
#include <string_view>

#include "disasm/decode_test_support.h"
#include "disasm/decoder_internal.h"

namespace {

// The flow kind that an instruction's text shows, read from its mnemonic:
// an oracle apart from the flow decoder's tables.
FlowKind kind_from_text(std::string_view text) {
  auto starts = [&](std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; };
  if (text.find("GOYES") != std::string_view::npos || starts("GOC ") || starts("GONC ")) return FlowKind::CONDITIONAL_JUMP;
  if (text.find("RTNYES") != std::string_view::npos || text == "RTNC" || text == "RTNNC")
    return FlowKind::CONDITIONAL_RETURN;
  if (starts("GOSUB") || starts("GOSBVL")) return FlowKind::CALL;
  if (starts("GOTO") || starts("GOLONG") || starts("GOVLNG")) return FlowKind::JUMP;
  for (std::string_view r : {"RTN", "RTNSXM", "RTNSC", "RTNCC", "RTI"})
    if (text == r) return FlowKind::RETURN;
  for (std::string_view c : {"PC=A", "PC=C", "APCEX", "CPCEX", "PC=(A)", "PC=(C)"})
    if (text == c) return FlowKind::COMPUTED_JUMP;
  return FlowKind::NEXT;
}

bool has_target(FlowKind kind) {
  return kind == FlowKind::CONDITIONAL_JUMP || kind == FlowKind::CALL || kind == FlowKind::JUMP;
}

using ControlFlow = DecodeWithoutNames;

// Every prefix of four nibbles, with tails of zeros, of Fs and at random,
// at an address where backward targets wrap below 0 and forward ones do not:
// the length is the decoder's, the kind the one its text shows, and the
// target the value the decoder places in that text.
TEST_F(ControlFlow, AgreesWithTheDecoderOnEveryPrefix) {
  const char DIGITS[] = "0123456789ABCDEF";
  std::mt19937 random(28);
  OperandValues values;
  std::string text;
  for (int32_t address : {0x00010, 0xFFF80}) {
    for (int prefix = 0; prefix < 0x10000; ++prefix) {
      for (int trial = 0; trial < 4; ++trial) {
        std::string w;
        for (int k = 3; k >= 0; --k) w += DIGITS[prefix >> (4 * k) & 15];
        for (int k = 4; k < WINDOW_NIBBLES; ++k) w += trial == 0 ? '0' : trial == 1 ? 'F' : DIGITS[random() & 15];
        values.count = 0;
        InstructionText recording(nullptr);
        recording.record_into(&values);
        int length = decode_text(address, w.c_str(), recording);
        decode_instruction(test_workspace().names(), address, w.c_str(), text);
        InstructionFlow flow = instruction_flow(address, w.c_str());
        SCOPED_TRACE(w + " " + text);
        ASSERT_EQ(length, flow.length);
        ASSERT_EQ(kind_from_text(text), flow.kind);
        if (has_target(flow.kind)) {
          ASSERT_EQ(1, values.count);
          ASSERT_EQ(values.value[0], static_cast<uint32_t>(flow.target));
        } else {
          ASSERT_EQ(-1, flow.target);
        }
      }
    }
  }
}

}  // namespace
