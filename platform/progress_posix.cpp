#include "platform/progress.h"

#include <unistd.h>

#include <cerrno>

namespace {

int terminal = -1;  // unknown until the first line
bool shown = false;

void write_stderr(const std::string& text) {
  const char* p = text.data();
  size_t n = text.size();
  while (n > 0) {
    ssize_t w = ::write(STDERR_FILENO, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    p += w;
    n -= static_cast<size_t>(w);
  }
}

}  // namespace

void show_progress(const std::string& text) {
  if (terminal < 0) terminal = isatty(STDERR_FILENO) == 1;
  if (!terminal) return;
  // Back to the line's start, the text, the rest of the line erased.
  write_stderr("\r" + text + "\x1b[K");
  shown = true;
}

void end_progress() {
  if (!shown) return;
  write_stderr("\r\x1b[K");
  shown = false;
}

void finish_progress(const std::string& text) {
  end_progress();
  write_stderr(text + "\n");
}
