// The lookups from an address to its names and from a typed name to its
// address. Names and addresses are always read from the entries file's text
// at the records' line offsets; the records hold only the address and the
// first characters of the name.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "entries/entries.h"
#include "entries/entries_internal.h"
#include "platform/text.h"

namespace {

// A line is read as at most 80 bytes.
constexpr size_t LINE_BYTES = 80;
// Names are shown cut to 16 characters, filled to PADDED_NAME, and typed
// names are significant to 13.
constexpr size_t SHOWN_NAME = 16;
constexpr size_t TYPED_NAME = 13;

bool is_searchable(const EntryTable* t) { return t && t->count > 0 && t->has_text; }

// The entry line at a line offset: the bytes up to its line end (LF or CR
// LF), at most 80 of them. One byte more is looked at so that a CR LF just
// past the 79th byte is still recognised as the line end. A NUL byte ends
// the text too, as it ends it for the builder: names never hold one.
std::string_view entry_line(const std::string& text, int32_t offset) {
  if (offset < 0 || static_cast<size_t>(offset) >= text.size()) return std::string_view();
  const char* line = text.data() + offset;
  size_t got = std::min(LINE_BYTES + 1, text.size() - static_cast<size_t>(offset));
  size_t len = 0;
  while (len < got && len < LINE_BYTES && line[len] != '\n' && line[len] != '\0' &&
         !(line[len] == '\r' && len + 1 < got && line[len + 1] == '\n'))
    ++len;
  return std::string_view(line, len);
}

// The names text is what every listing prints: a control character of the
// entries file (C0 or C1) and a byte that is no UTF-8 are escaped here, so
// that none reaches the terminal.
void append_padded_name(std::string& text, std::string_view line, bool shown_form) {
  std::string_view word = line_word(line, 0);
  std::string_view name = word.empty() ? word : word.substr(1, shown_form ? SHOWN_NAME : std::string_view::npos);
  size_t start = text.size();
  if (!shown_form || std::find_if(name.begin(), name.end(), [](char c) { return may_need_escape(static_cast<unsigned char>(c)); }) ==
      name.end())
    text.append(name);
  else
    text.append(control_chars_escaped(name));
  size_t shown = text.size() - start;
  text.append(shown < PADDED_NAME ? PADDED_NAME - shown : 1, ' ');
}

}  // namespace

int table_names_at(const EntryTables& entries, int32_t address, std::string& text, int table, bool shown) {
  text.clear();
  const EntryTable* t = entries.table(table);
  if (!is_searchable(t)) return 0;
  // -1 stands for the entries whose line gives no address: it is no address.
  if (address == -1 || !may_be_named(*t, address)) return 0;
  const int32_t* begin = t->sorted_addresses.get();
  const int32_t* end = begin + t->count;
  for (const int32_t* at = std::lower_bound(begin, end, address); at != end && *at == address; ++at) {
    const AddressRecord& record = t->addresses[t->sorted_records[at - begin]];
    append_padded_name(text, entry_line(t->text, record.offset), shown);
  }
  return text.empty() ? 0 : static_cast<unsigned char>(text[0]);
}

int tables_names_at(const EntryTables& entries, int32_t address, std::string& text, bool shown) {
  int first = table_names_at(entries, address, text, TABLE_SUPPORTED, shown);
  // Unsupported names only where no supported one exists, marked once.
  if (first == 0 && table_names_at(entries, address, text, TABLE_UNSUPPORTED, shown) != 0) {
    text.insert(0, 1, '_');
    first = '_';
  }
  return first;
}

int32_t table_entry_at_or_below(const EntryTables& entries, int32_t address) {
  int32_t best = -1;
  for (int table : {TABLE_SUPPORTED, TABLE_UNSUPPORTED}) {
    const EntryTable* t = entries.table(table);
    if (!is_searchable(t)) continue;
    const int32_t* begin = t->sorted_addresses.get();
    const int32_t* at = std::upper_bound(begin, begin + t->count, address);
    // Entries without an address (-1) or with one past 31 bits sort first
    // and name nothing.
    if (at != begin && at[-1] >= 0 && at[-1] > best) best = at[-1];
  }
  return best;
}

int32_t table_address_of(const EntryTables& entries, const char* name, int table) {
  const EntryTable* t = entries.table(table);
  if (!is_searchable(t)) return -1;
  // Only the first 13 characters of a name count, of a typed one too, so
  // that a longer name as the entries file writes it (and as completion
  // inserts it) finds its entry.
  std::string_view wanted = std::string_view(name).substr(0, TYPED_NAME);
  for (int k = 0; k < t->count; ++k) {
    // The prefix in memory spares reading the file for nearly every record.
    const NameRecord& record = t->names[k];
    if (std::strncmp(record.prefix, name, sizeof record.prefix) != 0) continue;
    std::string_view line = entry_line(t->text, record.offset);
    std::string_view word = line_word(line, 0);
    if (word.empty() || word.substr(1, TYPED_NAME) != wanted) continue;
    // The first entry of the name decides, even when its line has no address.
    return word_address(line_word(line, 2));
  }
  return -1;
}

int32_t tables_symbol_address(const EntryTables& entries, const char* symbol) {
  if (symbol[0] == '=') return table_address_of(entries, symbol + 1, TABLE_SUPPORTED);
  if (symbol[0] == '_') return table_address_of(entries, symbol + 1, TABLE_UNSUPPORTED);
  if (symbol[0] == '~') return -1;
  return table_address_of(entries, symbol, TABLE_SUPPORTED);
}

const EntryTables::TypedNames& EntryTables::by_typed_name(int table) const {
  return by_typed_name_[table == TABLE_UNSUPPORTED ? 1 : 0].get([&] {
    auto names = std::make_shared<TypedNames>();
    const EntryTable* t = this->table(table);
    if (!is_searchable(t)) return names;
    // In the order table_address_of tries them, so that with that order
    // breaking ties the first entry of a name decides here too.
    TypedNames in_file_order;
    in_file_order.reserve(static_cast<size_t>(t->count));
    for (int k = 0; k < t->count; ++k) {
      std::string_view line = entry_line(t->text, t->names[k].offset);
      std::string_view word = line_word(line, 0);
      if (word.empty()) continue;
      // A record whose prefix is not its line's (an index older than its
      // entries file) finds nothing in table_address_of, nor here.
      std::string_view key = word.substr(1, TYPED_NAME);
      if (key.substr(0, sizeof t->names[k].prefix) !=
          std::string_view(t->names[k].prefix, strnlen(t->names[k].prefix, sizeof t->names[k].prefix)))
        continue;
      // Views into the entries file's text, which the table keeps.
      in_file_order.emplace_back(key, word_address(line_word(line, 2)));
    }
    // The names' first bytes decide nearly every comparison of the sort.
    struct Keyed {
      uint64_t key;
      uint32_t order;
    };
    std::vector<Keyed> keyed(in_file_order.size());
    for (uint32_t k = 0; k < keyed.size(); ++k) keyed[k] = Keyed{leading_bytes_key(in_file_order[k].first), k};
    std::sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) {
      if (a.key != b.key) return a.key < b.key;
      const int order = in_file_order[a.order].first.compare(in_file_order[b.order].first);
      return order != 0 ? order < 0 : a.order < b.order;
    });
    names->reserve(keyed.size());
    for (const Keyed& k : keyed)
      if (names->empty() || names->back().first != in_file_order[k.order].first) names->push_back(in_file_order[k.order]);
    return names;
  });
}

std::function<int32_t(std::string_view name)> tables_address_walk(const EntryTables& entries) {
  struct Walk {
    EntryTables::TypedNames::const_iterator at[2], end[2];
  } walk;
  const int tables[2] = {TABLE_SUPPORTED, TABLE_UNSUPPORTED};
  for (int t = 0; t < 2; ++t) {
    const EntryTables::TypedNames& names = entries.by_typed_name(tables[t]);
    walk.at[t] = names.begin();
    walk.end[t] = names.end();
  }
  return [walk](std::string_view name) mutable {
    // Names in ascending order have their first 13 characters in ascending
    // order too, so each table's names are passed once; table 0 first, as
    // for one name.
    const std::string_view key = name.substr(0, TYPED_NAME);
    for (int t = 0; t < 2; ++t) {
      auto& at = walk.at[t];
      while (at != walk.end[t] && at->first < key) ++at;
      if (at != walk.end[t] && at->first == key) return at->second;
    }
    return int32_t{-1};
  };
}

void for_each_entry(const EntryTables& entries, int table,
                    const std::function<void(std::string_view name, int32_t address)>& visit) {
  const EntryTable* t = entries.table(table);
  if (!is_searchable(t)) return;
  for (int k = 0; k < t->count; ++k) {
    std::string_view line = entry_line(t->text, t->addresses[k].offset);
    std::string_view word = line_word(line, 0);
    if (word.size() < 2) continue;  // "=" alone names nothing
    visit(word.substr(1), word_address(line_word(line, 2)));
  }
}
