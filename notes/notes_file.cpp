// The notes file's text: reading it line by line, writing it back sorted,
// and the changes that the commands make. Nothing here touches a file.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>

#include "notes/notes.h"
#include "platform/text.h"
#include "rom/rom.h"

namespace {

constexpr char HEADER[] = "# zarnik notes: image ";

bool is_control(int32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp < 0xA0); }

// Whether the eight bytes at p all lie in 0x20..0x7E. For each byte, the
// high bit of b - 0x20 (with b's own high bit clear) marks one below 0x20,
// that of b + 1 or of b itself one above 0x7E; a borrow or carry that
// crosses into the next byte comes only from a byte already marked, so
// the word as a whole is marked exactly when some byte is.
bool all_printable_ascii(const char* p) {
  constexpr uint64_t ONES = 0x0101010101010101u, HIGH = 0x8080808080808080u;
  uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return ((((w - 0x20 * ONES) & ~w) | (w + ONES) | w) & HIGH) == 0;
}

// A comment may hold tabs (the rest of the line is the comment) but no other
// control character: it is printed on terminals.
bool comment_is_fine(std::string_view text) {
  for (size_t at = 0; at < text.size();) {
    // Most comments are printable ASCII, which needs no decoding: eight
    // bytes are tested at once while they are, then one at a time.
    while (at + 8 <= text.size() && all_printable_ascii(text.data() + at)) at += 8;
    while (at < text.size() && static_cast<unsigned char>(text[at] - 0x20) < 0x5F) ++at;
    if (at == text.size()) break;
    size_t n;
    int32_t cp = utf8_at(text, at, &n);
    if (cp < 0 || (is_control(cp) && cp != '\t')) return false;
    at += n;
  }
  return true;
}

// The value of each byte as a hexadecimal digit, -1 for the others: one
// load a digit, where every line of a file has an address of five.
struct HexDigits {
  int8_t value[256];
  constexpr HexDigits() : value() {
    for (int c = 0; c < 256; ++c)
      value[c] = static_cast<int8_t>(c >= '0' && c <= '9'   ? c - '0'
                                     : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                     : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                            : -1);
  }
};
constexpr HexDigits HEX_DIGITS;
int hex_digit(char c) { return HEX_DIGITS.value[static_cast<unsigned char>(c)]; }
bool is_hex_digit(char c) { return hex_digit(c) >= 0; }

struct CodeRange {
  int32_t first, last;
};
bool in_ranges(int32_t cp, const CodeRange* ranges, size_t count) {
  const CodeRange* end = ranges + count;
  const CodeRange* at = std::lower_bound(ranges, end, cp, [](const CodeRange& r, int32_t c) { return r.last < c; });
  return at != end && at->first <= cp;
}

// The separators (Zs, Zl, Zp) beyond the blank and the no-break space: a
// name holding one looks like two words or like none.
constexpr CodeRange SEPARATORS[] = {
    {0x1680, 0x1680}, {0x2000, 0x200A}, {0x2028, 0x2029}, {0x202F, 0x202F}, {0x205F, 0x205F}, {0x3000, 0x3000},
};
// The format characters (Cf): invisible, or turning the text around them
// (U+202E), so that a name would not read as it is.
constexpr CodeRange FORMATS[] = {
    {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},   {0x070F, 0x070F},
    {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},   {0x200B, 0x200F},   {0x202A, 0x202E},
    {0x2060, 0x2064},   {0x2066, 0x206F},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD},
    {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
    {0xE0020, 0xE007F},
};

// SUB_ or L_ and five hex digits: what the flow analysis calls an address,
// which a typed name resolves to before the user's names are asked.
bool is_label_shaped(std::string_view name) {
  for (std::string_view prefix : {std::string_view("SUB_"), std::string_view("L_")})
    if (name.size() == prefix.size() + 5 && name.compare(0, prefix.size(), prefix) == 0)
      return std::all_of(name.begin() + prefix.size(), name.end(), is_hex_digit);
  return false;
}

// A field of one to eight hexadecimal digits, as the file's addresses and
// checksum are written; false for anything else.
bool hex_field(std::string_view field, uint32_t* value) {
  if (field.empty() || field.size() > 8) return false;
  *value = 0;
  for (char c : field) {
    const int digit = hex_digit(c);
    if (digit < 0) return false;
    *value = *value * 16 + static_cast<uint32_t>(digit);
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

// A line of the text as offsets into it, its fields found in one scan: the
// reader looks at the fields twice (the names are sorted before the notes
// are made), and four bytes an offset keep the table of a large file
// small (the text is below NOTES_SIZE_LIMIT).
struct LineFields {
  uint32_t begin, end;  // without the CRs before its LF: lines are written back with LF alone
  uint32_t tab, tab2;   // the first two tabs, end where there is none
  uint32_t group;       // of its name, among the names of the file

  std::string_view line(std::string_view text) const { return text.substr(begin, end - begin); }
  // The name field, blanks around it trimmed; empty when the line has none.
  std::string_view name(std::string_view text) const {
    return tab == end ? std::string_view() : trim_blanks(text.substr(tab + 1, tab2 - tab - 1));
  }
  // After the second tab, the rest of the line: tabs in it are its own.
  std::string_view comment(std::string_view text) const {
    return tab2 == end ? std::string_view() : text.substr(tab2 + 1, end - tab2 - 1);
  }
};

// The lines of text, each scanned once for its end and its tabs.
std::vector<LineFields> split_lines(std::string_view text) {
  const char* const base = text.data();
  const char* const stop = base + text.size();
  size_t count = 0;
  for (const char* p = base; p < stop; ++count) {
    const void* newline = std::memchr(p, '\n', static_cast<size_t>(stop - p));
    p = newline ? static_cast<const char*>(newline) + 1 : stop;
  }
  std::vector<LineFields> lines;
  lines.reserve(count);
  for (const char* p = base; p < stop;) {
    const char* newline = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(stop - p)));
    const char* end = newline ? newline : stop;
    while (end > p && end[-1] == '\r') --end;
    const char* tab = static_cast<const char*>(std::memchr(p, '\t', static_cast<size_t>(end - p)));
    if (tab == nullptr) tab = end;
    const char* tab2 = tab == end ? end : static_cast<const char*>(std::memchr(tab + 1, '\t', static_cast<size_t>(end - tab - 1)));
    if (tab2 == nullptr) tab2 = end;
    lines.push_back(LineFields{static_cast<uint32_t>(p - base), static_cast<uint32_t>(end - base),
                               static_cast<uint32_t>(tab - base), static_cast<uint32_t>(tab2 - base), 0});
    p = newline ? newline + 1 : stop;
  }
  return lines;
}

Note* note_for(NoteSet& set, int32_t address, bool create) {
  auto at = std::lower_bound(set.notes.begin(), set.notes.end(), address,
                             [](const Note& n, int32_t a) { return n.address < a; });
  if (at != set.notes.end() && at->address == address) return &*at;
  if (!create) return nullptr;
  Note note;
  note.address = address;
  return &*set.notes.insert(at, std::move(note));
}

void drop_if_empty(NoteSet& set, int32_t address) {
  const Note* note = note_for(set, address, false);
  if (note != nullptr && note->name.empty() && note->comments.empty())
    set.notes.erase(set.notes.begin() + (note - set.notes.data()));
}

// Editors of some systems begin UTF-8 files with a byte order mark.
std::string_view without_byte_order_mark(std::string_view text) {
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.remove_prefix(3);
  return text;
}

}  // namespace

// ---- The set ----------------------------------------------------------------

void index_notes(NoteSet& set) {
  set.by_name.clear();
  set.named.clear();
  for (uint32_t k = 0; k < set.notes.size(); ++k)
    if (!set.notes[k].name.empty()) {
      set.by_name.push_back(k);
      set.named.push_back(set.notes[k].address);
    }
  std::sort(set.by_name.begin(), set.by_name.end(),
            [&](uint32_t a, uint32_t b) { return set.notes[a].name < set.notes[b].name; });
}

const Note* note_at(const NoteSet& set, int32_t address) {
  auto at = std::lower_bound(set.notes.begin(), set.notes.end(), address,
                             [](const Note& n, int32_t a) { return n.address < a; });
  return at != set.notes.end() && at->address == address ? &*at : nullptr;
}

int32_t note_address_of(const NoteSet& set, std::string_view name) {
  auto at = std::lower_bound(set.by_name.begin(), set.by_name.end(), name,
                             [&](uint32_t place, std::string_view n) { return set.notes[place].name < n; });
  return at != set.by_name.end() && set.notes[*at].name == name ? set.notes[*at].address : -1;
}

int32_t named_note_at_or_below(const NoteSet& set, int32_t address) {
  auto at = std::upper_bound(set.named.begin(), set.named.end(), address);
  return at == set.named.begin() ? -1 : at[-1];
}

// ---- Names ----------------------------------------------------------------

NameFault name_fault(std::string_view name) {
  if (name.empty()) return NAME_EMPTY;
  int chars = 0;
  bool all_hex = true;
  for (size_t at = 0; at < name.size();) {
    // Printable ASCII other than the blank, nearly every name's only
    // characters, needs no decoding.
    const unsigned char c = static_cast<unsigned char>(name[at]);
    if (c > 0x20 && c < 0x7F) {
      all_hex = all_hex && is_hex_digit(name[at]);
      ++chars;
      ++at;
      continue;
    }
    size_t n;
    int32_t cp = utf8_at(name, at, &n);
    if (cp < 0) return NAME_NOT_UTF8;
    if (cp == ' ' || cp == 0xA0 || is_control(cp)) return NAME_BLANK;
    // No separator or format character lies in the ASCII range, where nearly
    // every name's characters are.
    if (cp >= 0x80) {
      if (in_ranges(cp, SEPARATORS, std::size(SEPARATORS))) return NAME_BLANK;
      if (in_ranges(cp, FORMATS, std::size(FORMATS))) return NAME_FORMAT;
    }
    all_hex = all_hex && n == 1 && is_hex_digit(name[at]);
    ++chars;
    at += n;
  }
  if (chars > NAME_MAX_CHARS) return NAME_TOO_LONG;
  // A word of hex digits is always read as an address, so such a name could
  // never be typed.
  if (all_hex) return NAME_HEXADECIMAL;
  // A typed "=NAME" or "_NAME" asks the tables alone and "~NAME" the user's
  // names without the mark: a name that begins with one could never be
  // typed as itself.
  if (name[0] == '=' || name[0] == '_' || name[0] == '~') return NAME_MARK;
  if (is_label_shaped(name)) return NAME_LABEL;
  return NAME_FINE;
}

// ---- Reading and writing ------------------------------------------------

NameOwner owner_of_each(std::function<int32_t(std::string_view name)> one) {
  return [one = std::move(one)] { return OwnerWalk(one); };
}

int32_t owner_of(const NameOwner& owner, std::string_view name) {
  if (!owner) return -1;
  const OwnerWalk walk = owner();
  return walk ? walk(name) : -1;
}

std::string_view NoteSet::keep(std::string text) {
  auto kept = std::make_shared<const std::string>(std::move(text));
  texts.push_back(kept);
  return *kept;
}

void parse_notes(std::string_view text, const NotesImage& image, const NameOwner& owner, NotesDocument& doc,
                 std::vector<LineProblem>* problems, uint64_t* comparisons) {
  parse_notes(std::make_shared<const std::string>(text), image, owner, doc, problems, comparisons);
}

void parse_notes(std::shared_ptr<const std::string> file_text, const NotesImage& image, const NameOwner& owner,
                 NotesDocument& doc, std::vector<LineProblem>* problems, uint64_t* comparisons) {
  doc = NotesDocument();
  const std::string_view text = without_byte_order_mark(*file_text);
  doc.set.texts.push_back(std::move(file_text));

  // The names of the lines, sorted once with their order in the file: each
  // line learns its name's group, and the group which address took the name
  // first. A tree of names would cost a node and a search a line.
  std::vector<LineFields> lines = split_lines(text);
  struct NamedLine {
    uint64_t key;   // the name's first bytes, which decide most comparisons
    uint32_t line;  // its place among the lines, the order of the file
  };
  std::vector<NamedLine> named_lines;
  named_lines.reserve(lines.size());
  for (uint32_t k = 0; k < lines.size(); ++k) {
    const std::string_view line = lines[k].line(text);
    if (line.empty() || line[0] == '#' || is_blank_line(line)) continue;
    const std::string_view name = lines[k].name(text);
    if (!name.empty()) named_lines.push_back(NamedLine{leading_bytes_key(name), k});
  }
  auto name_of = [&](const NamedLine& named) { return lines[named.line].name(text); };
  std::sort(named_lines.begin(), named_lines.end(), [&](const NamedLine& a, const NamedLine& b) {
    if (comparisons) ++*comparisons;
    if (a.key != b.key) return a.key < b.key;
    const int order = name_of(a).compare(name_of(b));
    return order != 0 ? order < 0 : a.line < b.line;
  });
  // Of each group, the address that another source gives to its name,
  // asked along the sorted names, and the note that has the name: its
  // address (-1 when none has) and its place among the notes.
  struct Group {
    int32_t owner = -1;
    int32_t address = -1;
    uint32_t place = 0;
  };
  std::vector<Group> groups;
  groups.reserve(named_lines.size());
  const OwnerWalk owner_walk = owner ? owner() : OwnerWalk();
  std::string_view group_name;
  for (size_t k = 0; k < named_lines.size(); ++k) {
    const std::string_view name = name_of(named_lines[k]);
    if (k == 0 || named_lines[k].key != named_lines[k - 1].key || name != group_name) {
      groups.push_back(Group{owner_walk ? owner_walk(name) : -1});
      group_name = name;
    }
    lines[named_lines[k].line].group = static_cast<uint32_t>(groups.size() - 1);
  }

  // The notes in the order their addresses first come; a file the monitor
  // wrote comes by address, so an address past the highest one is new and
  // needs no lookup. Once one comes back after others, the places are
  // found in a tree from then on.
  std::vector<Note>& notes = doc.set.notes;
  notes.reserve(lines.size());
  std::map<int32_t, uint32_t> place_of;
  bool places_built = false;
  int32_t highest = -1;
  // The second and later comments of an address (a file written by hand),
  // with the place of its note: joined into one text at the end.
  struct MoreComment {
    uint32_t place;
    std::string_view comment;
  };
  std::vector<MoreComment> more_comments;

  bool notes_begun = false;
  for (size_t k = 0; k < lines.size(); ++k) {
    const int line_number = static_cast<int>(k + 1);
    const LineFields& fields = lines[k];
    const std::string_view line = fields.line(text);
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
    const std::string_view name = fields.name(text);
    const uint32_t group = fields.group;
    LineProblem problem{line_number, LINE_NO_TAB, NAME_FINE, -1};
    auto refuse = [&](LineFault fault) {
      problem.fault = fault;
      doc.kept.emplace_back(line);
      if (problems) problems->push_back(problem);
    };
    if (fields.tab == fields.end) {
      refuse(LINE_NO_TAB);
      continue;
    }
    const int32_t address = field_address(text.substr(fields.begin, fields.tab - fields.begin), image);
    if (address < 0) {
      refuse(address == -1 ? LINE_BAD_ADDRESS : LINE_OUTSIDE_IMAGE);
      continue;
    }
    const std::string_view comment = fields.comment(text);
    if (!comment_is_fine(comment)) {
      refuse(LINE_BAD_COMMENT);
      continue;
    }
    Note* note = nullptr;
    if (!notes.empty() && notes.back().address == address) {
      note = &notes.back();
    } else if (address <= highest) {
      if (!places_built) {
        for (uint32_t k = 0; k < notes.size(); ++k) place_of.emplace(notes[k].address, k);
        places_built = true;
      }
      auto found = place_of.find(address);
      if (found != place_of.end()) note = &notes[found->second];
    }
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
      if (groups[group].address >= 0 && groups[group].address != address) {
        problem.other = groups[group].address;
        refuse(LINE_NAME_TAKEN);
        continue;
      }
      const int32_t elsewhere = groups[group].owner;
      if (elsewhere >= 0 && elsewhere != address) {
        problem.other = elsewhere;
        refuse(LINE_NAME_OWNED);
        continue;
      }
    }
    // A line with neither name nor comment says nothing.
    if (name.empty() && comment.empty()) continue;
    if (!note) {
      if (places_built) place_of.emplace(address, static_cast<uint32_t>(notes.size()));
      highest = std::max(highest, address);
      notes.emplace_back();
      note = &notes.back();
      note->address = address;
    }
    if (!name.empty() && note->name.empty()) {
      note->name = name;
      groups[group].address = address;
      groups[group].place = static_cast<uint32_t>(note - notes.data());
    }
    if (!comment.empty()) {
      if (note->comments.empty())
        note->comments = comment;
      else
        more_comments.push_back(MoreComment{static_cast<uint32_t>(note - notes.data()), comment});
    }
  }
  if (!more_comments.empty()) {
    std::stable_sort(more_comments.begin(), more_comments.end(),
                     [](const MoreComment& a, const MoreComment& b) { return a.place < b.place; });
    // One text for all of them, viewed only once it is whole: an append
    // may move what it holds.
    auto joined = std::make_shared<std::string>();
    struct Span {
      uint32_t place;
      size_t at, size;
    };
    std::vector<Span> spans;
    for (size_t k = 0; k < more_comments.size();) {
      const uint32_t place = more_comments[k].place;
      const size_t at = joined->size();
      joined->append(notes[place].comments);
      for (; k < more_comments.size() && more_comments[k].place == place; ++k)
        (*joined += '\n') += more_comments[k].comment;
      spans.push_back(Span{place, at, joined->size() - at});
    }
    for (const Span& span : spans) notes[span.place].comments = std::string_view(*joined).substr(span.at, span.size);
    doc.set.texts.push_back(std::move(joined));
  }
  // A file the monitor wrote is in order already, and its notes keep the
  // places they were made in.
  auto by_address = [](const Note& a, const Note& b) { return a.address < b.address; };
  const bool moved = !std::is_sorted(notes.begin(), notes.end(), by_address);
  if (moved) std::sort(notes.begin(), notes.end(), by_address);

  // The groups stand in the order of their names: the names taken, in that
  // order, are the index by name.
  NoteSet& set = doc.set;
  set.by_name.reserve(groups.size());
  set.named.reserve(notes.size());
  for (const Group& g : groups)
    if (g.address >= 0)
      set.by_name.push_back(moved ? static_cast<uint32_t>(note_at(set, g.address) - notes.data()) : g.place);
  for (const Note& n : notes)
    if (!n.name.empty()) set.named.push_back(n.address);
}

bool notes_of_other_image(const NotesDocument& doc, const NotesImage& image) {
  return doc.has_header && (doc.header_bytes != image.bytes || doc.header_crc != image.crc);
}

std::string format_notes(const NotesDocument& doc, const NotesImage& image) {
  char head[80];
  std::snprintf(head, sizeof head, "%s%lld %08X\n", HEADER, static_cast<long long>(image.bytes),
                static_cast<unsigned>(image.crc));
  std::string out = head;
  for (const std::string& line : doc.top) (out += line) += '\n';
  for (const Note& n : doc.set.notes) {
    char address[8];
    put_hex5(address, static_cast<uint32_t>(n.address));
    address[5] = '\t';
    // The name goes on the first line of the address, each comment on one
    // line of its own, as they read.
    out.append(address, 6);
    out += n.name;
    if (n.comments.empty()) {
      out += '\n';
      continue;
    }
    bool first = true;
    for (std::string_view line : n.comment_lines()) {
      if (!first) out.append(address, 6);
      first = false;
      ((out += '\t') += line) += '\n';
    }
  }
  for (const std::string& line : doc.kept) (out += line) += '\n';
  return out;
}

// ---- Changes ----------------------------------------------------------------

ChangeOutcome apply_change(NotesDocument& doc, const NoteChange& change, const NotesImage& image,
                           const NameOwner& owner) {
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
      int32_t taken = note_address_of(set, change.text);
      if (taken >= 0 && taken != change.address) {
        outcome.refusal = CHANGE_NAME_TAKEN;
        outcome.other = taken;
        return outcome;
      }
      int32_t elsewhere = owner_of(owner, change.text);
      if (elsewhere >= 0 && elsewhere != change.address) {
        outcome.refusal = CHANGE_NAME_OWNED;
        outcome.other = elsewhere;
        return outcome;
      }
      const std::string_view name = set.keep(change.text);
      note_for(set, change.address, true)->name = name;
      break;
    }
    case REMOVE_NAME:
      if (Note* n = note_for(set, change.address, false)) n->name = std::string_view();
      drop_if_empty(set, change.address);
      break;
    case SET_COMMENT:
      if (!comment_is_fine(change.text)) {
        outcome.refusal = CHANGE_BAD_COMMENT;
        return outcome;
      }
      if (!change.text.empty()) {
        const std::string_view comment = set.keep(change.text);
        note_for(set, change.address, true)->comments = comment;
        break;
      }
      [[fallthrough]];
    case REMOVE_COMMENTS:
      if (Note* n = note_for(set, change.address, false)) n->comments = std::string_view();
      drop_if_empty(set, change.address);
      break;
  }
  index_notes(set);
  return outcome;
}
