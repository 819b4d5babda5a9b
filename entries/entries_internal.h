// Shared by the index loader and the lookups: the two tables in memory and
// the reading of the words of an entry line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// An index holds at most this many entries; a longer entries file is cut.
constexpr int MAX_ENTRIES = 8000;

struct AddressRecord {
  int32_t address;
  int32_t offset;  // of the entry's line in the entries file
};

struct NameRecord {
  char prefix[4];  // NUL-filled when the name is shorter, else no NUL
  int32_t offset;
};

struct EntryTable {
  int count = 0;
  // Both in the order of the entries file.
  std::unique_ptr<AddressRecord[]> addresses;
  std::unique_ptr<NameRecord[]> names;
  // The addresses in ascending order, each beside the position of its
  // record; records of one address stay in file order. Most address lookups
  // are misses, and a binary search settles them without touching the file.
  std::unique_ptr<int32_t[]> sorted_addresses;
  std::unique_ptr<uint16_t[]> sorted_records;
  // One bit for each block of 16 addresses of the calculator's 20-bit
  // space, set where a record's address lies in it: most lookups ask for an
  // address that has no name, and the bit settles nearly all of them before
  // any search (8 KB a table). Addresses outside the space go to the search.
  std::unique_ptr<uint64_t[]> named;
  // The entries file as loaded, its bytes as stored, read at the records'
  // line offsets; without it (it could not be read) the table finds nothing.
  std::string text;
  bool has_text = false;
};

constexpr uint32_t NAMED_SPACE = 1u << 20;
constexpr int NAMED_BLOCK_BITS = 4;
constexpr uint32_t NAMED_WORDS = NAMED_SPACE >> NAMED_BLOCK_BITS >> 6;

inline bool may_be_named(const EntryTable& t, int32_t address) {
  uint32_t a = static_cast<uint32_t>(address);
  uint32_t block = a >> NAMED_BLOCK_BITS;
  return a >= NAMED_SPACE || (t.named[block >> 6] >> (block & 63) & 1) != 0;
}

// The n-th word (from 0) of a line; words are separated by any number of
// blanks and tabs. Empty when the line has fewer words.
std::string_view line_word(std::string_view line, int n);

// The address that an entry line's third word gives: the characters after
// its first one read as a hexadecimal number the way "%lx" reads it, kept
// to 32 bits. -1 when the word is missing or holds no such number.
int32_t word_address(std::string_view word);
