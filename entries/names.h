// The names of both entry tables in one list sorted by name: completion of
// typed names and the N listing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "entries/entries.h"
#include "platform/console.h"

struct NamedEntry {
  std::string name;  // as the entries file writes it
  int32_t address;   // -1 when its line gives none
  int table;         // TABLE_SUPPORTED or TABLE_UNSUPPORTED
};

// Every entry of both tables, sorted by name with case ignored (then as
// written, then supported first): entries.by_name().
const std::vector<NamedEntry>& entries_by_name(const EntryTables& entries);

// The table number of the names that other sources give (mark "~"): the
// users' names, which the callers below pass in, sorted by sort_names.
constexpr int OTHER_NAMES = 2;
// The table number of the names of the libraries' commands (mark "@"),
// which the callers pass in with the users' names.
constexpr int LIBRARY_NAMES = 3;
// Sorts names as entries_by_name is sorted.
void sort_names(std::vector<NamedEntry>& names);

// The names that a typed word completes to, each once and whole, as they
// resolve: a leading "=" limits them to the supported table and "_" to the
// unsupported one, as the lookups do, and stays in front of each name;
// without a mark, a name that only the unsupported table holds comes with
// its "_". Case is ignored.
// users: the names of other sources (OTHER_NAMES, sorted by sort_names).
void names_completing(const EntryTables& entries, const std::vector<NamedEntry>& users, const std::string& word,
                      std::vector<std::string>& names);
// The same for Tab: the names, the list to show (each with its table's
// mark, as N shows it) and the part that all share.
void names_completing(const EntryTables& entries, const std::vector<NamedEntry>& users, const std::string& word,
                      Completions& found);

// Whether name matches motif, a shell pattern of * and ? over the whole
// name, case ignored.
bool name_matches(const char* motif, const char* name);

// One name of a names text (tables_names_at, Names::at): where it stands
// in the text and how long it is, a mark of its own counted ("_" on the
// first unsupported name, "~" on the user's); and the mark it needs in
// front to be typed back ("=" or "_"), "" when it carries its own.
struct NameInText {
  size_t offset;
  size_t length;
  const char* mark;
};

// The names of a names text one after the other, the blanks that pad them
// passed over: the one reader of that text's layout, for every display and
// record that shows its names apart. Names hold no blank.
class NamesWalk {
 public:
  explicit NamesWalk(std::string_view names) : names_(names) {}
  // The next name into name; false after the last.
  bool next(NameInText& name) {
    const size_t start = names_.find_first_not_of(' ', at_);
    if (start == std::string_view::npos) return false;
    at_ = names_.find(' ', start);
    if (at_ == std::string_view::npos) at_ = names_.size();
    // The text marks the unsupported table once, on its first name: the
    // names after it are of that table too.
    if (table_ == nullptr) table_ = names_[start] == '_' ? "_" : "=";
    const bool own_mark = names_[start] == '_' || names_[start] == '~';
    name = {start, at_ - start, own_mark ? "" : table_};
    return true;
  }

 private:
  std::string_view names_;
  size_t at_ = 0;
  const char* table_ = nullptr;  // the first name's table, once it is read
};

// The names of a names text, each with the mark under which it can be
// typed back: "=NAME", "_NAME" or "~NAME".
std::vector<std::string> marked_names(const std::string& names);

// The N command: the entries whose names match the motif (the first word
// of rest; every entry without one), one line each, then their count. A
// leading mark limits the listing to one table. Paged on a terminal.
// The other sources' names (users) among them, in the same order.
void list_entry_names(const EntryTables& entries, const std::vector<NamedEntry>& users, const char* rest);
