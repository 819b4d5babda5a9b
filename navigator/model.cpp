// The navigator's model. A place's lines are made as the cursor reaches
// them: downwards from the last line's end, upwards only as far as it is
// known what ends where. Following a target keeps the whole place (its
// lines, the first line shown and the cursor) on the back stack, so that
// coming back shows the very same screen.
#include "navigator/model.h"

#include <algorithm>

#include "platform/messages.h"

namespace {

const char MSG_NOTHING_ABOVE[] = N_("rien de connu au-dessus");
const char MSG_NO_TARGET[] = N_("pas de cible sur cette ligne");
const char MSG_NO_ROUTINE[] = N_("routine inconnue ici");
const char MSG_BACK_EMPTY[] = N_("rien en arrière");
const char MSG_FORWARD_EMPTY[] = N_("rien en avant");
const char MSG_END_OF_SPACE[] = N_("fin de l'espace d'adresses");

// The lines a place keeps; those farthest from the cursor go first.
constexpr size_t MOST_LINES = 4096;

// The end of the calculator's address space: no line is made beyond it.
constexpr int32_t SPACE_END = 0x100000;

size_t line_rows(const Line& line) { return line.above.size() + 1; }

}  // namespace

void NavigatorModel::set_rows(int rows) { rows_ = rows > 0 ? rows : 1; }

const char* NavigatorModel::take_message() {
  const char* message = message_;
  message_ = nullptr;
  return message;
}

void NavigatorModel::start(int32_t address) {
  open_at(address);
  fill_screen();
}

void NavigatorModel::append_lines(Place& place, int32_t address, bool object) {
  std::vector<Line> made;
  source_.lines_at(address, object, made);
  for (Line& line : made) place.lines.push_back(std::move(line));
}

void NavigatorModel::open(Place& place, int32_t address, bool object) {
  place = Place{};
  place.generation = generation_;
  append_lines(place, address, object);
}

bool NavigatorModel::extend_below(Place& place) {
  if (place.lines.empty()) return false;
  const Line& last = place.lines.back();
  if (last.next >= SPACE_END || last.next <= last.address) return false;
  size_t before = place.lines.size();
  append_lines(place, last.next, last.next_object);
  return place.lines.size() > before;
}

bool NavigatorModel::extend_above(Place& place) {
  if (place.lines.empty()) return false;
  // An object's neighbour above is, first, what the display of the object
  // that holds both shows there; code's, the instruction that ends there.
  if (place.lines.front().object) return object_above(place) || instruction_above(place);
  return instruction_above(place) || object_above(place);
}

void NavigatorModel::push_above(Place& place, std::vector<Line>& made) {
  made.back().next_object = place.lines.front().object;
  for (auto it = made.rbegin(); it != made.rend(); ++it) place.lines.push_front(std::move(*it));
  place.top += made.size();
  place.cursor += made.size();
}

bool NavigatorModel::instruction_above(Place& place) {
  // Only an instruction that the flow reached and that ends just where the
  // first line begins: a line decoded from any other start could be one
  // that is not there.
  int32_t first = place.lines.front().address;
  if (first <= 0) return false;
  int32_t start = source_.instruction_holding(first - 1);
  if (start < 0 || source_.instruction_holding(first) == start) return false;
  std::vector<Line> made;
  source_.lines_at(start, false, made);
  if (made.size() != 1 || made.front().next != first) return false;
  push_above(place, made);
  return true;
}

bool NavigatorModel::object_above(Place& place) {
  // Only an object that the walk proved whole around the nibble above, and
  // whose display has a line that begins just where the first line begins,
  // or ends there: its lines before that one are what lies above.
  int32_t first = place.lines.front().address;
  if (first <= 0) return false;
  std::vector<int32_t> holding = source_.objects_holding(first - 1);
  // Objects nest a few deep; each try is a whole display.
  if (holding.size() > 4) holding.resize(4);
  for (int32_t start : holding) {
    std::vector<Line> made;
    source_.lines_at(start, true, made);
    if (made.empty()) continue;
    size_t count = 0;
    if (made.back().next == first) {
      count = made.size();
    } else {
      while (count < made.size() && made[count].address < first) ++count;
      if (count == made.size() || made[count].address != first) count = 0;
    }
    if (count == 0) continue;
    made.resize(count);
    push_above(place, made);
    return true;
  }
  return false;
}

// The place made anew with the cursor on address, and up to lines_above
// known lines above it on the screen.
void NavigatorModel::anchor(int32_t address, bool object, size_t lines_above) {
  open(here_, address, object);
  while (here_.cursor < lines_above && extend_above(here_)) {
  }
  here_.top = 0;
  show_cursor_line();
}

void NavigatorModel::to_routine_edge(bool end) {
  int32_t first = -1, last = -1;
  if (!source_.routine_bounds(cursor_line().address, &first, &last)) {
    message_ = MSG_NO_ROUTINE;
    return;
  }
  if (!end) {
    anchor(first, false, 0);
    return;
  }
  if (last < 0) return;
  anchor(last, false, static_cast<size_t>(rows_ > 1 ? rows_ - 1 : 0));
}

bool NavigatorModel::ensure_line(Place& place, size_t index) {
  while (place.lines.size() <= index)
    if (!extend_below(place)) return false;
  return true;
}

void NavigatorModel::fill_screen() { ensure_line(here_, here_.top + static_cast<size_t>(rows_)); }

void NavigatorModel::trim(Place& place) {
  if (place.lines.size() <= MOST_LINES) return;
  // The lines farthest from the cursor go; whole objects at the top stay
  // whole, so that Home and End find their edges.
  size_t excess = place.lines.size() - MOST_LINES;
  if (place.cursor > place.lines.size() / 2) {
    while (excess > 0 || (place.lines.front().object &&
                          place.lines.front().object_start == place.lines[1].object_start &&
                          place.lines.front().address != place.lines.front().object_start)) {
      if (place.top == 0 || place.cursor == 0) break;
      place.lines.pop_front();
      --place.top;
      --place.cursor;
      if (excess > 0) --excess;
    }
  } else {
    while (excess-- > 0 && place.lines.size() > place.top + 1 && place.lines.size() > place.cursor + 1)
      place.lines.pop_back();
  }
}

void NavigatorModel::rebuild(Place& place) {
  if (place.generation == generation_ || place.lines.empty()) return;
  // Names and comments change what lines say, never where they begin: each
  // run of lines that one display made (a code line alone, or the lines of
  // one object, all of it or those above another's) is made again, line for
  // line, and the place keeps its lines, its first line shown and its cursor.
  for (size_t k = 0; k < place.lines.size();) {
    const Line& line = place.lines[k];
    size_t end = k + 1;
    if (line.object)
      while (end < place.lines.size() && place.lines[end].object &&
             place.lines[end].object_start == line.object_start)
        ++end;
    std::vector<Line> made;
    source_.lines_at(line.object ? line.object_start : line.address, line.object, made);
    size_t j = 0;
    while (j < made.size() && made[j].address != line.address) ++j;
    for (; k < end && j < made.size() && made[j].address == place.lines[k].address; ++k, ++j) {
      place.lines[k].text = std::move(made[j].text);
      place.lines[k].above = std::move(made[j].above);
      place.lines[k].parts = std::move(made[j].parts);
    }
    k = end;
  }
  place.generation = generation_;
}

bool NavigatorModel::cursor_shown() const {
  if (here_.cursor < here_.top) return false;
  size_t used = 0;
  for (size_t k = here_.top; k <= here_.cursor; ++k) used += line_rows(here_.lines[k]);
  return used <= static_cast<size_t>(rows_);
}

void NavigatorModel::show_cursor_line() {
  if (here_.lines.empty()) return;
  if (here_.cursor < here_.top) here_.top = here_.cursor;
  while (here_.top < here_.cursor && !cursor_shown()) ++here_.top;
}

void NavigatorModel::move_down(size_t count) {
  if (empty()) return;
  for (; count > 0; --count) {
    if (!ensure_line(here_, here_.cursor + 1)) {
      message_ = MSG_END_OF_SPACE;
      break;
    }
    ++here_.cursor;
  }
  show_cursor_line();
  trim(here_);
}

void NavigatorModel::move_up(size_t count) {
  if (empty()) return;
  for (; count > 0; --count) {
    if (here_.cursor == 0 && !extend_above(here_)) {
      message_ = MSG_NOTHING_ABOVE;
      break;
    }
    --here_.cursor;
  }
  show_cursor_line();
}

size_t NavigatorModel::lines_on_screen() const {
  size_t used = 0, count = 0;
  for (size_t k = here_.top; k < here_.lines.size(); ++k) {
    used += line_rows(here_.lines[k]);
    if (used > static_cast<size_t>(rows_)) break;
    ++count;
  }
  return count > 0 ? count : 1;
}

void NavigatorModel::page_down() {
  if (empty()) return;
  // The screen's last line becomes its first, the cursor staying on the
  // same row.
  int32_t before = here_.lines[here_.top].address;
  ensure_line(here_, here_.top + static_cast<size_t>(rows_));
  size_t step = lines_on_screen();
  if (step > 1) --step;
  size_t offset = here_.cursor - here_.top;
  if (!ensure_line(here_, here_.top + step + offset)) message_ = MSG_END_OF_SPACE;
  here_.top = std::min(here_.top + step, here_.lines.size() - 1);
  here_.cursor = std::min(here_.top + offset, here_.lines.size() - 1);
  show_cursor_line();
  int32_t after = here_.lines[here_.top].address;
  if (after != before) here_.pages_down.emplace_back(before, after);
  trim(here_);
}

bool NavigatorModel::page_back() {
  // Only from the very screen that the last page down left: after other
  // moves the turned pages are forgotten.
  std::vector<std::pair<int32_t, int32_t>>& pages = here_.pages_down;
  if (pages.empty()) return false;
  std::pair<int32_t, int32_t> page = pages.back();
  pages.pop_back();
  if (page.second != here_.lines[here_.top].address) {
    pages.clear();
    return false;
  }
  size_t k = here_.top;
  while (k > 0 && here_.lines[k - 1].address != page.first) --k;
  if (k == 0) {
    // Trimmed away since: counted upwards instead.
    pages.clear();
    return false;
  }
  size_t offset = here_.cursor - here_.top;
  here_.top = k - 1;
  here_.cursor = here_.top + offset;
  show_cursor_line();
  return true;
}

void NavigatorModel::page_up() {
  if (empty() || page_back()) return;
  size_t step = lines_on_screen();
  if (step > 1) --step;
  while (here_.top < step && extend_above(here_)) {
  }
  if (here_.top < step) message_ = MSG_NOTHING_ABOVE;
  size_t moved = std::min(step, here_.top);
  here_.top -= moved;
  here_.cursor -= std::min(here_.cursor, moved);
  if (moved == 0) here_.cursor = here_.top;
  show_cursor_line();
}

void NavigatorModel::to_edge(bool end) {
  if (empty()) return;
  const Line& line = cursor_line();
  if (!line.object) {
    to_routine_edge(end);
    return;
  }
  size_t k = here_.cursor;
  int32_t start = line.object_start;
  if (end) {
    while (ensure_line(here_, k + 1) && here_.lines[k + 1].object && here_.lines[k + 1].object_start == start) ++k;
  } else {
    while (k > 0 && here_.lines[k - 1].object && here_.lines[k - 1].object_start == start) --k;
  }
  here_.cursor = k;
  show_cursor_line();
}

void NavigatorModel::leave_here() {
  back_.push_back(std::move(here_));
  forward_.clear();
}

void NavigatorModel::go_to(int32_t address, bool object) {
  leave_here();
  open(here_, address, object);
}

void NavigatorModel::go_to(int32_t address) {
  leave_here();
  open_at(address);
}

void NavigatorModel::go_into(int32_t object, int32_t address) {
  leave_here();
  open_into(object, address);
}

void NavigatorModel::open_at(int32_t address) {
  const bool object = source_.is_object(address);
  std::vector<int32_t> holding;
  if (!object && source_.instruction_holding(address) < 0) holding = source_.objects_holding(address);
  if (holding.empty()) {
    open(here_, address, object);
    return;
  }
  open_into(holding.front(), address);
}

void NavigatorModel::open_into(int32_t object, int32_t address) {
  open(here_, object, true);
  // An element's line is the object's from there: the cursor on it.
  size_t line = 0;
  while (line + 1 < here_.lines.size() && here_.lines[line + 1].address <= address) ++line;
  move_down(line);
}

void NavigatorModel::follow() {
  int32_t target = empty() ? -1 : source_.target_of(cursor_line());
  if (target < 0) {
    message_ = MSG_NO_TARGET;
    return;
  }
  go_to(target);
}

// Back and forward are one move between the two histories: the place left
// goes on the one, the place taken comes off the other.
void NavigatorModel::step(std::vector<Place>& from, std::vector<Place>& to, const char* empty) {
  if (from.empty()) {
    message_ = empty;
    return;
  }
  to.push_back(std::move(here_));
  here_ = std::move(from.back());
  from.pop_back();
  rebuild(here_);
}

void NavigatorModel::back() { step(back_, forward_, MSG_BACK_EMPTY); }

void NavigatorModel::forward() { step(forward_, back_, MSG_FORWARD_EMPTY); }

void NavigatorModel::toggle_display() {
  if (empty()) return;
  const Line& line = cursor_line();
  int32_t address = line.address;
  bool object = !line.object;
  open(here_, address, object);
}

void NavigatorModel::notes_changed() {
  ++generation_;
  rebuild(here_);
}
