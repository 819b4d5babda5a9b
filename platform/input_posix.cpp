// The input: the queue of the bytes read from standard input, and the reads
// of lines and keys over it.
#include <errno.h>
#include <poll.h>
#include <unistd.h>

#include <cstring>

#include "platform/console.h"
#include "platform/console_internal.h"
#include "platform/messages.h"
#include "platform/text.h"

namespace {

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

// The next byte, or -1 at end of input.
int next_byte() {
  if (pending_len == 0 && !fill_pending()) return -1;
  int c = pending[pending_start];
  ++pending_start;
  --pending_len;
  return c;
}

}  // namespace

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

namespace {

// The queue as the source of the bytes that follow a key's first.
class PendingBytes : public ByteSource {
 public:
  int next_within(int wait_ms) override { return byte_arrives_within(wait_ms) ? next_byte() : -1; }
  int ahead(size_t i) const override { return i < pending_len ? pending[pending_start + i] : -1; }
  void give_back(unsigned char byte) override { push_front(&byte, 1); }
};

int decode_pending_key(int first, KeyReader reader) {
  PendingBytes rest;
  return decode_key(first, rest, in_is_tty ? reader : KEYS_PIPED);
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

int input_fd() { return in_fd; }
bool input_is_terminal() { return in_is_tty; }

InputWait wait_for_input() {
  if (pending_len > 0) return INPUT_BYTE;
  if (at_end) return INPUT_END;
  int wake = wake_fd();
  if (wake < 0) return fill_pending() ? INPUT_BYTE : INPUT_END;
  struct pollfd fds[2] = {{in_fd, POLLIN, 0}, {wake, POLLIN, 0}};
  for (;;) {
    if (signal_pending()) return INPUT_SIGNAL;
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

void push_input_front(int c) {
  unsigned char byte = static_cast<unsigned char>(c);
  push_front(&byte, 1);
}

void console_use_input(int fd, bool is_terminal) {
  in_fd = fd;
  in_is_tty = is_terminal;
  at_end = false;
  pending_start = 0;
  pending_len = 0;
}

LineStatus read_line(char* buf, size_t size) {
  // The mode first: a key typed as soon as the output shows is then read
  // in the mode that it was meant for.
  set_terminal_mode(MODE_LINE);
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

int read_key() {
  // The key mode before the output that the user answers: a key typed
  // while the line mode was still on would be echoed onto the screen.
  set_terminal_mode(MODE_KEY);
  flush_before_read();
  for (;;) {
    if (interrupt_requested()) return KEY_ESC;
    InputWait w = wait_for_input();
    if (w == INPUT_END) return KEY_ESC;
    if (w == INPUT_BYTE) break;
    take_resized();
    if (take_continued() && shown_hint) {
      draw_hint();
      flush_output();
    }
  }
  return decode_pending_key(take_input_byte(), KEYS_TERMINAL);
}

int read_key_with_hint(const char* hint) {
  if (!console_is_interactive() || output_captured()) return read_key();
  shown_hint = message_text(hint);
  draw_hint();
  int key = read_key();
  shown_hint = nullptr;
  write_text("\r\x1b[K", 4);
  return key;
}

bool key_waiting() {
  if (!in_is_tty) return false;
  if (interrupt_requested() || pending_len > 0) return true;
  set_terminal_mode(MODE_KEY);
  flush_output();
  if (!byte_arrives_within(0)) return false;
  return fill_pending();
}

bool stop_requested() { return !batch_mode() && key_waiting() && read_key() == KEY_ESC; }

int read_screen_key() {
  set_terminal_mode(MODE_KEY);
  flush_output();
  for (;;) {
    if (interrupt_requested()) return KEY_INTERRUPT;
    InputWait w = wait_for_input();
    if (w == INPUT_END) return KEY_ESC;
    if (w == INPUT_BYTE) break;
    if (take_continued()) return KEY_REDRAW;
    if (take_resized()) return KEY_RESIZE;
  }
  return decode_pending_key(take_input_byte(), KEYS_SCREEN);
}
