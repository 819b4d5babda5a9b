// The console: the one output path for all text and the one input layer for
// lines and keys. Nothing outside platform/ writes to stdout or reads stdin,
// sets the terminal or sends it an escape sequence.
//
// What lives where, each file one concern:
//   output.h, output_posix.cpp     the output buffer, failures, batch mode,
//                                  the captures that tests collect output
//                                  with, colour and the styles of parts
//   keys.h, keys.cpp               the key codes and their decoding from a
//                                  source of bytes (pure: a table test
//                                  drives it without a terminal)
//   input_posix.cpp                the queue of the bytes read, the reads of
//                                  lines and keys over it
//   terminal_posix.cpp             termios, the signals that give the
//                                  terminal back, job control, the alternate
//                                  screen, set-up and exit
//   screen_frame.h, .cpp           one screen of a full-screen display
//   line_editor.cpp                the command line's editing (libedit)
//   console_internal.h             what these files share among themselves
// This header brings in the output, the keys and the frame; most callers
// include it alone.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/keys.h"
#include "platform/output.h"
#include "platform/screen_frame.h"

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
// Which lines typed at the prompt join the recall history and its file:
// false leaves a line out (the line that ends every session would else be
// the first that Up recalls). Every non-empty line joins without one.
using RecallFilter = bool (*)(const std::string& line);
void set_recall_filter(RecallFilter filter);

// ---- Full screen ------------------------------------------------------------

// Takes the terminal for a full-screen display: the alternate screen, the
// cursor hidden, keys read one by one without echo. False, changing
// nothing, unless standard input and output are both a terminal. Every way
// out gives the terminal back as it was: leave_full_screen, the end of the
// program, a signal that ends it, and Ctrl-Z (fg takes the screen again and
// the next read_screen_key gives KEY_REDRAW).
bool enter_full_screen();
void leave_full_screen();
// The window's rows and columns now (24 x 80 when it does not tell), at
// most those of the largest frame (platform/screen_frame.h).
void full_screen_size(int* rows, int* columns);
// read_key for a full-screen display: also the events of keys.h, and Alt with
// the left and right arrows. KEY_ESC at the end of input.
int read_screen_key();
// The lines that Up and Down recall while an answer is typed: the command
// lines, or the answers given to searches in this session (kept apart, so
// that a search is recalled among searches).
enum AnswerRecall { RECALL_COMMANDS, RECALL_SEARCHES };
// A line typed on the last row of the screen with the prompt's editing keys,
// Tab completing by completer (the line being one word), starting from the
// text initial; it is not kept in the recall history of command lines. True
// when Enter ended it (the answer may be empty); false on Esc, Ctrl-C, a
// line too long and at the end of input. The cursor stays shown until the
// next frame's end.
bool read_screen_answer(const char* prompt, Completer completer, std::string& answer,
                        const std::string& initial = std::string(), AnswerRecall recalled = RECALL_COMMANDS);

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
