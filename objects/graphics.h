// The displays of graphics, libraries and the objects known only by their
// size.
#pragma once

#include "objects/objects.h"

#include <cstdint>

// A graphic object holds its prolog, length, height and width fields, then
// its rows of pixels from this offset on. The display of its digits and the
// picture of its pixels read the rows alike: each starts on a byte, and
// holds a digit for every four pixels.
constexpr int32_t GRAPHIC_ROWS = 20;
// width is a field's value, 0 to FFFFF: neither count can overflow.
inline int32_t graphic_row_digits(int32_t width) { return (width + 3) / 4; }
inline int32_t graphic_row_nibbles(int32_t width) { return 2 * ((width + 7) / 8); }

int32_t show_graphic(DisplayState& d, int32_t address);
int32_t show_library(DisplayState& d, int32_t address);
int32_t show_sized(DisplayState& d, int32_t address, const char* label);
