// The display of RPL objects, the O command and the R walk.
//
// A display reads an object and hands its lines to the ObjectSink of its
// DisplayState (objects/records.h): heads, parts of a kind, instructions
// and breaks. The renderers are sinks: the console text of O and R (in
// colour from the parts' kinds), the --json records (dispatch.cpp), the
// collected text with each line's address that the atlas and the
// navigator place, an end alone. A new output is a new sink.
//
// A new object kind is one row of the kinds' table (objects/kinds.cpp):
// its prolog, its shape and size rule (read by the flow's walk too), its
// display function (atomic.cpp, composite.cpp, graphics.cpp), what a
// pointer to it shows and its name in the records.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "disasm/disasm.h"
#include "platform/console.h"
#include "rom/rom.h"

class ObjectSink;

// The state of one display (an O, a walk, the target of a pointer): what it
// reads and prints code with, and where it is. Each display has its own, so
// any number of them may run at once on one workspace.
struct DisplayState {
  explicit DisplayState(const Listing& listing) : listing(listing) {}

  const RomImage& image() const { return listing.workspace.image(); }
  const Names& names() const { return listing.workspace.names(); }

  Listing listing;
  // The nesting of the object shown in the top-level one.
  int16_t depth = 0;
  // Inside the R walk, which leaves some parts of objects out.
  bool walking = false;
  // The display was broken off: every display returns at once.
  bool stopped = false;
  // The calls of show_object in progress.
  int nesting = 0;
  // Where the display hands what it shows (objects/records.h); nullptr:
  // to the console, as O prints it.
  ObjectSink* sink = nullptr;
};

// Displays the object at address and returns the address after it.
// Top-level callers pass reset_depth true.
int32_t show_object(DisplayState& d, int32_t address, bool reset_depth);
// The same into sink.
int32_t show_object(DisplayState& d, ObjectSink& sink, int32_t address);

// The object that ROMPTR library command names, from the image's
// libraries, or -1 when none holds it.
int32_t rom_pointer_target(const Workspace& workspace, int32_t library, int32_t command);
// The names of that object, each with its mark: the tables' and the
// user's (in the form of names given), then its libraries' (LIBRARY_MARK).
std::vector<std::string> rom_pointer_target_names(const Workspace& workspace, const Names& names, int32_t target);

// Whether an object display exists for this prolog: the fixed prologs of
// the object kinds, not the pointers and primitives that any other value is.
bool is_object_prolog(int32_t prolog);

// The O command under --json: a record for the object at address and for
// each object it holds, in the order O shows them, and one for a note that
// breaks the display off.
void print_object_records(DisplayState& d, int32_t address);

// The R command: object after object until five zero nibbles or Esc, or
// before the first object that would begin at or beyond end.
void rom_walk(const Listing& listing, int32_t address, int32_t end = NO_END);

// A word that the user typed, as a message echoes it: each control character
// (below 0x20, and 0x7F) escaped as the displays escape characters, so that
// nothing typed reaches the terminal as a control sequence; every other byte
// stays as typed.
std::string typed_text_shown(const char* text);
