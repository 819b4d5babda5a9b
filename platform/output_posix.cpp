// The output buffer, the captures, failures and colour.
#include "platform/output.h"

#include <errno.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/console_internal.h"
#include "platform/file.h"
#include "platform/messages.h"

namespace {

// Large enough that long listings into a file or a pipe cost few writes (a
// full listing of the ROM is some 12 MB).
constexpr size_t OUT_CAPACITY = 1 << 18;
char out_buf[OUT_CAPACITY];
size_t out_len = 0;
bool batch = false;
bool failed = false;
bool stdout_is_tty = false;
bool flush_registered = false;
// Where reserve_output lets text be built when it is larger than the
// buffer.
std::string reserved_apart;
bool reserved_in_place = false;

// The innermost capture of this thread, if any: it takes all the thread's
// output.
thread_local OutputCapture* thread_capture = nullptr;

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

void at_exit_flush() { flush_output(); }

}  // namespace

void flush_output() {
  if (out_len == 0) return;
  write_all(STDOUT_FILENO, out_buf, out_len);
  out_len = 0;
}

// The console's side of a capture.
struct CaptureSink {
  static std::string& text(OutputCapture& c) { return c.text_; }
  static std::string& failures(OutputCapture& c) { return c.failures_; }
  static size_t& reserved_at(OutputCapture& c) { return c.reserved_at_; }
  static bool failures_in_text(const OutputCapture& c) { return c.failure_mode_ == OutputCapture::FAILURES_IN_TEXT; }
};

namespace {

void append_out(const char* p, size_t n) {
  if (OutputCapture* c = thread_capture) {
    CaptureSink::text(*c).append(p, n);
    return;
  }
  flush_output_at_exit();
  if (out_len + n > OUT_CAPACITY) {
    flush_output();
    if (n > OUT_CAPACITY) {
      write_all(STDOUT_FILENO, p, n);
      return;
    }
  }
  std::memcpy(out_buf + out_len, p, n);
  out_len += n;
}

void write_failure(const char* p, size_t n) {
  OutputCapture* c = thread_capture;
  if (!batch || (c != nullptr && CaptureSink::failures_in_text(*c))) {
    append_out(p, n);
  } else if (c != nullptr) {
    CaptureSink::failures(*c).append(p, n);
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

void write_all(int fd, const char* p, size_t n) {
  int error = 0;
  if (!file_write_all(fd, p, n, &error)) output_failed(fd, error);
}

void flush_output_at_exit() {
  if (flush_registered) return;
  flush_registered = true;
  std::atexit(at_exit_flush);
}

bool output_captured() { return thread_capture != nullptr; }
void set_stdout_is_terminal(bool yes) { stdout_is_tty = yes; }
bool stdout_is_terminal() { return stdout_is_tty; }

void write_text(const char* bytes, size_t len) { append_out(bytes, len); }

char* reserve_output(size_t n) {
  if (OutputCapture* c = thread_capture) {
    std::string& text = CaptureSink::text(*c);
    size_t& at = CaptureSink::reserved_at(*c);
    at = text.size();
    text.resize(at + n + 1);
    return &text[at];
  }
  // More than the buffer holds: built apart, written whole.
  if (n > OUT_CAPACITY) {
    reserved_apart.resize(n + 1);
    reserved_in_place = false;
    return &reserved_apart[0];
  }
  flush_output_at_exit();
  if (out_len + n > OUT_CAPACITY) flush_output();
  reserved_in_place = true;
  return out_buf + out_len;
}

void commit_output(size_t n) {
  if (OutputCapture* c = thread_capture) {
    CaptureSink::text(*c).resize(CaptureSink::reserved_at(*c) + n);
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

void print_failure(const char* fmt, ...) {
  // The flag is the process's: a capture that keeps failures in its text
  // keeps them out of the flag too.
  if (thread_capture == nullptr || !CaptureSink::failures_in_text(*thread_capture)) failed = true;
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
  if (stdout_is_tty && thread_capture == nullptr) write_text("\x1b[H\x1b[2J", 7);
}

int terminal_columns() {
  if (!stdout_is_tty) return 0;
  int rows, columns;
  return window_size(&rows, &columns) && columns > 0 ? columns : 80;
}

// ---- Capture ----------------------------------------------------------------

OutputCapture::OutputCapture(Failures failures) : failure_mode_(failures), outer_(thread_capture) {
  thread_capture = this;
}

OutputCapture::~OutputCapture() { thread_capture = outer_; }

std::string OutputCapture::take() {
  std::string s;
  s.swap(text_);
  return s;
}

std::string OutputCapture::take_failures() {
  std::string s;
  s.swap(failures_);
  return s;
}

namespace {
// The capture of start_capture, and the failures it kept once taken.
thread_local std::unique_ptr<OutputCapture> started_capture;
thread_local std::string started_failures;
}  // namespace

void start_capture() {
  started_failures.clear();
  if (started_capture) {
    started_capture->take();
    started_capture->take_failures();
    return;
  }
  started_capture = std::make_unique<OutputCapture>(OutputCapture::FAILURES_AS_STREAMS);
}

std::string take_capture() {
  if (!started_capture) return std::string();
  std::string text = started_capture->take();
  started_failures = started_capture->take_failures();
  started_capture.reset();
  return text;
}

std::string take_failure_capture() {
  std::string s = started_capture ? started_capture->take_failures() : std::string();
  if (s.empty()) s.swap(started_failures);
  started_failures.clear();
  return s;
}

// ---- Colour -----------------------------------------------------------------

namespace {
ColorChoice color_choice = COLOR_AUTO;
bool styled_on = false;
}  // namespace

void set_color_choice(ColorChoice choice) { color_choice = choice; }
ColorChoice color_choice_given() { return color_choice; }

bool color_wanted() {
  if (color_choice != COLOR_AUTO) return color_choice == COLOR_ALWAYS;
  const char* no_color = std::getenv("NO_COLOR");
  const char* term = std::getenv("TERM");
  return stdout_is_tty && (no_color == nullptr || no_color[0] == '\0') && term != nullptr &&
         term[0] != '\0' && std::strcmp(term, "dumb") != 0;
}

const char* style_start(TextStyle style) {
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

void set_styled_output(bool on) { styled_on = on; }
bool styled_output() { return styled_on; }

void write_styled_line(const std::string& line, const std::vector<StyledPart>& parts) {
  size_t at = 0;
  for (const StyledPart& part : parts) {
    write_text(line.data() + at, part.start - at);
    write_styled(line.data() + part.start, part.length, part.style);
    at = part.start + part.length;
  }
  write_text(line.data() + at, line.size() - at);
  write_text("\n", 1);
}

void write_styled(const char* bytes, size_t len, TextStyle style) {
  const char* sgr = styled_on && thread_capture == nullptr ? style_start(style) : nullptr;
  if (sgr == nullptr) {
    write_text(bytes, len);
    return;
  }
  write_text(sgr, std::strlen(sgr));
  write_text(bytes, len);
  write_text(STYLE_END, sizeof STYLE_END - 1);
}
