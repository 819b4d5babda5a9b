// Shared files on POSIX: flock on the folder, readdir for the leftovers.
#include "platform/shared_file.h"
#include "platform/file_mode.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstring>

namespace {

// The folder part of a path, "." for a bare name.
std::string folder_of(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The characters mkstemp puts in place of its six X.
bool is_temp_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

FolderLock::~FolderLock() { unlock(); }

bool FolderLock::lock(const char* path, int wait_ms, int* error) {
  unlock();
  std::string folder = folder_of(path);
  int handle = open_retrying(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (handle < 0) {
    if (error) *error = errno;
    return false;
  }
  // Polled rather than waited for, so that a program that hangs while
  // holding it cannot hang this one too.
  constexpr int STEP_MS = 5;
  for (int waited = 0;; waited += STEP_MS) {
    if (::flock(handle, LOCK_EX | LOCK_NB) == 0) break;
    int err = errno;
    if ((err != EWOULDBLOCK && err != EINTR) || waited >= wait_ms) {
      ::close(handle);
      if (error) *error = err;
      return false;
    }
    struct timespec step = {0, STEP_MS * 1000000L};
    ::nanosleep(&step, nullptr);
  }
  handle_ = handle;
  return true;
}

void FolderLock::unlock() {
  if (handle_ < 0) return;
  ::flock(handle_, LOCK_UN);
  ::close(handle_);
  handle_ = -1;
}

void remove_stale_temporaries(const char* path, const char* infix) {
  std::string p(path);
  std::string folder = folder_of(p);
  size_t slash = p.rfind('/');
  std::string prefix = (slash == std::string::npos ? p : p.substr(slash + 1)) + infix;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  while (struct dirent* entry = ::readdir(dir)) {
    const char* name = entry->d_name;
    size_t len = std::strlen(name);
    if (len != prefix.size() + 6 || std::strncmp(name, prefix.data(), prefix.size()) != 0) continue;
    bool temp_like = true;
    for (size_t k = prefix.size(); k < len; ++k) temp_like = temp_like && is_temp_char(name[k]);
    if (!temp_like) continue;
    // Only a regular file: a link of that name may lead anywhere.
    std::string full = folder + "/" + name;
    struct stat st;
    if (::lstat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(full.c_str());
  }
  ::closedir(dir);
}

bool file_to_rewrite(const char* path, std::string& target, int* error, FileKind* kind) {
  struct stat st;
  if (::lstat(path, &st) != 0) {
    if (errno != ENOENT) {
      if (error) *error = errno;
      if (kind) *kind = FILE_OTHER;
      return false;
    }
    target = path;
    if (kind) *kind = FILE_REGULAR;
    return true;
  }
  if (S_ISLNK(st.st_mode)) {
    char resolved[PATH_MAX];
    if (::realpath(path, resolved) == nullptr || ::stat(resolved, &st) != 0) {
      if (error) *error = errno;
      if (kind) *kind = FILE_OTHER;
      return false;
    }
    target = resolved;
  } else {
    target = path;
  }
  FileKind k = file_kind_of_mode(st.st_mode);
  if (kind) *kind = k;
  if (k != FILE_REGULAR) {
    if (error) *error = file_kind_error(k);
    return false;
  }
  return true;
}
