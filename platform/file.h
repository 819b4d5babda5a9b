// Files: the one place that opens, reads and writes them. Reads and writes
// go on after interruptions and short transfers, so callers see a transfer
// either whole, cut by the end of the file, or failed with an error number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// ---- Reading ----------------------------------------------------------------

// What a name opened for reading turned out to be.
enum FileKind { FILE_REGULAR, FILE_DIRECTORY, FILE_DEVICE, FILE_PIPE, FILE_OTHER };

// Opens a file for reading; its handle, or -1 with the error number in
// *error. The open never waits, not even for the writer of a FIFO; the
// kind of file goes to *kind.
int file_open_read(const char* path, int* error, FileKind* kind = nullptr);
void file_close(int handle);

// Whether an open file is a regular file (not a directory, a device, a pipe).
bool file_is_regular(int handle);
// The error number that stands for a file of this kind where a regular file
// is wanted (EISDIR for a directory, ENODEV for a device), and the words
// that name it in messages ("c'est un répertoire").
int file_kind_error(FileKind kind);
const char* file_kind_words(FileKind kind);
// The size of an open file in bytes, or -1.
int64_t file_size(int handle);

// Reads size bytes at a byte offset, or as many as the file holds there;
// the count read (0 at or beyond the end), or -1 with *error set.
long long file_read_at(int handle, int64_t offset, void* buf, size_t size, int* error);

// Reads size bytes from the current position, or as many as remain.
long long file_read(int handle, void* buf, size_t size, int* error);

// Reads everything from the current position to the end into bytes, at
// most limit bytes. A pipe is read to its writer's end; a pipe that has no
// writer when the read begins fails at once. False with *error set: EFBIG
// when there is more than limit, ENXIO for the pipe without writer, or the
// read's own error.
bool file_read_whole(int handle, std::string& bytes, size_t limit, int* error);

// Whether two names lead to the same existing file (the same device and
// inode: a second path, a hard link or a symbolic link to it).
bool same_file(const char* a, const char* b);

// ---- Writing ----------------------------------------------------------------

// Writes the whole buffer; false with *error set when it could not.
bool file_write_all(int handle, const void* data, size_t size, int* error);

// Creates or truncates a file and writes the whole buffer, with no
// temporary name and no sync: for files inside a folder that is itself
// swapped in whole once complete. False with *error set.
bool write_whole_file(const char* path, const void* data, size_t size, int* error);

// A file written under a temporary name beside its final one (NAME.XXXXXX)
// and renamed over NAME only once it is complete and on disk: an
// interrupted or failed write leaves either the old file or the new one,
// never a part. Writes are buffered. While the temporary file exists,
// SIGINT, SIGTERM and SIGHUP remove it before they end the program the way
// they would have ended it.
class AtomicFile {
 public:
  AtomicFile() = default;
  ~AtomicFile();  // discards an uncommitted file
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Creates the temporary file; false with *error set when it cannot.
  bool begin(const char* path, int* error);
  bool write(const void* data, size_t size, int* error);
  // Flushes, syncs and renames into place; false with *error set when any
  // step fails, and the temporary file is then removed.
  bool commit(int* error);
  // Removes the temporary file; the final name is left as it was.
  void discard();

 private:
  bool flush(int* error);

  int handle_ = -1;
  int pending_slot_ = -1;  // where the signal handler finds the temporary name
  std::string final_path_;
  std::string temp_path_;
  std::string buffer_;
};

// The whole of a file at once, by way of AtomicFile.
bool write_file_atomically(const char* path, const void* data, size_t size, int* error);
