// The V command: a full-screen navigator over the listing and the object
// display, that follows calls and pointers and comes back.
//
// Three parts, each knowing only the one below it:
// - the model (navigator/model.h): the lines of a place, the cursor, the
//   first line shown, the moves, following a target and the history of
//   places. It takes its lines from a LineSource, so that it runs without a
//   terminal, in the tests on a made-up address space;
// - the lines (navigator/lines.h): the real source, the lines of the D
//   listing and of the O display at an address, and the target of a line;
// - the screen and the key loop (navigator.cpp): the rows, the status line,
//   the lists of x, f and ? on the whole screen, and the commands that ask
//   for a line. The lists come from the commands' own structures
//   (find_references, routine_lines), a failure that the status line shows
//   comes as a value (NavigatorHooks::resolve).
//
// A new key is one row of the key table (Navigator::BINDINGS in
// navigator.cpp): its keys, the member that it runs and its lines in the
// help. A move belongs in the model, with a test on a fake source; what
// shows or asks something, in navigator.cpp.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "disasm/disasm.h"
#include "platform/console.h"

// What the navigator asks of the command loop, so that an address typed in
// it, and its completion, behave exactly as at the prompt.
struct NavigatorHooks {
  // A typed address or name; false, with the message that says why in
  // failure, when it is neither.
  std::function<bool(const char* token, int32_t* address, std::string& failure)> resolve;
  // Completes the typed address word.
  Completer complete;
  // Changes a note as L and C do: empty when the file holds the change,
  // else their message that says why it was refused or not written (one
  // that could not be written is still made for the session).
  std::function<std::string(const NoteChange&)> change_note;
};

// The view at address until q, its code listed as listing lists it; on a
// terminal only (standard input and output), else a message and nothing
// else.
void navigator_view(const Listing& listing, int32_t address, const NavigatorHooks& hooks);
