// The console: the one output path for all text and the one input layer for
// lines and keys. Nothing outside platform/ writes to stdout or reads stdin.
#pragma once

#include <cstddef>
#include <string>

// ---- Output ---------------------------------------------------------------

// Formatted text to standard output. Output is buffered and reaches the
// console before every read of a line or a key, and when the program ends.
void print_text(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void write_text(const char* bytes, size_t len);
void write_text(const std::string& text);

// A ROM character of the printable range 0x20 to 0x7F. 0x7F is written as
// "⌂" (its glyph in the calculator's code page), so that columns of
// characters stay aligned on a UTF-8 terminal.
void write_rom_char(int c);
// Appends the same rendering to a text that is printed later.
void append_rom_char(std::string& text, int c);

void flush_output();

// Clears the screen and homes the cursor; only when standard output is a
// terminal (nothing is written into files and pipes).
void clear_screen();

// Tests: while capturing, text collects in memory instead of going to
// standard output.
void start_capture();
std::string take_capture();

// ---- Input ----------------------------------------------------------------

enum LineStatus { LINE_READ, LINE_TOO_LONG, LINE_END };

// Reads one line up to LF into buf (a CR just before the LF is dropped). A
// line of more than size - 1 characters is read to its end, discarded and
// reported as LINE_TOO_LONG. LINE_END: end of input, nothing was read.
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

// ---- Set-up ---------------------------------------------------------------

// Decides once whether standard input and output are terminals, and arranges
// for the terminal's settings to be restored on every way out (normal exit,
// SIGINT, SIGTERM, SIGHUP).
void console_init();

// Tests: reads input from fd instead of standard input, as from a pipe, and
// forgets bytes read ahead from the previous input.
void console_use_input(int fd, bool is_terminal = false);

// Ends the program: flushes the output, restores the terminal, exits.
[[noreturn]] void console_exit(int status);
