// Files on POSIX: descriptors, pread, and rename for atomic replacement.
#include "platform/file.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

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

}  // namespace

// ---- Reading ----------------------------------------------------------------

int file_open_read(const char* path, int* error) {
  int handle = ::open(path, O_RDONLY | O_CLOEXEC);
  if (handle < 0 && error) *error = errno;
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

AtomicFile::~AtomicFile() { discard(); }

bool AtomicFile::begin(const char* path, int* error) {
  discard();
  final_path_ = path;
  temp_path_ = final_path_ + ".XXXXXX";
  handle_ = ::mkstemp(&temp_path_[0]);
  if (handle_ < 0) {
    if (error) *error = errno;
    temp_path_.clear();
    return false;
  }
  ::fcntl(handle_, F_SETFD, FD_CLOEXEC);
  // mkstemp makes the file private; give it the mode a plain creation
  // would give.
  mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(handle_, 0666 & ~mask);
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
  temp_path_.clear();
  return ok;
}

void AtomicFile::discard() {
  if (handle_ >= 0) ::close(handle_);
  handle_ = -1;
  if (!temp_path_.empty()) ::unlink(temp_path_.c_str());
  temp_path_.clear();
  buffer_.clear();
}

bool write_file_atomically(const char* path, const void* data, size_t size, int* error) {
  AtomicFile file;
  return file.begin(path, error) && file.write(data, size, error) && file.commit(error);
}
