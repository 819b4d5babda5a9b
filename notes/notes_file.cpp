// The notes file's text: reading it line by line, writing it back sorted,
// and the changes that the commands make. Nothing here touches a file.
#include <algorithm>
#include <cstdio>
#include <cstring>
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
  return &*set.notes.insert(at, Note{address, NoteText(), NoteComments()});
}

// A change's text, kept by the set for the views of its notes.
NoteText keep_text(NoteSet& set, const std::string& text) {
  set.texts.push_back(std::make_shared<const std::string>(text));
  return NoteText(*set.texts.back());
}

void drop_if_empty(NoteSet& set, int32_t address) {
  const Note* note = note_for(set, address, false);
  if (note != nullptr && note->name.empty() && note->comments.empty())
    set.notes.erase(set.notes.begin() + (note - set.notes.data()));
}

}  // namespace

// ---- The set ----------------------------------------------------------------

const Note* note_at(const NoteSet& set, int32_t address) {
  if (address < 0 || address >= NOTE_ADDRESS_END || set.noted.empty()) return nullptr;
  // The bit spares the search for nearly every address a listing asks
  // about; the notes are one an address, so the bits below it count the
  // notes before it.
  const uint32_t word = static_cast<uint32_t>(address) >> 6;
  const uint64_t bits = set.noted[word];
  if (!(bits >> (address & 63) & 1)) return nullptr;
  const uint64_t below = bits & ((uint64_t{1} << (address & 63)) - 1);
  return &set.notes[set.rank[word] + static_cast<uint32_t>(__builtin_popcountll(below))];
}

int32_t note_address_of(const NoteSet& set, std::string_view name) {
  int32_t address;
  return set.by_name.find(name, &address) ? address : -1;
}

int32_t named_note_at_or_below(const NoteSet& set, int32_t address) {
  auto at = std::upper_bound(set.named.begin(), set.named.end(), address);
  return at == set.named.begin() ? -1 : at[-1];
}

namespace {

// The indexes by address, from the notes and their bits in noted.
void index_addresses(NoteSet& set) {
  set.named.clear();
  for (const Note& n : set.notes)
    if (!n.name.empty()) set.named.push_back(n.address);
  set.rank.resize(set.noted.size());
  uint32_t count = 0;
  for (size_t k = 0; k < set.noted.size(); ++k) {
    set.rank[k] = count;
    count += static_cast<uint32_t>(__builtin_popcountll(set.noted[k]));
  }
}

}  // namespace

void index_notes(NoteSet& set) {
  set.by_name = NameIndex();
  set.by_name.reserve(set.notes.size());
  set.noted.assign(NOTE_ADDRESS_END / 64, 0);
  for (const Note& n : set.notes) {
    set.noted[static_cast<uint32_t>(n.address) >> 6] |= uint64_t{1} << (n.address & 63);
    if (!n.name.empty()) set.by_name.insert(n.name, n.address);
  }
  index_addresses(set);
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

void parse_notes(std::shared_ptr<const std::string> block, const NotesImage& image, const TableLookup& tables,
                 NotesDocument& doc, std::vector<LineProblem>* problems) {
  doc = NotesDocument();
  std::string_view text = *block;
  doc.set.texts.push_back(std::move(block));
  // Editors of some systems begin UTF-8 files with a byte order mark.
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.remove_prefix(3);

  // Notes gather here in file order, then sort once.
  std::vector<Note>& notes = doc.set.notes;
  // memchr goes many bytes a step, where a count goes one.
  size_t lines_guess = 1;
  for (const char* at = text.data(); (at = static_cast<const char*>(std::memchr(at, '\n', text.data() + text.size() - at)));
       ++at)
    ++lines_guess;
  notes.reserve(lines_guess);
  // Which addresses have a note already: a bit each, the set's own. Their
  // slots are looked up only when an address comes back after others,
  // which a file the monitor wrote never does.
  std::vector<uint64_t>& seen = doc.set.noted;
  seen.assign(NOTE_ADDRESS_END / 64, 0);
  std::unordered_map<int32_t, uint32_t> slot_of;
  bool slots_built = false;
  auto find_note = [&](int32_t address) -> Note* {
    if (!(seen[static_cast<uint32_t>(address) >> 6] >> (address & 63) & 1)) return nullptr;
    if (notes.back().address == address) return &notes.back();
    if (!slots_built) {
      slots_built = true;
      slot_of.reserve(lines_guess);
      for (uint32_t k = 0; k < notes.size(); ++k) slot_of.emplace(notes[k].address, k);
    }
    return &notes[slot_of.at(address)];
  };
  // The set's own index of names, its views into the file's text, which
  // stays where it is when the notes are sorted.
  NameIndex& owner_of = doc.set.by_name;
  owner_of.reserve(lines_guess);
  // The slot of a name is mostly out of the cache: the one of the next
  // line's name is fetched while this line is read. A line that is no
  // note only makes a useless fetch.
  auto prefetch_name_at = [&](size_t from) {
    const size_t limit = std::min(text.size(), from + 24 + 4 * NAME_MAX_CHARS);
    size_t at = from;
    while (at < limit && text[at] != '\t' && text[at] != '\n') ++at;
    if (at >= limit || text[at] != '\t') return;
    const size_t begin = ++at;
    while (at < limit && text[at] != '\t' && text[at] != '\n' && text[at] != '\r') ++at;
    owner_of.prefetch(trim_blanks(text.substr(begin, at - begin)));
  };
  bool notes_begun = false;
  int line_number = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    if (end + 1 < text.size()) prefetch_name_at(end + 1);
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    ++line_number;
    // Every CR before the LF: the lines are written back with LF alone, and
    // must read back the same.
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);

    if (line_number == 1 && parse_header(line, doc)) continue;
    if (!line.empty() && line[0] == '#') {
      doc.top.emplace_back(line);
      continue;
    }
    if (is_blank_line(line)) {
      // Blank lines among the first comments keep them apart; elsewhere
      // they have no place in a sorted file.
      if (!notes_begun) doc.top.emplace_back(line);
      continue;
    }
    notes_begun = true;

    LineProblem problem{line_number, LINE_NO_TAB, NAME_FINE, -1};
    auto refuse = [&](LineFault fault) {
      problem.fault = fault;
      doc.kept.emplace_back(line);
      if (problems) problems->push_back(problem);
    };
    size_t tab = line.find('\t');
    if (tab == std::string_view::npos) {
      refuse(LINE_NO_TAB);
      continue;
    }
    int32_t address = field_address(line.substr(0, tab), image);
    if (address < 0) {
      refuse(address == -1 ? LINE_BAD_ADDRESS : LINE_OUTSIDE_IMAGE);
      continue;
    }
    std::string_view rest = line.substr(tab + 1);
    size_t tab2 = rest.find('\t');
    std::string_view name = trim_blanks(rest.substr(0, tab2));
    std::string_view comment = tab2 == std::string_view::npos ? std::string_view() : rest.substr(tab2 + 1);
    if (!comment_is_fine(comment)) {
      refuse(LINE_BAD_COMMENT);
      continue;
    }

    Note* note = find_note(address);
    if (!name.empty()) {
      problem.name_fault = name_fault(name);
      if (problem.name_fault != NAME_FINE) {
        refuse(LINE_BAD_NAME);
        continue;
      }
      if (note && !note->name.empty() && note->name != name) {
        refuse(LINE_SECOND_NAME);
        continue;
      }
      int32_t owner;
      if (owner_of.find(name, &owner) && owner != address) {
        problem.other = owner;
        refuse(LINE_NAME_TAKEN);
        continue;
      }
      int32_t in_table = tables ? tables(std::string(name)) : -1;
      if (in_table >= 0 && in_table != address) {
        problem.other = in_table;
        refuse(LINE_TABLE_NAME);
        continue;
      }
    }
    // A line with neither name nor comment says nothing.
    if (name.empty() && comment.empty()) continue;
    if (!note) {
      seen[static_cast<uint32_t>(address) >> 6] |= uint64_t{1} << (address & 63);
      if (slots_built) slot_of.emplace(address, static_cast<uint32_t>(notes.size()));
      notes.push_back(Note{address, NoteText(), NoteComments()});
      note = &notes.back();
    }
    if (!name.empty() && note->name.empty()) {
      note->name = name;
      owner_of.insert(name, address);
    }
    if (!comment.empty()) note->comments.push_back(comment);
  }
  auto by_address = [](const Note& a, const Note& b) { return a.address < b.address; };
  if (!std::is_sorted(notes.begin(), notes.end(), by_address)) std::sort(notes.begin(), notes.end(), by_address);
  index_addresses(doc.set);
}

bool notes_of_other_image(const NotesDocument& doc, const NotesImage& image) {
  return doc.has_header && (doc.header_bytes != image.bytes || doc.header_crc != image.crc);
}

std::string format_notes(const NotesDocument& doc, const NotesImage& image) {
  std::string out;
  size_t guess = 64;
  for (const Note& n : doc.set.notes) {
    guess += 8 + n.name.size();
    for (std::string_view c : n.comments) guess += 8 + c.size();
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
    size_t lines = std::max<size_t>(1, n.comments.size());
    for (size_t k = 0; k < lines; ++k) {
      out.append(address, 6);
      if (k == 0) out += n.name;
      if (k < n.comments.size()) (out += '\t') += n.comments[k];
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
      int32_t in_table = tables ? tables(change.text) : -1;
      if (in_table >= 0 && in_table != change.address) {
        outcome.refusal = CHANGE_TABLE_NAME;
        outcome.other = in_table;
        return outcome;
      }
      note_for(set, change.address, true)->name = keep_text(set, change.text);
      break;
    }
    case REMOVE_NAME:
      if (Note* n = note_for(set, change.address, false)) n->name = NoteText();
      drop_if_empty(set, change.address);
      break;
    case SET_COMMENT:
      if (!comment_is_fine(change.text)) {
        outcome.refusal = CHANGE_BAD_COMMENT;
        return outcome;
      }
      if (!change.text.empty()) {
        NoteComments& comments = note_for(set, change.address, true)->comments;
        comments.clear();
        comments.push_back(keep_text(set, change.text));
        break;
      }
      [[fallthrough]];
    case REMOVE_COMMENTS:
      if (Note* n = note_for(set, change.address, false)) n->comments.clear();
      drop_if_empty(set, change.address);
      break;
  }
  index_notes(set);
  return outcome;
}
