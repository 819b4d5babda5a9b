// Placeholder until the decoder lands.
#include "disasm/disasm.h"

#include "platform/console.h"

int decode_instruction(int32_t, const char*, std::string& text) { text = "???"; return 2; }
// Steps two addresses, the length decode_instruction returns, so 0x100 leads to 0x102.
int32_t disassemble_line(int32_t address) { return address + 2; }
void disassemble_pages(int32_t) {}
