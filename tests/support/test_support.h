// Helpers shared by the unit tests: scratch directories, small files,
// scripted console input and captured listings.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "disasm/disasm.h"
#include "rom/rom.h"
#include "workspace/workspace.h"

// A fresh directory that the test works in; the previous working directory
// comes back and the directory is removed when it goes out of scope.
class ScopedTempDir {
 public:
  ScopedTempDir();
  ~ScopedTempDir();
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::string previous_;
};

void write_file(const std::string& name, const std::string& bytes);
std::string read_file(const std::string& name);
bool file_exists(const std::string& name);

// A name in the current directory (a symbolic link to /dev/fd/N) that
// leads to the read end of a pipe, as a shell's process substitution gives
// one: a child process writes the bytes into it and closes it. The read end
// stays open, and is inherited by the programs that the test starts.
class PipeFile {
 public:
  PipeFile(const std::string& name, const std::string& bytes);
  ~PipeFile();
  PipeFile(const PipeFile&) = delete;
  PipeFile& operator=(const PipeFile&) = delete;

 private:
  int read_end_ = -1;
  int writer_ = -1;
};

// The workspace of the test program, which the helpers below open images
// and load tables into, and a listing of it with or without label lines.
Workspace& test_workspace();
Listing test_listing(bool labels = false);

// Writes the image of rom_bytes_of (rom/rom.h) as a file and opens it in the test workspace (its
// "Ouverture" line is swallowed).
void open_rom_of(const std::string& nibbles, const std::string& name = "TEST.BIN");

// Both entry tables from the texts of their entries files, written as
// ENTR48.ADD and UENTR48.ADD in the current directory and loaded into the
// test workspace as at start-up (their messages are swallowed).
void load_entry_tables_of(const std::string& supported, const std::string& unsupported = "");

// Scripted console input, as from a pipe: every byte one key, end of input
// answers Esc. As from a terminal, the bytes are also keys typed ahead,
// which the polls between the steps of a long command see.
void feed_input(const std::string& bytes, bool as_terminal = false);

// The little-endian 32-bit number at a byte offset, as index files hold it.
uint32_t le32_at(const std::string& bytes, size_t at);

// The lines the disassembler prints for count instructions from address of
// the test workspace; the address after the last goes to *next.
std::string listing_lines(int32_t address, int count, int32_t* next = nullptr);
