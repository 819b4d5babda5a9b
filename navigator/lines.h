// The lines that the navigator shows: those of the D listing and of the O
// display, built from their records (the text as the commands print it and
// the styled parts of each line), so that they are the same.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "disasm/disasm.h"
#include "platform/console.h"

// A line that goes above a line, on a row of its own, in the style it is
// drawn in: the record that makes it knows what it is.
struct LineAbove {
  std::string text;
  TextStyle style;
};

struct Line {
  int32_t address;
  int32_t next;             // where the line after it begins
  bool object;              // a line of the object display, else of the listing
  bool next_object;         // the display of the line after it
  int32_t object_start;     // for object lines: the top-level object shown
  int32_t object_end;       // and the address after it
  std::vector<LineAbove> above;  // its comment and label lines
  std::string text;         // the line as the command prints it
  // Its styled parts, in order: a code line's from its record, an object
  // line's from the display's records, as O gives them in colour.
  std::vector<StyledPart> parts = {};
  // A line of the listing: of the code, or of the code an object holds.
  bool code = false;
};

// Whether the object display, rather than the listing, is the one for
// address: a prolog of an object kind, or a primitive, lies there.
bool object_lies_at(const RomImage& image, int32_t address);

// The lines at address: the one instruction there with its label lines,
// or (object) the whole top-level object that begins there, as O shows it.
// A primitive gives its heading alone; its code follows as the listing.
void lines_at(const Listing& listing, int32_t address, bool object, std::vector<Line>& out);

// The address a line leads to: a jump, call or GOYES target, a constant
// or address of the instruction that lies in the image, or the pointer that
// an object line holds. -1 for none.
int32_t target_of(const RomImage& image, const Line& line);

