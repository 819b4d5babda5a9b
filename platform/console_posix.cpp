// The console on a POSIX terminal, a pipe or a file.
//
// Escape sequences sent:
//   ESC [ H      cursor to line 1, column 1
//   ESC [ 2 J    clear the screen
//   ESC [ ? 1049 h / l   the alternate screen, taken / given back
//   ESC [ ? 25 l / h     the cursor hidden / shown
// Escape sequences decoded as one key (ESC [ is CSI, ESC O is SS3):
//   CSI A / B / C / D, SS3 A / B / C / D     arrows up, down, right, left
//   CSI H, SS3 H, CSI 1 ~, CSI 7 ~            Home
//   CSI F, SS3 F, CSI 4 ~, CSI 8 ~            End
//   CSI 5 ~ / CSI 6 ~                         PgUp / PgDn
//   CSI 1 ; 3 D / C, ESC CSI D / C, ESC SS3 D / C
//                       Alt-Left / Alt-Right, in full-screen displays only
//   CSI 2 ~ / CSI 3 ~                         Insert / Delete
//   SS3 P..S, CSI n ~ (F-keys), anything else KEY_OTHER
// A lone ESC is told from the start of a sequence by a short wait for the
// byte that would follow it.
#include "platform/console.h"
#include "platform/console_internal.h"
#include "platform/file.h"
#include "platform/messages.h"
#include "platform/text.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// ---- Output buffer ----------------------------------------------------------

// Large enough that long listings into a file or a pipe cost few writes (a
// full listing of the ROM is some 12 MB).
constexpr size_t OUT_CAPACITY = 1 << 18;
char out_buf[OUT_CAPACITY];
size_t out_len = 0;
bool capturing = false;
std::string capture;
std::string failure_capture;
bool batch = false;
bool failed = false;
bool stdout_is_tty = false;
bool flush_registered = false;
// Where reserve_output lets text be built when it cannot be built in place.
std::string reserved_apart;
bool reserved_in_place = false;

// The capture of this thread, if any: it takes precedence over the rest.
thread_local OutputCapture* thread_capture = nullptr;

void restore_terminal();

// A write to standard output or standard error that fails ends the program,
// as the common command-line tools end: a reader that has gone (a closed
// pipe) quietly, with the status of SIGPIPE; any other failure (a full
// disk, a file over its size limit) with a message on standard error, if it
// can still take one, and status 1. Output that goes nowhere must not pass
// for output made.
[[noreturn]] void output_failed(int fd, int error) {
  remove_temporary_files();
  restore_terminal();
  if (error == EPIPE) {
    signal(SIGPIPE, SIG_DFL);
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    sigprocmask(SIG_UNBLOCK, &pipe_signal, nullptr);
    raise(SIGPIPE);
  }
  if (fd == STDOUT_FILENO) {
    char message[256];
    int n = std::snprintf(message, sizeof message,
                          message_text(N_("%s: écriture de la sortie standard impossible (%d) : %s\n")),
                          program_invocation_short_name, error, std::strerror(error));
    if (n > 0) file_write_all(STDERR_FILENO, message, std::min(static_cast<size_t>(n), sizeof message - 1), nullptr);
  }
  _exit(1);
}

void write_all(int fd, const char* p, size_t n) {
  int error = 0;
  if (!file_write_all(fd, p, n, &error)) output_failed(fd, error);
}

void at_exit_flush() { flush_output(); }

LineStyler line_styler = nullptr;
std::string styled;
std::vector<StyledPart> styled_parts;
const char* sgr_of(TextStyle style);
const char SGR_RESET[] = "\x1b[m";

// The buffer's whole lines in colour; the rest of a line that is still
// being written waits for its end in the buffer when keep_tail, else goes
// as it is.
void flush_styled(bool keep_tail) {
  styled.clear();
  size_t at = 0;
  for (;;) {
    const char* end = static_cast<const char*>(std::memchr(out_buf + at, '\n', out_len - at));
    if (end == nullptr) break;
    size_t line_end = static_cast<size_t>(end - out_buf);
    std::string line(out_buf + at, line_end - at);
    line_styler(line, styled_parts);
    size_t done = 0;
    for (const StyledPart& part : styled_parts) {
      if (part.start < done || part.start + part.length > line.size()) break;
      styled.append(line, done, part.start - done);
      const char* sgr = sgr_of(part.style);
      if (sgr != nullptr) styled += sgr;
      styled.append(line, part.start, part.length);
      if (sgr != nullptr) styled += SGR_RESET;
      done = part.start + part.length;
    }
    styled.append(line, done, std::string::npos);
    styled += '\n';
    at = line_end + 1;
  }
  size_t tail = out_len - at;
  // A tail that fills the buffer alone goes, as it must.
  if (keep_tail && at > 0) {
    std::memmove(out_buf, out_buf + at, tail);
    out_len = tail;
  } else {
    styled.append(out_buf + at, tail);
    out_len = 0;
  }
  write_all(STDOUT_FILENO, styled.data(), styled.size());
}

// Writes the buffer out; full: it was too full for the next text.
void flush_out(bool full) {
  if (out_len == 0) return;
  if (line_styler != nullptr) {
    flush_styled(full);
    return;
  }
  write_all(STDOUT_FILENO, out_buf, out_len);
  out_len = 0;
}

void append_out(const char* p, size_t n) {
  if (OutputCapture* c = thread_capture) {
    c->text.append(p, n);
    return;
  }
  if (capturing) {
    capture.append(p, n);
    return;
  }
  if (!flush_registered) {
    flush_registered = true;
    std::atexit(at_exit_flush);
  }
  if (out_len + n > OUT_CAPACITY) {
    flush_out(true);
    if (out_len + n > OUT_CAPACITY) flush_output();
    if (n > OUT_CAPACITY) {
      write_all(STDOUT_FILENO, p, n);
      return;
    }
  }
  std::memcpy(out_buf + out_len, p, n);
  out_len += n;
}

// ---- Terminal state -------------------------------------------------------

int in_fd = STDIN_FILENO;
bool in_is_tty = false;
bool at_end = false;

// Bytes read ahead (while telling Esc from a sequence, or while polling);
// they are handed out before anything new is read. Input piped ahead comes
// in reads of this size.
constexpr size_t PENDING_CAPACITY = 4096;
unsigned char pending[PENDING_CAPACITY];
size_t pending_start = 0;
size_t pending_len = 0;

struct termios saved_termios;
bool have_saved = false;
// MODE_EDITOR: the line editor has set the terminal its own way.
enum Mode { MODE_ORIGINAL, MODE_LINE, MODE_KEY, MODE_EDITOR };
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
bool in_foreground() { return tcgetpgrp(in_fd) == getpgrp(); }

// Sets the terminal from a signal handler. With SIGTTOU blocked, a process
// that is no longer in the foreground is not stopped for trying.
void set_terminal_in_handler(const struct termios* settings) {
  sigset_t ttou, old;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  sigprocmask(SIG_BLOCK, &ttou, &old);
  if (in_foreground()) tcsetattr(in_fd, TCSANOW, settings);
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
      tcgetattr(in_fd, &stopped_settings) == 0) {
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

void set_mode(Mode wanted) {
  if (!in_is_tty || !have_saved || mode == wanted) return;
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
  tcsetattr(in_fd, TCSANOW, &t);
  mode = wanted;
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

// ---- Bytes ----------------------------------------------------------------

void push_front(const unsigned char* bytes, size_t n) {
  // Only a handful of bytes are ever pushed back; keep them in front of
  // whatever is pending.
  if (n == 0) return;
  if (pending_len + n > PENDING_CAPACITY) n = PENDING_CAPACITY - pending_len;
  std::memmove(pending + n, pending + pending_start, pending_len);
  std::memcpy(pending, bytes, n);
  pending_start = 0;
  pending_len += n;
}

// Reads more bytes into the pending queue; false at end of input.
bool fill_pending() {
  if (at_end) return false;
  if (pending_start > 0) {
    std::memmove(pending, pending + pending_start, pending_len);
    pending_start = 0;
  }
  for (;;) {
    ssize_t r = ::read(in_fd, pending + pending_len, PENDING_CAPACITY - pending_len);
    if (r > 0) {
      pending_len += static_cast<size_t>(r);
      return true;
    }
    if (r < 0 && errno == EINTR) continue;
    // End of input, or an error that leaves nothing more to read.
    at_end = true;
    return false;
  }
}

void drain_wake_pipe() {
  char buf[64];
  while (::read(wake_pipe[0], buf, sizeof buf) > 0) {
  }
}

}  // namespace

InputWait wait_for_input() {
  if (pending_len > 0) return INPUT_BYTE;
  if (at_end) return INPUT_END;
  if (wake_pipe[0] < 0) return fill_pending() ? INPUT_BYTE : INPUT_END;
  struct pollfd fds[2] = {{in_fd, POLLIN, 0}, {wake_pipe[0], POLLIN, 0}};
  for (;;) {
    if (interrupt_pending || continued || resized) return INPUT_SIGNAL;
    int r = ::poll(fds, 2, -1);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return fill_pending() ? INPUT_BYTE : INPUT_END;
    if (fds[1].revents) {
      drain_wake_pipe();
      continue;
    }
    if (fds[0].revents) return fill_pending() ? INPUT_BYTE : INPUT_END;
  }
}

int take_input_byte() {
  int c = pending[pending_start];
  ++pending_start;
  --pending_len;
  return c;
}

bool take_flag(volatile sig_atomic_t& flag) {
  if (!flag) return false;
  flag = 0;
  return true;
}

bool take_interrupt() { return take_flag(interrupt_pending); }
bool take_continued() { return take_flag(continued); }
bool take_resized() { return take_flag(resized); }

void enter_editor_mode(bool first) {
  // The editor learns the terminal's own settings from the line mode; from
  // then on, keys typed before it takes the terminal arrive one by one and
  // unechoed, as it reads them (a Ctrl-D in line mode would be lost).
  if (first) {
    set_mode(MODE_LINE);
    return;
  }
  set_mode(MODE_KEY);
  mode = MODE_EDITOR;
}

void leave_editor_mode() {
  // The editor puts back the settings it found, or leaves the key mode when
  // keys were waiting as it began: in any case not a mode of ours, so the
  // next wait sets its own.
  mode = MODE_EDITOR;
}

bool console_is_interactive() { return in_is_tty && stdout_is_tty && have_saved; }

void push_input_front(int c) {
  unsigned char byte = static_cast<unsigned char>(c);
  push_front(&byte, 1);
}

namespace {

// The next byte, or -1 at end of input.
int next_byte() {
  if (pending_len == 0 && !fill_pending()) return -1;
  int c = pending[pending_start];
  ++pending_start;
  --pending_len;
  return c;
}

bool byte_arrives_within(int ms) {
  if (pending_len > 0) return true;
  if (at_end) return false;
  struct pollfd p = {in_fd, POLLIN, 0};
  for (;;) {
    int r = ::poll(&p, 1, ms);
    if (r < 0 && errno == EINTR) continue;
    return r > 0;
  }
}

// Whatever was printed is on the screen before a read waits: the person or
// the program at the other end answers only what it has seen. A read whose
// input is already there (piped or written ahead) waits for nothing, and
// the output goes on collecting, so that a listing answered in advance
// costs a write per full buffer instead of one per page. A terminal is
// always brought up to date: someone is looking at it.
void flush_before_read() {
  if (in_is_tty || !byte_arrives_within(0)) flush_output();
}

// ---- Escape sequences -----------------------------------------------------

// How long a terminal may take to send the rest of a sequence after its ESC.
constexpr int SEQUENCE_WAIT_MS = 50;
// In a full-screen display Esc is the key most pressed (back), and its
// redraw waits for this: a terminal writes a key's sequence whole, in one
// write, that a pseudo-terminal or ssh hands on whole, so its bytes come
// together and only a lone Esc waits at all, as briefly as this.
constexpr int SCREEN_SEQUENCE_WAIT_MS = 1;

// Set while a full-screen display reads: the other readers keep taking
// Alt-Left and Alt-Right for the arrows, as they always have.
bool screen_keys = false;
// The modifier parameter of Alt.
constexpr int MODIFIER_ALT = 3;

int key_of_final(int final_byte, int param, int modifier) {
  bool alt = screen_keys && modifier == MODIFIER_ALT;
  switch (final_byte) {
    case 'A': return KEY_UP;
    case 'B': return KEY_DOWN;
    case 'C': return alt ? static_cast<int>(KEY_ALT_RIGHT) : static_cast<int>(KEY_RIGHT);
    case 'D': return alt ? static_cast<int>(KEY_ALT_LEFT) : static_cast<int>(KEY_LEFT);
    case 'H': return KEY_HOME;
    case 'F': return KEY_END;
    case '~':
      switch (param) {
        case 1: case 7: return KEY_HOME;
        case 4: case 8: return KEY_END;
        case 2: return KEY_INSERT;
        case 3: return KEY_DELETE;
        case 5: return KEY_PGUP;
        case 6: return KEY_PGDN;
        default: return KEY_OTHER;
      }
    default: return KEY_OTHER;
  }
}

// Called after an ESC on a terminal.
int decode_escape() {
  if (!byte_arrives_within(screen_keys ? SCREEN_SEQUENCE_WAIT_MS : SEQUENCE_WAIT_MS)) return KEY_ESC;
  int c = next_byte();
  if (c == '[') {
    // CSI: parameters and intermediates up to a final byte 0x40 to 0x7E.
    int param = 0;
    int modifier = 0;
    int params_seen = 1;
    for (;;) {
      if (!byte_arrives_within(SEQUENCE_WAIT_MS)) return KEY_OTHER;
      int b = next_byte();
      if (b < 0) return KEY_OTHER;
      if (b >= '0' && b <= '9') {
        int& value = params_seen == 1 ? param : modifier;
        if (params_seen <= 2 && value < 1000) value = value * 10 + (b - '0');
      } else if (b == ';') {
        ++params_seen;
      } else if (b >= 0x40 && b <= 0x7E) {
        return key_of_final(b, param, modifier);
      } else if (b < 0x20 || b > 0x3F) {
        // Not part of a sequence: give it back.
        unsigned char back = static_cast<unsigned char>(b);
        push_front(&back, 1);
        return KEY_OTHER;
      }
    }
  }
  if (c == 0x1B && screen_keys && pending_len >= 2 &&
      (pending[pending_start] == '[' || pending[pending_start] == 'O') &&
      (pending[pending_start + 1] == 'C' || pending[pending_start + 1] == 'D')) {
    // Alt with an arrow as the terminals that send Alt as an ESC before
    // the key send it.
    next_byte();
    return next_byte() == 'C' ? static_cast<int>(KEY_ALT_RIGHT) : static_cast<int>(KEY_ALT_LEFT);
  }
  if (c == 'O') {
    // SS3 carries the same final letters as CSI without parameters.
    if (!byte_arrives_within(SEQUENCE_WAIT_MS)) return KEY_OTHER;
    int b = next_byte();
    return b < 0 || b == '~' ? KEY_OTHER : key_of_final(b, 0, 0);
  }
  // ESC followed by an ordinary key: the Esc counts, the key comes next.
  if (c >= 0) {
    unsigned char back = static_cast<unsigned char>(c);
    push_front(&back, 1);
  }
  return KEY_ESC;
}

void write_failure(const char* p, size_t n) {
  if (!batch || thread_capture != nullptr) {
    append_out(p, n);
  } else if (capturing) {
    failure_capture.append(p, n);
  } else {
    // The output so far goes first, so that a terminal shows both in order.
    flush_output();
    write_all(STDERR_FILENO, p, n);
  }
}

// Formats into sink; a short text without allocating.
__attribute__((format(printf, 2, 0))) void format_to(void (*sink)(const char*, size_t), const char* fmt, va_list ap) {
  char small[512];
  va_list again;
  va_copy(again, ap);
  int n = std::vsnprintf(small, sizeof small, fmt, ap);
  if (n >= 0 && static_cast<size_t>(n) < sizeof small) {
    sink(small, static_cast<size_t>(n));
  } else if (n >= 0) {
    std::string big(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(&big[0], big.size(), fmt, again);
    sink(big.data(), static_cast<size_t>(n));
  }
  va_end(again);
}

}  // namespace

// ---- Output ---------------------------------------------------------------

void write_text(const char* bytes, size_t len) { append_out(bytes, len); }

char* reserve_output(size_t n) {
  if (OutputCapture* c = thread_capture) {
    c->reserved_at = c->text.size();
    c->text.resize(c->reserved_at + n + 1);
    return &c->text[c->reserved_at];
  }
  // Capturing, or more than the buffer holds: built apart, appended whole.
  if (capturing || n > OUT_CAPACITY) {
    reserved_apart.resize(n + 1);
    reserved_in_place = false;
    return &reserved_apart[0];
  }
  if (!flush_registered) {
    flush_registered = true;
    std::atexit(at_exit_flush);
  }
  if (out_len + n > OUT_CAPACITY) flush_out(true);
  if (out_len + n > OUT_CAPACITY) flush_output();
  reserved_in_place = true;
  return out_buf + out_len;
}

void commit_output(size_t n) {
  if (OutputCapture* c = thread_capture) {
    c->text.resize(c->reserved_at + n);
    return;
  }
  if (reserved_in_place)
    out_len += n;
  else
    append_out(reserved_apart.data(), n);
}

void write_text(const std::string& text) { append_out(text.data(), text.size()); }

void print_text(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  format_to(append_out, fmt, ap);
  va_end(ap);
}

void print_message(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  format_to(append_out, message_text(fmt), ap);
  va_end(ap);
}

void write_message(const char* text) {
  const char* shown = message_text(text);
  append_out(shown, std::strlen(shown));
}

void append_rom_char(std::string& text, int c) {
  if (c == 0x7F)
    text += "\xE2\x8C\x82";  // U+2302 HOUSE
  else
    text += static_cast<char>(c);
}

void write_rom_char(int c) {
  if (c == 0x7F) {
    append_out("\xE2\x8C\x82", 3);
  } else {
    char ch = static_cast<char>(c);
    append_out(&ch, 1);
  }
}

void flush_output() { flush_out(false); }

void print_failure(const char* fmt, ...) {
  // The flag is the process's: a thread that collects its output keeps it
  // out of the flag, as it keeps its text out of the output.
  if (thread_capture == nullptr) failed = true;
  va_list ap;
  va_start(ap, fmt);
  format_to(write_failure, message_text(fmt), ap);
  va_end(ap);
}

void print_warning(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  format_to(write_failure, message_text(fmt), ap);
  va_end(ap);
}

void print_info(const char* fmt, ...) {
  if (batch) return;
  va_list ap;
  va_start(ap, fmt);
  format_to(append_out, message_text(fmt), ap);
  va_end(ap);
}

bool failure_reported() { return failed; }
void clear_failure_reported() { failed = false; }
void set_batch_mode(bool on) { batch = on; }
bool batch_mode() { return batch; }

void clear_screen() {
  if (stdout_is_tty && !capturing && thread_capture == nullptr) write_text("\x1b[H\x1b[2J", 7);
}

int terminal_columns() {
  if (!stdout_is_tty) return 0;
  struct winsize ws;
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
  return 80;
}

OutputCapture::OutputCapture() : outer(thread_capture) { thread_capture = this; }
OutputCapture::~OutputCapture() { thread_capture = outer; }

std::string OutputCapture::take() {
  std::string s;
  s.swap(text);
  return s;
}

void start_capture() {
  capturing = true;
  capture.clear();
  failure_capture.clear();
}

std::string take_capture() {
  capturing = false;
  std::string s;
  s.swap(capture);
  return s;
}

std::string take_failure_capture() {
  std::string s;
  s.swap(failure_capture);
  return s;
}

// ---- Input ----------------------------------------------------------------

LineStatus read_line(char* buf, size_t size) {
  // The mode first: a key typed as soon as the output shows is then read
  // in the mode that it was meant for.
  set_mode(MODE_LINE);
  flush_before_read();
  size_t n = 0;
  size_t length = 0;
  bool too_long = false;
  int c = next_byte();
  if (c < 0) return LINE_END;
  while (c >= 0 && c != '\n') {
    // Typed ahead while keys were read raw, Enter arrived as a CR.
    if (c == '\r' && in_is_tty) break;
    int next = next_byte();
    // The CR of a CR LF line end is no part of the line.
    if (c == '\r' && next == '\n') break;
    if (n + 1 < size)
      buf[n++] = static_cast<char>(c);
    else
      too_long = true;
    if (++length > LINE_BOUND) {
      if (next >= 0) push_input_front(next);
      if (size > 0) buf[0] = '\0';
      return LINE_ENDLESS;
    }
    c = next;
  }
  if (size > 0) buf[n] = '\0';
  return too_long ? LINE_TOO_LONG : LINE_READ;
}

namespace {

// The hint shown during the current key wait, drawn again after a stop.
const char* shown_hint = nullptr;

// The hint within one row of the window, short of its last column (where
// a terminal may wrap already): a hint that wrapped would leave rows that
// its erasure does not reach.
void draw_hint() {
  size_t room = static_cast<size_t>(terminal_columns());
  room = room > 1 ? room - 1 : 1;
  size_t bytes = utf8_fitting(shown_hint, room, nullptr);
  write_text("\x1b[7m", 4);
  write_text(shown_hint, bytes);
  write_text("\x1b[m", 3);
}

}  // namespace

int read_key() {
  // The key mode before the output that the user answers: a key typed
  // while the line mode was still on would be echoed onto the screen.
  set_mode(MODE_KEY);
  flush_before_read();
  for (;;) {
    if (interrupt_pending) return KEY_ESC;
    InputWait w = wait_for_input();
    if (w == INPUT_END) return KEY_ESC;
    if (w == INPUT_BYTE) break;
    take_resized();
    if (take_continued() && shown_hint) {
      draw_hint();
      flush_output();
    }
  }
  int c = take_input_byte();
  if (c == '\r' || c == '\n') return KEY_ENTER;
  if (c == KEY_ESC && in_is_tty) return decode_escape();
  return c;
}

int read_key_with_hint(const char* hint) {
  if (!console_is_interactive() || capturing) return read_key();
  shown_hint = message_text(hint);
  draw_hint();
  int key = read_key();
  shown_hint = nullptr;
  write_text("\r\x1b[K", 4);
  return key;
}

bool key_waiting() {
  if (!in_is_tty) return false;
  if (interrupt_pending || pending_len > 0) return true;
  set_mode(MODE_KEY);
  flush_output();
  if (!byte_arrives_within(0)) return false;
  return fill_pending();
}

bool interrupt_requested() { return interrupt_pending != 0; }

bool stop_requested() { return !batch && key_waiting() && read_key() == KEY_ESC; }

// ---- Full screen ------------------------------------------------------------

namespace {
ColorChoice color_choice = COLOR_AUTO;
}  // namespace

void set_color_choice(ColorChoice choice) { color_choice = choice; }
ColorChoice color_choice_given() { return color_choice; }

namespace {
bool styled_on = false;
}  // namespace

void set_styled_output(bool on) { styled_on = on; }
bool styled_output() { return styled_on; }

void write_styled(const char* bytes, size_t len, TextStyle style) {
  const char* sgr = styled_on && thread_capture == nullptr && !capturing ? sgr_of(style) : nullptr;
  if (sgr == nullptr) {
    write_text(bytes, len);
    return;
  }
  write_text(sgr, std::strlen(sgr));
  write_text(bytes, len);
  write_text(SGR_RESET, sizeof SGR_RESET - 1);
}

void set_line_styler(LineStyler styler) {
  // The lines so far were written without it.
  flush_output();
  line_styler = styler;
}

bool color_wanted() {
  if (color_choice != COLOR_AUTO) return color_choice == COLOR_ALWAYS;
  const char* no_color = std::getenv("NO_COLOR");
  const char* term = std::getenv("TERM");
  return stdout_is_tty && (no_color == nullptr || no_color[0] == '\0') && term != nullptr &&
         term[0] != '\0' && std::strcmp(term, "dumb") != 0;
}

namespace {

const char* sgr_of(TextStyle style) {
  switch (style) {
    case STYLE_ADDRESS: return "\x1b[32m";
    case STYLE_NIBBLES: return "\x1b[2m";
    case STYLE_MNEMONIC: return "\x1b[1m";
    case STYLE_NAME: return "\x1b[35m";
    case STYLE_COMMENT: return "\x1b[36m";
    case STYLE_LABEL: return "\x1b[1;35m";
    case STYLE_BAR: return "\x1b[7m";
    case STYLE_PLAIN: break;
  }
  return nullptr;
}

}  // namespace

ScreenFrame::ScreenFrame(int columns, bool clear, bool color)
    : out_(clear ? "\x1b[H\x1b[2J" : "\x1b[H"), columns_(columns > 1 ? columns : 1), color_(color) {}

size_t ScreenFrame::room() const {
  size_t width = static_cast<size_t>(last_ ? columns_ - 1 : columns_);
  return used_ < width ? width - used_ : 0;
}

void ScreenFrame::add(const std::string& text, TextStyle style) {
  // The first bytes of text that fill the room left.
  size_t count;
  size_t end = utf8_fitting(text, room(), &count);
  if (end == 0) return;
  const char* sgr = style == STYLE_BAR || color_ ? sgr_of(style) : nullptr;
  if (style == STYLE_BAR) bar_ = true;
  if (sgr != nullptr) out_ += sgr;
  out_.append(text, 0, end);
  if (sgr != nullptr) out_ += SGR_RESET;
  used_ += count;
}

void ScreenFrame::end_row() {
  if (bar_) {
    out_ += sgr_of(STYLE_BAR);
    size_t fill = room();
    out_.append(fill, ' ');
    used_ += fill;
    out_ += SGR_RESET;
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

bool enter_full_screen() {
  if (!console_is_interactive()) return false;
  set_mode(MODE_KEY);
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

bool full_screen_active() { return full_screen != 0; }

void full_screen_size(int* rows, int* columns) {
  struct winsize ws;
  bool known = ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0;
  *rows = known ? ws.ws_row : 24;
  *columns = known ? ws.ws_col : 80;
}

int read_screen_key() {
  set_mode(MODE_KEY);
  flush_output();
  for (;;) {
    if (interrupt_pending) return KEY_INTERRUPT;
    InputWait w = wait_for_input();
    if (w == INPUT_END) return KEY_ESC;
    if (w == INPUT_BYTE) break;
    if (take_continued()) return KEY_REDRAW;
    if (take_resized()) return KEY_RESIZE;
  }
  int c = take_input_byte();
  if (c == '\r' || c == '\n') return KEY_ENTER;
  if (c != KEY_ESC || !in_is_tty) return c;
  screen_keys = true;
  int key = decode_escape();
  screen_keys = false;
  return key;
}

// ---- Set-up ---------------------------------------------------------------

void console_init() {
  ignore_file_size_signal();
  stdout_is_tty = isatty(STDOUT_FILENO) == 1;
  console_use_input(STDIN_FILENO, isatty(STDIN_FILENO) == 1);
  if (!flush_registered) {
    flush_registered = true;
    std::atexit(at_exit_flush);
  }
  if (in_is_tty && tcgetattr(in_fd, &saved_termios) == 0) {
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

void console_use_input(int fd, bool is_terminal) {
  in_fd = fd;
  in_is_tty = is_terminal;
  at_end = false;
  pending_start = 0;
  pending_len = 0;
}

void console_exit(int status) {
  flush_output();
  restore_terminal();
  std::exit(status);
}
