// What a person would see on a Terminal: its output run through a terminal
// emulator (libvterm), read back row by row.
#pragma once

#include <functional>
#include <string>

#include "tests/support/process.h"

struct VTerm;
struct VTermScreen;

class Screen {
 public:
  explicit Screen(Terminal& terminal, int rows = 24, int columns = 80);
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;
  ~Screen();

  // Reads the terminal's output on until done() holds of the screen; false
  // when the output stops first (after the terminal's silence limit).
  bool wait_until(const std::function<bool()>& done);
  // Until some row holds text.
  bool wait_for_text(const std::string& text);
  // Types keys and waits until the screen's last frame is whole: every key
  // of the view ends with one.
  bool key(const std::string& bytes);

  // The text of a row, its trailing blanks dropped.
  std::string row(int r) const;
  // Every row, each ending "\n", trailing blank rows dropped.
  std::string text() const;
  // The first row that holds text, or -1.
  int find_row(const std::string& text) const;
  // Whether the cell is drawn in reverse video, and its foreground's
  // palette index (-1 for the default colour).
  bool reverse(int r, int c) const;
  int foreground(int r, int c) const;
  // Whether the alternate screen is on.
  bool alternate() const { return alternate_; }
  // Changes the size of both the pseudo-terminal and the emulator.
  void resize(int rows, int columns);
  int rows() const { return rows_; }

 private:
  void feed();

  Terminal& terminal_;
  VTerm* vt_;
  VTermScreen* screen_;
  int rows_;
  int columns_;
  size_t fed_ = 0;
  bool alternate_ = false;
};
