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

// Whether the name leads to something that may be opened for reading and
// is no directory, without opening it; false with *error set.
bool file_readable(const char* path, int* error);

// Opens a file for reading as a shell opens a script: the open of a FIFO
// waits for its writer, and reads wait for what is to come. The handle, or
// -1 with *error set.
int file_open_stream(const char* path, int* error);

// The lines of a file read as a stream (a regular file, a pipe, a FIFO or a
// device alike), in memory bounded by the longest line allowed.
class LineReader {
 public:
  explicit LineReader(int handle) : handle_(handle) {}
  enum Result { LINE, END, TOO_LONG, FAILED };
  // The next line, without its LF (a CR before it stays). TOO_LONG when it
  // holds more than bound bytes: it is read no further, since an input
  // without end (/dev/zero) would never give its end. FAILED with *error
  // set when a read fails.
  Result next(std::string& line, size_t bound, int* error);

 private:
  int handle_;
  std::string buffer_;
  size_t start_ = 0;
  bool at_end_ = false;
};

// Whether two names lead to the same existing file (the same device and
// inode: a second path, a hard link or a symbolic link to it).
bool same_file(const char* a, const char* b);

// What tells one state of a file from another: which file it is, its size
// and the time of its last change. Two stamps of a file are equal until it
// is written, replaced or truncated.
struct FileStamp {
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t size = -1;
  int64_t changed_ns = 0;
  bool operator==(const FileStamp& o) const {
    return device == o.device && inode == o.inode && size == o.size && changed_ns == o.changed_ns;
  }
  bool operator!=(const FileStamp& o) const { return !(*this == o); }
};
// The stamp of an open file, or of the file a name leads to now; the
// default stamp (size -1) when it cannot be had.
FileStamp file_stamp(int handle);
FileStamp file_stamp_of(const char* path);

// ---- Writing ----------------------------------------------------------------

// Writes the whole buffer; false with *error set when it could not.
bool file_write_all(int handle, const void* data, size_t size, int* error);

// Creates or truncates a file and writes the whole buffer, with no
// temporary name and no sync: for files inside a folder that is itself
// swapped in whole once complete. False with *error set.
bool write_whole_file(const char* path, const void* data, size_t size, int* error);

// Renames from to to only while nothing stands at to, in one step that no
// other program can come between: false with *error set, EEXIST when
// something does. On a file system that cannot refuse so, a folder is
// still renamed only over an empty folder, never over one that holds
// something nor over a file.
bool file_rename_new(const char* from, const char* to, int* error);

// Swaps what two existing names lead to, in one step: each then names what
// the other did. False with *error set; EINVAL or ENOTSUP where the file
// system cannot swap.
bool file_exchange(const char* a, const char* b, int* error);

// Refusals of AtomicFile::begin, in *error in place of a system error
// number: the final name holds something that a new file must not replace.
enum {
  FILE_REFUSED_DIRECTORY = -7,
  FILE_REFUSED_LINK = -1,       // a symbolic link: neither it nor its target is replaced
  FILE_REFUSED_DEVICE = -2,
  FILE_REFUSED_PIPE = -3,
  FILE_REFUSED_SOCKET = -4,
  FILE_REFUSED_OTHER = -5,      // any other kind that is no regular file
  FILE_REFUSED_READ_ONLY = -6,  // a regular file without write permission
};
// What an error number of the file layer says: the words of a refusal
// ("c'est un périphérique"), or the system's own text.
const char* file_error_text(int error);

// An over-long write (beyond the limit of ulimit -f) then fails as a full
// disk does, instead of ending the program. Called by the file layer
// itself before it writes; the console calls it for standard output.
void ignore_file_size_signal();

// Removes every temporary file of an AtomicFile that exists now: for a
// program that must end at once, without the destructors.
void remove_temporary_files();

// A file written under a temporary name beside its final one (NAME.XXXXXX)
// and renamed over NAME only once it is complete and on disk: an
// interrupted or failed write leaves either the old file or the new one,
// never a part. Writes are buffered. Only a regular file is replaced, one
// that has a write permission, and the new file takes its mode; anything
// else under the name is refused (see above) and left as it is. While the
// temporary file exists, every signal that ends the program (SIGINT,
// SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGUSR1 and the like) removes it
// before it ends the program the way it would have.
class AtomicFile {
 public:
  AtomicFile() = default;
  ~AtomicFile();  // discards an uncommitted file
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Creates the temporary file, named path, temp_infix and six characters;
  // false with *error set when it cannot.
  bool begin(const char* path, int* error, const char* temp_infix = ".");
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
