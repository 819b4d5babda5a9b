// The readers of object fields, shared by the dispatcher and every display.
#pragma once

#include <cstdint>

// The 5-nibble field at address: a prolog, a pointer, a length, a count.
int32_t read_field(int32_t address);

// Prints count nibbles from address as digits in address order.
void print_nibbles(int32_t address, int32_t count);
