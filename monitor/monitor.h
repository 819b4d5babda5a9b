// The monitor's start-up and its command loop.
#pragma once

#include <cstdint>

// Start-up from the command line: banner, ROM image, entry tables, then the
// command loop. Returns the exit status.
int run_monitor(int argc, char** argv);

// Prompts, keeps the history and runs commands until Q or end of input.
void command_loop(const char* prompt);

// The token as a hexadecimal number; -1 when it holds anything else or is
// empty. Values of more than 32 bits become 0x7FFFFFFF; values from
// 0x80000000 up come back negative and so count as no number.
int32_t parse_hex_address(const char* token);
