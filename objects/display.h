// What the displays that contain other objects share with the dispatcher.
#pragma once

#include <cstdint>

#include "objects/objects.h"

// "%05lX  %05lX  " with the address and the prolog, then the indentation of
// the display's depth.
void print_object_columns(DisplayState& d, int32_t address, int32_t prolog);

// Breaks off the display of the current top-level object: prints message
// (one line) and makes every display return without printing more (they
// test d.stopped), so that data without the end a display relies on cannot
// produce endless output. The next top-level display starts afresh.
void stop_display(DisplayState& d, const char* message);
