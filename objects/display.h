// The display state, owned by the dispatcher and shared with the displays
// that contain other objects.
#pragma once

#include <cstdint>

void raise_display_depth();
void lower_display_depth();
bool rom_walk_active();

// "%05lX  %05lX  " with the address and the prolog, then the indentation of
// the current depth.
void print_object_columns(int32_t address, int32_t prolog);

// Breaks off the display of the current top-level object: prints message
// (one line) and makes every display return without printing more, so that
// data without the end a display relies on cannot produce endless output.
// The next top-level display starts afresh.
void stop_display(const char* message);
bool display_stopped();
