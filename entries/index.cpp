// Building the index files from the entries files, and loading them into
// the two tables. The entries files are DOS text: they are read as bytes and
// CR LF is taken as one line end here, so that line offsets count the bytes
// as stored.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "entries/entries.h"
#include "entries/entries_internal.h"
#include "platform/console.h"
#include "platform/file.h"

namespace {

const char MSG_BUILDING[] = "Création des index\n";
const char MSG_MISSING[] = "Erreur : fichier %s inexistant\n";
const char MSG_CANNOT_CREATE[] = "Erreur : création de %s impossible\n";
const char MSG_BUILD_NO_MEMORY[] = "Erreur : allocation mémoire impossible\n";
const char MSG_LOADING[] = "Chargement de %s ... ";
const char MSG_LOADED[] = "%d entrées\n";
const char MSG_TOO_MANY[] = "erreur : trop d'entrées\n";
const char MSG_LOAD_NO_MEMORY[] = "erreur : allocation mémoire impossible\n";
const char MSG_DAMAGED[] = "erreur : fichier %s endommagé\n";

constexpr size_t RECORD_SIZE = 8;
constexpr unsigned char INDEX_VERSION[4] = {'2', '.', '0', '\0'};
// The line reader of the build delivers 79 characters at most, the line
// end included; a longer line arrives in several portions.
constexpr size_t LINE_PORTION = 79;

EntryTable tables[2];

// ---- Files ------------------------------------------------------------------

// Only a regular file is an index file: anything else under its name counts
// as missing, so the build's rename reports it.
int open_index(const std::string& name) {
  int fd = file_open_read(name.c_str(), nullptr);
  if (fd >= 0 && !file_is_regular(fd)) {
    file_close(fd);
    return -1;
  }
  return fd;
}

void put_le32(unsigned char* p, int32_t value) {
  uint32_t v = static_cast<uint32_t>(value);
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
  p[2] = static_cast<unsigned char>(v >> 16);
  p[3] = static_cast<unsigned char>(v >> 24);
}

int32_t get_le32(const unsigned char* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

// ---- Building ---------------------------------------------------------------

// An entries file read through a block buffer, one byte at a time.
struct ByteReader {
  int fd = -1;
  bool failed = false;
  size_t pos = 0;
  size_t len = 0;
  long long offset = 0;  // of the next byte handed out
  unsigned char buf[8192];

  bool fill() {
    if (pos < len) return true;
    if (failed) return false;
    long long r = file_read(fd, buf, sizeof buf, nullptr);
    if (r < 0) failed = true;
    pos = 0;
    len = r > 0 ? static_cast<size_t>(r) : 0;
    return len > 0;
  }
  int peek() { return fill() ? buf[pos] : -1; }
  int get() {
    if (!fill()) return -1;
    ++offset;
    return buf[pos++];
  }
};

// The next portion of a line, as a DOS text-mode reader of 79 characters
// gives it: CR LF arrives as one '\n' and counts as one of the 79. Returns
// its length; 0 only at the end of the file.
size_t read_portion(ByteReader& in, char* portion) {
  size_t n = 0;
  while (n < LINE_PORTION) {
    int c = in.get();
    if (c < 0) break;
    if (c == '\r' && in.peek() == '\n') c = in.get();
    portion[n++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  return n;
}

// Writes the whole index at once: an interrupted build never leaves a
// partial index behind.
bool write_index(const std::string& index_name, const unsigned char* address_records,
                 const unsigned char* name_records, int count) {
  size_t part = static_cast<size_t>(count) * RECORD_SIZE;
  std::string bytes(RECORD_SIZE + 2 * part, '\0');
  unsigned char* p = reinterpret_cast<unsigned char*>(&bytes[0]);
  std::memcpy(p, INDEX_VERSION, sizeof INDEX_VERSION);
  put_le32(p + 4, count);
  std::memcpy(p + RECORD_SIZE, address_records, part);
  std::memcpy(p + RECORD_SIZE + part, name_records, part);
  return write_file_atomically(index_name.c_str(), bytes.data(), bytes.size(), nullptr);
}

// ---- Loading ----------------------------------------------------------------

enum IndexStatus { INDEX_LOADED, INDEX_TOO_MANY, INDEX_NO_MEMORY, INDEX_DAMAGED };

// Fills the table from an open index file. The table is touched only when
// every record was read.
IndexStatus read_index(int fd, EntryTable& table) {
  int64_t size = file_size(fd);
  unsigned char header[RECORD_SIZE];
  if (size < 0 || file_read(fd, header, sizeof header, nullptr) != static_cast<long long>(sizeof header))
    return INDEX_DAMAGED;
  // The count is read as 16 bits, as every reader of this format does; the
  // upper two bytes are 0 in any index that was written whole.
  int count = static_cast<int16_t>(header[4] | header[5] << 8);
  if (count > MAX_ENTRIES) return INDEX_TOO_MANY;
  if (count < 0 || header[6] != 0 || header[7] != 0 ||
      size != static_cast<int64_t>(RECORD_SIZE + 2 * RECORD_SIZE * static_cast<size_t>(count)))
    return INDEX_DAMAGED;

  size_t n = static_cast<size_t>(count);
  std::unique_ptr<unsigned char[]> raw(new (std::nothrow) unsigned char[2 * RECORD_SIZE * n + 1]);
  std::unique_ptr<AddressRecord[]> addresses(new (std::nothrow) AddressRecord[n]);
  std::unique_ptr<NameRecord[]> names(new (std::nothrow) NameRecord[n]);
  std::unique_ptr<int32_t[]> sorted_addresses(new (std::nothrow) int32_t[n]);
  std::unique_ptr<uint16_t[]> sorted_records(new (std::nothrow) uint16_t[n]);
  if (!raw || !addresses || !names || !sorted_addresses || !sorted_records) return INDEX_NO_MEMORY;
  if (file_read(fd, raw.get(), 2 * RECORD_SIZE * n, nullptr) != static_cast<long long>(2 * RECORD_SIZE * n))
    return INDEX_DAMAGED;

  const unsigned char* p = raw.get();
  for (size_t k = 0; k < n; ++k, p += RECORD_SIZE)
    addresses[k] = AddressRecord{get_le32(p), get_le32(p + 4)};
  for (size_t k = 0; k < n; ++k, p += RECORD_SIZE) {
    std::memcpy(names[k].prefix, p, sizeof names[k].prefix);
    names[k].offset = get_le32(p + 4);
  }
  for (size_t k = 0; k < n; ++k) sorted_records[k] = static_cast<uint16_t>(k);
  const AddressRecord* a = addresses.get();
  std::sort(sorted_records.get(), sorted_records.get() + n, [a](uint16_t x, uint16_t y) {
    return a[x].address != a[y].address ? a[x].address < a[y].address : x < y;
  });
  for (size_t k = 0; k < n; ++k) sorted_addresses[k] = a[sorted_records[k]].address;

  table.count = count;
  table.addresses = std::move(addresses);
  table.names = std::move(names);
  table.sorted_addresses = std::move(sorted_addresses);
  table.sorted_records = std::move(sorted_records);
  return INDEX_LOADED;
}

}  // namespace

// ---- Words of an entry line -------------------------------------------------

std::string_view line_word(std::string_view line, int n) {
  size_t at = 0;
  for (int k = 0;; ++k) {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    size_t end = at;
    while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
    if (k == n || end == at) return line.substr(at, end - at);
    at = end;
  }
}

int32_t word_address(std::string_view word) {
  if (word.size() < 2) return -1;
  // A line holds at most 80 bytes, so this holds any word of it.
  char digits[81];
  size_t n = std::min(word.size() - 1, sizeof digits - 1);
  std::memcpy(digits, word.data() + 1, n);
  digits[n] = '\0';
  char* end = nullptr;
  unsigned long value = std::strtoul(digits, &end, 16);
  if (end == digits) return -1;
  return static_cast<int32_t>(static_cast<uint32_t>(value));
}

const EntryTable* entry_table(int table) {
  return table == TABLE_SUPPORTED || table == TABLE_UNSUPPORTED ? &tables[table] : nullptr;
}

// ---- Public interface -------------------------------------------------------

void build_entry_index(const char* base_name) {
  print_text(MSG_BUILDING);
  std::string entries_name = std::string(base_name) + ".ADD";
  std::string index_name = std::string(base_name) + ".IDX";

  ByteReader in;
  in.fd = file_open_read(entries_name.c_str(), nullptr);
  if (in.fd < 0) {
    print_text(MSG_MISSING, entries_name.c_str());
    return;
  }
  std::unique_ptr<unsigned char[]> address_records(
      new (std::nothrow) unsigned char[MAX_ENTRIES * RECORD_SIZE]);
  std::unique_ptr<unsigned char[]> name_records(
      new (std::nothrow) unsigned char[MAX_ENTRIES * RECORD_SIZE]);
  if (!address_records || !name_records) {
    file_close(in.fd);
    print_text(MSG_BUILD_NO_MEMORY);
    return;
  }

  int count = 0;
  int32_t line_offset = 0;
  char portion[LINE_PORTION];
  while (count < MAX_ENTRIES) {
    size_t n = read_portion(in, portion);
    if (n == 0) break;
    if (portion[0] == '=') {
      // The text of the portion ends at its line end or at a NUL byte; its
      // length still counts every byte for the next line's offset.
      std::string_view line(portion, std::find(portion, portion + n, '\0') - portion);
      if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
      std::string_view name = line_word(line, 0).substr(1);
      unsigned char* a = address_records.get() + count * RECORD_SIZE;
      unsigned char* p = name_records.get() + count * RECORD_SIZE;
      put_le32(a, word_address(line_word(line, 2)));
      put_le32(a + 4, line_offset);
      std::memset(p, 0, 4);
      std::memcpy(p, name.data(), std::min<size_t>(name.size(), 4));
      put_le32(p + 4, line_offset);
      ++count;
    }
    line_offset = static_cast<int32_t>(in.offset);
  }
  file_close(in.fd);

  // An index from a file that could not be read to its end would lack
  // entries without a sign of it; none is better.
  if (in.failed ||
      !write_index(index_name, address_records.get(), name_records.get(), count))
    print_text(MSG_CANNOT_CREATE, index_name.c_str());
}

void load_entry_table(const char* base_name, int table) {
  if (table != TABLE_SUPPORTED && table != TABLE_UNSUPPORTED) return;
  EntryTable& t = tables[table];
  file_close(t.entries_fd);
  t = EntryTable{};

  std::string entries_name = std::string(base_name) + ".ADD";
  std::string index_name = std::string(base_name) + ".IDX";
  int fd = open_index(index_name);
  if (fd < 0) {
    build_entry_index(base_name);
    fd = open_index(index_name);
  }
  if (fd < 0) {
    print_text(MSG_MISSING, index_name.c_str());
  } else {
    // A damaged index is rebuilt once; if the build cannot mend it (no
    // entries file), the table stays empty.
    for (bool rebuilt = false;; rebuilt = true) {
      print_text(MSG_LOADING, index_name.c_str());
      IndexStatus status = read_index(fd, t);
      file_close(fd);
      if (status == INDEX_LOADED) {
        print_text(MSG_LOADED, t.count);
        break;
      }
      if (status == INDEX_TOO_MANY || status == INDEX_NO_MEMORY) {
        print_text(status == INDEX_TOO_MANY ? MSG_TOO_MANY : MSG_LOAD_NO_MEMORY);
        return;
      }
      print_text(MSG_DAMAGED, index_name.c_str());
      if (rebuilt) break;
      build_entry_index(base_name);
      fd = open_index(index_name);
      if (fd < 0) {
        print_text(MSG_MISSING, index_name.c_str());
        break;
      }
    }
  }

  t.entries_fd = file_open_read(entries_name.c_str(), nullptr);
  if (t.entries_fd < 0) print_text(MSG_MISSING, entries_name.c_str());
}
