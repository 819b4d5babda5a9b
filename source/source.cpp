// The writer of sources, in three steps over the image: the lines (where
// each instruction, object and run of data begins and ends, from the flow
// analysis), the labels (which addresses the lines name, and by which
// name), then the text, where each instruction and object is checked
// against the assembler before it is written as such.
#include "source/source.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>
#include <unordered_set>

#include "asm/encoder.h"
#include "disasm/listing_record.h"
#include "flow/flow.h"
#include "flow/flow_command.h"
#include "libraries/libraries.h"
#include "names/names.h"
#include "objects/kinds.h"
#include "objects/prologs.h"
#include "platform/built_folder.h"
#include "platform/checksum.h"
#include "platform/cleanup.h"
#include "platform/messages.h"
#include "platform/output.h"
#include "platform/progress.h"
#include "rom/rom.h"
#include "workspace/workspace.h"

namespace {

// The source's files, each a bank of the address space.
constexpr int32_t FILE_SPAN = 0x10000;
// The most nibbles of one NIBHEX line.
constexpr int32_t DATA_LINE = 32;
// How deep composites nest before the rest is data.
constexpr int MOST_DEPTH = 48;
// How many callers a comment line lists.
constexpr size_t CALLERS_A_LINE = 6;
// A library's header: its number and four offsets.
constexpr int32_t HEADER_NIBBLES = 23;

enum class Kind : uint8_t {
  ORG,
  FILL,
  INSTRUCTION,
  DATA,
  OPEN,   // "::" or "{"
  CLOSE,  // ";" or "}"
  ATOM,
  POINTER,
  CODE,
  ENDCODE,
  LIBRARY,     // LIBRARY nnn "title"
  OFFSET,      // a header's field: its directive in text
  LINKS,
  LINK,        // an entry of a link table: its command number in text
  ENDLINKS,
  ENDLIBRARY,  // with its CRC field in text
};

struct Line {
  int32_t address;
  int32_t length;
  Kind kind;
  uint8_t depth;
  // INSTRUCTION: its operands' spans, in the writer's list of them (the
  // other lines, most of them, have none).
  uint8_t span_count = 0;
  uint32_t first_span = 0;
  // INSTRUCTION: its text as decoded without names; ATOM, OPEN, CLOSE: the
  // text; DATA: what the sweep or the display would show there, or "".
  std::string text;
  // POINTER: the address it holds; OFFSET, LINK: the one it names, or -1
  // for 0; INSTRUCTION: where it calls or jumps to, or -1.
  int32_t target = -1;
};

struct Label {
  std::string name;
  bool at_line = false;   // defined by a label line, else by an equate
  std::string equate;     // the equate's value
};

// Whether a name can stand as one operand token of the assembler: no blank,
// no comment, no '+' or '-' after its first character (an offset), not a
// number, and not one of the words of the RPL lines.
bool is_label_token(const std::string& name) {
  if (name.empty() || name.size() > 64 || name[0] == '#' || name.back() == ':') return false;
  for (size_t k = 0; k < name.size(); ++k) {
    unsigned char c = static_cast<unsigned char>(name[k]);
    if (c <= ' ' || c >= 0x7F || c == ';' || c == '"' || c == '\\' || c == ':' || c == ',' || c == '(' ||
        c == ')' || c == '{' || c == '}' || c == '\'')
      return false;
    if (k > 0 && (c == '+' || c == '-')) return false;
  }
  static const char* const WORDS[] = {"PTR", "CODE", "ENDCODE", "NIBHEX", "FILL", "ORG", "EQU", "%", "$",
                                      "CHR", "ID",   "LAM",     "ROMPTR", "A",    "B",   "C",   "D",
                                      "LIBRARY", "LIBHASH", "LIBMESSAGES", "LIBLINKS", "LIBCONFIG", "LINKS",
                                      "ENDLINKS", "ENDLIBRARY"};
  for (const char* word : WORDS)
    if (name == word) return false;
  return true;
}

std::string hex5(int32_t value) {
  char text[8];
  return std::string(text, static_cast<size_t>(put_hex(text, static_cast<uint32_t>(value), 5)));
}

class Writer {
 public:
  Writer(const Workspace& workspace, SourceTree& tree)
      : workspace_(workspace),
        names_(workspace.names()),
        flow_(workspace_flow(workspace)),
        libraries_(workspace_libraries(workspace)),
        tree_(tree),
        report_(tree.report),
        encoder_(Encoder::instance()) {}

  bool run(std::string* failure) {
    const RomImage& image = workspace_.image();
    size_ = image.nibbles();
    // The assembler's origins lie in the address space.
    if (size_ > ADDRESS_SPACE_END) {
      *failure = message_format(
          N_("Erreur : l'image a %lld quartets, une source n'en décrit que %lld (l'espace d'adresses)"),
          static_cast<long long>(size_), static_cast<long long>(ADDRESS_SPACE_END));
      return false;
    }
    FlowInputs inputs = flow_inputs_of(workspace_, digits_);
    digits_.resize(static_cast<size_t>(size_));
    digits_.append(WINDOW_NIBBLES + 8, '0');
    named_ = std::move(inputs.named);
    for (int32_t a : libraries_.command_addresses()) named_.push_back(a);
    for (const Library& library : libraries_.libraries())
      if (library.is_object && library.address >= 0 && library.address < size_) {
        library_objects_.emplace(library.address, &library);
        named_.push_back(library.address);
        library_starts_.push_back(library.address);
      }
    std::sort(library_starts_.begin(), library_starts_.end());
    for (const FlowBranch& b : flow_.branches()) targets_.push_back(b.to);
    std::sort(targets_.begin(), targets_.end());
    named_.insert(named_.end(), targets_.begin(), targets_.end());
    std::sort(named_.begin(), named_.end());
    named_.erase(std::unique(named_.begin(), named_.end()), named_.end());
    report_.nibbles = size_;
    std::string bytes = rom_bytes_of(std::string_view(digits_).substr(0, static_cast<size_t>(size_)));
    report_.crc = crc32_of(bytes.data(), bytes.size());

    plan();
    choose_labels();
    render();
    return true;
  }

 private:
  // ---- The lines ----

  int32_t value(int32_t address, int nibbles) const { return workspace_.image().read_value(address, nibbles); }
  NibbleClass class_at(int32_t address) const {
    return address < flow_.size() ? flow_.class_at(address) : NibbleClass::UNKNOWN;
  }
  // The next address after from that should begin a line of its own: a
  // named address or a branch target.
  int32_t next_named(int32_t from) const {
    auto it = std::upper_bound(named_.begin(), named_.end(), from);
    return it == named_.end() ? INT32_MAX : *it;
  }

  Line& push(int32_t address, int32_t length, Kind kind, int depth, std::string text = {}) {
    lines_.push_back(Line{address, length, kind, static_cast<uint8_t>(depth), 0, 0, std::move(text), -1});
    return lines_.back();
  }

  void plan() {
    const int32_t end = static_cast<int32_t>(size_);
    int32_t a = 0;
    int32_t file_end = 0;
    bool region = false;
    while (a < end) {
      if (a >= file_end) {
        file_starts_.push_back(lines_.size());
        file_end = (a / FILE_SPAN + 1) * FILE_SPAN;
        region = false;
      }
      const Library* in_structure = library_at(a);
      if (!region || in_structure != nullptr ||
          (class_at(a) == NibbleClass::OBJECT && value(a, 5) == PROLOG_LIBRARY)) {
        push(a, 0, Kind::ORG, 0);
        region = true;
      }
      if (in_structure != nullptr) {
        int32_t next = library(a, *in_structure);
        if (next > a) {
          a = next;
          continue;
        }
      }
      int32_t zeros = zero_fill_at(a, end);
      if (zeros >= FlowAnalysis::ZERO_FILL) {
        push(a, zeros, Kind::FILL, 0);
        a += zeros;
        region = false;
        continue;
      }
      a = item(a, end, 0);
    }
  }

  const Library* library_at(int32_t a) const {
    auto it = library_objects_.find(a);
    return it == library_objects_.end() ? nullptr : it->second;
  }

  // The address that a self-relative field names, -1 for 0.
  int32_t relative_target(int32_t field) const {
    int32_t offset = value(field, 5);
    return offset == 0 ? -1 : (field + offset) & 0xFFFFF;
  }

  // The library object at a in its structure: its first line, its
  // header's fields, what it holds (its link table as labels where the
  // table lies inside it) and its end. Returns its end, or a (nothing
  // written) where its fields do not describe one.
  int32_t library(int32_t a, const Library& library) {
    int32_t size_field = value(a + 5, 5);
    int64_t end = int64_t{a} + 5 + size_field;
    if (size_field < 5 || end > size_) return a;
    int32_t count = value(a + 10, 2);
    int32_t header = count ? a + 14 + 2 * count : a + 12;
    int32_t body_end = static_cast<int32_t>(end) - 4;
    if (header != library.header || header + HEADER_NIBBLES > body_end) return a;
    if (count && value(a + 12 + 2 * count, 2) != count) return a;
    char number[16];
    std::snprintf(number, sizeof number, "%03X", static_cast<unsigned>(value(header, 3)));
    std::string text = std::string("LIBRARY ") + number;
    if (count) {
      text += " \"";
      put_chars(text, digits_, a + 12, count, true);
      text += '"';
    }
    std::string nibbles;
    bool bad_number = false;
    if (encode_library_start(text, split_tokens(text), size_field, nibbles, &bad_number) != AtomLine::ATOM ||
        digits_.compare(static_cast<size_t>(a), nibbles.size(), nibbles) != 0 ||
        nibbles.size() != static_cast<size_t>(header + 3 - a))
      return a;
    push(a, header + 3 - a, Kind::LIBRARY, 0, std::move(text));
    static const char* const FIELDS[] = {"LIBHASH", "LIBMESSAGES", "LIBLINKS", "LIBCONFIG"};
    for (int k = 0; k < 4; ++k) {
      int32_t field = header + 3 + 5 * k;
      push(field, 5, Kind::OFFSET, 0, FIELDS[k]).target = relative_target(field);
    }
    // The link table by labels where it is a hexadecimal string of whole
    // offsets inside the library, after its header.
    int32_t links = relative_target(header + 13), links_end = -1;
    if (links >= header + HEADER_NIBBLES && links + 10 <= body_end && value(links, 5) == PROLOG_HEX_STRING) {
      int32_t length = value(links + 5, 5);
      if (length >= 5 && (length - 5) % 5 == 0 && links + 5 + length <= body_end) links_end = links + 5 + length;
    }
    if (links_end < 0) links = -1;
    int32_t x = header + HEADER_NIBBLES;
    while (x < body_end) {
      if (x == links) {
        push(x, 10, Kind::LINKS, 0, "LINKS");
        for (int32_t f = x + 10; f < links_end; f += 5) {
          std::snprintf(number, sizeof number, "%03X", static_cast<unsigned>((f - x - 10) / 5));
          push(f, 5, Kind::LINK, 1, number).target = relative_target(f);
        }
        push(links_end, 0, Kind::ENDLINKS, 0, "ENDLINKS");
        x = links_end;
        continue;
      }
      int32_t limit = links > x ? links : body_end;
      int32_t zeros = zero_fill_at(x, limit);
      if (zeros >= FlowAnalysis::ZERO_FILL) {
        // No fill inside an object: its zeros are data.
        data_lines(x, x + zeros, 0, std::string());
        x += zeros;
        continue;
      }
      x = item(x, limit, 0);
    }
    char crc[24];
    std::snprintf(crc, sizeof crc, "ENDLIBRARY #%04X", static_cast<unsigned>(value(body_end, 4)));
    push(body_end, 4, Kind::ENDLIBRARY, 0, crc);
    return static_cast<int32_t>(end);
  }

  // The length of the zero fill at a: zeros that nothing reached and no
  // name marks, up to the end; 0 when it is shorter than a fill.
  int32_t zero_fill_at(int32_t a, int32_t end) const {
    if (class_at(a) != NibbleClass::UNKNOWN || digits_[static_cast<size_t>(a)] != '0') return 0;
    auto next = std::upper_bound(targets_.begin(), targets_.end(), a);
    int32_t stop = next == targets_.end() ? end : std::min(end, *next);
    // A library's prolog begins with a zero.
    auto library = std::upper_bound(library_starts_.begin(), library_starts_.end(), a);
    if (library != library_starts_.end()) stop = std::min(stop, *library);
    int32_t b = a;
    while (b < stop && digits_[static_cast<size_t>(b)] == '0' && class_at(b) == NibbleClass::UNKNOWN) ++b;
    return b - a;
  }

  // One item at a, below limit: an instruction, an object or data.
  // Returns the address after it.
  int32_t item(int32_t a, int32_t limit, int depth) {
    NibbleClass c = class_at(a);
    // A code object's body is code, as the display lists it, even where
    // the flow did not reach it.
    if (c == NibbleClass::INSTRUCTION || (c == NibbleClass::UNKNOWN && in_code_)) {
      int32_t next = instruction(a, limit, depth);
      if (next > a) return next;
    } else if (c == NibbleClass::OBJECT && depth == 0) {
      std::vector<int32_t> holding = flow_.objects_holding(a);
      if (!holding.empty() && holding.back() == a) {
        int32_t next = object(a, limit, depth);
        if (next > a) return next;
      }
    } else if (c == NibbleClass::UNKNOWN && depth == 0 && unreached_object(a, limit)) {
      // What nothing reached but reads as a whole object, as R shows it.
      int32_t next = object(a, limit, depth);
      if (next > a) return next;
    }
    return data(a, limit, depth);
  }

  // Whether an object that the walk did not reach begins at a: a prolog of
  // a kind that the walk enters, an end that its fields give, and nothing
  // of the analysed code or objects inside.
  bool unreached_object(int32_t a, int32_t limit) const {
    if (a + 5 > limit) return false;
    const ObjectKind* kind = object_kind(value(a, 5));
    if (kind == nullptr || !kind->walked) return false;
    int32_t end = object_end(a, limit, 0);
    if (end < 0) return false;
    for (int32_t x = a; x < end; ++x)
      if (class_at(x) != NibbleClass::UNKNOWN) return false;
    return true;
  }

  int32_t instruction(int32_t a, int32_t limit, int depth) {
    const char* window = &digits_[static_cast<size_t>(a)];
    ListingRecord& record = record_;
    decode_listing_instruction(a, window, record);
    if (a + record.length > limit) return a;
    Line& line = push(a, record.length, Kind::INSTRUCTION, depth,
                      std::string(record.text.data(), record.text.size()));
    line.span_count = static_cast<uint8_t>(record.text.span_count());
    line.first_span = static_cast<uint32_t>(spans_.size());
    spans_.insert(spans_.end(), record.text.spans(), record.text.spans() + line.span_count);
    InstructionFlow f = instruction_flow(a, window);
    if (f.kind == FlowKind::CALL || f.kind == FlowKind::JUMP || f.kind == FlowKind::CONDITIONAL_JUMP)
      line.target = f.target;
    return a + record.length;
  }

  // Data at a, up to the next line that something else begins: each
  // piece as long as the instruction that the sweep decodes there, or a
  // line's worth of an object's nibbles.
  int32_t data(int32_t a, int32_t limit, int depth) {
    int32_t stop = std::min(limit, next_named(a));
    NibbleClass c = class_at(a);
    int32_t length;
    std::string text;
    if (c == NibbleClass::UNKNOWN || c == NibbleClass::INSIDE) {
      decode_listing_instruction(a, &digits_[static_cast<size_t>(a)], record_);
      length = record_.length;
      text.assign(record_.text.data(), record_.text.size());
    } else {
      length = DATA_LINE;
    }
    int32_t b = a + 1;
    while (b < stop && b < a + length) {
      NibbleClass d = class_at(b);
      if (d == NibbleClass::INSTRUCTION || (d == NibbleClass::OBJECT) != (c == NibbleClass::OBJECT)) break;
      if (d == NibbleClass::OBJECT && depth == 0) {
        std::vector<int32_t> holding = flow_.objects_holding(b);
        if (!holding.empty() && holding.back() == b) break;
      }
      ++b;
    }
    push(a, b - a, Kind::DATA, depth, b - a == length ? text : std::string());
    return b;
  }

  // The data lines of [a, end), the first with a comment.
  void data_lines(int32_t a, int32_t end, int depth, const std::string& comment) {
    for (int32_t at = a; at < end; at += DATA_LINE)
      push(at, std::min(DATA_LINE, end - at), Kind::DATA, depth, at == a ? comment : std::string());
  }

  // The end of the object at a that lies below limit, from its fields
  // alone, or -1.
  int32_t object_end(int32_t a, int32_t limit, int depth) const {
    if (a + 5 > limit || depth > MOST_DEPTH) return -1;
    const ObjectKind* kind = object_kind(value(a, 5));
    if (kind == nullptr) return -1;
    int64_t end = -1;
    switch (kind->shape) {
      case ObjectShape::FIXED: end = a + kind->size; break;
      case ObjectShape::SIZED:
        if (a + 10 > limit) return -1;
        end = value(a + 5, 5) >= 5 ? int64_t{a} + 5 + value(a + 5, 5) : -1;
        break;
      case ObjectShape::NAMED:
        if (a + 7 > limit) return -1;
        end = int64_t{a} + 7 + 2 * value(a + 5, 2);
        break;
      case ObjectShape::TAGGED: {
        if (a + 7 > limit) return -1;
        int32_t tagged = a + 7 + 2 * value(a + 5, 2);
        end = tagged < limit ? object_end(tagged, limit, depth + 1) : -1;
        break;
      }
      case ObjectShape::SEQUENCE: {
        int32_t x = a + 5;
        while (true) {
          if (x + 5 > limit) return -1;
          int32_t v = value(x, 5);
          if (v == END_MARKER) {
            end = x + 5;
            break;
          }
          if (object_kind(v) != nullptr) {
            x = object_end(x, limit, depth + 1);
            if (x < 0) return -1;
          } else {
            x += 5;
          }
        }
        break;
      }
      case ObjectShape::DIRECTORY: return -1;
    }
    return end > a && end <= limit ? static_cast<int32_t>(end) : -1;
  }

  // The object at a as the assembler's RPL lines, or data where it has no
  // exact form; returns its end, or a (nothing written) when no object
  // ends below limit.
  int32_t object(int32_t a, int32_t limit, int depth) {
    int32_t end = object_end(a, limit, depth);
    if (end < 0) return a;
    int32_t prolog = value(a, 5);
    const ObjectKind* kind = object_kind(prolog);
    if (prolog == PROLOG_PROGRAM || prolog == PROLOG_LIST) {
      bool program = prolog == PROLOG_PROGRAM;
      push(a, 5, Kind::OPEN, depth, program ? "::" : "{");
      int32_t x = a + 5;
      while (x < end - 5) {
        int32_t v = value(x, 5);
        int32_t after = object_kind(v) != nullptr ? object(x, end - 5, depth + 1) : x;
        if (after > x) {
          x = after;
        } else {
          push(x, 5, Kind::POINTER, depth + 1).target = v;
          x += 5;
        }
      }
      push(end - 5, 5, Kind::CLOSE, depth, program ? ";" : "}");
      return end;
    }
    if (prolog == PROLOG_CODE) {
      push(a, 10, Kind::CODE, depth, "CODE");
      int32_t x = a + 10;
      bool outer = in_code_;
      in_code_ = true;
      while (x < end) x = item(x, end, depth + 1);
      in_code_ = outer;
      push(end, 0, Kind::ENDCODE, depth, "ENDCODE");
      return end;
    }
    std::string text = atom_text(a, end, prolog);
    if (!text.empty() && exact_atom(text, a, end)) {
      ++report_.objects;
      push(a, end - a, Kind::ATOM, depth, std::move(text));
      return end;
    }
    // No form of the assembler gives these nibbles back: data, with what
    // the display calls the object.
    if (!text.empty()) ++report_.data_places;
    data_lines(a, end, depth, text.empty() ? kind->record_name : text);
    return end;
  }

  bool exact_atom(const std::string& text, int32_t a, int32_t end) const {
    std::string nibbles;
    std::vector<TextToken> tokens = split_tokens(text);
    if (encode_atom(text, tokens, nibbles) != AtomLine::ATOM) return false;
    return nibbles.size() == static_cast<size_t>(end - a) &&
           digits_.compare(static_cast<size_t>(a), nibbles.size(), nibbles) == 0;
  }

  // The characters of a name or a string as the assembler reads them back.
  // A name has no quotes around it: a '"' in it would open a string that
  // hides the comment's ';' from the assembler, so it is written \22.
  static void put_chars(std::string& out, const std::string& digits, int32_t at, int32_t count, bool quoted) {
    for (int32_t k = 0; k < count; ++k) {
      size_t p = static_cast<size_t>(at + 2 * k);
      int c = (hex_value(digits[p]) & 0xF) | (hex_value(digits[p + 1]) & 0xF) << 4;
      bool plain = quoted ? c >= 0x20 && c < 0x7F && c != '"' && c != '\\'
                          : c > 0x20 && c < 0x7F && c != '"' && c != '\\' && c != ';';
      if (plain) {
        out += static_cast<char>(c);
      } else if (c == '\\' || (c == '"' && quoted)) {
        out += '\\';
        out += static_cast<char>(c);
      } else {
        char escape[4];
        std::snprintf(escape, sizeof escape, "\\%02X", static_cast<unsigned>(c));
        out += escape;
      }
    }
  }

  // The display's text of an atomic object in the assembler's form, or ""
  // for a kind that has none.
  std::string atom_text(int32_t a, int32_t end, int32_t prolog) const {
    char text[64];
    switch (prolog) {
      case PROLOG_SYSTEM_BINARY: {
        int32_t v = value(a + 5, 5);
        std::snprintf(text, sizeof text, "#%05X (%d)", static_cast<unsigned>(v), v);
        return text;
      }
      case PROLOG_REAL: {
        std::string out = "% ";
        if (digits_[static_cast<size_t>(a + 20)] == '9') out += '-';
        for (int k = 0; k < 12; ++k) {
          out += digits_[static_cast<size_t>(a + 19 - k)];
          if (k == 0) out += '.';
        }
        int e = 0;
        for (int k = 2; k >= 0; --k) e = e * 10 + (digits_[static_cast<size_t>(a + 5 + k)] - '0');
        std::snprintf(text, sizeof text, "E%d", e >= 500 ? e - 1000 : e);
        return out + text;
      }
      case PROLOG_STRING: {
        int32_t length = value(a + 5, 5);
        if (length % 2 == 0) return "";
        std::string out = "$ \"";
        put_chars(out, digits_, a + 10, (end - a - 10) / 2, true);
        return out + "\"";
      }
      case PROLOG_CHARACTER: {
        std::string out = "CHR ";
        put_chars(out, digits_, a + 5, 1, false);
        return out;
      }
      case PROLOG_GLOBAL_NAME:
      case PROLOG_LOCAL_NAME: {
        int32_t count = value(a + 5, 2);
        if (count == 0) return "";
        std::string out = prolog == PROLOG_GLOBAL_NAME ? "ID " : "LAM ";
        put_chars(out, digits_, a + 7, count, false);
        return out;
      }
      case PROLOG_ROM_POINTER:
        std::snprintf(text, sizeof text, "ROMPTR %03X %03X", static_cast<unsigned>(value(a + 5, 3)),
                      static_cast<unsigned>(value(a + 8, 3)));
        return text;
      default: return "";
    }
  }

  // ---- The labels ----

  bool is_line_start(int32_t address) const {
    auto it = std::lower_bound(starts_.begin(), starts_.end(), address);
    return it != starts_.end() && *it == address;
  }

  // The one name of an address as a label: the user's or the tables'
  // name, a library command's, the analysis's label, or one of its own;
  // each name stands for one address only.
  std::string name_for(int32_t address) {
    std::string candidates[3];
    if (address >= 0 && address < ADDRESS_SPACE_END) {
      candidates[0] = names_.primary_name(address);
      if (!candidates[0].empty() && names_.address_of(candidates[0].c_str()) != address) candidates[0].clear();
      std::vector<std::string_view> commands = libraries_.names_at(address);
      if (!commands.empty() && libraries_.address_of(commands.front()) == address)
        candidates[1] = std::string(1, LIBRARY_MARK) + std::string(commands.front());
      candidates[2] = flow_.label(address);
    }
    for (const std::string& name : candidates)
      if (!name.empty() && is_label_token(name) && used_.insert(name).second) return name;
    std::string own = "L_" + hex5(address);
    for (int k = 2; !used_.insert(own).second; ++k) own = "L_" + hex5(address) + "_" + std::to_string(k);
    return own;
  }

  void want(int32_t address) { labels_.emplace(address, Label{}); }

  void choose_labels() {
    for (const Line& line : lines_)
      if (line.length > 0 && line.kind != Kind::FILL) starts_.push_back(line.address);
    // Every branch target, every pointer the walk met, and the named
    // addresses where a line begins.
    for (const FlowBranch& b : flow_.branches()) want(b.to);
    for (const FlowBranch& b : flow_.outside()) want(b.to);
    for (const Line& line : lines_) {
      if ((line.kind == Kind::INSTRUCTION || line.kind == Kind::OFFSET || line.kind == Kind::LINK) &&
          line.target >= 0) {
        want(line.target);
      } else if (line.kind == Kind::POINTER) {
        if (is_line_start(line.target) || !names_.primary_name(line.target).empty() ||
            !libraries_.names_at(line.target).empty())
          want(line.target);
      }
    }
    for (int32_t a : named_)
      if (is_line_start(a)) want(a);
    // Names in address order, so that the same image always gets the same.
    std::vector<int32_t> order;
    order.reserve(labels_.size());
    for (auto& [address, label] : labels_) order.push_back(address);
    std::sort(order.begin(), order.end());
    for (int32_t a : order) {
      Label& label = labels_[a];
      label.name = name_for(a);
      label.at_line = is_line_start(a);
    }
    // The others by an equate: outside the image by their digits, inside
    // by the label of the line that holds them.
    for (int32_t a : order) {
      Label& label = labels_[a];
      if (label.at_line) continue;
      if (a < 0 || a >= size_) {
        label.equate = "#" + hex5(a);
        continue;
      }
      auto it = std::upper_bound(starts_.begin(), starts_.end(), a);
      if (it == starts_.begin()) {
        label.equate = "#" + hex5(a);
        continue;
      }
      int32_t anchor = *(it - 1);
      auto found = labels_.find(anchor);
      if (found == labels_.end()) {
        found = labels_.emplace(anchor, Label{name_for(anchor), true, {}}).first;
      }
      char offset[16];
      std::snprintf(offset, sizeof offset, "+#%X", static_cast<unsigned>(a - anchor));
      labels_[a].equate = found->second.name + offset;
      holders_[anchor].push_back(a);
    }
    for (auto& [address, label] : labels_) {
      symbols_.emplace(label.name, address);
      if (label.at_line) ++report_.labels;
    }
  }

  // ---- The text ----

  void pad_to(std::string& out, size_t line_start, size_t column) {
    size_t length = out.size() - line_start;
    out.append(length < column ? column - length : 1, ' ');
  }

  void indent(std::string& out, int depth) { out.append(8 + 2 * static_cast<size_t>(depth), ' '); }

  void nibbles_of(std::string& out, int32_t a, int32_t length) {
    out.append(digits_, static_cast<size_t>(a), static_cast<size_t>(length));
  }

  // The lines above a line: the user's comments, the callers of a routine,
  // its label.
  void above(std::string& out, int32_t a) {
    if (a == last_above_) return;
    last_above_ = a;
    if (names_.notes().may_have(a)) append_note_comments(names_, a, out);
    auto it = labels_.find(a);
    if (it == labels_.end() || !it->second.at_line) return;
    if (flow_.is_routine_start(a)) {
      std::vector<FlowBranch> callers = flow_.branches_to(a);
      for (size_t k = 0; k < callers.size(); k += CALLERS_A_LINE) {
        out += "; callers:";
        for (size_t j = k; j < callers.size() && j < k + CALLERS_A_LINE; ++j)
          out += " " + routine_context(flow_, names_, callers[j].from);
        out += '\n';
      }
    }
    out += it->second.name;
    out += ":\n";
  }

  const std::string* label_name(int32_t address) const {
    auto it = labels_.find(address);
    return it == labels_.end() ? nullptr : &it->second.name;
  }

  // The instruction's text with its targets by label, and in comment what
  // its other addresses are named.
  std::string instruction_text(const Line& line, std::string& named) {
    std::string text = line.text;
    for (int k = line.span_count - 1; k >= 0; --k) {
      const OperandSpan& span = spans_[line.first_span + static_cast<uint32_t>(k)];
      if (span.target < 0) continue;
      bool target = span.kind == OperandKind::JUMP_TARGET || span.kind == OperandKind::GOYES_TARGET ||
                    (span.kind == OperandKind::ADDRESS && line.target >= 0 && span.target == line.target);
      if (target) {
        if (const std::string* name = label_name(span.target)) text.replace(span.start, span.length, *name);
      } else if (span.kind == OperandKind::ADDRESS ||
                 (span.kind == OperandKind::CONSTANT && span.length == 6)) {
        std::string name = names_.primary_name(span.target);
        if (!name.empty()) named = named.empty() ? name : name + " " + named;
      }
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }

  void render() {
    SymbolResolver resolve = [this](std::string_view symbol, int64_t& v) {
      auto it = symbols_.find(std::string(symbol));
      if (it == symbols_.end()) return false;
      v = it->second;
      return true;
    };
    for (size_t f = 0; f < file_starts_.size(); ++f) {
      size_t first = file_starts_[f];
      size_t last = f + 1 < file_starts_.size() ? file_starts_[f + 1] : lines_.size();
      int32_t origin = lines_[first].address;
      SourceFile file;
      file.name = "rom_" + hex5(origin) + ".zas";
      std::string& out = file.text;
      out += "; " + hex5(origin) + " to " + hex5(last < lines_.size() ? lines_[last].address : static_cast<int32_t>(size_)) +
             " of the image, written by zarnik --source\n";
      if (f == 0) outside_equates(out);
      for (size_t k = first; k < last; ++k) line(out, lines_[k], resolve);
      tree_.files.push_back(std::move(file));
    }
    report_.files = static_cast<long>(tree_.files.size());
    report_.lines = static_cast<long>(lines_.size());
    char head[128];
    std::snprintf(head, sizeof head, "; the index of a source written by zarnik --source\nSIZE %lld\nCRC32 %08X\n",
                  static_cast<long long>(size_ / 2), static_cast<unsigned>(report_.crc));
    tree_.index = head;
    for (const SourceFile& file : tree_.files) tree_.index += "FILE " + file.name + "\n";
  }

  void outside_equates(std::string& out) {
    std::vector<std::pair<int32_t, const Label*>> outside;
    for (const auto& [address, label] : labels_)
      if (!label.at_line && (address < 0 || address >= size_)) outside.emplace_back(address, &label);
    std::sort(outside.begin(), outside.end());
    if (!outside.empty()) out += "; the addresses outside the image that the code names\n";
    for (const auto& [address, label] : outside) out += label->name + " EQU " + label->equate + "\n";
  }

  void line(std::string& out, const Line& line, const SymbolResolver& resolve) {
    if (line.length > 0 && line.kind != Kind::FILL) above(out, line.address);
    size_t start = out.size();
    switch (line.kind) {
      case Kind::ORG:
        out += "        ORG #" + hex5(line.address) + "\n";
        return;
      case Kind::FILL:
        out += "        FILL";
        pad_to(out, start, 40);
        out += "; " + hex5(line.address) + ": " + std::to_string(line.length) +
               " nibbles of zeros\n";
        report_.fill_nibbles += line.length;
        return;
      case Kind::INSTRUCTION: {
        std::string named;
        std::string text = instruction_text(line, named);
        std::string_view nibbles(&digits_[static_cast<size_t>(line.address)], static_cast<size_t>(line.length));
        indent(out, line.depth);
        if (encoder_.reencodes_exactly(text, line.address, nibbles, resolve)) {
          ++report_.instructions;
          out += text;
          pad_to(out, start, 40);
          out += "; " + hex5(line.address) + " ";
          out += nibbles;
          if (!named.empty()) out += " " + named;
        } else {
          ++report_.data_places;
          report_.data_nibbles += line.length;
          out += "NIBHEX ";
          out += nibbles;
          pad_to(out, start, 40);
          out += "; " + hex5(line.address) + " " + text + " (no encoding gives these nibbles back)";
        }
        break;
      }
      case Kind::DATA:
        indent(out, line.depth);
        out += "NIBHEX ";
        nibbles_of(out, line.address, line.length);
        report_.data_nibbles += line.length;
        pad_to(out, start, 40);
        out += "; " + hex5(line.address);
        if (!line.text.empty()) out += " " + line.text;
        while (out.back() == ' ') out.pop_back();
        break;
      case Kind::OFFSET:
      case Kind::LINK: {
        // By label where the assembler gives the field's nibbles back.
        std::string_view nibbles(&digits_[static_cast<size_t>(line.address)], 5);
        const std::string* name = line.target >= 0 ? label_name(line.target) : nullptr;
        std::string operand = line.target < 0 ? "0" : name != nullptr ? *name : "";
        std::string encoded;
        indent(out, line.depth);
        if (!operand.empty() && encode_offset(operand, line.address, resolve, encoded) && encoded == nibbles) {
          if (line.kind == Kind::OFFSET) out += line.text + " ";
          out += operand;
          pad_to(out, start, 40);
          out += "; " + hex5(line.address);
          if (line.kind == Kind::LINK) out += " command " + line.text;
        } else {
          ++report_.data_places;
          report_.data_nibbles += 5;
          out += "NIBHEX ";
          out += nibbles;
          pad_to(out, start, 40);
          out += "; " + hex5(line.address) + " " + line.text + " (no label gives these nibbles back)";
        }
        break;
      }
      case Kind::LIBRARY:
      case Kind::LINKS:
        ++report_.objects;
        indent(out, line.depth);
        out += line.text;
        pad_to(out, start, 40);
        out += "; " + hex5(line.address);
        break;
      case Kind::ENDLINKS:
      case Kind::ENDLIBRARY:
        indent(out, line.depth);
        out += line.text;
        break;
      case Kind::POINTER: {
        indent(out, line.depth);
        const std::string* name = label_name(line.target);
        out += name != nullptr ? *name : "PTR #" + hex5(line.target);
        ++report_.objects;
        break;
      }
      case Kind::OPEN:
      case Kind::CLOSE:
      case Kind::ATOM:
      case Kind::CODE:
      case Kind::ENDCODE:
        if (line.kind != Kind::ATOM) ++report_.objects;
        indent(out, line.depth);
        out += line.text;
        if (line.kind == Kind::CLOSE && line.text == ";") {
          // A ';' that closes a program stands alone on its line.
          out += '\n';
          return;
        }
        if (line.kind != Kind::ENDCODE) {
          pad_to(out, start, 40);
          out += "; " + hex5(line.address);
        }
        break;
    }
    out += '\n';
    auto held = holders_.find(line.address);
    if (held != holders_.end())
      for (int32_t inside : held->second) {
        const Label& label = labels_[inside];
        out += label.name + " EQU " + label.equate + "\n";
      }
  }

  const Workspace& workspace_;
  const Names& names_;
  const FlowAnalysis& flow_;
  const LibraryIndex& libraries_;
  SourceTree& tree_;
  SourceReport& report_;
  const Encoder& encoder_;
  int64_t size_ = 0;
  std::string digits_;
  std::vector<int32_t> named_;
  std::vector<Line> lines_;
  std::vector<OperandSpan> spans_;  // of the instruction lines, in their order
  std::vector<size_t> file_starts_;
  std::vector<int32_t> starts_;
  std::unordered_map<int32_t, Label> labels_;
  std::unordered_map<int32_t, std::vector<int32_t>> holders_;
  std::unordered_set<std::string> used_;
  std::unordered_map<std::string, int32_t> symbols_;
  int32_t last_above_ = -1;
  bool in_code_ = false;
  std::vector<int32_t> targets_;  // of the branches, ascending
  std::unordered_map<int32_t, const Library*> library_objects_;  // by their first nibble
  std::vector<int32_t> library_starts_;                          // ascending
  ListingRecord record_{nullptr};
};

// A source folder holds its index and its .zas files.
bool is_source_name(const std::string& name) {
  return name.size() > 4 && name.compare(name.size() - 4, 4, ".zas") == 0;
}

const FolderKind SOURCE_FOLDER = {
    INDEX_FILE_NAME,
    nullptr,
    is_source_name,
    "zarnik-source-building.lock",
    N_("Erreur : %s n'est pas une source (il contient %s) : rien n'est écrit"),
    N_("Erreur : pendant l'écriture, %s est devenu autre chose qu'un répertoire : la source n'y est pas écrite"),
    N_("Erreur : pendant l'écriture, %s est devenu autre chose qu'une source (il contient %s) : la source n'y est "
       "pas écrite"),
};

}  // namespace

bool make_source(const Workspace& workspace, SourceTree& tree, std::string* failure) {
  tree = SourceTree{};
  Writer writer(workspace, tree);
  return writer.run(failure);
}

long data_permille(const SourceReport& report) {
  return report.nibbles > 0 ? static_cast<long>(report.data_nibbles * 1000 / report.nibbles) : 0;
}

int write_source(const Workspace& workspace, const char* dir) {
  catch_stop_signals();
  BuiltFolder folder;
  std::string failure;
  SourceTree tree;
  bool ok = make_source(workspace, tree, &failure) && built_folder_open(folder, SOURCE_FOLDER, dir, &failure);
  for (size_t k = 0; ok && k < tree.files.size() && stop_signal() == 0; ++k)
    ok = built_folder_write(folder, tree.files[k].name, tree.files[k].text, &failure);
  // The index last: it marks the folder as a source once every file is in.
  if (ok && stop_signal() == 0) ok = built_folder_write(folder, INDEX_FILE_NAME, tree.index, &failure);
  if (ok && stop_signal() == 0) ok = built_folder_commit(folder, &failure);
  if (!ok && !failure.empty()) print_failure("%s\n", failure.c_str());
  built_folder_abandon(folder);
  if (int sig = stop_signal(); sig != 0 && !folder.committed) end_by_signal(sig);
  release_stop_signals();
  if (!ok || !folder.committed) return 1;
  const SourceReport& r = tree.report;
  long permille = data_permille(r);
  finish_progress(message_format(
      N_("Source : %s (%ld fichiers, %ld lignes : %ld instructions, %ld objets, %ld étiquettes) ; en données : "
         "%lld quartets, %ld,%ld %% de l'image, dont %ld instructions ou objets sans encodage exact"),
      folder.target.c_str(), r.files + 1, r.lines, r.instructions, r.objects, r.labels,
      static_cast<long long>(r.data_nibbles), permille / 10, permille % 10, r.data_places));
  return 0;
}
