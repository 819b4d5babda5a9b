#include "libraries/libraries.h"

#include <algorithm>
#include <memory>

#include "platform/text.h"
#include "rom/rom.h"
#include "workspace/workspace.h"

// What the ROM's own code shows of these structures (read with the monitor
// in the code that rebuilds the RAM table of libraries, and in the lookups
// of a command's hash and link tables):
//
// - A library's header is a 3-nibble library number followed by four
//   5-nibble offsets, each relative to its own field, 0 where the library
//   has none: the hash table (header+3), the message table (header+8), the
//   link table (header+13) and the configuration object (header+18).
// - A library object is prolog 02B40, its length (5 nibbles, counting
//   itself), its title (a byte of length, that many characters and the
//   length byte again; a single 00 byte without a title), then the header.
// - The ROM's table of built-in libraries is a run of 13-nibble records,
//   each a library number (3 nibbles), the address of its header (5) and a
//   bank word (5) that the warm start keeps or clears; a record whose
//   number is FFF ends it. The warm start sorts the records into RAM (16
//   nibbles an entry) with the library objects that it finds in the ports.
// - A link table is a hexadecimal string (02A4E) of 5-nibble offsets, each
//   relative to its own field: command k's object, 0 for none. The command
//   number must lie below the count of offsets.
// - A hash table is a hexadecimal string holding sixteen 5-nibble offsets,
//   relative to their fields, to the first name of each length from 1 to
//   16 (0: none), then one more to the table of names by number that ends
//   the names; each name is a length byte, its characters and its 3-nibble
//   command number.
// - A table's field may name an access pointer (02BAA) instead, whose first
//   field is the table's address.
namespace {

constexpr int32_t PROLOG_HEX_STRING = 0x02A4E;
constexpr int32_t PROLOG_ACCESS_POINTER = 0x02BAA;
constexpr int32_t ADDRESS_MASK = 0xFFFFF;
constexpr int32_t HEADER_NIBBLES = 23;
constexpr int32_t TABLE_RECORD = 13;
constexpr int32_t TABLE_END = 0xFFF;
constexpr int32_t LENGTHS = 16;
constexpr int32_t LIBRARY_NUMBERS = 0x1000;

class Reader {
 public:
  // The digits' values once, since the search of the table reads every
  // nibble several times.
  explicit Reader(std::string_view digits) : values_(digits.size()) {
    for (size_t k = 0; k < digits.size(); ++k) values_[k] = static_cast<uint8_t>(hex_value(digits[k]) & 0xF);
  }
  int32_t size() const { return static_cast<int32_t>(values_.size()); }

  // The value of n nibbles at at, least significant first; -1 where they do
  // not all lie in the image.
  int32_t value(int64_t at, int n) const {
    if (at < 0 || at + n > size()) return -1;
    int32_t v = 0;
    const uint8_t* p = values_.data() + at;
    for (int k = n; k-- > 0;) v = v << 4 | p[k];
    return v;
  }
  // The address that a self-relative 5-nibble field names; -1 for 0 and for
  // an address outside the image.
  int32_t relative(int32_t field) const {
    int32_t offset = value(field, 5);
    if (offset <= 0) return -1;
    int32_t target = (field + offset) & ADDRESS_MASK;
    return target < size() ? target : -1;
  }
  // Where a table's field leads: through one access pointer.
  int32_t through_access_pointer(int32_t at) const {
    if (at < 0 || value(at, 5) != PROLOG_ACCESS_POINTER) return at;
    int32_t target = value(at + 5, 5);
    return target >= 0 && target < size() ? target : -1;
  }
  // The body of a hexadecimal string at at (after its length) and its end,
  // when it is one and lies in the image.
  bool hex_string(int32_t at, int32_t* body, int32_t* end) const {
    if (at < 0 || value(at, 5) != PROLOG_HEX_STRING) return false;
    int32_t length = value(at + 5, 5);
    if (length < 5 || int64_t{at} + 5 + length > size()) return false;
    *body = at + 10;
    *end = at + 5 + length;
    return true;
  }
  // n bytes from at as a name is typed: printable ASCII as itself, every
  // other byte (and the backslash, the blank) escaped as the displays do.
  std::string text(int32_t at, int32_t n) const {
    std::string shown;
    char escape[3];
    for (int32_t k = 0; k < n; ++k) {
      int c = value(at + 2 * k, 2);
      if (c > 32 && c < 127 && c != '\\')
        shown += static_cast<char>(c);
      else
        shown.append(escape, char_escape(c, escape));
    }
    return shown;
  }

 private:
  std::vector<uint8_t> values_;
};

// The ROM's table of built-in libraries: the longest run of records whose
// header holds the record's number, numbers all different, ended by FFF.
// Runs in one residue modulo the record's size never overlap, so the scan
// reads each nibble a bounded number of times.
std::vector<std::pair<int32_t, int32_t>> builtin_table(const Reader& r) {
  auto record_ok = [&](int64_t at) {
    int32_t number = r.value(at, 3);
    int32_t header = r.value(at + 3, 5);
    return number >= 0 && number != TABLE_END && header >= 0 && header + HEADER_NIBBLES <= r.size() &&
           r.value(header, 3) == number;
  };
  std::vector<int32_t> seen(LIBRARY_NUMBERS, -1);
  int32_t best_start = -1, best_count = 0;
  for (int32_t start = 0; start + TABLE_RECORD <= r.size(); ++start) {
    if (!record_ok(start) || (start >= TABLE_RECORD && record_ok(start - TABLE_RECORD))) continue;
    int32_t count = 0;
    int64_t at = start;
    for (; record_ok(at); at += TABLE_RECORD, ++count) {
      int32_t number = r.value(at, 3);
      if (seen[static_cast<size_t>(number)] == start) break;
      seen[static_cast<size_t>(number)] = start;
    }
    if (r.value(at, 3) == TABLE_END && count >= 2 && count > best_count) {
      best_start = start;
      best_count = count;
    }
  }
  std::vector<std::pair<int32_t, int32_t>> records;
  for (int32_t k = 0; k < best_count; ++k) {
    int32_t at = best_start + k * TABLE_RECORD;
    records.emplace_back(r.value(at, 3), r.value(at + 3, 5));
  }
  return records;
}

// The header of a library object at at, with its title and end; false
// when its length, title or offsets do not fit it.
bool library_object(const Reader& r, int32_t at, int32_t* header, int32_t* end, std::string* title) {
  int32_t length = r.value(at + 5, 5);
  if (length < 5 || int64_t{at} + 5 + length > r.size()) return false;
  *end = at + 5 + length;
  int32_t title_length = r.value(at + 10, 2);
  if (title_length < 0) return false;
  *header = title_length == 0 ? at + 12 : at + 14 + 2 * title_length;
  if (title_length > 0 && r.value(at + 12 + 2 * title_length, 2) != title_length) return false;
  if (int64_t{*header} + HEADER_NIBBLES > *end) return false;
  for (int32_t field = *header + 3; field < *header + HEADER_NIBBLES; field += 5) {
    if (r.value(field, 5) == 0) continue;
    int32_t target = r.relative(field);
    if (target < at || target >= *end) return false;
  }
  *title = r.text(at + 12, title_length);
  return true;
}

// The link table's body, from body to end.
void read_links(const Reader& r, Library& library, int32_t body, int32_t end) {
  for (int32_t field = body, number = 0; field + 5 <= end; field += 5, ++number) {
    int32_t target = r.relative(field);
    if (target >= 0) library.commands.push_back(LibraryCommand{number, target, {}});
  }
}

// The hash table's body, from body to end.
void read_hash(const Reader& r, Library& library, int32_t body, int32_t end) {
  if (body + 5 * (LENGTHS + 1) > end) return;
  int32_t names_end = r.relative(body + 5 * LENGTHS);
  if (names_end < body + 5 * (LENGTHS + 1) || names_end > end) names_end = end;
  int32_t first = names_end;
  for (int32_t k = 0; k < LENGTHS; ++k) {
    int32_t at = r.relative(body + 5 * k);
    if (at >= body + 5 * (LENGTHS + 1) && at < first) first = at;
  }
  for (int32_t at = first; at + 2 <= names_end;) {
    int32_t length = r.value(at, 2);
    if (length < 1 || length > LENGTHS) break;
    int32_t next = at + 2 + 2 * length + 3;
    if (next > names_end) break;
    int32_t number = r.value(at + 2 + 2 * length, 3);
    auto it = std::lower_bound(library.commands.begin(), library.commands.end(), number,
                               [](const LibraryCommand& c, int32_t n) { return c.number < n; });
    if (it != library.commands.end() && it->number == number && it->name.empty()) it->name = r.text(at + 2, length);
    at = next;
  }
}

Library library_at(const Reader& r, int32_t number, int32_t address, int32_t header, bool is_object) {
  Library library{number, address, header, is_object, {}, -1, -1, -1, -1, {}};
  library.messages = r.relative(header + 8);
  library.config = r.relative(header + 18);
  // The names go to the commands that the links give: links first.
  int32_t body, end;
  int32_t links = r.through_access_pointer(r.relative(header + 13));
  if (r.hex_string(links, &body, &end)) {
    library.links = links;
    read_links(r, library, body, end);
  }
  int32_t hash = r.through_access_pointer(r.relative(header + 3));
  if (r.hex_string(hash, &body, &end)) {
    library.hash = hash;
    read_hash(r, library, body, end);
  }
  return library;
}

}  // namespace

LibraryIndex read_libraries(std::string_view digits) {
  const Reader r(digits);
  LibraryIndex index;
  const std::vector<std::pair<int32_t, int32_t>> table = builtin_table(r);
  std::vector<int32_t> listed;
  for (const auto& record : table) listed.push_back(record.second);
  std::sort(listed.begin(), listed.end());
  auto is_listed = [&](int32_t header) { return std::binary_search(listed.begin(), listed.end(), header); };

  // The library objects: those whose header the table lists, and any other
  // whose link table is a hexadecimal string inside it, so that a stray
  // 02B40 in code or data is no library.
  std::vector<int32_t> object_headers;
  static const char PROLOG_DIGITS[] = "04B20";  // 02B40, least significant nibble first
  for (size_t found = digits.find(PROLOG_DIGITS); found != std::string_view::npos;
       found = digits.find(PROLOG_DIGITS, found + 1)) {
    int32_t at = static_cast<int32_t>(found);
    int32_t header, end;
    std::string title;
    if (!library_object(r, at, &header, &end, &title)) continue;
    Library library = library_at(r, r.value(header, 3), at, header, true);
    if (!is_listed(header)) {
      int32_t body, links_end;
      if (library.links < at || !r.hex_string(library.links, &body, &links_end) || links_end > end) continue;
    }
    library.title = std::move(title);
    object_headers.push_back(header);
    index.libraries_.push_back(std::move(library));
    // A library holds no other: the scan goes on after it.
    found = static_cast<size_t>(end) - 1;
  }
  std::sort(object_headers.begin(), object_headers.end());
  for (const auto& record : table)
    if (!std::binary_search(object_headers.begin(), object_headers.end(), record.second))
      index.libraries_.push_back(library_at(r, record.first, record.second, record.second, false));
  std::sort(index.libraries_.begin(), index.libraries_.end(), [](const Library& a, const Library& b) {
    return a.number != b.number ? a.number < b.number : a.address < b.address;
  });

  for (const Library& library : index.libraries_)
    for (const LibraryCommand& command : library.commands)
      if (!command.name.empty()) index.named_.push_back({command.name, command.address});
  index.by_address_ = index.named_;
  std::sort(index.named_.begin(), index.named_.end(), [](const LibraryIndex::Named& a, const LibraryIndex::Named& b) {
    return a.name != b.name ? a.name < b.name : a.address < b.address;
  });
  std::stable_sort(index.by_address_.begin(), index.by_address_.end(),
                   [](const LibraryIndex::Named& a, const LibraryIndex::Named& b) { return a.address < b.address; });
  return index;
}

const Library* LibraryIndex::find(int32_t number) const {
  auto it = std::lower_bound(libraries_.begin(), libraries_.end(), number,
                             [](const Library& l, int32_t n) { return l.number < n; });
  return it != libraries_.end() && it->number == number ? &*it : nullptr;
}

const LibraryCommand* LibraryIndex::command(int32_t library, int32_t number) const {
  const Library* found = find(library);
  if (found == nullptr) return nullptr;
  auto it = std::lower_bound(found->commands.begin(), found->commands.end(), number,
                             [](const LibraryCommand& c, int32_t n) { return c.number < n; });
  return it != found->commands.end() && it->number == number ? &*it : nullptr;
}

int32_t LibraryIndex::address_of(std::string_view name) const {
  auto it = std::lower_bound(named_.begin(), named_.end(), name,
                             [](const Named& n, std::string_view key) { return n.name < key; });
  return it != named_.end() && it->name == name ? it->address : -1;
}

std::vector<std::string_view> LibraryIndex::names_at(int32_t address) const {
  std::vector<std::string_view> names;
  auto it = std::lower_bound(by_address_.begin(), by_address_.end(), address,
                             [](const Named& n, int32_t a) { return n.address < a; });
  for (; it != by_address_.end() && it->address == address; ++it) names.push_back(it->name);
  return names;
}

std::vector<int32_t> LibraryIndex::command_addresses() const {
  std::vector<int32_t> addresses;
  for (const Library& library : libraries_)
    for (const LibraryCommand& command : library.commands) addresses.push_back(command.address);
  std::sort(addresses.begin(), addresses.end());
  addresses.erase(std::unique(addresses.begin(), addresses.end()), addresses.end());
  return addresses;
}

const LibraryIndex& workspace_libraries(const Workspace& workspace) {
  return workspace.libraries.get([&] {
    std::string digits = workspace.image().studied_digits();
    return std::make_shared<const LibraryIndex>(read_libraries(digits));
  });
}

int32_t LibraryNames::address_of(std::string_view name) const {
  if (!name.empty() && name.front() == LIBRARY_MARK) name.remove_prefix(1);
  if (name.empty()) return -1;
  return workspace_libraries(workspace_).address_of(name);
}

std::vector<NamedEntry> LibraryNames::named_entries() const {
  std::vector<NamedEntry> entries;
  const LibraryIndex& index = workspace_libraries(workspace_);
  entries.reserve(index.named().size());
  for (const LibraryIndex::Named& named : index.named())
    entries.push_back(NamedEntry{std::string(named.name), named.address, LIBRARY_NAMES});
  return entries;
}
