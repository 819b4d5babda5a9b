// Files on POSIX: descriptors, pread, and rename for atomic replacement.
#include "platform/file.h"
#include "platform/file_mode.h"
#include "platform/messages.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <algorithm>
#include <cstring>

namespace {

// Buffered writes of an AtomicFile reach the file in blocks of this size.
constexpr size_t WRITE_BLOCK = 1 << 16;

// Reads until size bytes, the end of the file or an error; pread when the
// offset is given (>= 0), read from the current position otherwise.
long long read_fully(int handle, int64_t offset, void* buf, size_t size, int* error) {
  char* p = static_cast<char*>(buf);
  size_t got = 0;
  while (got < size) {
    ssize_t r = offset >= 0 ? ::pread(handle, p + got, size - got, static_cast<off_t>(offset) + static_cast<off_t>(got))
                            : ::read(handle, p + got, size - got);
    if (r < 0) {
      if (errno == EINTR) continue;
      if (error) *error = errno;
      return -1;
    }
    if (r == 0) break;
    got += static_cast<size_t>(r);
  }
  return static_cast<long long>(got);
}

// ---- Temporary files removed on signals ----------------------------------

// The signals whose default action ends the program, from the keyboard, by
// kill, a lost terminal, a closed pipe or a timer: none of them may leave a
// temporary file behind. (SIGXFSZ is ignored while files are written; the
// signals of faults in the program itself are left to their defaults.)
constexpr int CLEANUP_SIGNALS[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT,   SIGPIPE, SIGALRM,
                                   SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF, SIGPOLL};
constexpr int SIGNAL_COUNT = sizeof CLEANUP_SIGNALS / sizeof CLEANUP_SIGNALS[0];
struct sigaction previous_actions[SIGNAL_COUNT];
bool handler_installed[SIGNAL_COUNT];

// The temporary files that exist now, for the handler: fixed buffers, since
// a handler may not allocate.
constexpr int MAX_PENDING = 4;
constexpr size_t PENDING_PATH = 4096;
char pending_paths[MAX_PENDING][PENDING_PATH];
volatile sig_atomic_t pending_used[MAX_PENDING];
int pending_count = 0;

void remove_pending_files(int sig) {
  for (int k = 0; k < MAX_PENDING; ++k)
    if (pending_used[k]) ::unlink(pending_paths[k]);
  // Put back what was there before and raise the signal again: it stays
  // blocked until this handler returns, and then ends the program (or runs
  // the earlier handler, which restores the terminal) as it would have.
  for (int i = 0; i < SIGNAL_COUNT; ++i)
    if (CLEANUP_SIGNALS[i] == sig && handler_installed[i]) ::sigaction(sig, &previous_actions[i], nullptr);
  ::raise(sig);
}

// Blocks the cleanup signals while the list of pending files changes.
struct SignalsBlocked {
  sigset_t old;
  SignalsBlocked() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : CLEANUP_SIGNALS) sigaddset(&set, sig);
    ::sigprocmask(SIG_BLOCK, &set, &old);
  }
  ~SignalsBlocked() { ::sigprocmask(SIG_SETMASK, &old, nullptr); }
};

// The slot that holds the path, or -1 when none was free or the path is too
// long for the handler's buffers (the file is then only removed on the
// program's own failures).
int add_pending(const std::string& path) {
  if (path.size() >= PENDING_PATH) return -1;
  SignalsBlocked blocked;
  int slot = -1;
  for (int k = 0; k < MAX_PENDING && slot < 0; ++k)
    if (!pending_used[k]) slot = k;
  if (slot < 0) return -1;
  std::memcpy(pending_paths[slot], path.c_str(), path.size() + 1);
  pending_used[slot] = 1;
  if (pending_count++ == 0) {
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = remove_pending_files;
    sigemptyset(&sa.sa_mask);
    for (int sig : CLEANUP_SIGNALS) sigaddset(&sa.sa_mask, sig);
    for (int i = 0; i < SIGNAL_COUNT; ++i) {
      handler_installed[i] = false;
      struct sigaction old;
      if (::sigaction(CLEANUP_SIGNALS[i], nullptr, &old) != 0) continue;
      // An ignored signal ends nothing, so it needs no cleanup either.
      if (!(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_IGN) continue;
      if (::sigaction(CLEANUP_SIGNALS[i], &sa, &previous_actions[i]) == 0) handler_installed[i] = true;
    }
  }
  return slot;
}

void remove_pending(int slot) {
  if (slot < 0) return;
  SignalsBlocked blocked;
  pending_used[slot] = 0;
  if (--pending_count > 0) return;
  for (int i = 0; i < SIGNAL_COUNT; ++i) {
    if (!handler_installed[i]) continue;
    handler_installed[i] = false;
    // Only while the handler is still this one: whoever replaced it since
    // keeps theirs.
    struct sigaction now;
    if (::sigaction(CLEANUP_SIGNALS[i], nullptr, &now) == 0 && !(now.sa_flags & SA_SIGINFO) &&
        now.sa_handler == remove_pending_files)
      ::sigaction(CLEANUP_SIGNALS[i], &previous_actions[i], nullptr);
  }
}

// Why path may not be replaced by a new regular file (a refusal or a
// system error number), or 0; the mode and owner of the regular file there
// go to *existing, whose st_mode is 0 when there is none.
int replacement_refusal(const char* path, struct stat* existing) {
  existing->st_mode = 0;
  struct stat st;
  if (::lstat(path, &st) != 0) return errno == ENOENT ? 0 : errno;
  if (S_ISLNK(st.st_mode)) return FILE_REFUSED_LINK;
  if (!S_ISREG(st.st_mode)) return file_refusal_of_mode(st.st_mode);
  // No write permission for anyone: not even root replaces it unasked.
  if ((st.st_mode & 0222) == 0 || ::access(path, W_OK) != 0) return FILE_REFUSED_READ_ONLY;
  *existing = st;
  return 0;
}

}  // namespace

const char* file_error_text(int error) {
  switch (error) {
    case FILE_REFUSED_DIRECTORY: return message_text(N_("c'est un répertoire"));
    case FILE_REFUSED_LINK: return message_text(N_("c'est un lien symbolique"));
    case FILE_REFUSED_DEVICE: return message_text(N_("c'est un périphérique"));
    case FILE_REFUSED_PIPE: return message_text(N_("c'est un tube"));
    case FILE_REFUSED_SOCKET: return message_text(N_("c'est une socket"));
    case FILE_REFUSED_OTHER: return message_text(N_("ce n'est pas un fichier ordinaire"));
    case FILE_REFUSED_READ_ONLY: return message_text(N_("c'est un fichier sans droit d'écriture"));
    default: return std::strerror(error);
  }
}

void ignore_file_size_signal() {
  struct sigaction old;
  if (::sigaction(SIGXFSZ, nullptr, &old) == 0 && !(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_DFL)
    ::signal(SIGXFSZ, SIG_IGN);
}

void remove_temporary_files() {
  for (int k = 0; k < MAX_PENDING; ++k)
    if (pending_used[k]) ::unlink(pending_paths[k]);
}

// ---- Reading ----------------------------------------------------------------

int file_open_read(const char* path, int* error, FileKind* kind) {
  // O_NONBLOCK: opening a FIFO would otherwise wait for its writer, and a
  // device for its line. O_NOCTTY: a terminal named here never becomes the
  // program's controlling terminal.
  int handle = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (handle < 0) {
    if (error) *error = errno;
    return -1;
  }
  struct stat st;
  if (::fstat(handle, &st) != 0) {
    if (error) *error = errno;
    ::close(handle);
    return -1;
  }
  FileKind k = file_kind_of_mode(st.st_mode);
  // Regular files read as they always did; a pipe keeps O_NONBLOCK until
  // file_read_whole has seen whether it has a writer.
  if (k == FILE_REGULAR) ::fcntl(handle, F_SETFL, ::fcntl(handle, F_GETFL) & ~O_NONBLOCK);
  if (kind) *kind = k;
  return handle;
}

void file_close(int handle) {
  if (handle >= 0) ::close(handle);
}

bool file_is_regular(int handle) {
  struct stat st;
  return ::fstat(handle, &st) == 0 && S_ISREG(st.st_mode);
}

int64_t file_size(int handle) {
  struct stat st;
  return ::fstat(handle, &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

int file_kind_error(FileKind kind) {
  switch (kind) {
    case FILE_REGULAR: return 0;
    case FILE_DIRECTORY: return EISDIR;
    case FILE_DEVICE: return ENODEV;
    case FILE_PIPE: return ENXIO;
    case FILE_OTHER: break;
  }
  return EINVAL;
}

const char* file_kind_words(FileKind kind) {
  switch (kind) {
    case FILE_REGULAR: return message_text(N_("c'est un fichier"));
    case FILE_DIRECTORY: return message_text(N_("c'est un répertoire"));
    case FILE_DEVICE: return message_text(N_("c'est un périphérique"));
    case FILE_PIPE: return message_text(N_("c'est un tube sans écrivain"));
    case FILE_OTHER: break;
  }
  return message_text(N_("ce n'est pas un fichier ordinaire"));
}

long long file_read_at(int handle, int64_t offset, void* buf, size_t size, int* error) {
  if (offset < 0) {
    if (error) *error = EINVAL;
    return -1;
  }
  return read_fully(handle, offset, buf, size, error);
}

long long file_read(int handle, void* buf, size_t size, int* error) {
  return read_fully(handle, -1, buf, size, error);
}

namespace {

// Maps the pages of a large block that is about to be filled in one call,
// where the first touch of each would stop the program once a page: a
// quarter of the time of reading a large notes file. Where the system
// cannot (before Linux 5.14), the pages come one by one as before.
void prefault(void* block, size_t size) {
#ifdef MADV_POPULATE_WRITE
  if (size < (size_t{1} << 18)) return;
  const uintptr_t page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(block) + page - 1) & ~(page - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + size) & ~(page - 1);
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#else
  (void)block;
  (void)size;
#endif
}

}  // namespace

bool file_read_whole(int handle, std::string& bytes, size_t limit, int* error) {
  bytes.clear();
  int flags = ::fcntl(handle, F_GETFL);
  if (flags >= 0 && (flags & O_NONBLOCK)) {
    // A pipe still non-blocking: a first read that finds the end means that
    // nobody writes to it; one that would wait means that a writer is there
    // and the rest may be waited for.
    char first[4096];
    ssize_t r;
    do r = ::read(handle, first, sizeof first);
    while (r < 0 && errno == EINTR);
    if (r == 0) {
      if (error) *error = ENXIO;
      return false;
    }
    if (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      if (error) *error = errno;
      return false;
    }
    if (r > 0) bytes.append(first, static_cast<size_t>(r));
    ::fcntl(handle, F_SETFL, flags & ~O_NONBLOCK);
  }
  // One byte beyond the limit tells a file of exactly limit bytes from a
  // longer one.
  size_t want = limit + 1;
  // A file of known size is read into one block of the right size.
  struct stat st;
  if (::fstat(handle, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0) {
    bytes.reserve(std::min(want, static_cast<size_t>(st.st_size) + 1));
    prefault(bytes.data(), bytes.capacity());
  }
  constexpr size_t STEP = 1 << 16;
  while (bytes.size() < want) {
    size_t at = bytes.size();
    size_t n = std::min(STEP, want - at);
    // Within the block reserved: a step past it would move the whole text
    // into one twice its size, for the read that finds the end.
    if (bytes.capacity() > at) n = std::min(n, bytes.capacity() - at);
    bytes.resize(at + n);
    long long got = file_read(handle, &bytes[at], n, error);
    if (got < 0) {
      bytes.clear();
      return false;
    }
    bytes.resize(at + static_cast<size_t>(got));
    if (static_cast<size_t>(got) < n) break;
  }
  if (bytes.size() > limit) {
    bytes.clear();
    if (error) *error = EFBIG;
    return false;
  }
  return true;
}

bool file_readable(const char* path, int* error) {
  struct stat st;
  int e = ::stat(path, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : ::access(path, R_OK) != 0 ? errno : 0;
  if (e != 0 && error) *error = e;
  return e == 0;
}

int file_open_stream(const char* path, int* error) {
  int handle = open_retrying(path, O_RDONLY | O_NOCTTY | O_CLOEXEC);
  if (handle < 0 && error) *error = errno;
  return handle;
}

LineReader::Result LineReader::next(std::string& line, size_t bound, int* error) {
  for (size_t searched = start_;;) {
    size_t end = buffer_.find('\n', searched);
    if (end != std::string::npos && end - start_ <= bound) {
      line.assign(buffer_, start_, end - start_);
      start_ = end + 1;
      return LINE;
    }
    if (buffer_.size() - start_ > bound) return TOO_LONG;
    if (at_end_) {
      if (start_ == buffer_.size()) return END;
      line.assign(buffer_, start_, std::string::npos);  // the last line, without its LF
      start_ = buffer_.size();
      return LINE;
    }
    // Room for more: what is consumed goes first.
    buffer_.erase(0, start_);
    start_ = 0;
    searched = buffer_.size();
    char block[8192];
    ssize_t r;
    do r = ::read(handle_, block, sizeof block);
    while (r < 0 && errno == EINTR);
    if (r < 0) {
      if (error) *error = errno;
      return FAILED;
    }
    if (r == 0)
      at_end_ = true;
    else
      buffer_.append(block, static_cast<size_t>(r));
  }
}

bool same_file(const char* a, const char* b) {
  struct stat sa, sb;
  return ::stat(a, &sa) == 0 && ::stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

namespace {

FileStamp stamp_of(const struct stat& st) {
  FileStamp s;
  s.device = static_cast<uint64_t>(st.st_dev);
  s.inode = static_cast<uint64_t>(st.st_ino);
  s.size = static_cast<int64_t>(st.st_size);
  s.changed_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return s;
}

}  // namespace

FileStamp file_stamp(int handle) {
  struct stat st;
  return ::fstat(handle, &st) == 0 ? stamp_of(st) : FileStamp();
}

FileStamp file_stamp_of(const char* path) {
  struct stat st;
  return ::stat(path, &st) == 0 ? stamp_of(st) : FileStamp();
}

// ---- Writing ----------------------------------------------------------------

bool file_write_all(int handle, const void* data, size_t size, int* error) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t w = ::write(handle, p, size);
    if (w < 0) {
      if (errno == EINTR) continue;
      if (error) *error = errno;
      return false;
    }
    p += w;
    size -= static_cast<size_t>(w);
  }
  return true;
}

bool write_whole_file(const char* path, const void* data, size_t size, int* error) {
  int handle = open_retrying(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (handle < 0) {
    if (error) *error = errno;
    return false;
  }
  bool ok = file_write_all(handle, data, size, error);
  if (::close(handle) != 0 && ok) {
    if (error) *error = errno;
    ok = false;
  }
  return ok;
}

bool file_rename_new(const char* from, const char* to, int* error) {
  if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return true;
  int failed = errno;
  struct stat st;
  // A folder renamed the plain way replaces only an empty folder, which
  // holds nothing to lose.
  if ((failed == EINVAL || failed == ENOSYS || failed == ENOTSUP) && ::lstat(from, &st) == 0 &&
      S_ISDIR(st.st_mode)) {
    if (::rename(from, to) == 0) return true;
    failed = errno == ENOTEMPTY ? EEXIST : errno;
  }
  if (error) *error = failed;
  return false;
}

bool file_exchange(const char* a, const char* b, int* error) {
  if (::renameat2(AT_FDCWD, a, AT_FDCWD, b, RENAME_EXCHANGE) == 0) return true;
  if (error) *error = errno == ENOSYS ? ENOTSUP : errno;
  return false;
}

AtomicFile::~AtomicFile() { discard(); }

bool AtomicFile::begin(const char* path, int* error, const char* temp_infix) {
  discard();
  ignore_file_size_signal();
  struct stat existing{};
  if (int refusal = replacement_refusal(path, &existing)) {
    if (error) *error = refusal;
    return false;
  }
  final_path_ = path;
  temp_path_ = final_path_ + temp_infix + "XXXXXX";
  // No signal between the creation and the moment its handler knows the name.
  SignalsBlocked blocked;
  handle_ = ::mkstemp(&temp_path_[0]);
  if (handle_ < 0) {
    if (error) *error = errno;
    temp_path_.clear();
    return false;
  }
  pending_slot_ = add_pending(temp_path_);
  ::fcntl(handle_, F_SETFD, FD_CLOEXEC);
  // mkstemp makes the file private; give it the mode of the file it
  // replaces, or the mode a plain creation would give. The owner too, where
  // the system lets us (root replacing someone's file).
  if (existing.st_mode != 0) {
    if (::fchown(handle_, existing.st_uid, existing.st_gid) != 0) {
      // Not ours to give: the file is ours, with the mode below.
    }
    ::fchmod(handle_, existing.st_mode & 0777);
  } else {
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(handle_, 0666 & ~mask);
  }
  buffer_.clear();
  return true;
}

bool AtomicFile::flush(int* error) {
  bool ok = file_write_all(handle_, buffer_.data(), buffer_.size(), error);
  buffer_.clear();
  return ok;
}

bool AtomicFile::write(const void* data, size_t size, int* error) {
  if (handle_ < 0) {
    if (error) *error = EBADF;
    return false;
  }
  if (buffer_.size() + size > WRITE_BLOCK) {
    if (!flush(error)) return false;
    if (size > WRITE_BLOCK) return file_write_all(handle_, data, size, error);
  }
  buffer_.append(static_cast<const char*>(data), size);
  return true;
}

bool AtomicFile::commit(int* error) {
  if (handle_ < 0) {
    if (error) *error = EBADF;
    return false;
  }
  int err = 0;
  bool ok = flush(&err);
  if (ok && ::fsync(handle_) != 0) {
    err = errno;
    ok = false;
  }
  if (::close(handle_) != 0 && ok) {
    err = errno;
    ok = false;
  }
  handle_ = -1;
  if (ok && std::rename(temp_path_.c_str(), final_path_.c_str()) != 0) {
    err = errno;
    ok = false;
  }
  if (!ok) {
    ::unlink(temp_path_.c_str());
    if (error) *error = err;
  }
  remove_pending(pending_slot_);
  pending_slot_ = -1;
  temp_path_.clear();
  return ok;
}

void AtomicFile::discard() {
  if (handle_ >= 0) ::close(handle_);
  handle_ = -1;
  if (!temp_path_.empty()) ::unlink(temp_path_.c_str());
  remove_pending(pending_slot_);
  pending_slot_ = -1;
  temp_path_.clear();
  buffer_.clear();
}

bool write_file_atomically(const char* path, const void* data, size_t size, int* error) {
  AtomicFile file;
  return file.begin(path, error) && file.write(data, size, error) && file.commit(error);
}
