// The values behind an instruction's operands, for those that link them.
#include "disasm/decoder_internal.h"
#include "disasm/disasm.h"
#include "rom/rom.h"

int instruction_operand_values(int32_t address, uint32_t values[2]) {
  char window[WINDOW_NIBBLES + 1];
  rom_read_nibbles(address, WINDOW_NIBBLES, window);
  OperandValues recorded;
  std::string text;
  record_operand_values(&recorded);
  decode_instruction(address, window, text);
  record_operand_values(nullptr);
  for (int k = 0; k < recorded.count; ++k) values[k] = recorded.value[k];
  return recorded.count;
}
