/*
 * Hands a run of nibbles to the display's sink in pieces of at most ROM_MAX_READ, so one fixed
 * buffer serves any count; zero or less sends nothing.
 */
#include "objects/fields.h"

#include "objects/display.h"
#include "objects/objects.h"
#include "rom/rom.h"

void put_nibbles(DisplayState& d, int32_t address, int32_t count) {
  char text[ROM_MAX_READ + 1];
  while (count > 0) {
    int n = count < ROM_MAX_READ ? static_cast<int>(count) : ROM_MAX_READ;
    d.image().read_nibbles(address, n, text);
    put(d, std::string_view(text, static_cast<size_t>(n)));
    address += n;
    count -= n;
  }
}
