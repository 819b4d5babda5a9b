// The output: the one path of all text to standard output and of failures
// to standard error, buffered; the captures that tests collect it with;
// colour and the styles of the parts of a line.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Formatted text to standard output. Output is buffered and reaches the
// console before every read of a line or a key, and when the program ends.
void print_text(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void write_text(const char* bytes, size_t len);
void write_text(const std::string& text);

// Room for up to n bytes of output, for text built where it is printed (the
// lines of a long listing); commit_output(used) then prints the first used
// bytes of it. Nothing else may print in between.
char* reserve_output(size_t n);
void commit_output(size_t used);

// A ROM character of the printable range 0x20 to 0x7F. 0x7F is written as
// "⌂" (its glyph in the calculator's code page), so that columns of
// characters stay aligned on a UTF-8 terminal.
void write_rom_char(int c);
// Appends the same rendering to a text that is printed later.
void append_rom_char(std::string& text, int c);

// A message, as print_text and write_text print text, in the language of
// the session (platform/messages.h). Listing lines go through print_text
// and write_text, which look nothing up.
void print_message(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void write_message(const char* text);

void flush_output();

// A failure: one line, with the messages of today, in the language of the
// session. Interactive use prints
// it among the output; batch mode writes it to standard error, so that
// standard output carries the output alone. Either way it is noted for
// failure_reported().
void print_failure(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// A warning: shown where a failure is, but no failure.
void print_warning(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Start-up information (which files were opened and loaded), in the
// language of the session: printed in interactive use, left out in batch
// mode.
void print_info(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Whether a failure was printed since the last clear_failure_reported().
bool failure_reported();
void clear_failure_reported();

// Batch mode: commands come from the command line or script files, nothing
// waits for a key, no prompt or banner is shown and failures go to standard
// error. Off unless set at start-up.
void set_batch_mode(bool on);
bool batch_mode();

// Clears the screen and homes the cursor; only when standard output is a
// terminal (nothing is written into files and pipes).
void clear_screen();

// The terminal's width in columns while standard output is a terminal (80
// when it does not tell); 0 when standard output is a file or a pipe, whose
// lines have no width to keep to.
int terminal_columns();

// ---- Capture ----------------------------------------------------------------

// While an OutputCapture lives, what its thread prints (all of the output
// above) collects in it instead of reaching standard output and standard
// error; other threads print as before. Captures nest: the innermost one of
// a thread collects while it lives. A captured text is never coloured, and
// no escape sequence for the screen goes into it.
class OutputCapture {
 public:
  // Where failures and warnings go.
  enum Failures {
    // Into the text, as a display made for another output shows them, and
    // not noted for failure_reported(): the process failed at nothing.
    FAILURES_IN_TEXT,
    // As the standard streams take them: in batch mode apart from the text
    // (take_failures), else into it; noted for failure_reported().
    FAILURES_AS_STREAMS,
  };
  explicit OutputCapture(Failures failures = FAILURES_IN_TEXT);
  ~OutputCapture();
  OutputCapture(const OutputCapture&) = delete;
  OutputCapture& operator=(const OutputCapture&) = delete;

  // What collected so far; the capture goes on, empty.
  std::string take();
  std::string take_failures();

 private:
  friend struct CaptureSink;
  std::string text_;
  std::string failures_;
  Failures failure_mode_;
  size_t reserved_at_ = 0;
  OutputCapture* outer_;
};

// Tests, in the shape of a pair of calls: start_capture begins a capture of
// the calling thread with FAILURES_AS_STREAMS (a capture begun before and
// not yet taken starts over, empty); take_capture ends it and gives its
// text, take_failure_capture the failures that it kept apart.
void start_capture();
std::string take_capture();
std::string take_failure_capture();

// ---- Colour -----------------------------------------------------------------

// Colour as --color gives it. The full-screen displays follow
// color_wanted(); the other output is coloured only when it was always.
enum ColorChoice { COLOR_AUTO, COLOR_ALWAYS, COLOR_NEVER };
void set_color_choice(ColorChoice choice);
ColorChoice color_choice_given();
// always: yes; never: no; auto: when standard output is a terminal whose
// TERM is set and not "dumb", and NO_COLOR is unset or empty.
bool color_wanted();

// How a part of a line is drawn in colour: colours of middle
// lightness and the terminal's own foreground, readable on light and dark
// backgrounds alike. A bar (the cursor's line, a status line) is reverse
// video, coloured or not.
enum TextStyle {
  STYLE_PLAIN,
  STYLE_ADDRESS,
  STYLE_NIBBLES,
  STYLE_MNEMONIC,
  STYLE_NAME,
  STYLE_COMMENT,
  STYLE_LABEL,
  STYLE_BAR,
};

// A part of a line: its bytes from start, and its style.
struct StyledPart {
  size_t start;
  size_t length;
  TextStyle style;
};
// While styled output is on, text written with write_styled reaches
// standard output in the colour of its style; off (the default), and always
// in captured text and failures, it is written as it is. The renderers of
// records that know their parts' kinds draw colour this way.
void set_styled_output(bool on);
bool styled_output();
void write_styled(const char* bytes, size_t len, TextStyle style);
// A whole line and its end, each of its parts (in order, within the line)
// in its style.
void write_styled_line(const std::string& line, const std::vector<StyledPart>& parts);
