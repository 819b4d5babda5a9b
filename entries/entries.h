// The entry tables: the names of the calculator's entry points, read from
// the entries files through their index files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/lazy.h"

// The two tables: supported entries and unsupported entries.
constexpr int TABLE_SUPPORTED = 0;
constexpr int TABLE_UNSUPPORTED = 1;

struct EntryTable;
struct NamedEntry;

// The two tables of one workspace, loaded at its start and only read after
// that, by any number of threads at once.
class EntryTables {
 public:
  // Both tables empty.
  EntryTables();
  ~EntryTables();
  EntryTables(EntryTables&& other) noexcept;
  EntryTables& operator=(EntryTables&& other) noexcept;

  // Empties the table, builds the index file when it is missing, loads it
  // and keeps the entries file for the lookups. Only while no thread reads.
  void load(const char* base_name, int table);

  // Table 0 or 1; nullptr for any other number.
  const EntryTable* table(int table) const;

  // Every entry of both tables, sorted by name with case ignored (then as
  // written, then supported first), built on the first call.
  const std::vector<NamedEntry>& by_name() const;

  // A table's names as typed names find them (their first 13 characters),
  // sorted, each with the address of its first entry; built on the first
  // call. Searched by halves: no set of names costs more than log n.
  using TypedNames = std::vector<std::pair<std::string_view, int32_t>>;
  const TypedNames& by_typed_name(int table) const;

 private:
  Lazy<TypedNames> by_typed_name_[2];
  std::unique_ptr<EntryTable> tables_[2];
  Lazy<std::vector<NamedEntry>> by_name_;
};

// Builds BASE.IDX from BASE.ADD.
void build_entry_index(const char* base_name);

// The width that every name of a names text is padded to, its mark
// counted, whatever source it comes from, so that the columns after the
// names line up.
constexpr size_t PADDED_NAME = 13;

// The names of every entry of one table at an address, each cut to 16
// characters and padded with blanks to at least 13 (at least one blank).
// Returns the first character of the text (0 when nothing was found).
// shown: as the displays show them, their controls and the bytes that are
// no UTF-8 escaped; else each name whole as the entries file holds it, for
// the records of --json (names hold no blank, so the text splits alike).
int table_names_at(const EntryTables& entries, int32_t address, std::string& text, int table, bool shown = true);

// The tables' names text of an address: the supported names, or, when
// there are none, "_" and the unsupported names. Empty when the address
// has no name. Returns its first character (0, '_', or the first
// supported name's). names/names.h adds the other sources' names.
int tables_names_at(const EntryTables& entries, int32_t address, std::string& text, bool shown = true);

// The mark that a names text needs in front to be typed back: "=" for
// supported names; none when it begins with its own ("_" or "~").
inline const char* names_mark(const std::string& names) {
  return names[0] == '_' || names[0] == '~' ? "" : "=";
}

// The highest address at or below address that an entry of either table
// names, or -1 when none does.
int32_t table_entry_at_or_below(const EntryTables& entries, int32_t address);

// The address of the first entry of a table named so (13 characters are
// significant), or -1.
int32_t table_address_of(const EntryTables& entries, const char* name, int table);

// A typed symbol as the tables know it: "=NAME" in table 0, "_NAME" in
// table 1, NAME in table 0; -1 for any other.
int32_t tables_symbol_address(const EntryTables& entries, const char* symbol);

// The address that either table gives to a name as a typed name finds it
// (13 characters significant, table 0 first), -1 when none does, as a
// walk that is asked its names in ascending order, a name again or not:
// it passes each table's sorted names once, for the names of a whole notes
// file. It reads the tables as they stand when it is made.
std::function<int32_t(std::string_view name)> tables_address_walk(const EntryTables& entries);

// Every entry of a table, in the order of its entries file: its name as the
// entries file writes it (without the "=", at most the 79 characters that a
// line is read to) and its address, -1 when its line gives none.
void for_each_entry(const EntryTables& entries, int table,
                    const std::function<void(std::string_view name, int32_t address)>& visit);
