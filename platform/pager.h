// Paging of long listings: a page of lines, then a wait for the user's
// word to go on. Every paged listing (the D listing, the code of primitive
// objects, and the listings that come after them) goes through here, so the
// keys and the page length are the same everywhere.
#pragma once

// The state of one listing; start one per listing with start_listing.
struct Pager {
  int lines_on_page;
  // True for a listing that ends by itself (a range, a list of names); false
  // for one that would run on until the user stops it.
  bool ends_by_itself;
};

constexpr int PAGE_LINES = 20;

Pager start_listing(bool ends_by_itself);

// Call before each line that counts toward the page (lines that only head
// or label another, such as a label above an instruction, are printed in
// the same turn and do not count). Once a page is full this waits: Enter
// goes on to the next page, Esc ends the listing, other keys are ignored.
// Returns false when the listing is to end, before the line is printed.
//
// In batch mode nothing waits: a listing that ends by itself runs to its
// end, one that would not ends after its first page.
//
// Inline, since a full listing calls it some 330,000 times and only every
// twentieth call has anything to decide.
bool pager_turn_page(Pager& pager);
inline bool pager_next_line(Pager& pager) {
  if (pager.lines_on_page == PAGE_LINES) return pager_turn_page(pager);
  ++pager.lines_on_page;
  return true;
}
