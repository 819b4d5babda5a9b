#include "objects/fields.h"

#include "platform/console.h"
#include "rom/rom.h"

int32_t read_field(int32_t address) { return rom_read_value(address, 5); }

void print_nibbles(int32_t address, int32_t count) {
  char text[ROM_MAX_READ + 1];
  while (count > 0) {
    int n = count < ROM_MAX_READ ? static_cast<int>(count) : ROM_MAX_READ;
    rom_read_nibbles(address, n, text);
    write_text(text, static_cast<size_t>(n));
    address += n;
    count -= n;
  }
}
