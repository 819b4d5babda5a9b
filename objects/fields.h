// The readers of object fields, shared by the dispatcher and every display.
#pragma once

#include <cstdint>

#include "rom/rom.h"

// The 5-nibble field at address: a prolog, a pointer, a length, a count.
inline int32_t read_field(const RomImage& image, int32_t address) { return image.read_value(address, 5); }

struct DisplayState;
// count nibbles from address as digits in address order, a text part of
// the display.
void put_nibbles(DisplayState& d, int32_t address, int32_t count);
