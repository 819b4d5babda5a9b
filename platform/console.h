// The console: the one output path for all text and the one input layer for
// lines and keys. Nothing outside platform/ writes to stdout or reads stdin.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// ---- Output ---------------------------------------------------------------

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

// Tests: while capturing, text collects in memory instead of going to
// standard output; failures in batch mode collect apart from it.
void start_capture();
std::string take_capture();
std::string take_failure_capture();

// While an OutputCapture lives, what its thread prints (all of the output
// above, failures included) collects in it instead, for displays made on
// several threads at once; other threads print as before. Captures nest:
// the innermost one of a thread collects while it lives.
class OutputCapture {
 public:
  OutputCapture();
  ~OutputCapture();
  OutputCapture(const OutputCapture&) = delete;
  OutputCapture& operator=(const OutputCapture&) = delete;

  // What collected so far; the capture goes on, empty.
  std::string take();

  // The console's side of it.
  std::string text;
  size_t reserved_at = 0;
  OutputCapture* outer;
};

// ---- Input ----------------------------------------------------------------

enum LineStatus { LINE_READ, LINE_TOO_LONG, LINE_ENDLESS, LINE_END };

// Past this many bytes a line is taken for an input without end (a device,
// a file without line ends), which is read no further.
constexpr size_t LINE_BOUND = 4096;

// Reads one line up to LF into buf (a CR just before the LF is dropped). A
// line of more than size - 1 characters is read to its end, discarded and
// reported as LINE_TOO_LONG; one of more than LINE_BOUND is read no further
// than that and reported as LINE_ENDLESS. LINE_END: end of input, nothing
// was read.
LineStatus read_line(char* buf, size_t size);

// Keys beyond the byte range, decoded from the terminal's escape sequences.
enum {
  KEY_ENTER = 13,
  KEY_ESC = 27,
  KEY_UP = 256,
  KEY_DOWN,
  KEY_LEFT,
  KEY_RIGHT,
  KEY_PGUP,
  KEY_PGDN,
  KEY_HOME,
  KEY_END,
  KEY_INSERT,
  KEY_DELETE,
  KEY_OTHER,  // an F-key or any other sequence: one key, never Esc
};

// Waits for one key, without echo. Enter is KEY_ENTER (CR and LF alike).
// At end of input every wait returns KEY_ESC.
int read_key();

// Whether a key is waiting; never waits and never loses the key it sees
// (the next read_key returns it). Always false when standard input is not a
// terminal, so that scripted input is kept for the reads that wait.
bool key_waiting();

// The wait between the pages of a listing: read_key, with the hint (a
// message, translated) shown on a terminal while it waits and erased
// before anything else is written.
int read_key_with_hint(const char* hint);

// The key is read again first, by the next read of a line or a key: on a
// terminal a key typed at a listing's wait begins the next command line.
void push_input_front(int key);

// True from a Ctrl-C on a terminal (once the monitor takes it, below) until
// the next command line is read. While it holds, read_key returns KEY_ESC
// at once and key_waiting is true, so every wait and every poll ends as Esc
// ends it; displays that never poll test it between objects.
bool interrupt_requested();

// Polled between the steps of long outputs (the walk, the link table
// listing, the search): true when the user asked them to stop (Esc waiting
// on a terminal). A key other than Esc that was waiting is dropped. Never
// true in batch mode, so the keys of a script are never taken.
bool stop_requested();

// The prompt of the command loop. On a terminal (standard input and output
// both) the line is edited with libedit, with recall of earlier lines, name
// completion of the address word and Ctrl-C discarding the line; elsewhere
// the prompt is written and read_line reads the line as from a pipe.
LineStatus read_command_line(const char* prompt, char* buf, size_t size);

// What completes the word before the cursor: the texts that may take its
// place, each once (none when the word is not one that completes), the
// same as the list that a second Tab shows, and the part that all of them
// share, which replaces the word when there are several.
struct Completions {
  std::vector<std::string> texts;
  std::vector<std::string> shown;
  std::string common;
};
// before is the line up to the start of the word.
using Completer = void (*)(const std::string& before, const std::string& word, Completions& found);
void set_completer(Completer completer);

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

// The styled parts of a line (without its end), in order.
using LineStyler = void (*)(const std::string& line, std::vector<StyledPart>& parts);
// From now on, until it is set again (nullptr: never), the whole lines
// written to standard output are drawn in colour by styler; captured text
// and failures stay as they are.
void set_line_styler(LineStyler styler);

// ---- Full screen ------------------------------------------------------------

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

// The keys and events of a full-screen display, beyond those of read_key.
enum {
  KEY_ALT_LEFT = KEY_OTHER + 1,
  KEY_ALT_RIGHT,
  KEY_RESIZE,     // the window's size changed: draw again to fit
  KEY_REDRAW,     // continued after a stop: the screen was the shell's
  KEY_INTERRUPT,  // Ctrl-C: leave the display
};

// Takes the terminal for a full-screen display: the alternate screen, the
// cursor hidden, keys read one by one without echo. False, changing
// nothing, unless standard input and output are both a terminal. Every way
// out gives the terminal back as it was: leave_full_screen, the end of the
// program, a signal that ends it, and Ctrl-Z (fg takes the screen again and
// the next read_screen_key gives KEY_REDRAW).
bool enter_full_screen();
void leave_full_screen();
bool full_screen_active();
// The window's rows and columns now (24 x 80 when it does not tell).
void full_screen_size(int* rows, int* columns);
// Ends a screen's text: the cursor hidden again. A frame is whole on the
// terminal once this has arrived.
constexpr char FRAME_END[] = "\x1b[?25l";
// read_key for a full-screen display: also the events above, and Alt with
// the left and right arrows. KEY_ESC at the end of input.
int read_screen_key();
// A line typed on the last row of the screen with the prompt's editing keys,
// Tab completing by completer (the line being one word), starting from the
// text initial; it is not kept in the recall history of command lines. True
// when Enter ended it (the answer may be empty); false on Ctrl-C, a line
// too long and at the end of input. The cursor stays shown until the next
// frame's end.
bool read_screen_answer(const char* prompt, Completer completer, std::string& answer,
                        const std::string& initial = std::string());

// ---- Set-up ---------------------------------------------------------------

// Decides once whether standard input and output are terminals, and arranges
// for the terminal's settings to be restored on every way out (normal exit,
// SIGINT, SIGTERM, SIGHUP).
void console_init();

// Whether standard input and output are both terminals.
bool console_is_interactive();

// From now on, on a terminal, Ctrl-C stops the running command (see
// interrupt_requested) instead of ending the program, and a resize of the
// window redraws the command line.
void console_take_interrupts();

// Tests: reads input from fd instead of standard input, as from a pipe, and
// forgets bytes read ahead from the previous input.
void console_use_input(int fd, bool is_terminal = false);

// Ends the program: flushes the output, restores the terminal, exits.
[[noreturn]] void console_exit(int status);
