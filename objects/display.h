// What the displays share with the dispatcher: the parts they hand to the
// display's sink (objects/records.h).
#pragma once

#include <cstdint>
#include <string_view>

#include "objects/objects.h"
#include "objects/records.h"

// The columns of a line: the object (or end marker) at address with its
// prolog, at the display's depth. Returns what the sink's ended() takes.
size_t begin_line(DisplayState& d, int32_t address, int32_t prolog);

inline void put(DisplayState& d, std::string_view text, ObjectPartKind kind = ObjectPartKind::TEXT,
                int32_t target = -1) {
  d.sink->part({text, kind, target});
}
// A part formatted as print_text formats (a few dozen bytes at most).
void put_format(DisplayState& d, ObjectPartKind kind, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
// An address as "%05lX", the part's target.
void put_address(DisplayState& d, int32_t address);
inline void put_line_end(DisplayState& d) { put(d, "\n"); }

// Breaks off the display of the current top-level object: the sink gets
// message (one line) and every display returns without showing more (they
// test d.stopped), so that data without the end a display relies on cannot
// produce endless output. The next top-level display starts afresh.
void stop_display(DisplayState& d, const char* message);
