// Files: the one place that opens, reads and writes them. Reads and writes
// go on after interruptions and short transfers, so callers see a transfer
// either whole, cut by the end of the file, or failed with an error number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// ---- Reading ----------------------------------------------------------------

// Opens a file for reading; its handle, or -1 with the error number in
// *error.
int file_open_read(const char* path, int* error);
void file_close(int handle);

// Whether an open file is a regular file (not a directory, a device, a pipe).
bool file_is_regular(int handle);
// The size of an open file in bytes, or -1.
int64_t file_size(int handle);

// Reads size bytes at a byte offset, or as many as the file holds there;
// the count read (0 at or beyond the end), or -1 with *error set.
long long file_read_at(int handle, int64_t offset, void* buf, size_t size, int* error);

// Reads size bytes from the current position, or as many as remain.
long long file_read(int handle, void* buf, size_t size, int* error);

// ---- Writing ----------------------------------------------------------------

// Writes the whole buffer; false with *error set when it could not.
bool file_write_all(int handle, const void* data, size_t size, int* error);

// A file written under a temporary name beside its final one (NAME.XXXXXX)
// and renamed over NAME only once it is complete and on disk: an
// interrupted or failed write leaves either the old file or the new one,
// never a part. Writes are buffered.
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
  std::string final_path_;
  std::string temp_path_;
  std::string buffer_;
};

// The whole of a file at once, by way of AtomicFile.
bool write_file_atomically(const char* path, const void* data, size_t size, int* error);
