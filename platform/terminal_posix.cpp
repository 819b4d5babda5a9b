// The terminal: its settings (lines, keys, the line editor's), the signals
// that must give them back, job control, and the alternate screen of the
// full-screen displays.
//
// Escape sequences sent:
//   ESC [ ? 1049 h / l   the alternate screen, taken / given back
//   ESC [ ? 25 l / h     the cursor hidden / shown
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/console.h"
#include "platform/console_internal.h"
#include "platform/screen_frame.h"
#include "platform/file.h"

namespace {

struct termios saved_termios;
bool have_saved = false;
// Read by the signal handlers.
volatile sig_atomic_t mode = MODE_ORIGINAL;

// Job control. A stop hands the terminal back in its original settings and
// keeps the ones in force, so that the continue can put them back: the
// interrupted read then goes on in the mode it needs.
struct termios stopped_settings;
volatile sig_atomic_t settings_to_resume = 0;
volatile sig_atomic_t continued = 0;

// Ctrl-C on a terminal, once the monitor takes it: it stays pending until
// the next command line is read, so that every level of a nested display
// sees it and ends. A resize and a continue need a redraw. Each handler
// writes a byte into the wake pipe, so that a read waiting on the terminal
// wakes up without a race between a test of the flags and the wait.
volatile sig_atomic_t interrupt_pending = 0;
volatile sig_atomic_t resized = 0;
bool interrupts_taken = false;
int wake_pipe[2] = {-1, -1};

void wake_reader() {
  if (wake_pipe[1] >= 0) {
    char c = 0;
    ssize_t ignored = ::write(wake_pipe[1], &c, 1);
    (void)ignored;  // a full pipe wakes the reader all the same
  }
}

void on_interrupt(int) {
  int saved_errno = errno;
  interrupt_pending = 1;
  wake_reader();
  errno = saved_errno;
}

void on_resize(int) {
  int saved_errno = errno;
  resized = 1;
  wake_reader();
  errno = saved_errno;
}

// A shell that has put the monitor in the background owns the terminal's
// settings: only a process in the foreground may change them.
bool in_foreground() { return tcgetpgrp(input_fd()) == getpgrp(); }

// Sets the terminal from a signal handler. With SIGTTOU blocked, a process
// that is no longer in the foreground is not stopped for trying.
void set_terminal_in_handler(const struct termios* settings) {
  sigset_t ttou, old;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  sigprocmask(SIG_BLOCK, &ttou, &old);
  if (in_foreground()) tcsetattr(input_fd(), TCSANOW, settings);
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

// A full-screen display holds the alternate screen. The handlers give the
// shell's screen back with one write of their own: whatever the output
// buffer holds is part of a frame that is drawn anew anyway.
const char SCREEN_TAKE[] = "\x1b[?1049h";
const char SCREEN_GIVE[] = "\x1b[?25h\x1b[?1049l";
volatile sig_atomic_t full_screen = 0;
// Stopped while full screen: the continue takes the screen again.
volatile sig_atomic_t screen_to_resume = 0;

void give_screen_in_handler() {
  ssize_t ignored = ::write(STDOUT_FILENO, SCREEN_GIVE, sizeof SCREEN_GIVE - 1);
  (void)ignored;  // nothing more can be done from a handler
}

void on_signal(int sig) {
  // The default action then ends the process with the signal's own status.
  // A stopped monitor gave the terminal back already.
  if (have_saved && mode != MODE_ORIGINAL && !settings_to_resume)
    set_terminal_in_handler(&saved_termios);
  if (full_screen && !screen_to_resume) give_screen_in_handler();
  signal(sig, SIG_DFL);
  raise(sig);
}

// Continued in the background (bg), the settings wait for the next
// continue in the foreground; a read there stops the monitor first.
void resume_settings() {
  if (screen_to_resume && in_foreground()) {
    ssize_t ignored = ::write(STDOUT_FILENO, SCREEN_TAKE, sizeof SCREEN_TAKE - 1);
    (void)ignored;
    screen_to_resume = 0;
    continued = 1;
    wake_reader();
  }
  if (settings_to_resume && in_foreground()) {
    set_terminal_in_handler(&stopped_settings);
    settings_to_resume = 0;
    continued = 1;
    wake_reader();
  }
}

void on_continue(int) {
  int saved_errno = errno;
  resume_settings();
  errno = saved_errno;
}

void on_stop(int);

void install_stop_handler() {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = on_stop;
  // The continue's handler waits until the stop's has finished.
  sigemptyset(&sa.sa_mask);
  sigaddset(&sa.sa_mask, SIGCONT);
  sigaction(SIGTSTP, &sa, nullptr);
}

void on_stop(int) {
  int saved_errno = errno;
  if (full_screen && !screen_to_resume && in_foreground()) {
    give_screen_in_handler();
    screen_to_resume = 1;
  }
  if (have_saved && mode != MODE_ORIGINAL && !settings_to_resume && in_foreground() &&
      tcgetattr(input_fd(), &stopped_settings) == 0) {
    settings_to_resume = 1;
    set_terminal_in_handler(&saved_termios);
  }
  // Stop for real: the default action, with SIGTSTP let through.
  signal(SIGTSTP, SIG_DFL);
  sigset_t tstp;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
  raise(SIGTSTP);
  // Continued, or never stopped: the kernel does not stop a process group
  // that no shell watches (an orphaned one), and no SIGCONT follows.
  resume_settings();
  install_stop_handler();
  errno = saved_errno;
}

bool take_flag(volatile sig_atomic_t& flag) {
  if (!flag) return false;
  flag = 0;
  return true;
}

}  // namespace

void restore_terminal() {
  if (full_screen) {
    flush_output();
    give_screen_in_handler();
    full_screen = 0;
  }
  if (have_saved && mode != MODE_ORIGINAL) {
    if (!settings_to_resume) set_terminal_in_handler(&saved_termios);
    mode = MODE_ORIGINAL;
  }
}

void set_terminal_mode(TerminalMode wanted) {
  if (!input_is_terminal() || !have_saved || mode == wanted) return;
  struct termios t = saved_termios;
  if (wanted == MODE_KEY) {
    // Single keys without echo; Enter arrives as CR. OPOST and ISIG stay on,
    // so "\n" still returns the carriage and Ctrl-C still interrupts.
    t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    t.c_iflag &= ~static_cast<tcflag_t>(ICRNL);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
  } else {
    // Lines: the terminal edits and echoes them.
    t.c_lflag |= ICANON | ECHO;
    t.c_iflag |= ICRNL;
  }
  // The handlers that put the original settings back go by mode: they must
  // never see the terminal in one mode and the variable in the other.
  sigset_t handled, old;
  sigemptyset(&handled);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGTSTP, SIGCONT}) sigaddset(&handled, sig);
  sigprocmask(SIG_BLOCK, &handled, &old);
  // TCSANOW, not TCSAFLUSH: keys typed ahead must not be dropped.
  tcsetattr(input_fd(), TCSANOW, &t);
  mode = wanted;
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

int wake_fd() { return wake_pipe[0]; }

void drain_wake_pipe() {
  char buf[64];
  while (::read(wake_pipe[0], buf, sizeof buf) > 0) {
  }
}

bool signal_pending() { return interrupt_pending || continued || resized; }
bool take_interrupt() { return take_flag(interrupt_pending); }
bool take_continued() { return take_flag(continued); }
bool take_resized() { return take_flag(resized); }
bool interrupt_requested() { return interrupt_pending != 0; }

void enter_editor_mode(bool first) {
  // The editor learns the terminal's own settings from the line mode; from
  // then on, keys typed before it takes the terminal arrive one by one and
  // unechoed, as it reads them (a Ctrl-D in line mode would be lost).
  if (first) {
    set_terminal_mode(MODE_LINE);
    return;
  }
  set_terminal_mode(MODE_KEY);
  mode = MODE_EDITOR;
}

void leave_editor_mode() {
  // The editor puts back the settings it found, or leaves the key mode when
  // keys were waiting as it began: in any case not a mode of ours, so the
  // next wait sets its own.
  mode = MODE_EDITOR;
}

bool console_is_interactive() { return input_is_terminal() && stdout_is_terminal() && have_saved; }

// ---- Full screen ------------------------------------------------------------

bool enter_full_screen() {
  if (!console_is_interactive()) return false;
  set_terminal_mode(MODE_KEY);
  // The flag first: a signal between the two then gives back a screen that
  // was never taken, which the terminal ignores.
  full_screen = 1;
  write_text(SCREEN_TAKE, sizeof SCREEN_TAKE - 1);
  flush_output();
  return true;
}

void leave_full_screen() {
  if (!full_screen) return;
  write_text(SCREEN_GIVE, sizeof SCREEN_GIVE - 1);
  flush_output();
  full_screen = 0;
}

bool window_size(int* rows, int* columns) {
  struct winsize ws;
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0) return false;
  *rows = ws.ws_row;
  *columns = ws.ws_col;
  return true;
}

bool window_beyond_frame() {
  int rows, columns;
  return window_size(&rows, &columns) && (rows > FRAME_MOST_ROWS || columns > FRAME_MOST_COLUMNS);
}

void full_screen_size(int* rows, int* columns) {
  int r, c;
  bool known = window_size(&r, &c) && r > 0 && c > 0;
  *rows = known ? std::min(r, FRAME_MOST_ROWS) : 24;
  *columns = known ? std::min(c, FRAME_MOST_COLUMNS) : 80;
}

// ---- Set-up ---------------------------------------------------------------

void console_init() {
  ignore_file_size_signal();
  set_stdout_is_terminal(isatty(STDOUT_FILENO) == 1);
  console_use_input(STDIN_FILENO, isatty(STDIN_FILENO) == 1);
  flush_output_at_exit();
  if (input_is_terminal() && tcgetattr(input_fd(), &saved_termios) == 0) {
    have_saved = true;
    if (wake_pipe[0] < 0 && pipe2(wake_pipe, O_NONBLOCK | O_CLOEXEC) != 0) wake_pipe[0] = wake_pipe[1] = -1;
    static bool registered = false;
    if (!registered) {
      registered = true;
      std::atexit(restore_terminal);
      struct sigaction sa;
      std::memset(&sa, 0, sizeof sa);
      sigemptyset(&sa.sa_mask);
      sa.sa_handler = on_signal;
      sigaction(SIGINT, &sa, nullptr);
      sigaction(SIGTERM, &sa, nullptr);
      sigaction(SIGHUP, &sa, nullptr);
      install_stop_handler();
      sa.sa_handler = on_continue;
      sigaction(SIGCONT, &sa, nullptr);
    }
  }
}

void console_take_interrupts() {
  if (!console_is_interactive() || interrupts_taken) return;
  interrupts_taken = true;
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sigemptyset(&sa.sa_mask);
  // No SA_RESTART: a wait on the terminal wakes up.
  sa.sa_handler = on_interrupt;
  sigaction(SIGINT, &sa, nullptr);
  sa.sa_handler = on_resize;
  sigaction(SIGWINCH, &sa, nullptr);
}

void console_exit(int status) {
  flush_output();
  restore_terminal();
  std::exit(status);
}
