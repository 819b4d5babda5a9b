// Pieces of the memory view shared with its tests.
#pragma once

#include <cstdint>

// Draws the 17 lines of the screen that starts at view_address: a header of
// column digits, then 16 rows of 32 nibbles with their characters at both
// byte alignments.
void draw_memory_screen(int32_t view_address);

// count characters into destination, one per pair of nibble digits (0-1,
// 2-3, ...), the first digit the low half of the byte. Bytes 0x20 to 0x7F
// stand for themselves, all others for ".". The caller terminates the text.
void nibbles_to_chars(char* destination, const char* nibbles, int count);
