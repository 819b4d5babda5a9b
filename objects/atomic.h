// The displays of the objects that contain no other object. Each takes the
// object's address and returns the address after it.
#pragma once

#include <cstdint>

// count characters from address, 2 nibbles each, as a character object
// shows them.
void show_chars(int32_t address, int32_t count);
// The value of the system binary whose 5-nibble value is at address.
void show_system_binary_value(int32_t address);

int32_t show_system_binary(int32_t address);
int32_t show_real(int32_t address);
int32_t show_extended_real(int32_t address);
int32_t show_complex(int32_t address);
int32_t show_extended_complex(int32_t address);
int32_t show_character(int32_t address);
int32_t show_string(int32_t address);
int32_t show_hex_string(int32_t address);
int32_t show_global_name(int32_t address);
int32_t show_local_name(int32_t address);
int32_t show_rom_pointer(int32_t address);
int32_t show_array(int32_t address);
int32_t show_linked_array(int32_t address);
int32_t show_access_pointer(int32_t address);
