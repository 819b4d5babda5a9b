// The wait between pages: the one place that decides which keys go on.
#include "platform/pager.h"

#include "platform/console.h"
#include "platform/messages.h"

namespace {

const char PAGE_HINT[] = N_(" Entrée, Espace : page suivante   Échap, q : fin ");

// A key that begins a command line: a printable character, or a byte of one
// beyond ASCII.
bool begins_a_line(int key) { return (key > ' ' && key < 0x7F) || (key >= 0x80 && key < 0x100); }

// Waits at the end of a full page; true to show the next one.
bool wait_for_next_page(const Pager& pager) {
  if (batch_mode()) return pager.ends_by_itself;
  if (!console_is_interactive()) {
    for (;;) {
      int key = read_key();
      if (key == KEY_ENTER) return true;
      if (key == KEY_ESC) return false;
    }
  }
  for (;;) {
    int key = read_key_with_hint(PAGE_HINT);
    if (key == KEY_ENTER || key == ' ' || key == KEY_PGDN) return true;
    if (key == KEY_ESC || key == 'q') return false;
    if (begins_a_line(key)) {
      push_input_front(key);
      return false;
    }
  }
}

}  // namespace

Pager start_listing(bool ends_by_itself) { return Pager{0, ends_by_itself}; }

bool pager_turn_page(Pager& pager) {
  if (!wait_for_next_page(pager)) return false;
  pager.lines_on_page = 1;
  return true;
}
