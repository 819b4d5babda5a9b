/*
 * Runs the bytes a Terminal has collected through a libvterm emulator and reads the resulting
 * cells back as text, colour and attributes. feed() is where output enters the emulator, and fed_
 * records how much of the transcript has gone in. The waits alternate feed(), a test of the
 * condition and another read from the terminal. The row and cell queries see just what has been
 * fed so far, so they belong after a wait, not straight after typing.
 */
#include "tests/support/screen.h"

#include <vterm.h>

#include "platform/console.h"

namespace {

// Lead byte first, then six bits per continuation byte: 0x2302 becomes E2 8C 82.
void append_utf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// user must be the bool registered with the callbacks; other properties are acknowledged and
// ignored.
int property_callback(VTermProp prop, VTermValue* value, void* user) {
  if (prop == VTERM_PROP_ALTSCREEN) *static_cast<bool*>(user) = value->boolean != 0;
  return 1;
}

// The initialiser is positional: property_callback has to stay in the fourth slot, settermprop.
const VTermScreenCallbacks CALLBACKS = {nullptr, nullptr, nullptr, property_callback,
                                        nullptr, nullptr, nullptr, nullptr};

}  // namespace

Screen::Screen(Terminal& terminal, int rows, int columns)
    : terminal_(terminal), vt_(vterm_new(rows, columns)), rows_(rows), columns_(columns) {
  vterm_set_utf8(vt_, 1);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_enable_altscreen(screen_, 1);
  // libvterm keeps the pointer to alternate_, so this object must stay where it is while vt_
  // lives; the deleted copy operations help to ensure that.
  vterm_screen_set_callbacks(screen_, &CALLBACKS, &alternate_);
  vterm_screen_reset(screen_, 1);
}

Screen::~Screen() { vterm_free(vt_); }

// With 100 bytes fed and 130 in the transcript, just the last 30 go in. Feeding bytes twice would
// replay their cursor moves and scrolling.
void Screen::feed() {
  const std::string& text = terminal_.text();
  if (fed_ > text.size()) fed_ = 0;  // the transcript was forgotten
  if (fed_ < text.size()) vterm_input_write(vt_, text.data() + fed_, text.size() - fed_);
  fed_ = text.size();
}

bool Screen::wait_until(const std::function<bool()>& done) {
  for (;;) {
    // Output already collected is tested before the next read, which might otherwise wait for
    // bytes that never come.
    feed();
    if (done()) return true;
    if (!terminal_.read_some()) return false;
  }
}

bool Screen::wait_for_text(const std::string& want) {
  return wait_until([&] { return find_row(want) >= 0; });
}

bool Screen::key(const std::string& bytes) {
  // A frame ends with FRAME_END; the key's frame is the next one.
  auto count = [&] {
    size_t n = 0;
    for (size_t at = terminal_.text().find(FRAME_END); at != std::string::npos;
         at = terminal_.text().find(FRAME_END, at + 1))
      ++n;
    return n;
  };
  // Counted before typing: a later count could already include the key's own frame, and the wait
  // would then need one more.
  size_t before = count();
  if (!terminal_.type(bytes)) return false;
  return wait_until([&] { return count() > before; });
}

std::string Screen::row(int r) const {
  std::string out;
  for (int c = 0; c < columns_;) {
    VTermScreenCell cell;
    vterm_screen_get_cell(screen_, VTermPos{r, c}, &cell);
    if (cell.chars[0] == 0) {
      out += ' ';
    } else {
      for (int k = 0; k < VTERM_MAX_CHARS_PER_CELL && cell.chars[k] != 0; ++k) append_utf8(out, cell.chars[k]);
    }
    // A double-width character at column 4 continues at column 6, skipping the cell it covers. The
    // fallback to 1 keeps the loop moving.
    c += cell.width > 0 ? cell.width : 1;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::string Screen::text() const {
  std::string out;
  int last = rows_ - 1;
  while (last >= 0 && row(last).empty()) --last;
  for (int r = 0; r <= last; ++r) out += row(r) + "\n";
  return out;
}

int Screen::find_row(const std::string& want) const {
  for (int r = 0; r < rows_; ++r)
    if (row(r).find(want) != std::string::npos) return r;
  return -1;
}

bool Screen::reverse(int r, int c) const {
  VTermScreenCell cell;
  vterm_screen_get_cell(screen_, VTermPos{r, c}, &cell);
  return cell.attrs.reverse != 0;
}

int Screen::foreground(int r, int c) const {
  VTermScreenCell cell;
  vterm_screen_get_cell(screen_, VTermPos{r, c}, &cell);
  // Tested first, since libvterm flags the default colour separately from its indexed or RGB form.
  // RGB colours give 256, just outside the palette's 0 to 255.
  if (VTERM_COLOR_IS_DEFAULT_FG(&cell.fg)) return -1;
  return VTERM_COLOR_IS_INDEXED(&cell.fg) ? cell.fg.indexed.idx : 256;
}

void Screen::resize(int rows, int columns) {
  // Output collected under the old size has to be laid out at that size, so it goes in before the
  // emulator changes.
  feed();
  rows_ = rows;
  columns_ = columns;
  vterm_set_size(vt_, rows, columns);
  terminal_.resize(rows, columns);
}
