// The two passes. The first gives every line its address and length from
// its text alone (an instruction's form fixes its length, an object's kind
// its size), so that labels are known before any operand is encoded; the
// second encodes, and then decodes each instruction where it landed, since
// an encoding may depend on the nibbles that follow it.
#include "asm/assembler.h"

#include <cstring>
#include <unordered_map>

#include "asm/encoder.h"
#include "disasm/disasm.h"
#include "objects/prologs.h"
#include "platform/checksum.h"
#include "platform/file.h"
#include "platform/messages.h"
#include "rom/rom.h"

const char INDEX_FILE_NAME[] = "index.zas";

namespace {

const char MSG_UNKNOWN_MNEMONIC[] = N_("mnémonique inconnu : %s");
const char MSG_UNKNOWN_OPERAND[] = N_("opérande inconnu : %s");
const char MSG_MISSING_OPERAND[] = N_("opérande manquant");
const char MSG_NEEDS_DIGITS[] = N_("ce nombre veut ses chiffres, pas un nom : %s");
const char MSG_UNKNOWN_LABEL[] = N_("étiquette inconnue : %s");
const char MSG_DUPLICATE_LABEL[] = N_("étiquette en double : %s (déjà définie en %s:%d)");
const char MSG_OUT_OF_RANGE[] = N_("cible hors de portée : %s (à %s quartets)");
const char MSG_DOES_NOT_FIT[] = N_("valeur trop grande pour son champ : %s");
const char MSG_OVERLAP[] = N_("la région commencée en %s:%d déborde sur l'origine %05X de %s:%d");
const char MSG_PAST_END[] = N_("la région commencée en %s:%d déborde de l'image (%lld quartets)");
const char MSG_ENCODES_AS[] = N_("ici, l'instruction se décode en « %s »");
const char MSG_HEX_EXPECTED[] = N_("chiffres hexadécimaux attendus : %s");
const char MSG_BAD_LINE[] = N_("ligne mal formée : %s");
const char MSG_UNBALANCED[] = N_("« %s » sans ouverture");
const char MSG_UNCLOSED[] = N_("« %s » jamais fermé");
const char MSG_CRC[] = N_("le CRC-32 de l'image (%08X) diffère de celui de l'index (%08X) : la source a changé");
const char MSG_SIZE[] = N_("taille d'image mal formée : %s");
const char MSG_CANNOT_READ[] = N_("lecture impossible de %s : %s");
const char MSG_AFTER_FILL[] = N_("rien ne suit FILL avant l'origine suivante : %s");
const char MSG_EQU_LOOP[] = N_("équivalence circulaire : %s");
const char MSG_LIBRARY_NUMBER[] = N_("numéro de bibliothèque hors limites (000 à FFF) : %s");
const char MSG_OUTSIDE_LIBRARY[] = N_("« %s » hors d'une bibliothèque");

// INSTRUCTION items get their nibbles from the encoder in the second pass, POINTER and RELATIVE
// from a symbol looked up there. NIBBLES and FIXED already hold theirs, and FILL has none: its
// length is set when its region ends.
enum class ItemKind : uint8_t { INSTRUCTION, NIBBLES, FILL, POINTER, FIXED, RELATIVE };

// One stretch of the image. Address and length count nibbles and are settled by the end of the
// first pass, so the second pass can write the items one by one without any of them moving
// another; what it still has to do is evaluate operands.
struct Item {
  ItemKind kind = ItemKind::FIXED;
  uint16_t file = 0;
  int line = 0;
  int32_t address = 0;
  int32_t length = 0;
  // NIBBLES and FIXED: the nibbles (the size field of a CODE, a LINKS or
  // a LIBRARY set when it closes); POINTER and RELATIVE: the operand's text.
  std::string data;
  int column = 1;
  std::string text;
  size_t instruction = 0;  // INSTRUCTION: its index among the instructions
};

// An instruction as the first pass matched it, for the second: its line
// without the comment and its tokens (both in the file's text), and its
// form. Apart from the items, which are mostly not instructions.
struct MatchedLine {
  // A view into the text held by the caller's SourceFile, as are the tokens, so the vector of
  // files must stay alive and unchanged until run() returns: the second pass still reads these
  // views.
  std::string_view body;
  std::vector<TextToken> tokens;
  MatchedText matched;
};

Item make_item(ItemKind kind, uint16_t file, int line, int64_t address, int64_t length) {
  Item item;
  item.kind = kind;
  item.file = file;
  item.line = line;
  item.address = static_cast<int32_t>(address);
  item.length = static_cast<int32_t>(length);
  return item;
}

// A message of one "%s" with its word put in, looked up in the session's
// language.
std::string with_word(const char* fmt, const std::string& word) {
  // The word is pasted in rather than formatted, so a '%' in the user's source has no special
  // meaning here. A message with more than one conversion must go through message_format instead.
  std::string text = message_text(fmt);
  size_t at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, word);
  return text;
}

// A label has its value from the moment it is defined. An equate starts at -1 with its expression
// kept as text, since that text may name labels that come later, and evaluate() fills the value in
// on demand.
struct Symbol {
  int64_t value = -1;
  uint16_t file = 0;
  int line = 0;
  bool equate = false;
  std::string expression;
  int column = 1;
  // True while evaluate() is working inside this equate's expression. Meeting the symbol again at
  // that moment means a cycle, as with A EQU B and B EQU A.
  bool resolving = false;
};

// Where the ORG that began the current region stands, for the messages about a region that runs
// too far.
struct Region {
  uint16_t file;
  int line;
};

bool parse_hex(std::string_view t, int64_t& value) {
  // Fifteen digits make 60 bits, so the multiplication below cannot overflow an int64_t. On a bad
  // digit the function returns false with value already changed, so callers must not use it after
  // a failure.
  if (t.empty() || t.size() > 15) return false;
  value = 0;
  for (char c : t) {
    if (!is_hex_digit(c)) return false;
    value = value * 16 + (hex_value(c) & 0xF);
  }
  return true;
}

// "#hex", up to 15 digits, which no int64_t overflows.
bool parse_hash(std::string_view t, int64_t& value) {
  // The limit is 16 characters because the '#' is counted with the digits.
  if (!is_hex_token(t) || t.size() > 16) return false;
  value = static_cast<int64_t>(hex_token_value(t));
  return true;
}

// The part of a line before its comment. Strings keep their ';'.
std::string_view strip_comment(std::string_view line) {
  bool in_string = false;
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (in_string) {
      // The character after a backslash is skipped unread, so that an escaped quote does not end
      // the string and expose a later ';'.
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == ';') {
      return line.substr(0, i);
    }
  }
  return line;
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Writes the lowest digit first, the order in which the image holds its fields: 0x1234 in 5 digits
// gives "43210". Higher digits that do not fit are dropped without notice, so the range must be
// checked before the call.
void put_hex_digits(std::string& out, uint64_t value, int digits) {
  for (int i = 0; i < digits; ++i) out += hex_char(static_cast<int>((value >> (4 * i)) & 0xF));
}

// The nibbles of one character, low nibble first.
void put_char(std::string& out, unsigned char c) { put_hex_digits(out, c, 2); }

// The characters of a quoted string with the display's escapes: \n \r \t
// \f \\ \" and \XX for any byte.
bool parse_quoted(std::string_view t, std::string& chars) {
  if (t.size() < 2 || t.front() != '"' || t.back() != '"') return false;
  t = t.substr(1, t.size() - 2);
  for (size_t i = 0; i < t.size(); ++i) {
    char c = t[i];
    if (c != '\\') {
      chars += c;
      continue;
    }
    // A backslash as the last character has nothing to escape and makes the string malformed.
    if (++i >= t.size()) return false;
    char e = t[i];
    switch (e) {
      case 'n': chars += '\n'; break;
      case 'r': chars += '\r'; break;
      case 't': chars += '\t'; break;
      case 'f': chars += '\f'; break;
      case '\\': chars += '\\'; break;
      case '"': chars += '"'; break;
      default: {
        int64_t v;
        // Exactly two hex digits are needed here, and the second one is consumed by the extra step
        // below. The letters of the cases above win over digits: "\f0" is a form feed followed by
        // '0', so the byte F0 has to be written with a capital F.
        if (i + 1 >= t.size() || !parse_hex(t.substr(i, 2), v)) return false;
        chars += static_cast<char>(v);
        ++i;
      }
    }
  }
  return true;
}

// A name as the display shows it: its characters, with the escapes of a
// string for the control characters.
bool parse_name(std::string_view t, std::string& chars) {
  // The quotes are added only to satisfy parse_quoted, which strips the outer pair again. A quote
  // inside the name passes as an ordinary character.
  std::string quoted = "\"";
  quoted += t;
  quoted += '"';
  return parse_quoted(quoted, chars);
}

// A real as the display shows it: [-]d.dddddddddddE[-]x, 12 digits at most.
bool encode_real(std::string_view t, std::string& out) {
  bool negative = !t.empty() && t[0] == '-';
  if (negative) t.remove_prefix(1);
  size_t e = t.find('E');
  if (e == std::string_view::npos) return false;
  std::string digits;
  for (size_t i = 0; i < e; ++i) {
    // The point is accepted only after the first digit, which keeps the mantissa in the form
    // d.ddd; anywhere else it fails the digit test on the next line.
    if (t[i] == '.' && i == 1) continue;
    if (t[i] < '0' || t[i] > '9') return false;
    digits += t[i];
  }
  if (digits.empty() || digits.size() > 12) return false;
  // Digits left out on the right are zeros: "1.5E0" has the digits 15, which become 150000000000.
  digits.append(12 - digits.size(), '0');
  std::string_view x = t.substr(e + 1);
  bool x_negative = !x.empty() && x[0] == '-';
  if (x_negative) x.remove_prefix(1);
  if (x.empty() || x.size() > 3) return false;
  long exponent = 0;
  for (char c : x) {
    if (c < '0' || c > '9') return false;
    exponent = exponent * 10 + (c - '0');
  }
  if (exponent > 499) return false;
  // A negative exponent is stored as its ten's complement in three digits: -5 becomes 995. This is
  // why the magnitude is limited to 499. The remainder turns a written -0 into 0 rather than 1000.
  if (x_negative) exponent = (1000 - exponent) % 1000;
  // Sixteen nibbles in all, low first: three of exponent, twelve of mantissa from the last digit
  // to the first, then the sign, 0 for positive and 9 for negative. An exponent of -5 is written
  // as "599".
  for (int i = 0; i < 3; ++i, exponent /= 10) out += static_cast<char>('0' + exponent % 10);
  for (int i = 11; i >= 0; --i) out += digits[static_cast<size_t>(i)];
  out += negative ? '9' : '0';
  return true;
}

// The five nibbles of a field, low first: a prolog, a size or an address.
std::string five_nibbles(int64_t value) {
  std::string s;
  put_hex_digits(s, static_cast<uint64_t>(value), 5);
  return s;
}

}  // namespace

// The objects of one line, which a writer of sources checks its text with.

AtomLine encode_atom(std::string_view body, const std::vector<TextToken>& tokens, std::string& nibbles) {
  if (tokens.empty()) return AtomLine::NOT_ATOM;
  std::string_view first = tokens[0].text;
  // A string may contain blanks, which split it over several tokens, so its text is taken from the
  // body again, from the column where token k starts up to the end.
  auto rest = [&](size_t k) { return trimmed(body.substr(static_cast<size_t>(tokens[k].column))); };
  int64_t value;
  // The '#' and exactly five digits, so the value fills the field of five nibbles that follows the
  // prolog.
  if (parse_hash(first, value) && first.size() == 6) {
    // A system binary as the display shows it: #hhhhh, then its value in
    // decimal in parentheses.
    if (tokens.size() > 1 && tokens[1].text.front() != '(') return AtomLine::BAD;
    nibbles = five_nibbles(PROLOG_SYSTEM_BINARY);
    put_hex_digits(nibbles, static_cast<uint64_t>(value), 5);
    return AtomLine::ATOM;
  }
  if (first == "%") {
    nibbles = five_nibbles(PROLOG_REAL);
    // encode_real appends after the prolog and may leave a partial result when it fails; nibbles
    // has a meaning only when ATOM is returned.
    return tokens.size() == 2 && encode_real(tokens[1].text, nibbles) ? AtomLine::ATOM : AtomLine::BAD;
  }
  if (first == "$") {
    std::string chars;
    if (tokens.size() < 2 || !parse_quoted(rest(1), chars)) return AtomLine::BAD;
    nibbles = five_nibbles(PROLOG_STRING);
    // The size counts its own five nibbles and two for each character, but not the prolog: "AB"
    // gives 5 + 4 = 9, written as "90000".
    put_hex_digits(nibbles, 5 + 2 * chars.size(), 5);
    for (char c : chars) put_char(nibbles, static_cast<unsigned char>(c));
    return AtomLine::ATOM;
  }
  if (first == "CHR" || first == "ID" || first == "LAM") {
    std::string chars;
    if (tokens.size() != 2 || !parse_name(tokens[1].text, chars)) return AtomLine::BAD;
    // Counted after the escapes are resolved, so "\n" is one character here and is accepted.
    if (first == "CHR" && chars.size() != 1) return AtomLine::BAD;
    // The length of an ID or a LAM is a single byte in front of the characters, so 255 is the most
    // it can tell.
    if (chars.size() > 255) return AtomLine::BAD;
    nibbles = five_nibbles(first == "CHR" ? PROLOG_CHARACTER : first == "ID" ? PROLOG_GLOBAL_NAME : PROLOG_LOCAL_NAME);
    if (first != "CHR") put_hex_digits(nibbles, chars.size(), 2);
    for (char c : chars) put_char(nibbles, static_cast<unsigned char>(c));
    return AtomLine::ATOM;
  }
  if (first == "ROMPTR") {
    int64_t lib, cmd;
    // Both numbers go into fields of three nibbles, hence the limit of FFF. What may follow them
    // is a remark that starts with "(", and it is not encoded.
    if (tokens.size() < 3 || !parse_hex(tokens[1].text, lib) || !parse_hex(tokens[2].text, cmd) || lib > 0xFFF ||
        cmd > 0xFFF || (tokens.size() > 3 && tokens[3].text != "("))
      return AtomLine::BAD;
    nibbles = five_nibbles(PROLOG_ROM_POINTER);
    put_hex_digits(nibbles, static_cast<uint64_t>(lib), 3);
    put_hex_digits(nibbles, static_cast<uint64_t>(cmd), 3);
    return AtomLine::ATOM;
  }
  return AtomLine::NOT_ATOM;
}

// Used by the assembler with size 0, as a library's size is known only at its end, where
// close_sized() overwrites the field. bad_number separates a well-formed number above FFF, which
// gets a message of its own, from a line that is malformed.
AtomLine encode_library_start(std::string_view body, const std::vector<TextToken>& tokens, int64_t size,
                              std::string& nibbles, bool* bad_number) {
  *bad_number = false;
  if (tokens.empty() || tokens[0].text != "LIBRARY") return AtomLine::NOT_ATOM;
  int64_t number;
  if (tokens.size() < 2 || !parse_hex(tokens[1].text, number)) return AtomLine::BAD;
  if (number > 0xFFF) {
    *bad_number = true;
    return AtomLine::BAD;
  }
  std::string title;
  if (tokens.size() > 2 &&
      !parse_quoted(trimmed(body.substr(static_cast<size_t>(tokens[2].column))), title))
    return AtomLine::BAD;
  if (title.size() > 255 || size < 0 || size > 0xFFFFF) return AtomLine::BAD;
  nibbles = five_nibbles(PROLOG_LIBRARY);
  put_hex_digits(nibbles, static_cast<uint64_t>(size), 5);
  // The title's length byte on both sides of it, so that it reads from
  // either end; a single zero byte without one.
  put_hex_digits(nibbles, title.size(), 2);
  if (!title.empty()) {
    for (char c : title) put_char(nibbles, static_cast<unsigned char>(c));
    put_hex_digits(nibbles, title.size(), 2);
  }
  put_hex_digits(nibbles, static_cast<uint64_t>(number), 3);
  return AtomLine::ATOM;
}

// Returns false only when the resolver does, so the caller can take its error from what the
// resolver noted. The operand "0" is an empty entry: it gives a zero field and is not looked up.
bool encode_offset(std::string_view operand, int64_t field, const SymbolResolver& resolve, std::string& nibbles) {
  int64_t target = 0;
  nibbles.clear();
  if (operand == "0") {
    nibbles = "00000";
    return true;
  }
  if (!resolve(operand, target)) return false;
  // The mask makes a backward distance a two's complement of 20 bits: from a field at 0x100 to a
  // target at 0xF0 the distance is -16, stored as 0xFFFF0.
  put_hex_digits(nibbles, static_cast<uint64_t>(target - field) & 0xFFFFF, 5);
  return true;
}

namespace {

// State of one assembly. The first pass turns lines into items_ and symbols_ while current_
// follows the address; the second reads these lists and writes into out_.nibbles. Nothing is reset
// between runs, so an object serves for one run() only.
class Assembly {
 public:
  Assembly(const SourceIndex& index, const std::vector<SourceFile>& files, AsmOutput& out)
      : index_(index), files_(files), out_(out), encoder_(Encoder::instance()) {}

  // The steps depend on each other, and each stops the run if errors were counted: without a valid
  // layout the addresses mean nothing, and the check in place needs the whole image written.
  // Within a step the work goes on after an error, so that one run reports many.
  bool run() {
    for (size_t f = 0; f < files_.size(); ++f) first_pass(static_cast<uint16_t>(f));
    if (out_.errors) return false;
    // With a SIZE in the index, which is in bytes and so doubled, the last region must stop at it
    // and a pending fill stretches to it. Without one the limit is the current address itself: a
    // final fill gets length 0 and nothing can pass the end.
    end_region(index_.size >= 0 ? index_.size * 2 : current_, 0, 0, true);
    if (out_.errors) return false;
    int64_t size = index_.size >= 0 ? index_.size * 2 : end_;
    // Fills and the gaps between regions are not written later, so they keep this '0'.
    out_.nibbles.assign(static_cast<size_t>(size), '0');
    second_pass();
    if (out_.errors) return false;
    check_in_place();
    if (out_.errors) return false;
    // Two nibbles make a byte, so an odd count gets one more zero before packing.
    if (out_.nibbles.size() % 2) out_.nibbles += '0';
    out_.bytes = rom_bytes_of(out_.nibbles);
    uint32_t crc = crc32_of(out_.bytes.data(), out_.bytes.size());
    // Only a warning: an edited source is expected to give another image, and the bytes are still
    // delivered.
    if (index_.has_crc && crc != index_.crc)
      warn(0, 0, 0, message_format(message_text(MSG_CRC), crc, index_.crc));
    return true;
  }

 private:
  // A line of 0 stands for a message about the whole image, which is filed under the index's name.
  // The error count raised here is what run() tests between its steps; warnings leave it alone.
  void report(uint16_t file, int line, int column, const std::string& text, bool warning) {
    AsmDiagnostic d;
    d.file = file < files_.size() && line > 0 ? files_[file].name : index_.name;
    d.line = line;
    d.column = column;
    d.text = text;
    d.warning = warning;
    out_.diagnostics.push_back(std::move(d));
    if (!warning) ++out_.errors;
  }
  void error(uint16_t file, int line, int column, const std::string& text) { report(file, line, column, text, false); }
  void warn(uint16_t file, int line, int column, const std::string& text) { report(file, line, column, text, true); }

  // The one place where an item enters the list, so that current_ advances by exactly its length.
  // The caller must have taken current_ as the item's address just before.
  void add(Item item) {
    current_ += item.length;
    items_.push_back(std::move(item));
  }

  // The region that ends here: its fill takes what is left up to limit;
  // without a fill, its end must not pass limit.
  void end_region(int64_t limit, uint16_t file, int line, bool image_end) {
    if (fill_ >= 0) {
      Item& fill = items_[static_cast<size_t>(fill_)];
      // A FILL at 0x100 followed by ORG #120 gets 0x20 = 32 nibbles, and current_ moves to 0x120,
      // so the test below finds the region exactly full.
      int64_t length = limit - fill.address;
      // A negative length means that the limit lies before the fill. current_ is then left where
      // it is, so that the test below sees the region go past its limit.
      if (length >= 0) {
        fill.length = static_cast<int32_t>(length);
        current_ = limit;
      }
      fill_ = -1;
    }
    if (current_ > limit && region_started_) {
      if (image_end)
        error(region_.file, region_.line, 1,
              message_format(message_text(MSG_PAST_END), files_[region_.file].name.c_str(), region_.line,
                             static_cast<long long>(limit)));
      else
        error(file, line, 1,
              message_format(message_text(MSG_OVERLAP), files_[region_.file].name.c_str(), region_.line,
                             static_cast<unsigned>(limit), files_[file].name.c_str(), line));
    }
    // The furthest address reached so far, which becomes the image's length when the index gives
    // no SIZE.
    if (current_ > end_) end_ = current_;
  }

  void define(const std::string& name, Symbol symbol, int column) {
    // On a duplicate the first definition stays in the table. The error stands at the second one
    // and names the place of the first.
    auto [it, inserted] = symbols_.emplace(name, symbol);
    if (!inserted) {
      const Symbol& first = it->second;
      error(symbol.file, symbol.line, column,
            message_format(message_text(MSG_DUPLICATE_LABEL), name.c_str(), files_[first.file].name.c_str(),
                           first.line));
    }
  }

  const Symbol* find_symbol(std::string_view name) {
    auto it = symbols_.find(std::string(name));
    if (it != symbols_.end()) return &it->second;
    // The listing marks a table's name with '=' where it might be taken for
    // something else; either spelling finds it.
    if (!name.empty() && name[0] == '=') it = symbols_.find(std::string(name.substr(1)));
    else it = symbols_.find("=" + std::string(name));
    return it != symbols_.end() ? &it->second : nullptr;
  }

  // What gave no value: a name that nothing defines (or a malformed
  // offset, the whole text then), or an equate that leads back to itself.
  struct Unresolved {
    std::string name;  // "" while nothing failed
    bool circular = false;
  };

  // NAME, NAME+#hex, NAME-#hex, NAME+decimal, or #hex.
  bool evaluate(std::string_view text, int64_t& value, Unresolved& unresolved) {
    // A literal is tried first, so a text such as "#1F" is taken as a number before any symbol is
    // looked up.
    if (parse_hash(text, value)) return true;
    // The search starts at the second character, so a sign in front belongs to the name. TAB+#10
    // gives the name TAB and the offset 16, TAB-3 the offset -3.
    size_t op = text.find_first_of("+-", 1);
    int64_t offset = 0;
    std::string_view name = text;
    if (op != std::string_view::npos) {
      std::string_view rest = text.substr(op + 1);
      if (!parse_hash(rest, offset)) {
        offset = 0;
        if (rest.empty()) return unresolved = Unresolved{std::string(text)}, false;
        for (char c : rest) {
          if (c < '0' || c > '9') return unresolved = Unresolved{std::string(text)}, false;
          offset = offset * 10 + (c - '0');
        }
      }
      if (text[op] == '-') offset = -offset;
      name = text.substr(0, op);
    }
    const Symbol* found = find_symbol(name);
    if (found == nullptr) return unresolved = Unresolved{std::string(name)}, false;
    Symbol& symbol = const_cast<Symbol&>(*found);
    // An equate is worked out at its first use and the result is kept in the symbol, so later uses
    // do not follow the chain again. A result below zero looks like one not yet known and is
    // simply computed anew.
    if (symbol.equate && symbol.value < 0) {
      if (symbol.resolving) return unresolved = Unresolved{std::string(name), true}, false;
      symbol.resolving = true;
      int64_t v;
      Unresolved inner;
      bool ok = evaluate(symbol.expression, v, inner);
      symbol.resolving = false;
      // The inner failure is passed up unchanged: with A EQU B and no B anywhere, a use of A
      // reports B, the name that is really missing.
      if (!ok) return unresolved = inner, false;
      symbol.value = v;
    }
    value = symbol.value + offset;
    return true;
  }

  // Its error, wherever the symbol was used.
  std::string unresolved_message(const Unresolved& u) const {
    return message_format(message_text(u.circular ? MSG_EQU_LOOP : MSG_UNKNOWN_LABEL), u.name.c_str());
  }

  void first_pass(uint16_t file) {
    std::string_view text = files_[file].text;
    int line_number = 0;
    size_t pos = 0;
    // The test allows pos to equal the size, so a text that ends in a newline yields one last
    // empty line, which line() ignores. The break below ends the loop there and for a last line
    // without a newline.
    while (pos <= text.size()) {
      size_t end = text.find('\n', pos);
      if (end == std::string_view::npos) end = text.size();
      std::string_view raw = text.substr(pos, end - pos);
      ++line_number;
      line(file, line_number, raw);
      if (end == text.size()) break;
      pos = end + 1;
    }
    // From the innermost opening outwards. The list is cleared afterwards, so an object cannot
    // begin in one file and end in the next, while the address does run on from file to file.
    for (auto it = open_.rbegin(); it != open_.rend(); ++it)
      error(file, it->line, it->column, message_format(message_text(MSG_UNCLOSED), it->what));
    open_.clear();
  }

  // What is still to be closed. The item is kept as an index because items_ may move its elements
  // as it grows; close_sized() uses it to find the size field, and programs and lists, which have
  // none, put 0.
  struct Open {
    const char* what;
    int line;
    int column;
    size_t item;
  };

  // Looks at the innermost opening only: inside a CODE within a program the answer is no, and
  // lines there are instructions again. The first character is enough to tell "::" and "{" from
  // the other openings, which are words.
  bool in_rpl() const { return !open_.empty() && (open_.back().what[0] == ':' || open_.back().what[0] == '{'); }
  bool open_is(const char* what) const { return !open_.empty() && std::strcmp(open_.back().what, what) == 0; }

  void fixed(uint16_t file, int line, int column, std::string nibbles) {
    Item item = make_item(ItemKind::FIXED, file, line, current_, static_cast<int32_t>(nibbles.size()));
    item.data = std::move(nibbles);
    item.column = column;
    add(std::move(item));
  }

  void line(uint16_t file, int number, std::string_view raw) {
    // A line of ';' alone closes a program when one is open.
    std::string_view whole = trimmed(raw);
    // strip_comment would reduce a lone ';' to nothing, so this is settled before it is called.
    // With no program innermost the same line remains an empty comment, as does a ';' followed by
    // text.
    bool closes = whole == ";" && in_rpl() && std::strcmp(open_.back().what, "::") == 0;
    std::string_view body = closes ? whole : strip_comment(raw);
    std::vector<TextToken> tokens = split_tokens(body);
    // Tabs and trailing carriage returns are blanks too.
    for (TextToken& t : tokens)
      while (!t.text.empty() && t.text.back() == '\r') t.text.remove_suffix(1);
    if (tokens.empty() || tokens[0].text.empty()) return;
    std::string_view first = tokens[0].text;
    int column = tokens[0].column + 1;
    // Columns in messages count from 1. For a token that is not there the column is the one just
    // after the text, where it was expected.
    auto col = [&](size_t k) { return k < tokens.size() ? tokens[k].column + 1 : static_cast<int>(body.size()) + 1; };

    // Labels and equates take no room and are handled before the test for a pending fill, so they
    // may follow FILL. "::" opens a program and is kept out of this test.
    if (first.size() > 1 && first.back() == ':' && first != "::" && tokens.size() == 1) {
      Symbol s;
      s.value = current_;
      s.file = file;
      s.line = number;
      define(std::string(first.substr(0, first.size() - 1)), s, column);
      return;
    }
    if (tokens.size() == 3 && tokens[1].text == "EQU") {
      Symbol s;
      s.equate = true;
      s.expression = std::string(tokens[2].text);
      s.file = file;
      s.line = number;
      s.column = col(2);
      define(std::string(first), s, column);
      equates_.push_back(std::string(first));
      return;
    }
    if (first == "ORG") {
      int64_t address;
      if (tokens.size() != 2 || !parse_hash(tokens[1].text, address) || address >= ADDRESS_SPACE_END) {
        error(file, number, col(1), message_format(message_text(MSG_BAD_LINE), std::string(body).c_str()));
        return;
      }
      // The old region must be closed against the new origin before current_ moves, since its end
      // and its fill are measured from the old value.
      end_region(address, file, number, false);
      current_ = address;
      region_ = {file, number};
      region_started_ = true;
      return;
    }
    if (first == "FILL" && tokens.size() == 1) {
      // The index the new item is about to get, so it must be taken before add(). The length is 0
      // until end_region() knows the limit.
      fill_ = static_cast<int64_t>(items_.size());
      add(make_item(ItemKind::FILL, file, number, current_, 0));
      return;
    }
    if (fill_ >= 0) {
      // Nothing but labels follows a fill in its region.
      error(file, number, column, with_word(MSG_AFTER_FILL, std::string(trimmed(body))));
      return;
    }
    // Tested before the open objects are considered, so raw nibbles may stand inside a CODE, a
    // LINKS or a program. They are laid down in the order written: "NIBHEX 12 34" gives the four
    // nibbles 1234. A bad digit drops the whole line.
    if (first == "NIBHEX") {
      std::string nibbles;
      for (size_t k = 1; k < tokens.size(); ++k) {
        for (char c : tokens[k].text)
          if (!is_hex_digit(c)) {
            error(file, number, col(k), message_format(message_text(MSG_HEX_EXPECTED), std::string(tokens[k].text).c_str()));
            return;
          }
        for (char c : tokens[k].text) nibbles += hex_char(hex_value(c));
      }
      Item item = make_item(ItemKind::NIBBLES, file, number, current_, static_cast<int32_t>(nibbles.size()));
      out_.data_nibbles += static_cast<long>(nibbles.size());
      item.data = std::move(nibbles);
      add(std::move(item));
      return;
    }
    if (open_is("LINKS")) {
      links_line(file, number, body, tokens);
      return;
    }
    // Tried before the branch for CODE, so that an ENDLIBRARY met inside an unclosed CODE is
    // reported as unbalanced and not as an unknown mnemonic.
    if (library_line(file, number, body, tokens)) return;
    if (open_is("CODE")) {
      if (first == "ENDCODE") {
        close_sized();
        return;
      }
      instruction(file, number, body, std::move(tokens));
      return;
    }
    // The objects come before the lone words: otherwise a "::" or a "{" inside a program would be
    // taken for the name of a pointer's target.
    if (rpl_line(file, number, body, tokens)) return;
    if (in_rpl() && tokens.size() == 1) {
      pointer(file, number, tokens[0]);
      return;
    }
    instruction(file, number, body, std::move(tokens));
  }

  // A self-relative offset field: the distance from the field to a label.
  void relative(uint16_t file, int number, const TextToken& t) {
    Item item = make_item(ItemKind::RELATIVE, file, number, current_, 5);
    item.text = std::string(t.text);
    item.column = t.column + 1;
    add(std::move(item));
  }

  // The open CODE, LINKS or LIBRARY ends here: the size field after its
  // prolog counts the nibbles from that field to this line.
  void close_sized() {
    Item& start = items_[open_.back().item];
    // The start item holds five nibbles of prolog and then the size field, hence the position 5. A
    // LINKS with three entries spans 5 + 5 + 15 = 25 nibbles, so its size is 20, written as
    // "41000". Everything to be counted must have been added before this call.
    start.data.replace(5, 5, five_nibbles(current_ - start.address - 5));
    open_.pop_back();
  }

  // A line of a link table: its entries, each a label or 0.
  void links_line(uint16_t file, int number, std::string_view body, const std::vector<TextToken>& tokens) {
    if (tokens[0].text != "ENDLINKS") {
      for (const TextToken& t : tokens) relative(file, number, t);
      return;
    }
    if (tokens.size() != 1) {
      error(file, number, tokens[1].column + 1,
            message_format(message_text(MSG_BAD_LINE), std::string(trimmed(body)).c_str()));
      return;
    }
    close_sized();
  }

  // The lines of a library object: LIBRARY, its header's four fields,
  // LINKS and ENDLIBRARY. True when the line was one of them.
  bool library_line(uint16_t file, int number, std::string_view body, const std::vector<TextToken>& tokens) {
    std::string_view first = tokens[0].text;
    int column = tokens[0].column + 1;
    auto bad = [&](size_t k) {
      error(file, number, k < tokens.size() ? tokens[k].column + 1 : column,
            message_format(message_text(MSG_BAD_LINE), std::string(trimmed(body)).c_str()));
      return true;
    };
    if (first == "LIBRARY") {
      std::string nibbles;
      bool bad_number = false;
      if (encode_library_start(body, tokens, 0, nibbles, &bad_number) != AtomLine::ATOM) {
        int64_t v;
        // Chooses the token to point at: if the number reads well the fault is in the title after
        // it, otherwise in the number itself.
        if (!bad_number) return bad(tokens.size() > 1 && parse_hex(tokens[1].text, v) ? 2 : 1);
        error(file, number, tokens[1].column + 1, with_word(MSG_LIBRARY_NUMBER, std::string(tokens[1].text)));
        return true;
      }
      // The index is noted before fixed() adds the item, so it is the index that item will have.
      // CODE and LINKS rely on the same order.
      open_.push_back({"LIBRARY", number, column, items_.size()});
      fixed(file, number, column, std::move(nibbles));
      return true;
    }
    if (first == "LIBHASH" || first == "LIBMESSAGES" || first == "LIBLINKS" || first == "LIBCONFIG") {
      if (!open_is("LIBRARY")) {
        error(file, number, column, with_word(MSG_OUTSIDE_LIBRARY, std::string(first)));
        return true;
      }
      if (tokens.size() != 2) return bad(tokens.size() > 2 ? 2 : 0);
      relative(file, number, tokens[1]);
      return true;
    }
    if (first == "LINKS") {
      if (tokens.size() != 1) return bad(1);
      open_.push_back({"LINKS", number, column, items_.size()});
      fixed(file, number, column, five_nibbles(PROLOG_HEX_STRING) + "00000");
      return true;
    }
    if (first == "ENDLIBRARY") {
      if (!open_is("LIBRARY")) {
        error(file, number, column, message_format(message_text(MSG_UNBALANCED), std::string(first).c_str()));
        return true;
      }
      // The CRC field as written: the ROM's own libraries hold 0000 there.
      int64_t crc;
      // Five characters are the '#' and the four digits that the field can hold.
      if (tokens.size() != 2 || !parse_hash(tokens[1].text, crc) || tokens[1].text.size() > 5) return bad(1);
      std::string nibbles;
      put_hex_digits(nibbles, static_cast<uint64_t>(crc), 4);
      // The field is added before the size is computed, as the library's size includes it. The
      // reference below must also be taken after this call, since adding an item may move the
      // others.
      fixed(file, number, column, std::move(nibbles));
      // A size beyond its field is an error, and no image is written.
      const Item& start = items_[open_.back().item];
      if (current_ - start.address - 5 > 0xFFFFF)
        error(start.file, start.line, start.column, with_word(MSG_DOES_NOT_FIT, "LIBRARY"));
      close_sized();
      return true;
    }
    return false;
  }

  void pointer(uint16_t file, int number, const TextToken& t) {
    Item item = make_item(ItemKind::POINTER, file, number, current_, 5);
    item.text = std::string(t.text);
    item.column = t.column + 1;
    add(std::move(item));
  }

  // The objects: true when the line was one (or an error in one).
  bool rpl_line(uint16_t file, int number, std::string_view body, const std::vector<TextToken>& tokens) {
    std::string_view first = tokens[0].text;
    int column = tokens[0].column + 1;
    auto bad = [&]() {
      error(file, number, column, message_format(message_text(MSG_BAD_LINE), std::string(trimmed(body)).c_str()));
      return true;
    };
    if (first == "::" || first == "{") {
      if (tokens.size() != 1) return bad();
      fixed(file, number, column, five_nibbles(first == "::" ? PROLOG_PROGRAM : PROLOG_LIST));
      open_.push_back({first == "::" ? "::" : "{", number, column, 0});
      return true;
    }
    if (first == ";" || first == "}") {
      const char* opener = first == ";" ? "::" : "{";
      if (open_.empty() || std::strcmp(open_.back().what, opener) != 0) {
        error(file, number, column, message_format(message_text(MSG_UNBALANCED), std::string(first).c_str()));
        return true;
      }
      open_.pop_back();
      fixed(file, number, column, five_nibbles(END_MARKER));
      return true;
    }
    // Says openly what a lone word means inside a program or a list, and so allows a pointer in
    // other places too.
    if (first == "PTR") {
      if (tokens.size() != 2) return bad();
      pointer(file, number, tokens[1]);
      return true;
    }
    std::string nibbles;
    switch (encode_atom(body, tokens, nibbles)) {
      case AtomLine::ATOM: fixed(file, number, column, std::move(nibbles)); return true;
      case AtomLine::BAD: return bad();
      case AtomLine::NOT_ATOM: break;
    }
    if (first == "CODE") {
      if (tokens.size() != 1 && tokens[1].text != "(") return bad();
      open_.push_back({"CODE", number, column, items_.size()});
      // The zeros hold the place of the size until ENDCODE.
      fixed(file, number, column, five_nibbles(PROLOG_CODE) + "00000");
      return true;
    }
    return false;
  }

  // Matching the text against the known forms fixes the length, which is all the first pass needs;
  // operands that name labels stay unresolved until encode(). When no form matches, nothing is
  // added, and the error keeps the second pass from running.
  void instruction(uint16_t file, int number, std::string_view body, std::vector<TextToken> tokens) {
    MatchedText matched;
    EncodeError e;
    if (!encoder_.match(tokens, matched, e)) {
      encode_error(file, number, body, tokens, e);
      return;
    }
    Item item = make_item(ItemKind::INSTRUCTION, file, number, current_, matched.form->length);
    item.instruction = instructions_.size();
    instructions_.push_back({body, std::move(tokens), std::move(matched)});
    add(std::move(item));
  }

  void encode_error(uint16_t file, int number, std::string_view body, const std::vector<TextToken>& tokens,
                    const EncodeError& e) {
    // The encoder tells which token it objected to. An index beyond the last one means that the
    // line ended too soon, so the message points just after the text and speaks of a missing
    // operand.
    size_t k = static_cast<size_t>(e.token);
    int column = k < tokens.size() ? tokens[k].column + 1 : static_cast<int>(body.size()) + 1;
    std::string token = k < tokens.size() ? std::string(tokens[k].text) : std::string();
    const char* fmt = MSG_UNKNOWN_OPERAND;
    switch (e.kind) {
      case EncodeError::UNKNOWN_MNEMONIC: fmt = MSG_UNKNOWN_MNEMONIC; break;
      case EncodeError::UNKNOWN_OPERAND: fmt = k >= tokens.size() ? MSG_MISSING_OPERAND : MSG_UNKNOWN_OPERAND; break;
      case EncodeError::NEEDS_DIGITS: fmt = MSG_NEEDS_DIGITS; break;
      case EncodeError::UNKNOWN_SYMBOL: fmt = MSG_UNKNOWN_LABEL; break;
      case EncodeError::DOES_NOT_FIT: fmt = MSG_DOES_NOT_FIT; break;
      case EncodeError::OUT_OF_RANGE: {
        error(file, number, column, message_format(message_text(MSG_OUT_OF_RANGE), token.c_str(), e.detail.c_str()));
        return;
      }
      case EncodeError::NONE: break;
    }
    // The symbol that failed may be another, in an equate's value.
    if (e.kind == EncodeError::UNKNOWN_SYMBOL && !unresolved_.name.empty()) {
      if (unresolved_.circular) {
        error(file, number, column, unresolved_message(unresolved_));
        return;
      }
      // The operand may be an equate or carry an offset, so the name shown is the one that
      // evaluate() failed on, not the token as written.
      token = unresolved_.name;
    }
    error(file, number, column, with_word(fmt, token));
  }

  void put(int32_t address, const std::string& nibbles) {
    for (size_t i = 0; i < nibbles.size(); ++i) {
      size_t at = static_cast<size_t>(address) + i;
      // Nibbles that would fall beyond the image are skipped rather than written outside the
      // buffer.
      if (at < out_.nibbles.size()) out_.nibbles[at] = nibbles[i];
    }
  }

  void second_pass() {
    // The equates first, each where it was written.
    for (const std::string& name : equates_) {
      Symbol& s = symbols_[name];
      int64_t v;
      Unresolved unresolved;
      // Done even for equates that nothing uses, so their mistakes are found too, and reported at
      // their own expression. Those already worked out through another equate are passed over.
      if (s.value < 0 && !evaluate(name, v, unresolved)) error(s.file, s.line, s.column, unresolved_message(unresolved));
    }
    for (Item& item : items_) {
      switch (item.kind) {
        case ItemKind::FILL:
          out_.fill_nibbles += item.length;
          break;
        case ItemKind::NIBBLES:
        case ItemKind::FIXED:
          put(item.address, item.data);
          break;
        case ItemKind::POINTER: {
          int64_t value;
          Unresolved unresolved;
          if (!evaluate(item.text, value, unresolved)) {
            error(item.file, item.line, item.column, unresolved_message(unresolved));
            break;
          }
          // An offset can carry a valid label below zero or past the address space, and
          // put_hex_digits would cut such a value silently.
          if (value < 0 || value >= ADDRESS_SPACE_END) {
            error(item.file, item.line, item.column, message_format(message_text(MSG_DOES_NOT_FIT), item.text.c_str()));
            break;
          }
          std::string nibbles;
          put_hex_digits(nibbles, static_cast<uint64_t>(value), 5);
          put(item.address, nibbles);
          break;
        }
        case ItemKind::RELATIVE: {
          Unresolved unresolved;
          SymbolResolver resolve = [&](std::string_view s, int64_t& v) { return evaluate(s, v, unresolved); };
          std::string nibbles;
          if (!encode_offset(item.text, item.address, resolve, nibbles)) {
            error(item.file, item.line, item.column, unresolved_message(unresolved));
            break;
          }
          put(item.address, nibbles);
          break;
        }
        case ItemKind::INSTRUCTION: {
          EncodeError e;
          std::string nibbles;
          // Unlike the resolver of an offset, this one leaves its failure in a member, because
          // encode_error() reads it there to name the symbol.
          SymbolResolver resolve = [this](std::string_view s, int64_t& v) {
            Unresolved unresolved;
            if (evaluate(s, v, unresolved)) return true;
            unresolved_ = unresolved;
            return false;
          };
          // Cleared before each instruction, so that the error of one cannot show a name left over
          // from an earlier one.
          unresolved_ = Unresolved{};
          const MatchedLine& line = instructions_[item.instruction];
          if (!encoder_.encode(line.tokens, line.matched, item.address, resolve, nibbles, e)) {
            encode_error(item.file, item.line, line.body, line.tokens, e);
            break;
          }
          put(item.address, nibbles);
          break;
        }
      }
    }
  }

  // Each instruction decoded where it landed must print its own form.
  void check_in_place() {
    std::string window;
    std::string text;
    for (const Item& item : items_) {
      if (item.kind != ItemKind::INSTRUCTION) continue;
      // Refilled with zeros for each instruction, so a window that reaches past the end of the
      // image sees zeros there and nothing of the previous one.
      window.assign(WINDOW_NIBBLES, '0');
      for (int i = 0; i < WINDOW_NIBBLES; ++i) {
        size_t at = static_cast<size_t>(item.address) + static_cast<size_t>(i);
        if (at < out_.nibbles.size()) window[static_cast<size_t>(i)] = out_.nibbles[at];
      }
      int length = decode_instruction(no_names(), item.address, window.c_str(), text);
      const MatchedLine& line = instructions_[item.instruction];
      const InstructionForm& form = *line.matched.form;
      // Both tests are needed: the length shows that the decoder consumed the same nibbles, the
      // key that it recognised the same form. Names are switched off for the decoding, and forms
      // are compared rather than the two texts.
      if (length == form.length && form_key(text) == form.key) continue;
      error(item.file, item.line, line.tokens.front().column + 1,
            message_format(message_text(MSG_ENCODES_AS), std::string(trimmed(text)).c_str()));
    }
  }

  const SourceIndex& index_;
  const std::vector<SourceFile>& files_;
  AsmOutput& out_;
  const Encoder& encoder_;
  std::vector<Item> items_;
  std::vector<MatchedLine> instructions_;
  std::unordered_map<std::string, Symbol> symbols_;
  std::vector<std::string> equates_;
  std::vector<Open> open_;
  // The address of the next item. It is not reset between files, so a file without an ORG of its
  // own continues where the previous one stopped.
  int64_t current_ = 0;
  int64_t end_ = 0;
  // Index in items_ of the fill whose length is still open, or -1 when there is none.
  int64_t fill_ = -1;
  Region region_{0, 0};
  bool region_started_ = false;
  // What the last instruction's resolver could not resolve.
  Unresolved unresolved_;
};

}  // namespace

// Goes on after a bad line, so that one call reports them all, and returns false if there was any.
// Filled entries stay in index even then. When SIZE or CRC32 is given twice, the later line
// counts.
bool parse_index(const std::string& index_name, const std::string& text, SourceIndex& index, AsmOutput& out) {
  int number = 0;
  size_t pos = 0;
  bool ok = true;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string_view line = strip_comment(std::string_view(text).substr(pos, end - pos));
    pos = end + 1;
    ++number;
    std::vector<TextToken> tokens = split_tokens(trimmed(line));
    if (tokens.empty()) continue;
    auto fail = [&](const char* fmt) {
      out.diagnostics.push_back({index_name, number, tokens[0].column + 1,
                                 with_word(fmt, std::string(trimmed(line))), false});
      ++out.errors;
      ok = false;
    };
    int64_t value = 0;
    if (tokens[0].text == "FILE" && tokens.size() == 2) {
      // The order of these lines is the order of assembly, which matters since addresses run on
      // from one file to the next.
      index.files.emplace_back(tokens[1].text);
    } else if (tokens[0].text == "SIZE" && tokens.size() == 2) {
      value = 0;
      bool digits = !tokens[1].text.empty();
      for (char c : tokens[1].text) {
        // The bound is tested before the multiplication, so a long row of digits cannot overflow:
        // from at most 1048576 the next step reaches 10485769 at most.
        if (c < '0' || c > '9' || value > (1 << 20)) digits = false;
        else value = value * 10 + (c - '0');
      }
      // SIZE is in bytes and the address space in nibbles, two to a byte, hence the half.
      if (!digits || value > ADDRESS_SPACE_END / 2) fail(MSG_SIZE);
      else index.size = value;
    } else if (tokens[0].text == "CRC32" && tokens.size() == 2 && parse_hex(tokens[1].text, value) && value <= 0xFFFFFFFF) {
      index.has_crc = true;
      index.crc = static_cast<uint32_t>(value);
    } else {
      fail(MSG_BAD_LINE);
    }
  }
  return ok;
}

bool assemble(const SourceIndex& index, const std::vector<SourceFile>& files, AsmOutput& out) {
  // The errors counted in out decide whether the passes go on, so it must come in with a count of
  // zero; one left from an earlier call would stop the run after the first pass.
  Assembly assembly(index, files, out);
  return assembly.run() && out.errors == 0;
}

namespace {

bool read_text(const std::string& path, std::string& text, int* error) {
  int handle = file_open_read(path.c_str(), error);
  if (handle < 0) return false;
  // The result is kept until the handle is closed, so the file is closed whether or not the read
  // succeeded.
  bool ok = file_read_whole(handle, text, 64u << 20, error);
  file_close(handle);
  return ok;
}

}  // namespace

// Takes either the index itself or the folder that holds it. A failure leaves its diagnostics in
// out, with line and column 0 where a whole file could not be read.
bool assemble_index_file(const std::string& path, AsmOutput& out) {
  std::string index_path = path;
  std::string folder;
  int error = 0;
  // Opened only to learn what the path is. Some systems let a folder be opened for reading, others
  // refuse with EISDIR, so both answers are treated as a folder. Any other failure is left for
  // read_text below, which meets it again and reports it.
  int handle = file_open_read(path.c_str(), &error);
  FileKind kind = FILE_REGULAR;
  if (handle >= 0) {
    kind = file_is_regular(handle) ? FILE_REGULAR : FILE_DIRECTORY;
    file_close(handle);
  }
  if (handle < 0 && error == EISDIR) kind = FILE_DIRECTORY;
  if (kind == FILE_DIRECTORY) {
    folder = path;
    if (folder.back() != '/') folder += '/';
    index_path = folder + INDEX_FILE_NAME;
  } else {
    size_t slash = path.rfind('/');
    // The slash is kept, so the folder can be put straight before a file's name. Without a slash
    // it stays empty, and names are relative to the working directory.
    if (slash != std::string::npos) folder = path.substr(0, slash + 1);
  }
  std::string text;
  if (!read_text(index_path, text, &error)) {
    out.diagnostics.push_back(
        {index_path, 0, 0, message_format(message_text(MSG_CANNOT_READ), index_path.c_str(), file_error_text(error)), false});
    ++out.errors;
    return false;
  }
  SourceIndex index;
  index.name = index_path;
  if (!parse_index(index_path, text, index, out)) return false;
  std::vector<SourceFile> files;
  for (const std::string& name : index.files) {
    SourceFile f;
    // Names are relative to the index's folder, not to the working directory, unless they begin
    // with a slash.
    f.name = name[0] == '/' ? name : folder + name;
    if (!read_text(f.name, f.text, &error)) {
      out.diagnostics.push_back(
          {f.name, 0, 0, message_format(message_text(MSG_CANNOT_READ), f.name.c_str(), file_error_text(error)), false});
      ++out.errors;
      // The remaining files are still tried, so that all the unreadable ones are reported
      // together; the test after the loop then stops before anything is assembled from an
      // incomplete set.
      continue;
    }
    files.push_back(std::move(f));
  }
  if (out.errors) return false;
  return assemble(index, files, out);
}
