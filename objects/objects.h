// The display of RPL objects, the O command and the R walk.
#pragma once

#include <cstdint>

// Displays the object at address and returns the address after it.
// Top-level callers pass reset_depth true.
int32_t show_object(int32_t address, bool reset_depth);

// The R command: object after object until five zero nibbles or Esc.
void rom_walk(int32_t address);
