// The first-nibble dispatch of the decoder.
#include <iterator>

#include "disasm/decoder_internal.h"
#include "disasm/disasm.h"

namespace {

using GroupDecoder = int (*)(int32_t, const char*, InstructionText&);

// clang-format off
constexpr GroupDecoder DECODER_OF_FIRST_NIBBLE[] = {
    /* 0 */ decode_group0,     decode_group1,        decode_load_p,        decode_load_constant,
    /* 4 */ decode_jump_carry, decode_jump_no_carry, decode_goto,          decode_gosub,
    /* 8 */ decode_group8,     decode_tests,         decode_arith,         decode_arith,
    /* C */ decode_arith,      decode_arith,         decode_arith,         decode_arith,
};
// clang-format on
static_assert(std::size(DECODER_OF_FIRST_NIBBLE) == 16, "one decoder per first nibble");

}  // namespace

int decode_text(int32_t address, const char* window, InstructionText& text) {
  // nibble_of masks to 0-15, so any character indexes the 16 entries in range. The decoder gets
  // the window from its first nibble, not past it.
  return DECODER_OF_FIRST_NIBBLE[nibble_of(window[0])](address, window, text);
}

int decode_instruction(const Names& names, int32_t address, const char* window, std::string& text) {
  // Names reach the decoders only through this object; decode_text itself takes none.
  InstructionText built(&names);
  int length = decode_text(address, window, built);
  // Replaces what the caller's text held, and must come before built goes out of scope.
  text.assign(built.data(), built.size());
  return length;
}
