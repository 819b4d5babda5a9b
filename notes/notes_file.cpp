// The notes file's text: reading it line by line, writing it back sorted,
// and the changes that the commands make. Nothing here touches a file.
#include <algorithm>
#include <cstdio>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <unordered_map>

#include "notes/name_index.h"
#include "notes/notes.h"
#include "platform/text.h"
#include "rom/rom.h"

namespace {

constexpr char HEADER[] = "# zarnik notes: image ";

bool is_control(int32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp < 0xA0); }

// A comment may hold tabs (the rest of the line is the comment) but no other
// control character: it is printed on terminals.
bool comment_is_fine(std::string_view text) {
  for (size_t at = 0; at < text.size();) {
    // Plain printable ASCII first, eight bytes a step: nearly every comment
    // is only that. A byte below 0x20 or from 0x7F up stops the step.
    constexpr uint64_t ONES = 0x0101010101010101u, HIGH = 0x8080808080808080u;
    if (text.size() - at >= 8) {
      uint64_t w;
      std::memcpy(&w, text.data() + at, 8);
      if (!((((w - 0x20 * ONES) & ~w) | ((w + ONES) | w)) & HIGH)) {
        at += 8;
        continue;
      }
    }
    unsigned char c = static_cast<unsigned char>(text[at]);
    if ((c >= 0x20 && c < 0x7F) || c == '\t') {
      ++at;
      continue;
    }
    size_t n;
    int32_t cp = utf8_at(text, at, &n);
    if (cp < 0 || (is_control(cp) && cp != '\t')) return false;
    at += n;
  }
  return true;
}

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'); }

// A field of one to eight hexadecimal digits, as the file's addresses and
// checksum are written; false for anything else.
bool hex_field(std::string_view field, uint32_t* value) {
  if (field.empty() || field.size() > 8) return false;
  *value = 0;
  for (char c : field) {
    if (!is_hex_digit(c)) return false;
    *value = *value * 16 + static_cast<uint32_t>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
  }
  return true;
}

std::string_view trim_blanks(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

bool is_blank_line(std::string_view line) {
  return line.find_first_not_of(" \t") == std::string_view::npos;
}

// The address field: hex digits, blanks around them allowed; -1 when it is
// none, -2 when it lies beyond the image.
int32_t field_address(std::string_view field, const NotesImage& image) {
  uint32_t value;
  if (!hex_field(trim_blanks(field), &value)) return -1;
  if (value >= static_cast<uint32_t>(NOTE_ADDRESS_END) || static_cast<int64_t>(value) >= image.nibbles) return -2;
  return static_cast<int32_t>(value);
}

bool parse_header(std::string_view line, NotesDocument& doc) {
  if (line.compare(0, sizeof HEADER - 1, HEADER) != 0) return false;
  std::string_view rest = line.substr(sizeof HEADER - 1);
  size_t blank = rest.find(' ');
  if (blank == std::string_view::npos || blank == 0 || blank > 18) return false;
  int64_t bytes = 0;
  for (char c : rest.substr(0, blank)) {
    if (c < '0' || c > '9') return false;
    bytes = bytes * 10 + (c - '0');
  }
  uint32_t value;
  if (!hex_field(trim_blanks(rest.substr(blank + 1)), &value)) return false;
  doc.has_header = true;
  doc.header_bytes = bytes;
  doc.header_crc = value;
  return true;
}

Note* note_for(NoteSet& set, int32_t address, bool create) {
  auto at = std::lower_bound(set.notes.begin(), set.notes.end(), address,
                             [](const Note& n, int32_t a) { return n.address < a; });
  if (at != set.notes.end() && at->address == address) return &*at;
  if (!create) return nullptr;
  return &*set.notes.insert(at, Note(address));
}

// A change's text, kept by the set for the views of its notes.
NoteText keep_text(NoteSet& set, const std::string& text) {
  set.texts.push_back(std::make_shared<const std::string>(text));
  return NoteText(*set.texts.back());
}

void drop_if_empty(NoteSet& set, int32_t address) {
  const Note* note = note_for(set, address, false);
  if (note != nullptr && note->name().empty() && note->comments().empty())
    set.notes.erase(set.notes.begin() + (note - set.notes.data()));
}

}  // namespace

// ---- The set ----------------------------------------------------------------

void Note::take_fields_of(const Note& other) {
  if (has_block()) delete block();
  address = other.address;
  text_low_ = other.text_low_;
  text_high_ = other.text_high_;
  name_hash_ = other.name_hash_;
  layout_ = other.layout_;
}

Note& Note::operator=(const Note& other) {
  if (this == &other) return *this;
  take_fields_of(other);
  if (other.has_block()) set_text(new Block(*other.block()));
  return *this;
}

Note& Note::operator=(Note&& other) noexcept {
  if (this == &other) return *this;
  take_fields_of(other);
  if (other.has_block()) {
    other.text_low_ = other.text_high_ = 0;
    other.layout_ = 0;
  }
  return *this;
}

void Note::to_block() {
  if (has_block()) return;
  auto* own = new Block{name(), {}};
  // Room for the comment that makes most blocks: a second one.
  own->comments.reserve(comment_size() != 0 ? 2 : 1);
  for (const NoteText& c : comments()) own->comments.push_back(c);
  set_text(own);
  layout_ = BLOCK;
}

void Note::set_name_elsewhere(std::string_view name) {
  if (!has_block()) {
    const uint32_t size = comment_size();
    if (size == 0 && name.size() <= MAX_NAME) {
      set_text(name.data());
      layout_ = static_cast<uint32_t>(name.size());
      return;
    }
    const std::string_view comment(comment_text(), size);
    if (name.empty()) {
      set_text(comment.data());
      layout_ = size << 16;
      return;
    }
    const uintptr_t name_end = reinterpret_cast<uintptr_t>(name.data()) + name.size();
    if (name.size() <= MAX_NAME && follows(name_end, comment)) {
      set_text(name.data());
      layout_ = size << 16 | static_cast<uint32_t>(reinterpret_cast<uintptr_t>(comment.data()) - name_end) << 8 |
                static_cast<uint32_t>(name.size());
      return;
    }
    to_block();
  }
  block()->name = name;
}

void Note::add_comment_elsewhere(std::string_view comment) {
  if (!has_block() && comment_size() == 0) {
    const uint32_t size = static_cast<uint32_t>(comment.size());
    if (name_size() == 0 && size >= 1 && size <= MAX_COMMENT) {
      set_text(comment.data());
      layout_ = size << 16;
      return;
    }
    const uintptr_t name_end = address_of_text() + name_size();
    if (follows(name_end, comment)) {
      layout_ = size << 16 | static_cast<uint32_t>(reinterpret_cast<uintptr_t>(comment.data()) - name_end) << 8 |
                name_size();
      return;
    }
  }
  to_block();
  block()->comments.push_back(comment);
}

void Note::clear_comments() {
  if (has_block())
    block()->comments.clear();
  else
    layout_ &= MAX_NAME;
}

namespace {

// The bits set in a word, without the library's call that the compiler
// makes of its builtin for processors that may lack the instruction.
inline uint32_t bits_set(uint64_t w) {
  w -= (w >> 1) & 0x5555555555555555u;
  w = (w & 0x3333333333333333u) + ((w >> 2) & 0x3333333333333333u);
  w = (w + (w >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
  return static_cast<uint32_t>((w * 0x0101010101010101u) >> 56);
}

}  // namespace

const Note* note_at(const NoteSet& set, int32_t address) {
  // The notes of the word's 64 addresses lie between its rank and the
  // next, by address: nearly always none, or one or two. A negative
  // address makes a word past the ranks.
  const uint32_t word = static_cast<uint32_t>(address) >> 6;
  if (word + 1 >= set.rank.size()) return nullptr;
  size_t place = set.rank[word];
  const size_t stop = set.rank[word + 1];
  while (place < stop && set.notes[place].address < address) ++place;
  if (place == stop || set.notes[place].address != address) return nullptr;
  // A listing asks for the notes in the order of their addresses, and
  // skips those inside its lines: the next few notes, and their texts, are
  // fetched while it prints the lines up to them.
  const size_t count = set.notes.size();
  if (place + 6 < count) __builtin_prefetch(&set.notes[place + 6]);
  for (size_t k = place + 1; k < place + 4 && k < count; ++k) set.notes[k].prefetch_text();
  return &set.notes[place];
}

int32_t note_address_of(const NoteSet& set, std::string_view name) {
  int64_t place = set.by_name.find(name, PlaceIndex::place_hash(name_hash(name)),
                                   [&](uint32_t k) -> std::string_view { return set.notes[k].name(); });
  return place < 0 ? -1 : set.notes[place].address;
}

int32_t named_note_at_or_below(const NoteSet& set, int32_t address) {
  const std::vector<int32_t>& named = set.named.get([&] {
    auto addresses = std::make_shared<std::vector<int32_t>>();
    for (const Note& n : set.notes)
      if (!n.name().empty()) addresses->push_back(n.address);
    return addresses;
  });
  auto at = std::upper_bound(named.begin(), named.end(), address);
  return at == named.begin() ? -1 : at[-1];
}

namespace {

// The ranks of noted's words, from its bits.
void index_ranks(NoteSet& set) {
  set.rank.resize(set.noted.size() + 1);
  uint32_t count = 0;
  for (size_t k = 0; k < set.noted.size(); ++k) {
    set.rank[k] = count;
    count += bits_set(set.noted[k]);
  }
  set.rank[set.noted.size()] = count;
}

}  // namespace

void index_names(NoteSet& set) {
  size_t named = 0;
  for (const Note& n : set.notes) named += !n.name().empty();
  set.by_name.reset(named);
  for (size_t k = 0; k < set.notes.size(); ++k)
    if (!set.notes[k].name().empty()) set.by_name.insert(set.notes[k].name_hash(), static_cast<uint32_t>(k));
  set.named.reset();
}

void index_noted(NoteSet& set) {
  set.noted.assign(NOTE_ADDRESS_END / 64, 0);
  for (const Note& n : set.notes) set.noted[static_cast<uint32_t>(n.address) >> 6] |= uint64_t{1} << (n.address & 63);
}

void index_notes(NoteSet& set) {
  index_names(set);
  index_noted(set);
  index_ranks(set);
}

// ---- Names ----------------------------------------------------------------

NameFault name_fault(std::string_view name) {
  if (name.empty()) return NAME_EMPTY;
  int chars = 0;
  bool all_hex = true;
  for (size_t at = 0; at < name.size();) {
    size_t n;
    int32_t cp = utf8_at(name, at, &n);
    if (cp < 0) return NAME_NOT_UTF8;
    if (cp == ' ' || cp == 0xA0 || is_control(cp)) return NAME_BLANK;
    all_hex = all_hex && n == 1 && is_hex_digit(name[at]);
    ++chars;
    at += n;
  }
  if (chars > NAME_MAX_CHARS) return NAME_TOO_LONG;
  // A word of hex digits is always read as an address, so such a name could
  // never be typed.
  if (all_hex) return NAME_HEXADECIMAL;
  return NAME_FINE;
}

// ---- Reading and writing ------------------------------------------------

uint32_t crc32_of(const void* data, size_t size, uint32_t crc) {
  // Eight bytes a step (slicing by eight): the image of a real ROM is half
  // a megabyte, and its checksum is taken at every start with notes.
  static const struct Tables {
    uint32_t v[8][256];
    Tables() {
      for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        v[0][i] = c;
      }
      for (uint32_t i = 0; i < 256; ++i)
        for (int t = 1; t < 8; ++t) v[t][i] = (v[t - 1][i] >> 8) ^ v[0][v[t - 1][i] & 0xFF];
    }
  } tables;
  const auto& v = tables.v;
  const unsigned char* p = static_cast<const unsigned char*>(data);
  crc = ~crc;
  for (; size >= 8; size -= 8, p += 8) {
    uint32_t low = crc ^ (p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24);
    crc = v[7][low & 0xFF] ^ v[6][low >> 8 & 0xFF] ^ v[5][low >> 16 & 0xFF] ^ v[4][low >> 24] ^ v[3][p[4]] ^
          v[2][p[5]] ^ v[1][p[6]] ^ v[0][p[7]];
  }
  for (; size > 0; --size) crc = v[0][(crc ^ *p++) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

void parse_notes(std::string_view text, const NotesImage& image, const TableLookup& tables,
                 NotesDocument& doc, std::vector<LineProblem>* problems) {
  parse_notes(std::make_shared<const std::string>(text), image, tables, doc, problems);
}

namespace {

// The bytes of an ordinary line, for its quick reading: hexadecimal digits,
// bytes that a name may hold as they are (printable ASCII but the blank),
// and those of a comment (printable ASCII and the tab).
enum : uint8_t { BYTE_HEX = 1, BYTE_NAME = 2, BYTE_TEXT = 4 };
struct ByteClasses {
  uint8_t of[256] = {};
  constexpr ByteClasses() {
    for (int c = 0x21; c < 0x7F; ++c) of[c] = BYTE_NAME | BYTE_TEXT;
    of[int{' '}] = of[int{'\t'}] = BYTE_TEXT;
    for (int c : {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'a', 'b', 'c', 'd', 'e', 'f', 'A', 'B', 'C', 'D',
                  'E', 'F'})
      of[c] |= BYTE_HEX;
  }
};
constexpr ByteClasses BYTES;
// The value of each hexadecimal digit, more than 15 for the other bytes.
struct HexValues {
  uint8_t of[256] = {};
  constexpr HexValues() {
    for (int c = 0; c < 256; ++c) of[c] = 0xFF;
    for (int c = 0; c < 10; ++c) of['0' + c] = static_cast<uint8_t>(c);
    for (int c = 0; c < 6; ++c) of['a' + c] = of['A' + c] = static_cast<uint8_t>(10 + c);
  }
};
constexpr HexValues HEX_VALUES;
inline uint8_t byte_class(const char* at) { return BYTES.of[static_cast<unsigned char>(*at)]; }

// The fields of a line that holds a note.
struct NoteFields {
  int32_t address;
  std::string_view name, comment;
};

// Whether the carriage returns from at run to the end of the line, which is
// then where the line's text ends; next is set to the next line.
bool only_returns_left(const char* at, const char* end, const char** next) {
  while (at < end && *at == '\r') ++at;
  if (at < end && *at != '\n') return false;
  *next = at < end ? at + 1 : end;
  return true;
}

// The first byte from at that may not stand in a name (bytes_of_text
// false: a blank, a control character, any byte from 0x7F up) or in a
// comment (true: the same but the blank and the tab), end when none is.
// Sixteen bytes a step where sixteen are left, each step a few
// instructions: a file's bytes are nearly all names and comments.
template <bool bytes_of_text>
inline const char* first_stop(const char* at, const char* end) {
  constexpr uint8_t kind = bytes_of_text ? BYTE_TEXT : BYTE_NAME;
#ifdef __SSE2__
  // Signed bytes: those from 0x80 up are below the blank too.
  const __m128i low = _mm_set1_epi8(bytes_of_text ? 0x20 : 0x21), del = _mm_set1_epi8(0x7F);
  const __m128i tab = _mm_set1_epi8('\t');
  while (end - at >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    __m128i stop = _mm_or_si128(_mm_cmplt_epi8(v, low), _mm_cmpeq_epi8(v, del));
    // A comment may hold tabs; a name ends at one.
    if (bytes_of_text) stop = _mm_andnot_si128(_mm_cmpeq_epi8(v, tab), stop);
    if (const int mask = _mm_movemask_epi8(stop)) return at + __builtin_ctz(static_cast<unsigned>(mask));
    at += 16;
  }
#endif
  while (at < end && (byte_class(at) & kind)) ++at;
  return at;
}

// Reads the line at line as the monitor writes its lines, and as nearly
// every line of a hand-made file is: an address of hexadecimal digits, a
// tab, a name of printable ASCII that does not read as an address, and a
// comment of printable ASCII, all without blanks at the ends. True with its
// fields and next set to the next line; false for any other line, which the
// general reading below then takes, so that only lines whose meaning is
// plain are read here.
bool read_plain_line(const char* line, const char* end, const NotesImage& image, NoteFields* fields,
                     const char** next) {
  // Eight digits at most, then the tab: a ninth digit, or the end of the
  // text before the tab, is for the general reading.
  const char* at = line;
  uint32_t address = 0;
  const auto digit_at = [&](int k) -> uint32_t { return HEX_VALUES.of[static_cast<unsigned char>(line[k])]; };
  if (end - line > 5 && line[5] == '\t' && (digit_at(0) | digit_at(1) | digit_at(2) | digit_at(3) | digit_at(4)) <= 15) {
    // Five digits, as the monitor writes them: read without a loop whose
    // end the processor would have to guess.
    address = digit_at(0) << 16 | digit_at(1) << 12 | digit_at(2) << 8 | digit_at(3) << 4 | digit_at(4);
    at = line + 5;
  } else {
    const char* const stop = end - line > 9 ? line + 9 : end;
    for (; at < stop; ++at) {
      const uint8_t digit = HEX_VALUES.of[static_cast<unsigned char>(*at)];
      if (digit > 15) break;
      address = address << 4 | digit;
    }
    if (at == line || at == stop || *at != '\t') return false;
  }
  if (address >= static_cast<uint32_t>(NOTE_ADDRESS_END) || static_cast<int64_t>(address) >= image.nibbles) return false;
  const char* name = ++at;
  at = first_stop<false>(at, end);
  const size_t name_size = static_cast<size_t>(at - name);
  if (name_size > static_cast<size_t>(NAME_MAX_CHARS)) return false;
  // A name of hexadecimal digits alone reads as an address.
  if (name_size > 0) {
    const char* digit = name;
    while (digit < at && (byte_class(digit) & BYTE_HEX)) ++digit;
    if (digit == at) return false;
  }
  fields->address = static_cast<int32_t>(address);
  fields->name = std::string_view(name, name_size);
  if (at == end || *at != '\t') {
    fields->comment = std::string_view();
    return only_returns_left(at, end, next);
  }
  const char* comment = ++at;
  at = first_stop<true>(at, end);
  if (at != end && *at != '\n' && *at != '\r') return false;  // a control character, or a byte of UTF-8
  fields->comment = std::string_view(comment, static_cast<size_t>(at - comment));
  return only_returns_left(at, end, next);
}

// The lines of a text: its line feeds, eight bytes a step.
size_t count_line_feeds(const char* at, const char* end) {
  constexpr uint64_t ONES = 0x0101010101010101u, LOW7 = 0x7F7F7F7F7F7F7F7Fu;
  size_t count = 0;
  for (; end - at >= 8; at += 8) {
    uint64_t w;
    std::memcpy(&w, at, 8);
    w ^= '\n' * ONES;
    // The high bit of each byte that was a line feed, and no other bit.
    const uint64_t feeds = ~(((w & LOW7) + LOW7) | w | LOW7);
    count += ((feeds >> 7) * ONES) >> 56;
  }
  for (; at < end; ++at) count += *at == '\n';
  return count;
}

// Builds the indexes of a set's named notes, of which there are named,
// from their hashes, without a visit to the names but where two hashes
// agree; false when two notes have one name.
bool index_names_if_distinct(NoteSet& set, size_t named) {
  set.by_name.reset(named);
  auto name_of = [&](uint32_t place) -> std::string_view { return set.notes[place].name(); };
  const std::vector<Note>& notes = set.notes;
  // The slots of the names a few notes on are fetched while these are
  // placed: the index is too large for the cache, and each name's slot is
  // anywhere in it.
  constexpr size_t AHEAD = 8;
  for (size_t k = 0; k < std::min(AHEAD, notes.size()); ++k) set.by_name.prefetch(notes[k].name_hash());
  for (size_t k = 0; k < notes.size(); ++k) {
    if (k + AHEAD < notes.size()) set.by_name.prefetch(notes[k + AHEAD].name_hash());
    const Note& note = notes[k];
    if (note.name().empty()) continue;
    if (!set.by_name.insert_unless_there(note.name(), note.name_hash(), static_cast<uint32_t>(k), name_of)) return false;
  }
  return true;
}

// Reads the notes of text into doc (whose set keeps the text). A name given
// to two addresses is refused on its second line; to find those lines as
// they come, each name is looked up as it is read, or, when names_as_read
// is false, only once all are read: the index is then made in one go,
// while it stays in the cache, and the reading fails (false) if it finds a
// name twice, or a name that a table gives to another address (whose line
// the first kind of reading may refuse for either reason), for a reading of
// the first kind to tell which lines lose it and why. Without such names
// both readings give the same notes. Without quick_lines every line takes
// the general reading, even those that read_plain_line could take.
bool read_notes(std::string_view text, const NotesImage& image, const TableLookup& tables, NotesDocument& doc,
                std::vector<LineProblem>* problems, bool names_as_read, bool quick_lines = true,
                const PrefixSet* table_prefixes = nullptr) {
  const char* const end = text.data() + text.size();

  // Notes gather here in file order, then sort once. A note takes a line
  // of four bytes at least (address, tab, a character, line feed), and
  // there is at most one an address: room for that many costs no more than
  // the pages that the notes fill, and spares a count of the lines.
  std::vector<Note>& notes = doc.set.notes;
  notes.reserve(std::min(text.size() / 4 + 1, static_cast<size_t>(NOTE_ADDRESS_END)));
  // Which addresses have a note already: a bit each, the set's own. Their
  // places are looked up only when an address comes back after others,
  // which a file the monitor wrote never does.
  std::vector<uint64_t>& seen = doc.set.noted;
  seen.assign(NOTE_ADDRESS_END / 64, 0);
  std::unordered_map<int32_t, uint32_t> place_of;
  bool places_built = false;
  // Whether the notes came by address so far, and the last one's.
  bool sorted = true;
  int32_t last_address = -1;
  // While the notes come by address, their ranks are made as they come, up
  // to the last note's word; otherwise from the bits, once all are read.
  std::vector<uint32_t>& rank = doc.set.rank;
  rank.clear();
  rank.reserve(NOTE_ADDRESS_END / 64 + 1);
  auto find_note = [&](int32_t address) -> Note* {
    // In a file by address, an address past the last one's is new.
    if (sorted && address > last_address) return nullptr;
    if (!(seen[static_cast<uint32_t>(address) >> 6] >> (address & 63) & 1)) return nullptr;
    if (notes.back().address == address) return &notes.back();
    if (!places_built) {
      places_built = true;
      place_of.reserve(2 * notes.size());
      for (uint32_t k = 0; k < notes.size(); ++k) place_of.emplace(notes[k].address, k);
    }
    return &notes[place_of.at(address)];
  };
  // The set's own index of names, by the notes' places in file order.
  PlaceIndex& owner_of = doc.set.by_name;
  if (names_as_read) owner_of.reset(std::min(count_line_feeds(text.data(), end) + 1, notes.capacity()));
  auto name_of = [&](uint32_t place) -> std::string_view { return notes[place].name(); };

  bool notes_begun = false;
  // How many notes have a name.
  size_t named = 0;
  int line_number = 0;
  const char* at = text.data();
  while (at < end) {
    ++line_number;
    NoteFields fields;
    const char* next;
    LineProblem problem{line_number, LINE_NO_TAB, NAME_FINE, -1};
    std::string_view line;
    const bool plain = quick_lines && line_number > 1 && read_plain_line(at, end, image, &fields, &next);
    auto refuse = [&](LineFault fault) {
      problem.fault = fault;
      if (plain) {
        // A line read the quick way: its text up to its end, returns off.
        const char* stop = next;
        if (stop > at && stop[-1] == '\n') --stop;
        while (stop > at && stop[-1] == '\r') --stop;
        line = std::string_view(at, static_cast<size_t>(stop - at));
      }
      doc.kept.emplace_back(line);
      if (problems) problems->push_back(problem);
    };
    if (!plain) {
      const char* newline = static_cast<const char*>(std::memchr(at, '\n', static_cast<size_t>(end - at)));
      next = newline ? newline + 1 : end;
      line = std::string_view(at, static_cast<size_t>((newline ? newline : end) - at));
      // Every CR before the LF: the lines are written back with LF alone,
      // and must read back the same.
      while (!line.empty() && line.back() == '\r') line.remove_suffix(1);

      if (line_number == 1 && parse_header(line, doc)) {
        at = next;
        continue;
      }
      if (!line.empty() && line[0] == '#') {
        doc.top.emplace_back(line);
        at = next;
        continue;
      }
      if (is_blank_line(line)) {
        // Blank lines among the first comments keep them apart; elsewhere
        // they have no place in a sorted file.
        if (!notes_begun) doc.top.emplace_back(line);
        at = next;
        continue;
      }
    }
    notes_begun = true;
    if (!plain) {
      size_t tab = line.find('\t');
      if (tab == std::string_view::npos) {
        refuse(LINE_NO_TAB);
        at = next;
        continue;
      }
      fields.address = field_address(line.substr(0, tab), image);
      if (fields.address < 0) {
        refuse(fields.address == -1 ? LINE_BAD_ADDRESS : LINE_OUTSIDE_IMAGE);
        at = next;
        continue;
      }
      std::string_view rest = line.substr(tab + 1);
      size_t tab2 = rest.find('\t');
      fields.name = trim_blanks(rest.substr(0, tab2));
      fields.comment = tab2 == std::string_view::npos ? std::string_view() : rest.substr(tab2 + 1);
      if (!comment_is_fine(fields.comment)) {
        refuse(LINE_BAD_COMMENT);
        at = next;
        continue;
      }
      if (!fields.name.empty()) {
        problem.name_fault = name_fault(fields.name);
        if (problem.name_fault != NAME_FINE) {
          refuse(LINE_BAD_NAME);
          at = next;
          continue;
        }
      }
    }
    const int32_t address = fields.address;
    const std::string_view name = fields.name, comment = fields.comment;
    Note* note = find_note(address);
    uint32_t hash = 0;
    if (!name.empty()) {
      if (note && !note->name().empty() && note->name() != name) {
        refuse(LINE_SECOND_NAME);
        at = next;
        continue;
      }
      const uint64_t full_hash = name_hash(name);
      hash = PlaceIndex::place_hash(full_hash);
      int64_t owner = names_as_read ? owner_of.find(name, hash, name_of) : -1;
      if (owner >= 0 && notes[owner].address != address) {
        problem.other = notes[owner].address;
        refuse(LINE_NAME_TAKEN);
        at = next;
        continue;
      }
      const bool table_may_have =
          tables && (!table_prefixes || table_prefixes->has(name_prefix(name.data(), name.size())));
      int32_t in_table = table_may_have ? tables(name, full_hash) : -1;
      if (in_table >= 0 && in_table != address) {
        if (!names_as_read) return false;
        problem.other = in_table;
        refuse(LINE_TABLE_NAME);
        at = next;
        continue;
      }
    }
    at = next;
    // A line with neither name nor comment says nothing.
    if (name.empty() && comment.empty()) continue;
    if (!note) {
      seen[static_cast<uint32_t>(address) >> 6] |= uint64_t{1} << (address & 63);
      if (places_built) place_of.emplace(address, static_cast<uint32_t>(notes.size()));
      sorted = sorted && address > last_address;
      if (sorted)
        for (const uint32_t word = static_cast<uint32_t>(address) >> 6; rank.size() <= word;)
          rank.push_back(static_cast<uint32_t>(notes.size()));
      last_address = address;
      notes.emplace_back(address);
      note = &notes.back();
    }
    if (!name.empty() && note->name().empty()) {
      note->set_name(name, hash);
      ++named;
      if (names_as_read) owner_of.insert(hash, static_cast<uint32_t>(note - notes.data()));
    }
    if (!comment.empty()) note->add_comment(comment);
  }
  if (!sorted) std::sort(notes.begin(), notes.end(), [](const Note& a, const Note& b) { return a.address < b.address; });
  // Read by address with the names looked up as they came, the index made
  // as the lines came holds already; otherwise it is made here.
  if (!names_as_read) {
    if (!index_names_if_distinct(doc.set, named)) return false;
  } else if (!sorted) {
    index_names(doc.set);
  }
  if (sorted)
    rank.resize(NOTE_ADDRESS_END / 64 + 1, static_cast<uint32_t>(notes.size()));
  else
    index_ranks(doc.set);
  return true;
}

}  // namespace

namespace {

// Editors of some systems begin UTF-8 files with a byte order mark.
std::string_view without_byte_order_mark(std::string_view text) {
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.remove_prefix(3);
  return text;
}

}  // namespace

void parse_notes(std::shared_ptr<const std::string> block, const NotesImage& image, const TableLookup& tables,
                 NotesDocument& doc, std::vector<LineProblem>* problems, const PrefixSet* table_prefixes) {
  const std::string_view text = without_byte_order_mark(*block);
  const size_t problems_before = problems ? problems->size() : 0;
  for (bool names_as_read : {false, true}) {
    doc = NotesDocument();
    doc.set.texts.push_back(block);
    if (problems) problems->resize(problems_before);
    if (read_notes(text, image, tables, doc, problems, names_as_read, true, table_prefixes)) return;
  }
}

void parse_notes_line_by_line(std::string_view text, const NotesImage& image, const TableLookup& tables,
                              NotesDocument& doc, std::vector<LineProblem>* problems) {
  auto block = std::make_shared<const std::string>(text);
  doc = NotesDocument();
  doc.set.texts.push_back(block);
  read_notes(without_byte_order_mark(*block), image, tables, doc, problems, true, false);
}

bool notes_of_other_image(const NotesDocument& doc, const NotesImage& image) {
  return doc.has_header && (doc.header_bytes != image.bytes || doc.header_crc != image.crc);
}

std::string format_notes(const NotesDocument& doc, const NotesImage& image) {
  std::string out;
  size_t guess = 64;
  for (const Note& n : doc.set.notes) {
    guess += 8 + n.name().size();
    for (std::string_view c : n.comments()) guess += 8 + c.size();
  }
  for (const std::string& line : doc.top) guess += line.size() + 1;
  for (const std::string& line : doc.kept) guess += line.size() + 1;
  out.reserve(guess);

  char head[80];
  std::snprintf(head, sizeof head, "%s%lld %08X\n", HEADER, static_cast<long long>(image.bytes),
                static_cast<unsigned>(image.crc));
  out += head;
  for (const std::string& line : doc.top) (out += line) += '\n';
  for (const Note& n : doc.set.notes) {
    char address[8];
    put_hex5(address, static_cast<uint32_t>(n.address));
    address[5] = '\t';
    // The name goes on the first line of the address, each comment on one
    // line of its own, as they read.
    const NoteComments comments = n.comments();
    size_t lines = std::max<size_t>(1, comments.size());
    for (size_t k = 0; k < lines; ++k) {
      out.append(address, 6);
      if (k == 0) out += n.name();
      if (k < comments.size()) (out += '\t') += comments[k];
      out += '\n';
    }
  }
  for (const std::string& line : doc.kept) (out += line) += '\n';
  return out;
}

// ---- Changes ----------------------------------------------------------------

ChangeOutcome apply_change(NotesDocument& doc, const NoteChange& change, const NotesImage& image,
                           const TableLookup& tables) {
  ChangeOutcome outcome;
  NoteSet& set = doc.set;
  if (change.address < 0 || change.address >= NOTE_ADDRESS_END || change.address >= image.nibbles) {
    outcome.refusal = CHANGE_OUTSIDE_IMAGE;
    return outcome;
  }
  switch (change.kind) {
    case SET_NAME: {
      outcome.name_fault = name_fault(change.text);
      if (outcome.name_fault != NAME_FINE) {
        outcome.refusal = CHANGE_BAD_NAME;
        return outcome;
      }
      int32_t owner = note_address_of(set, change.text);
      if (owner >= 0 && owner != change.address) {
        outcome.refusal = CHANGE_NAME_TAKEN;
        outcome.other = owner;
        return outcome;
      }
      int32_t in_table = tables ? tables(change.text, name_hash(change.text)) : -1;
      if (in_table >= 0 && in_table != change.address) {
        outcome.refusal = CHANGE_TABLE_NAME;
        outcome.other = in_table;
        return outcome;
      }
      note_for(set, change.address, true)->set_name(keep_text(set, change.text));
      break;
    }
    case REMOVE_NAME:
      if (Note* n = note_for(set, change.address, false)) n->set_name(std::string_view());
      drop_if_empty(set, change.address);
      break;
    case SET_COMMENT:
      if (!comment_is_fine(change.text)) {
        outcome.refusal = CHANGE_BAD_COMMENT;
        return outcome;
      }
      if (!change.text.empty()) {
        Note* note = note_for(set, change.address, true);
        note->clear_comments();
        note->add_comment(keep_text(set, change.text));
        break;
      }
      [[fallthrough]];
    case REMOVE_COMMENTS:
      if (Note* n = note_for(set, change.address, false)) n->clear_comments();
      drop_if_empty(set, change.address);
      break;
  }
  index_notes(set);
  return outcome;
}
