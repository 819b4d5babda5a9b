// Files that several programs rewrite at once: a lock that keeps their
// rewrites apart, the cleanup of what a killed writer left, and where a
// rewrite must go when the name is a symbolic link.
#pragma once

#include <string>

#include "platform/file.h"

// An exclusive lock on the folder that holds a file. The file itself cannot
// carry the lock: each rewrite renames a new file over it, and a lock taken
// on the old one would guard nothing. Every program that rewrites the file
// takes this lock around its read, its merge and its rename.
class FolderLock {
 public:
  FolderLock() = default;
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  // Waits up to wait_ms for the lock on the folder of path; false with
  // *error set when the folder cannot be opened or the wait ran out
  // (EWOULDBLOCK).
  bool lock(const char* path, int wait_ms, int* error);
  void unlock();

 private:
  int handle_ = -1;
};

// The temporary files that an AtomicFile begun with this infix leaves when
// its program is killed outright (path, the infix, six characters). Only
// call it while holding the FolderLock: a writer that holds it may have one
// open.
void remove_stale_temporaries(const char* path, const char* infix);

// The name a rewrite of path must replace: path itself when it is a regular
// file or does not exist, the file it leads to when it is a symbolic link
// (so that the link stays a link). False with *error set when path or the
// link's end is anything else (a folder, a device, a link that leads
// nowhere); *kind then tells what it is.
bool file_to_rewrite(const char* path, std::string& target, int* error, FileKind* kind);
