// The values behind an instruction's operands, for those that link them.
#include "disasm/decoder_internal.h"
#include "disasm/disasm.h"
#include "rom/rom.h"

int instruction_operand_values(const RomImage& image, int32_t address, uint32_t values[2]) {
  char window[WINDOW_NIBBLES + 1];
  image.read_nibbles(address, WINDOW_NIBBLES, window);
  OperandValues recorded;
  // Recording, the formatters name nothing: no tables needed.
  InstructionText text(nullptr);
  text.record_into(&recorded);
  decode_text(address, window, text);
  for (int k = 0; k < recorded.count; ++k) values[k] = recorded.value[k];
  return recorded.count;
}
