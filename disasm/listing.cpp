// The listing line and the paged D listing: the only part of the
// disassembler that reads the ROM image and prints.
#include <cstdio>

#include "disasm/decoder_internal.h"
#include "disasm/disasm.h"
#include "platform/console.h"
#include "rom/rom.h"

namespace {

// The raw column is padded to this width so that short instructions line up;
// longer instructions widen it rather than lose nibbles.
constexpr int RAW_COLUMN = 18;
constexpr int LINES_PER_PAGE = 20;

}  // namespace

int32_t print_listing_line(int32_t address, const char* window) {
  std::string text;
  int length = decode_instruction(address, window, text);
  char head[16];
  int head_length = std::snprintf(head, sizeof head, "%05lX ", static_cast<long>(address));
  std::string line(head, static_cast<size_t>(head_length));
  line.append(window, static_cast<size_t>(length));
  if (length < RAW_COLUMN) line.append(static_cast<size_t>(RAW_COLUMN - length), ' ');
  line += ' ';
  line += text;
  line += '\n';
  write_text(line);
  return address + length;
}

int32_t disassemble_line(int32_t address) {
  char window[WINDOW_NIBBLES + 1];
  rom_read_nibbles(address, WINDOW_NIBBLES, window);
  return print_listing_line(address, window);
}

void disassemble_pages(int32_t address) {
  for (;;) {
    for (int line = 0; line < LINES_PER_PAGE; ++line) address = disassemble_line(address);
    int key;
    do key = read_key();
    while (key != KEY_ENTER && key != KEY_ESC);
    if (key == KEY_ESC) return;
  }
}
