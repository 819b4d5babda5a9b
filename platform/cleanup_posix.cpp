#include "platform/cleanup.h"
#include "platform/file_mode.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace {

constexpr int STOP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int SIGNAL_COUNT = sizeof STOP_SIGNALS / sizeof STOP_SIGNALS[0];

// Set by the handler, read by the job's threads: a lock-free atomic is safe
// in both places.
std::atomic<int> noted{0};
static_assert(std::atomic<int>::is_always_lock_free);

struct sigaction earlier[SIGNAL_COUNT];
bool caught[SIGNAL_COUNT];

void note_signal(int sig) {
  int none = 0;
  noted.compare_exchange_strong(none, sig);
}

void restore_handlers() {
  for (int i = 0; i < SIGNAL_COUNT; ++i)
    if (caught[i]) {
      ::sigaction(STOP_SIGNALS[i], &earlier[i], nullptr);
      caught[i] = false;
    }
}

}  // namespace

void catch_stop_signals() {
  noted = 0;
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = note_signal;
  sigemptyset(&sa.sa_mask);
  // Interrupted system calls go on: the job sees the request at its next
  // step, not as a failed write.
  sa.sa_flags = SA_RESTART;
  for (int i = 0; i < SIGNAL_COUNT; ++i) {
    struct sigaction old;
    caught[i] = false;
    if (::sigaction(STOP_SIGNALS[i], nullptr, &old) != 0) continue;
    if (!(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_IGN) continue;
    if (::sigaction(STOP_SIGNALS[i], &sa, &earlier[i]) == 0) caught[i] = true;
  }
}

int stop_signal() { return noted.load(); }

void release_stop_signals() { restore_handlers(); }

void end_by_signal(int sig) {
  restore_handlers();
  // A handler left from before catch_stop_signals may be SIG_DFL only for
  // some; make sure the signal is not blocked, so that it acts at once.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(sig);
}

int hold_job_lock(const char* path, int* error) {
  int handle = open_retrying(path, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (handle < 0) {
    if (error) *error = errno;
    return -1;
  }
  int r;
  do r = ::flock(handle, LOCK_EX | LOCK_NB);
  while (r != 0 && errno == EINTR);
  if (r != 0) {
    if (error) *error = errno;
    ::close(handle);
    return -1;
  }
  return handle;
}

void drop_job_lock(int handle) {
  if (handle >= 0) ::close(handle);
}

bool job_lock_abandoned(const char* path) {
  int handle = open_retrying(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (handle < 0) return false;
  bool free = ::flock(handle, LOCK_EX | LOCK_NB) == 0;
  ::close(handle);  // releases the lock just taken, if it was
  return free;
}
