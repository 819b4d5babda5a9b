// The displays of the objects that hold other objects, and of code objects.
#pragma once

#include <cstdint>

int32_t show_list(int32_t address);
int32_t show_symbolic(int32_t address);
int32_t show_program(int32_t address);
int32_t show_unit(int32_t address);
int32_t show_tagged(int32_t address);
int32_t show_directory(int32_t address);
int32_t show_code(int32_t address);
