// The displays of the objects that contain no other object. Each takes the
// object's address and returns the address after it.
#pragma once

#include "objects/objects.h"

#include <cstdint>

// count characters from address, 2 nibbles each, as a character object
// shows them.
void show_chars(DisplayState& d, int32_t address, int32_t count);
// The value of the system binary whose 5-nibble value is at address.
void show_system_binary_value(DisplayState& d, int32_t address);

int32_t show_system_binary(DisplayState& d, int32_t address);
int32_t show_real(DisplayState& d, int32_t address);
int32_t show_extended_real(DisplayState& d, int32_t address);
int32_t show_complex(DisplayState& d, int32_t address);
int32_t show_extended_complex(DisplayState& d, int32_t address);
int32_t show_character(DisplayState& d, int32_t address);
int32_t show_string(DisplayState& d, int32_t address);
int32_t show_hex_string(DisplayState& d, int32_t address);
int32_t show_global_name(DisplayState& d, int32_t address);
int32_t show_local_name(DisplayState& d, int32_t address);
int32_t show_rom_pointer(DisplayState& d, int32_t address);
int32_t show_array(DisplayState& d, int32_t address);
int32_t show_linked_array(DisplayState& d, int32_t address);
int32_t show_access_pointer(DisplayState& d, int32_t address);
