// The frame of a full-screen display: one screen drawn whole.
#pragma once

#include <cstddef>
#include <string>

#include "platform/output.h"

// One screen of a full-screen display, drawn from the top row down and
// written whole by finish(). A row holds at most columns columns of the
// terminal (a wide character takes two: utf8_fitting), the rest cut; the
// last row, short of the last column, as a character there makes some
// terminals scroll.
// The largest frame drawn, and beyond which the line editor, which keeps
// two copies of the whole window, is left out (its buffers at this size
// take some 16 MB; at 65535 x 65535 they would take gigabytes). No screen
// shows more at a legible size: an 8K screen of 4-pixel cells is 1920
// columns wide and 1080 rows high at 2-pixel rows. A larger window shows
// the frame in its top left corner.
constexpr int FRAME_MOST_ROWS = 1024;
constexpr int FRAME_MOST_COLUMNS = 2048;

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
