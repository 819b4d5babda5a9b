// The display of RPL objects, the O command and the R walk.
#pragma once

#include <cstdint>
#include <string>

#include "rom/rom.h"

// Displays the object at address and returns the address after it.
// Top-level callers pass reset_depth true.
int32_t show_object(int32_t address, bool reset_depth);

// Whether an object display exists for this prolog: the fixed prologs of
// the object kinds, not the pointers and primitives that any other value is.
bool is_object_prolog(int32_t prolog);

// The R command: object after object until five zero nibbles or Esc, or
// before the first object that would begin at or beyond end.
void rom_walk(int32_t address, int32_t end = NO_END);

// A word that the user typed, as a message echoes it: each control character
// (below 0x20, and 0x7F) escaped as the displays escape characters, so that
// nothing typed reaches the terminal as a control sequence; every other byte
// stays as typed.
std::string typed_text_shown(const char* text);
