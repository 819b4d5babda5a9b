// Escape sequences sent:
//   ESC [ H      cursor to line 1, column 1
//   ESC [ 2 J    clear the screen
//   ESC [ K      erase to the end of the row
#include "platform/screen_frame.h"

#include <algorithm>

#include "platform/console_internal.h"
#include "platform/text.h"

ScreenFrame::ScreenFrame(int columns, bool clear, bool color)
    : out_(clear ? "\x1b[H\x1b[2J" : "\x1b[H"), columns_(columns > 1 ? std::min(columns, FRAME_MOST_COLUMNS) : 1), color_(color) {}

size_t ScreenFrame::room() const {
  size_t width = static_cast<size_t>(last_ ? columns_ - 1 : columns_);
  return used_ < width ? width - used_ : 0;
}

void ScreenFrame::add(const std::string& text, TextStyle style) {
  // The first bytes of text that fill the room left.
  size_t count;
  size_t end = utf8_fitting(text, room(), &count);
  if (end == 0) return;
  const char* sgr = style == STYLE_BAR || color_ ? style_start(style) : nullptr;
  if (style == STYLE_BAR) bar_ = true;
  if (sgr != nullptr) out_ += sgr;
  out_.append(text, 0, end);
  if (sgr != nullptr) out_ += STYLE_END;
  used_ += count;
}

void ScreenFrame::end_row() {
  if (bar_) {
    out_ += style_start(STYLE_BAR);
    size_t fill = room();
    out_.append(fill, ' ');
    used_ += fill;
    out_ += STYLE_END;
  }
  // A full row leaves the cursor on its last column, where the erase would
  // take the last character.
  if (used_ < static_cast<size_t>(columns_)) out_ += "\x1b[K";
  out_ += "\r\n";
  used_ = 0;
  bar_ = false;
}

void ScreenFrame::finish(const std::string& last_row) {
  last_ = true;
  add(last_row);
  out_ += "\x1b[K";
  out_ += FRAME_END;
  write_text(out_);
  flush_output();
}
