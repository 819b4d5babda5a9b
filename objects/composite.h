// The displays of the objects that hold other objects, and of code objects.
#pragma once

#include "objects/objects.h"

#include <cstdint>

int32_t show_list(DisplayState& d, int32_t address);
int32_t show_symbolic(DisplayState& d, int32_t address);
int32_t show_program(DisplayState& d, int32_t address);
int32_t show_unit(DisplayState& d, int32_t address);
int32_t show_tagged(DisplayState& d, int32_t address);
int32_t show_directory(DisplayState& d, int32_t address);
int32_t show_code(DisplayState& d, int32_t address);
