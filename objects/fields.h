// The readers of object fields, shared by the dispatcher and every display.
#pragma once

#include <cstdint>

#include "rom/rom.h"

// The 5-nibble field at address: a prolog, a pointer, a length, a count.
inline int32_t read_field(const RomImage& image, int32_t address) { return image.read_value(address, 5); }

// Prints count nibbles from address as digits in address order.
void print_nibbles(const RomImage& image, int32_t address, int32_t count);
