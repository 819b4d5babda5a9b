// The full-screen memory view and the pattern search.
#pragma once

#include <cstdint>

#include "rom/rom.h"

// The M command.
void memory_view(const RomImage& image, int32_t address);

// The S command from start; rest is the command line after the address
// token (the end address and the pattern).
void search_memory(const RomImage& image, int32_t start, const char* rest);

// The first occurrence of pattern (a word as S takes it: hex digits, or a
// string after a double quote) at or after start and below the end of the
// address space; -1 when there is none or the pattern is empty.
int32_t search_first(const RomImage& image, int32_t start, const char* pattern);
