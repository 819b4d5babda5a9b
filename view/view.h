// The full-screen memory view and the pattern search.
#pragma once

#include <cstdint>

// The M command.
void memory_view(int32_t address);

// The S command from start; rest is the command line after the address
// token (the end address and the pattern).
void search_memory(int32_t start, const char* rest);
