// The libraries of an image, read from the image's own structures: the
// library objects (prolog 02B40) and the built-in libraries that the ROM's
// table of them lists (the table that the warm start copies into RAM, where
// ROMPTRs are resolved). For each: its number and title, its hash table
// (the names of its commands, where it has one), its link table (command
// number to object), its message table and its configuration object.
//
// It sits above the workspace and below objects/: the object display
// resolves ROMPTRs through it, and reading it needs the image's digits
// alone, no names and no output.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "names/names.h"

class Workspace;

struct LibraryCommand {
  int32_t number;
  int32_t address;   // the command's object
  std::string name;  // from the hash table, as typed (bytes beyond ASCII as \XX); "" without one
};

struct Library {
  int32_t number;
  // The library object's first nibble, or for a built-in library the
  // header that the ROM's table points to (its number field).
  int32_t address;
  int32_t header;  // the number field, which the four offsets follow
  bool is_object;  // a library object, not a built-in library
  std::string title;  // as typed (bytes beyond ASCII as \XX); "" without one
  // The tables and the configuration object, -1 where it has none.
  int32_t hash;
  int32_t messages;
  int32_t links;
  int32_t config;
  // By number: those whose link table entry names an object in the image.
  std::vector<LibraryCommand> commands;
};

class LibraryIndex {
 public:
  // By number, then address.
  const std::vector<Library>& libraries() const { return libraries_; }
  // The library of that number (the first of that number), or nullptr.
  const Library* find(int32_t number) const;
  // The command number of a library, or nullptr.
  const LibraryCommand* command(int32_t library, int32_t number) const;
  // The address of a command's name (as typed, without the mark), -1 when
  // no hash table has it. Case counts, as it does for the tables' names.
  int32_t address_of(std::string_view name) const;
  // The names of the commands at address, in the order of the libraries.
  std::vector<std::string_view> names_at(int32_t address) const;
  // Every named command, sorted by name then address.
  struct Named {
    std::string_view name;
    int32_t address;
  };
  const std::vector<Named>& named() const { return named_; }
  // The address of every command object, ascending, each once.
  std::vector<int32_t> command_addresses() const;

 private:
  friend LibraryIndex read_libraries(std::string_view digits);
  std::vector<Library> libraries_;
  std::vector<Named> named_;
  std::vector<Named> by_address_;
};

// The mark of the names that come from the libraries' hash tables.
constexpr char LIBRARY_MARK = '@';

// The libraries of an image given as one hexadecimal digit per nibble.
// Every offset and count is checked against the image, so that any image
// gives an answer in time linear in its size.
LibraryIndex read_libraries(std::string_view digits);

// The libraries of a workspace's image: read on the first call, then
// shared by every reader.
const LibraryIndex& workspace_libraries(const Workspace& workspace);

// The commands' names as a source of names: typed "@NAME", or bare where
// no table and no user's name has it; listed by N and completed by Tab
// with "@". The libraries are read on the first question.
class LibraryNames : public NameSource {
 public:
  explicit LibraryNames(const Workspace& workspace) : workspace_(workspace) {}
  int32_t address_of(std::string_view name) const override;
  std::vector<NamedEntry> named_entries() const override;

 private:
  const Workspace& workspace_;
};
