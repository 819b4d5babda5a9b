// The display of RPL objects, the O command and the R walk.
#pragma once

#include <cstdint>
#include <string>

// Displays the object at address and returns the address after it.
// Top-level callers pass reset_depth true.
int32_t show_object(int32_t address, bool reset_depth);

// The R command: object after object until five zero nibbles or Esc.
void rom_walk(int32_t address);

// A word that the user typed, as a message echoes it: each control character
// (below 0x20, and 0x7F) escaped as the displays escape characters, so that
// nothing typed reaches the terminal as a control sequence; every other byte
// stays as typed.
std::string typed_text_shown(const char* text);
