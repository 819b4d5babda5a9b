// The frame of a full-screen display: one screen drawn whole.
#pragma once

#include <cstddef>
#include <string>

#include "platform/output.h"

// One screen of a full-screen display, drawn from the top row down and
// written whole by finish(). A row holds at most columns characters (one
// column each, counted in UTF-8), the rest cut; the last row, short of the
// last column, as a character there makes some terminals scroll.
class ScreenFrame {
 public:
  // clear: the screen emptied first (after a resize or another display),
  // else each row overwritten. color: styles in colour; bars always show.
  ScreenFrame(int columns, bool clear, bool color);
  // Appends text to the current row.
  void add(const std::string& text, TextStyle style = STYLE_PLAIN);
  // Ends the current row, the rest of it blank; a bar fills the row.
  void end_row();
  // A whole row of one style.
  void row(const std::string& text, TextStyle style = STYLE_PLAIN) {
    add(text, style);
    end_row();
  }
  // The last row, then the frame written and flushed.
  void finish(const std::string& last_row);

 private:
  size_t room() const;
  std::string out_;
  int columns_;
  bool color_;
  size_t used_ = 0;
  bool bar_ = false;
  bool last_ = false;
};

// Ends a screen's text: the cursor hidden again. A frame is whole on the
// terminal once this has arrived.
constexpr char FRAME_END[] = "\x1b[?25l";
