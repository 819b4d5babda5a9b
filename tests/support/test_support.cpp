/*
 * Builds the surroundings of a unit test: a scratch working directory, files and pipes in it,
 * scripted console input, and one workspace for images and entry tables. The loading helpers write
 * to relative names, so a test creates its ScopedTempDir before calling them. They run between
 * start_capture() and take_capture() to swallow messages, while listing_lines() uses the same pair
 * to return what was printed. The workspace lasts as long as the process, so what one test loads
 * is still there until something replaces it.
 */
#include "tests/support/test_support.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "disasm/disasm.h"
#include "entries/entries.h"
#include "platform/console.h"
#include "rom/rom.h"

ScopedTempDir::ScopedTempDir() {
  previous_ = std::filesystem::current_path().string();
  std::string templ = (std::filesystem::temp_directory_path() / "zarnik-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so it needs the string's own writable buffer.
  if (!mkdtemp(&templ[0])) throw std::runtime_error("mkdtemp failed");
  path_ = templ;
  std::filesystem::current_path(path_);
}

ScopedTempDir::~ScopedTempDir() {
  std::error_code ec;
  // Leaves the directory before removing it. The error_code overloads report failures without
  // throwing from the destructor.
  std::filesystem::current_path(previous_, ec);
  std::filesystem::remove_all(path_, ec);
}

void write_file(const std::string& name, const std::string& bytes) {
  std::ofstream f(name, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string read_file(const std::string& name) {
  std::ifstream f(name, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

bool file_exists(const std::string& name) { return std::filesystem::exists(name); }

PipeFile::PipeFile(const std::string& name, const std::string& bytes) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  read_end_ = fds[0];
  // Only the read end loses close-on-exec: a started program that inherited the write end would
  // keep the pipe from reaching end of file.
  fcntl(read_end_, F_SETFD, 0);
  writer_ = fork();
  if (writer_ == 0) {
    // With its own copy of the read end open, the child could block for ever on a full pipe after
    // the parent closed its end.
    close(fds[0]);
    size_t sent = 0;
    while (sent < bytes.size()) {
      ssize_t n = ::write(fds[1], bytes.data() + sent, bytes.size() - sent);
      if (n <= 0) _exit(1);
      sent += static_cast<size_t>(n);
    }
    // _exit skips the exit handlers and stdio buffers copied from the parent, which would
    // otherwise run or be flushed twice.
    _exit(0);
  }
  // The reader sees end of file only once the parent's copy of the write end is closed too.
  close(fds[1]);
  std::filesystem::remove(name);
  std::filesystem::create_symlink("/dev/fd/" + std::to_string(read_end_), name);
}

PipeFile::~PipeFile() {
  // A writer still blocked on a full pipe ends on the closed read end.
  close(read_end_);
  waitpid(writer_, nullptr, 0);
}

Workspace& test_workspace() {
  static Workspace workspace;
  return workspace;
}

Listing test_listing(bool labels) { return Listing{test_workspace(), labels}; }

void open_rom_of(const std::string& nibbles, const std::string& name) {
  write_file(name, rom_bytes_of(nibbles));
  start_capture();
  test_workspace().open_image(name.c_str());
  take_capture();
}

void load_entry_tables_of(const std::string& supported, const std::string& unsupported) {
  write_file("ENTR48.ADD", supported);
  // Written even when empty, so that an earlier call's file in the same directory does not carry
  // over.
  write_file("UENTR48.ADD", unsupported);
  start_capture();
  test_workspace().load_entries("ENTR48", TABLE_SUPPORTED);
  test_workspace().load_entries("UENTR48", TABLE_UNSUPPORTED);
  take_capture();
}

void feed_input(const std::string& bytes, bool as_terminal) {
  // A file in memory rather than a pipe: any amount of input fits, and it
  // reads to its end without a writer to close.
  int fd = memfd_create("input", MFD_CLOEXEC);
  if (fd < 0) throw std::runtime_error("memfd_create failed");
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) throw std::runtime_error("write failed");
    done += static_cast<size_t>(n);
  }
  // The writes left the offset at the end, where a read would find nothing.
  lseek(fd, 0, SEEK_SET);
  // The console reads the descriptor after this function returns, so it stays open until the next
  // call replaces it.
  static int previous = -1;
  if (previous >= 0) ::close(previous);
  previous = fd;
  console_use_input(fd, as_terminal);
}

// Bytes 78 56 34 12 give 0x12345678. The cast stops bytes from 0x80 up from sign-extending; at + 3
// must lie within the string.
uint32_t le32_at(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  for (int k = 3; k >= 0; --k) value = value << 8 | static_cast<uint8_t>(bytes[at + static_cast<size_t>(k)]);
  return value;
}

std::string listing_lines(int32_t address, int count, int32_t* next) {
  start_capture();
  for (int k = 0; k < count; ++k) address = disassemble_line(test_listing(), address);
  if (next) *next = address;
  return take_capture();
}
