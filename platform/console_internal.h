// What the files of the console share among themselves and with the line
// editor; nothing outside platform/ includes it.
#pragma once

#include "platform/output.h"

// ---- Output (output_posix.cpp) ----------------------------------------------

// Whether the calling thread's output goes into a capture.
bool output_captured();
// Set once by console_init: whether standard output is a terminal.
void set_stdout_is_terminal(bool yes);
bool stdout_is_terminal();
// The output is flushed when the program ends; registered once, before the
// terminal's own restoring, so that the restoring runs first.
void flush_output_at_exit();
// A write to a standard stream that cannot fail quietly: the program ends
// when it fails.
void write_all(int fd, const char* bytes, size_t n);

// The escape sequence that starts a style (nullptr for STYLE_PLAIN), and
// the one that ends every style.
const char* style_start(TextStyle style);
constexpr char STYLE_END[] = "\x1b[m";

// ---- Terminal (terminal_posix.cpp) ------------------------------------------

// MODE_EDITOR: the line editor has set the terminal its own way.
enum TerminalMode { MODE_ORIGINAL, MODE_LINE, MODE_KEY, MODE_EDITOR };
// The terminal set for reading lines or keys; nothing unless the input is a
// terminal whose settings were saved.
void set_terminal_mode(TerminalMode wanted);
// The shell's settings and screen back, as the program leaves.
void restore_terminal();
// The read end of the pipe that the signal handlers write a byte into, so
// that a wait on the terminal wakes up without a race between a test of the
// flags and the wait; -1 when there is none. drain_wake_pipe empties it.
int wake_fd();
void drain_wake_pipe();
// The flags of the signals, each true while pending.
bool signal_pending();
// Each true once per signal.
bool take_interrupt();
bool take_continued();
bool take_resized();

// The window's size as the terminal of standard output gives it; false
// where it gives none.
bool window_size(int* rows, int* columns);

// Whether the window is larger than the largest frame (FRAME_MOST_ROWS,
// FRAME_MOST_COLUMNS): the line editor is then left out.
bool window_beyond_frame();

// Around a read by the line editor, which sets the terminal its own way;
// first: only the line mode, set before the editor is made so that it
// learns the terminal's settings from it.
void enter_editor_mode(bool first);
void leave_editor_mode();

// ---- Input (input_posix.cpp) ------------------------------------------------

// The file descriptor read, and whether it is a terminal.
int input_fd();
bool input_is_terminal();

enum InputWait { INPUT_BYTE, INPUT_END, INPUT_SIGNAL };

// Waits until a byte is pending (INPUT_BYTE), the input has ended, or a
// signal wants the reader's attention (an interrupt, a continue, a resize).
InputWait wait_for_input();
// The next pending byte; only after INPUT_BYTE.
int take_input_byte();
// Whether a byte is pending or arrives within ms milliseconds.
bool byte_arrives_within(int ms);
