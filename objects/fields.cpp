#include "objects/fields.h"

#include "platform/console.h"
#include "rom/rom.h"

void print_nibbles(const RomImage& image, int32_t address, int32_t count) {
  char text[ROM_MAX_READ + 1];
  while (count > 0) {
    int n = count < ROM_MAX_READ ? static_cast<int>(count) : ROM_MAX_READ;
    image.read_nibbles(address, n, text);
    write_text(text, static_cast<size_t>(n));
    address += n;
    count -= n;
  }
}
