// Building the index files from the entries files, and loading them into
// the two tables. The entries files are DOS text: they are read as bytes and
// CR LF is taken as one line end here, so that line offsets count the bytes
// as stored. Each entries file is read once, whole, at loading: the index
// is checked against it, built from it, and the lookups read it in memory.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "entries/entries.h"
#include "entries/entries_internal.h"
#include "platform/console.h"
#include "platform/messages.h"
#include "platform/file.h"

namespace {

const char MSG_BUILDING[] = N_("Création des index\n");
const char MSG_MISSING[] = N_("Erreur : fichier %s inexistant\n");
const char MSG_UNUSABLE[] = N_("Erreur : fichier %s illisible : %s\n");
const char MSG_CANNOT_CREATE[] = N_("Erreur : création de %s impossible\n");
const char MSG_KEPT_IN_MEMORY[] =
    N_("Erreur : création de %s impossible (%d), index gardé en mémoire : %d entrées\n");
const char MSG_REFUSED_KEPT[] = N_("Erreur : %s laissé tel quel : %s, index gardé en mémoire : %d entrées\n");
const char MSG_BUILD_NO_MEMORY[] = N_("Erreur : allocation mémoire impossible\n");
const char MSG_LOADING[] = N_("Chargement de %s ... ");
const char MSG_LOADED[] = N_("%d entrées\n");
const char MSG_TOO_MANY[] = N_("erreur : trop d'entrées\n");
const char MSG_LEFT_OUT[] = N_("Attention : %s : lignes d'entrées laissées de côté (au-delà des %d premières) : %d\n");
const char MSG_LOAD_NO_MEMORY[] = N_("erreur : allocation mémoire impossible\n");
const char MSG_DAMAGED[] = N_("erreur : fichier %s endommagé\n");
const char MSG_STALE[] = N_("erreur : fichier %s périmé, ne correspond plus à %s\n");
const char TOO_LARGE[] = N_("plus de 16 Mio");

constexpr size_t RECORD_SIZE = 8;
constexpr unsigned char INDEX_VERSION[4] = {'2', '.', '0', '\0'};
// The line reader of the build delivers 79 characters at most, the line
// end included; a longer line arrives in several portions.
constexpr size_t LINE_PORTION = 79;
// Entries files are held in memory; the real ones are under 100 KB.
constexpr size_t MAX_ENTRIES_FILE = 16u << 20;

// ---- Files ------------------------------------------------------------------

// An entries file as read at loading.
struct EntriesFile {
  bool read = false;
  std::string text;
  // Why it was not read: the open's error number, or a kind of file that is
  // no entries file, or its size.
  int error = 0;
  FileKind kind = FILE_REGULAR;
  bool too_large = false;
};

EntriesFile read_entries(const std::string& name) {
  EntriesFile f;
  int fd = file_open_read(name.c_str(), &f.error, &f.kind);
  if (fd < 0) return f;
  // A pipe that delivers its text is read like a file; a directory, a
  // device or a FIFO without writer is refused, so that nothing waits.
  if (f.kind == FILE_REGULAR || f.kind == FILE_PIPE) {
    int error = 0;
    if (file_read_whole(fd, f.text, MAX_ENTRIES_FILE, &error))
      f.read = true;
    else if (error == EFBIG)
      f.too_large = true;
    else
      f.error = error;
  }
  file_close(fd);
  return f;
}

// Whether an entries file that was not read is simply not there; any other
// reason is said once, with what stands in its place or the system's text.
bool is_missing(const EntriesFile& f) {
  return !f.read && !f.too_large && f.kind == FILE_REGULAR && (f.error == 0 || f.error == ENOENT);
}

// The message for an entries file that could not be read.
void report_entries(const std::string& name, const EntriesFile& f) {
  if (f.too_large)
    print_failure(MSG_UNUSABLE, name.c_str(), message_text(TOO_LARGE));
  else if ((f.kind == FILE_PIPE && f.error == ENXIO) || (f.kind != FILE_REGULAR && f.kind != FILE_PIPE))
    print_failure(MSG_UNUSABLE, name.c_str(), file_kind_words(f.kind));
  else if (!is_missing(f))
    print_failure(MSG_UNUSABLE, name.c_str(), file_error_text(f.error));
  else
    print_failure(MSG_MISSING, name.c_str());
}

// The bytes of the index file; false when there is none. Only a regular
// file is an index file: anything else under its name counts as missing,
// so the build's rename reports it.
bool read_index_file(const std::string& name, std::string& bytes) {
  FileKind kind = FILE_OTHER;
  int fd = file_open_read(name.c_str(), nullptr, &kind);
  if (fd < 0) return false;
  bool ok = kind == FILE_REGULAR;
  if (ok) {
    // No count gives a longer file: one that is, or that cannot be read,
    // is left empty here and found damaged.
    size_t largest = RECORD_SIZE + 2 * RECORD_SIZE * MAX_ENTRIES;
    if (!file_read_whole(fd, bytes, largest, nullptr)) bytes.clear();
  }
  file_close(fd);
  return ok;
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

// The next portion of a line from pos on, as a DOS text-mode reader of 79
// characters gives it: CR LF arrives as one '\n' and counts as one of the
// 79. Returns its length and moves pos past its bytes; 0 only at the end.
size_t read_portion(const std::string& text, size_t& pos, char* portion) {
  size_t n = 0;
  while (n < LINE_PORTION && pos < text.size()) {
    char c = text[pos++];
    if (c == '\r' && pos < text.size() && text[pos] == '\n') c = text[pos++];
    portion[n++] = c;
    if (c == '\n') break;
  }
  return n;
}

// The two records of one entry, as the index file holds them.
struct EntryRecords {
  unsigned char address[RECORD_SIZE];
  unsigned char name[RECORD_SIZE];
};

// Calls visit(records) for every entry of the text, in its order, up to the
// most an index holds; stops early when visit returns false. The count of
// entries visited.
template <typename Visit>
int scan_entries(const std::string& text, Visit visit) {
  int count = 0;
  int32_t line_offset = 0;
  size_t pos = 0;
  char portion[LINE_PORTION];
  while (count < MAX_ENTRIES) {
    size_t n = read_portion(text, pos, portion);
    if (n == 0) break;
    if (portion[0] == '=') {
      // The text of the portion ends at its line end or at a NUL byte; its
      // length still counts every byte for the next line's offset.
      std::string_view line(portion, std::find(portion, portion + n, '\0') - portion);
      if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
      std::string_view name = line_word(line, 0).substr(1);
      EntryRecords r;
      put_le32(r.address, word_address(line_word(line, 2)));
      put_le32(r.address + 4, line_offset);
      std::memset(r.name, 0, 4);
      std::memcpy(r.name, name.data(), std::min<size_t>(name.size(), 4));
      put_le32(r.name + 4, line_offset);
      ++count;
      if (!visit(r)) break;
    }
    line_offset = static_cast<int32_t>(pos);
  }
  return count;
}

// Every entry line of the text, as the index counts them, past the most
// that it holds too.
int count_entry_lines(const std::string& text) {
  int count = 0;
  size_t pos = 0;
  char portion[LINE_PORTION];
  while (read_portion(text, pos, portion) != 0)
    if (portion[0] == '=') ++count;
  return count;
}

// The index file that the entries text gives: the header, then the address
// records, then the name records. Empty when the memory for it cannot be
// had.
std::string index_of(const std::string& text) {
  std::unique_ptr<EntryRecords[]> records(new (std::nothrow) EntryRecords[MAX_ENTRIES]);
  if (!records) return std::string();
  int count = scan_entries(text, [&, k = 0](const EntryRecords& r) mutable {
    records[k++] = r;
    return true;
  });
  size_t part = static_cast<size_t>(count) * RECORD_SIZE;
  std::string bytes(RECORD_SIZE + 2 * part, '\0');
  unsigned char* p = reinterpret_cast<unsigned char*>(&bytes[0]);
  std::memcpy(p, INDEX_VERSION, sizeof INDEX_VERSION);
  put_le32(p + 4, count);
  for (int k = 0; k < count; ++k) {
    std::memcpy(p + RECORD_SIZE + k * RECORD_SIZE, records[k].address, RECORD_SIZE);
    std::memcpy(p + RECORD_SIZE + part + k * RECORD_SIZE, records[k].name, RECORD_SIZE);
  }
  return bytes;
}

// Whether an index, whole and of a valid count, holds exactly the records
// that its entries text gives: every entry of the text, at its line offset,
// with the address that its line gives and the first characters of its
// name, in the text's order. The version text is not compared: it is never
// examined. Compared record by record as the text is read, without building
// the index again.
bool index_matches(const std::string& index, const std::string& text) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(index.data());
  size_t count = static_cast<size_t>(get_le32(p + 4));
  const unsigned char* addresses = p + RECORD_SIZE;
  const unsigned char* names = addresses + count * RECORD_SIZE;
  size_t k = 0;
  bool same = true;
  size_t found = static_cast<size_t>(scan_entries(text, [&](const EntryRecords& r) {
    same = k < count && std::memcmp(addresses + k * RECORD_SIZE, r.address, RECORD_SIZE) == 0 &&
           std::memcmp(names + k * RECORD_SIZE, r.name, RECORD_SIZE) == 0;
    ++k;
    return same;
  }));
  return same && found == count;
}

enum BuildResult { BUILD_WRITTEN, BUILD_NOT_WRITTEN, BUILD_FAILED };

// Builds the index of an entries file and writes it; the index goes to
// *index also when it could not be written, with the error number in
// *error.
BuildResult build_index(const std::string& entries_name, const std::string& index_name,
                        const EntriesFile& entries, std::string* index, int* error) {
  print_info(MSG_BUILDING);
  if (!entries.read) {
    report_entries(entries_name, entries);
    return BUILD_FAILED;
  }
  *index = index_of(entries.text);
  if (index->empty()) {
    print_failure(MSG_BUILD_NO_MEMORY);
    return BUILD_FAILED;
  }
  return write_file_atomically(index_name.c_str(), index->data(), index->size(), error)
             ? BUILD_WRITTEN
             : BUILD_NOT_WRITTEN;
}

// ---- Loading ----------------------------------------------------------------

enum IndexStatus { INDEX_LOADED, INDEX_TOO_MANY, INDEX_NO_MEMORY, INDEX_DAMAGED };

// Fills the table from the bytes of an index file. The table is touched
// only when every record is there.
IndexStatus read_index(const std::string& index, EntryTable& table) {
  if (index.size() < RECORD_SIZE) return INDEX_DAMAGED;
  const unsigned char* header = reinterpret_cast<const unsigned char*>(index.data());
  // The count is read as 16 bits, as every reader of this format does; the
  // upper two bytes are 0 in any index that was written whole.
  int count = static_cast<int16_t>(header[4] | header[5] << 8);
  // Text in an index's place has no zero bytes there: it is damaged, not
  // an index of too many entries.
  if (count < 0 || header[6] != 0 || header[7] != 0) return INDEX_DAMAGED;
  if (count > MAX_ENTRIES) return INDEX_TOO_MANY;
  if (index.size() != RECORD_SIZE + 2 * RECORD_SIZE * static_cast<size_t>(count)) return INDEX_DAMAGED;

  size_t n = static_cast<size_t>(count);
  std::unique_ptr<AddressRecord[]> addresses(new (std::nothrow) AddressRecord[n]);
  std::unique_ptr<NameRecord[]> names(new (std::nothrow) NameRecord[n]);
  std::unique_ptr<int32_t[]> sorted_addresses(new (std::nothrow) int32_t[n]);
  std::unique_ptr<uint16_t[]> sorted_records(new (std::nothrow) uint16_t[n]);
  std::unique_ptr<uint64_t[]> named(new (std::nothrow) uint64_t[NAMED_WORDS]());
  if (!addresses || !names || !sorted_addresses || !sorted_records || !named) return INDEX_NO_MEMORY;

  const unsigned char* p = header + RECORD_SIZE;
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
  for (size_t k = 0; k < n; ++k) {
    uint32_t address = static_cast<uint32_t>(a[k].address);
    uint32_t block = address >> NAMED_BLOCK_BITS;
    if (address < NAMED_SPACE) named[block >> 6] |= uint64_t{1} << (block & 63);
  }

  table.count = count;
  table.addresses = std::move(addresses);
  table.names = std::move(names);
  table.sorted_addresses = std::move(sorted_addresses);
  table.sorted_records = std::move(sorted_records);
  table.named = std::move(named);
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
  // "#" and up to eight hexadecimal digits, as nearly every entry writes
  // its address, without the copy and the call; strtoul reads the others.
  if (word.size() <= 9) {
    uint32_t value = 0;
    size_t at = 1;
    for (; at < word.size(); ++at) {
      const unsigned c = static_cast<unsigned char>(word[at]);
      const unsigned digit = c - '0' < 10 ? c - '0' : (c | 0x20) - 'a' < 6 ? (c | 0x20) - 'a' + 10 : 16;
      if (digit == 16) break;
      value = value * 16 + digit;
    }
    if (at == word.size()) return static_cast<int32_t>(value);
  }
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

EntryTables::EntryTables() {
  for (auto& t : tables_) t = std::make_unique<EntryTable>();
}
EntryTables::~EntryTables() = default;
EntryTables::EntryTables(EntryTables&& other) noexcept = default;
EntryTables& EntryTables::operator=(EntryTables&& other) noexcept = default;

const EntryTable* EntryTables::table(int table) const {
  return table == TABLE_SUPPORTED || table == TABLE_UNSUPPORTED ? tables_[table].get() : nullptr;
}

// ---- Public interface -------------------------------------------------------

void build_entry_index(const char* base_name) {
  std::string entries_name = std::string(base_name) + ".ADD";
  std::string index_name = std::string(base_name) + ".IDX";
  std::string index;
  if (build_index(entries_name, index_name, read_entries(entries_name), &index, nullptr) ==
      BUILD_NOT_WRITTEN)
    print_failure(MSG_CANNOT_CREATE, index_name.c_str());
}

void EntryTables::load(const char* base_name, int table) {
  if (table != TABLE_SUPPORTED && table != TABLE_UNSUPPORTED) return;
  by_name_.reset();
  by_typed_name_[table].reset();
  EntryTable& t = *tables_[table];
  t = EntryTable{};

  std::string entries_name = std::string(base_name) + ".ADD";
  std::string index_name = std::string(base_name) + ".IDX";
  EntriesFile entries = read_entries(entries_name);

  // The index that the build made but could not write; the table is then
  // filled from it, for this session.
  auto keep_in_memory = [&](const std::string& index, int error) {
    read_index(index, t);
    if (error < 0)
      print_failure(MSG_REFUSED_KEPT, index_name.c_str(), file_error_text(error), t.count);
    else
      print_failure(MSG_KEPT_IN_MEMORY, index_name.c_str(), error, t.count);
  };

  // An entries file that is there but cannot be read is said once, and no
  // index is built from it.
  const bool unreadable = !entries.read && !is_missing(entries);
  std::string index;
  bool have_index = read_index_file(index_name, index);
  if (!have_index && !unreadable) {
    int error = 0;
    BuildResult built = build_index(entries_name, index_name, entries, &index, &error);
    if (built == BUILD_NOT_WRITTEN) {
      keep_in_memory(index, error);
    } else {
      have_index = read_index_file(index_name, index);
      if (!have_index) print_failure(MSG_MISSING, index_name.c_str());
    }
  }
  if (have_index) {
    // A damaged or out-of-date index, or one of more entries than any
    // build writes, is rebuilt once; if the build cannot mend it (no
    // entries file), the table stays empty.
    for (bool rebuilt = false;; rebuilt = true) {
      print_info(MSG_LOADING, index_name.c_str());
      IndexStatus status = read_index(index, t);
      // Without its entries file an index cannot be checked, and the table
      // finds nothing anyway.
      bool stale = status == INDEX_LOADED && entries.read && !index_matches(index, entries.text);
      if (status == INDEX_LOADED && !stale) {
        print_info(MSG_LOADED, t.count);
        break;
      }
      t = EntryTable{};
      if (status == INDEX_NO_MEMORY) {
        print_failure(MSG_LOAD_NO_MEMORY);
        return;
      }
      if (status == INDEX_TOO_MANY)
        print_failure(MSG_TOO_MANY);
      else if (stale)
        print_failure(MSG_STALE, index_name.c_str(), entries_name.c_str());
      else
        print_failure(MSG_DAMAGED, index_name.c_str());
      if (rebuilt || unreadable) break;
      int error = 0;
      if (build_index(entries_name, index_name, entries, &index, &error) == BUILD_NOT_WRITTEN) {
        keep_in_memory(index, error);
        break;
      }
      if (!read_index_file(index_name, index)) {
        print_failure(MSG_MISSING, index_name.c_str());
        break;
      }
    }
  }

  // The index holds the first entries only; the others are not dropped
  // without a word.
  if (entries.read && t.count == MAX_ENTRIES) {
    int all = count_entry_lines(entries.text);
    if (all > MAX_ENTRIES) print_warning(MSG_LEFT_OUT, entries_name.c_str(), MAX_ENTRIES, all - MAX_ENTRIES);
  }
  if (entries.read) {
    t.text = std::move(entries.text);
    t.has_text = true;
  } else {
    report_entries(entries_name, entries);
  }
}
