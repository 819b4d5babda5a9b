// What the POSIX file code shares: the kinds of file a mode names, and an
// open that a signal does not break off.
#pragma once

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "platform/file.h"

inline FileKind file_kind_of_mode(mode_t mode) {
  return S_ISREG(mode)                     ? FILE_REGULAR
         : S_ISDIR(mode)                   ? FILE_DIRECTORY
         : S_ISCHR(mode) || S_ISBLK(mode) ? FILE_DEVICE
         : S_ISFIFO(mode)                  ? FILE_PIPE
                                           : FILE_OTHER;
}

// Why a file of a mode other than a regular file's is refused where a
// regular file is wanted (symbolic links aside: whoever looks at the link
// itself tells them first).
inline int file_refusal_of_mode(mode_t mode) {
  return S_ISDIR(mode)                     ? FILE_REFUSED_DIRECTORY
         : S_ISCHR(mode) || S_ISBLK(mode) ? FILE_REFUSED_DEVICE
         : S_ISFIFO(mode)                  ? FILE_REFUSED_PIPE
         : S_ISSOCK(mode)                  ? FILE_REFUSED_SOCKET
                                           : FILE_REFUSED_OTHER;
}

// open(2), tried again after a signal's interruption.
inline int open_retrying(const char* path, int flags, mode_t mode = 0) {
  int handle;
  do handle = ::open(path, flags, mode);
  while (handle < 0 && errno == EINTR);
  return handle;
}
