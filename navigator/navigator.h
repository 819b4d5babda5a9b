// The V command: a full-screen navigator over the listing and the object
// display, that follows calls and pointers and comes back.
#pragma once

#include <cstdint>
#include <functional>

#include "disasm/disasm.h"
#include "platform/console.h"

// What the navigator asks of the command loop, so that an address typed in
// it, and its completion, behave exactly as at the prompt.
struct NavigatorHooks {
  // A typed address or name; false, after the message that says why, when
  // it is neither.
  std::function<bool(const char* token, int32_t* address)> resolve;
  // Completes the typed address word.
  Completer complete;
  // Changes a note as L and C do, with their messages; true when the file
  // holds the change.
  std::function<bool(const NoteChange&)> change_note;
};

// The view at address until q, its code listed as listing lists it; on a
// terminal only (standard input and output), else a message and nothing
// else.
void navigator_view(const Listing& listing, int32_t address, const NavigatorHooks& hooks);
