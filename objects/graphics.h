// The displays of graphics, libraries and the objects known only by their
// size.
#pragma once

#include <cstdint>

int32_t show_graphic(int32_t address);
int32_t show_library(int32_t address);
int32_t show_sized(int32_t address, const char* label);
