// The wait between pages: the one place that decides which keys go on.
#include "platform/pager.h"

#include "platform/console.h"

namespace {

// Waits at the end of a full page; true to show the next one.
bool wait_for_next_page(const Pager& pager) {
  if (batch_mode()) return pager.ends_by_itself;
  for (;;) {
    int key = read_key();
    if (key == KEY_ENTER) return true;
    if (key == KEY_ESC) return false;
  }
}

}  // namespace

Pager start_listing(bool ends_by_itself) { return Pager{0, ends_by_itself}; }

bool pager_next_line(Pager& pager) {
  if (pager.lines_on_page == PAGE_LINES) {
    if (!wait_for_next_page(pager)) return false;
    pager.lines_on_page = 0;
  }
  ++pager.lines_on_page;
  return true;
}
