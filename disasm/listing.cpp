// The listing line and the paged D listing: the only part of the
// disassembler that reads the ROM image and prints.
#include <cstdint>
#include <cstring>

#include "disasm/decoder_internal.h"
#include "disasm/disasm.h"
#include "names/names.h"
#include "entries/names.h"
#include "platform/console.h"
#include "platform/json.h"
#include "platform/pager.h"
#include "rom/rom.h"

namespace {

constexpr int LONGEST_INSTRUCTION = 21;

// The raw column is padded to this width so that short instructions line up;
// longer instructions widen it rather than lose nibbles.
constexpr int RAW_COLUMN = 18;

// The listing decodes from reads of many instructions rather than one read
// per line: reading the image costs far more than decoding it. A read holds
// at least a page of instructions, and a new one is made only when the next
// window would not fit in the last.
constexpr int PAGE_NIBBLES = (PAGE_LINES - 1) * LONGEST_INSTRUCTION + WINDOW_NIBBLES;
static_assert(PAGE_NIBBLES <= ROM_MAX_READ, "a page fits in one read");

// The address as "%05lX " formats it: at least five uppercase digits.
int put_address(char* out, int32_t address) {
  uint32_t value = static_cast<uint32_t>(address);
  if (value < 0x100000) {
    // Nearly every line: the five digits of the 20-bit space.
    put_hex5(out, value);
    out[5] = ' ';
    return 6;
  }
  int digits = put_hex(out, value, 6);
  out[digits] = ' ';
  return digits + 1;
}

constexpr char SPACES[RAW_COLUMN + 1] = "                  ";
constexpr size_t SHORT_TEXT = 32;
static_assert(SHORT_TEXT <= InstructionText::SMALLEST_CAPACITY, "a short text's copy stays inside its buffer");
static_assert(sizeof SPACES == RAW_COLUMN + 1, "one blank for each place of the raw column");

// The room that put_listing_text may write into: its fixed-size copies
// write past the line's end.
size_t listing_text_room(const ListingRecord& record) {
  return 9 + LONGEST_INSTRUCTION + RAW_COLUMN + 1 + SHORT_TEXT + record.text.size();
}

// Writes the instruction's line at out and returns its end. Built by hand
// rather than with a format: a full listing prints some 330,000 lines, and
// formatting and copying them took more time than decoding. The copies are
// of fixed sizes (the longest instruction, a whole column of blanks after
// the nibbles), which compile to a few moves; what they write past the
// line's end is never printed.
inline char* put_listing_text(char* out, const ListingRecord& record) {
  // Read before the copies, which the compiler cannot tell from writes
  // into the record.
  const char* text = record.text.data();
  const size_t size = record.text.size();
  const int length = record.length;
  char* p = out + put_address(out, record.address);
  std::memcpy(p, record.nibbles, LONGEST_INSTRUCTION);
  std::memcpy(p + length, SPACES, RAW_COLUMN);
  p += length < RAW_COLUMN ? RAW_COLUMN : length;
  *p++ = ' ';
  // Most texts are short: one copy of a fixed size, from a text buffer that
  // always holds that many bytes.
  if (size <= SHORT_TEXT)
    std::memcpy(p, text, SHORT_TEXT);
  else
    std::memcpy(p, text, size);
  return p + size;
}

// The parts of the lines above the instruction's, each line whole: the
// comments, then the label.
void print_lines_above(const ListingRecord& record) {
  if (!record.comments.empty()) {
    if (!styled_output()) {
      write_text(record.comments.data(), record.comments.size());
    } else {
      size_t at = 0;
      while (at < record.comments.size()) {
        size_t end = record.comments.find('\n', at);
        write_styled(record.comments.data() + at, end - at, STYLE_COMMENT);
        write_text("\n", 1);
        at = end + 1;
      }
    }
  }
  if (!record.label.empty()) {
    const std::string callers = callers_comment(record.callers);
    if (!styled_output()) {
      write_text(record.label.data(), record.label.size());
      write_text(":", 1);
      write_text(callers.data(), callers.size());
      write_text("\n", 1);
    } else {
      // The ":" is part of the label.
      std::string label;
      label.assign(record.label).push_back(':');
      write_styled(label.data(), label.size(), STYLE_LABEL);
      if (!callers.empty()) {
        // The blanks before the comment are not styled.
        size_t comment = callers.find(';');
        write_text(callers.data(), comment);
        write_styled(callers.data() + comment, callers.size() - comment, STYLE_COMMENT);
      }
      write_text("\n", 1);
    }
  }
}

// The text of a record without colour, into the output itself.
inline void print_plain_record(const ListingRecord& record, std::string_view suffix) {
  if (!record.comments.empty() || !record.label.empty()) print_lines_above(record);
  char* line = reserve_output(listing_text_room(record) + suffix.size() + 1);
  char* p = put_listing_text(line, record);
  // Only the lines of X carry a suffix.
  if (!suffix.empty()) {
    std::memcpy(p, suffix.data(), suffix.size());
    p += suffix.size();
  }
  *p++ = '\n';
  commit_output(static_cast<size_t>(p - line));
}

inline void decode_into(int32_t address, const char* window, ListingRecord& record) {
  record.address = address;
  record.nibbles = window;
  record.length = decode_text(address, window, record.text);
  // The last addresses a signed 32-bit address can hold: no next address
  // lies beyond them.
  record.next = record.length > INT32_MAX - address ? INT32_MAX : address + record.length;
}

// The record of the instruction at address, whose window is read: the
// listing's own loop makes one a line, so it is inline there.
__attribute__((always_inline)) inline int32_t fill_listing_record(const Listing& listing, const Names& names, int32_t address, const char* window,
                                   ListingRecord& record) {
  // The user's comments head the line, above its labels as a source file
  // puts them, in every code listing as the labels are.
  record.comments.clear();
  // The bit of the notes spares nearly every line the call.
  if (names.notes().may_have(address)) append_note_comments(names, address, record.comments);
  record.label.clear();
  record.label_named = false;
  if (listing.labels) {
    if (names.at(address, record.label) != 0) {
      // The names as the operands show them, with the mark under which
      // they can be typed back, without the blanks that pad the last one.
      record.label.insert(0, names_mark(record.label));
      while (record.label.back() == ' ') record.label.pop_back();
      record.label_named = true;
    } else if (listing.code) {
      // Where neither the tables nor the user name it, the analysis's
      // label, if any.
      record.label = listing.code->label(address);
    }
  }
  record.callers = 0;
  decode_into(address, window, record);
  if (listing.labels) {
    // Under labels a branch or call names its target as the label lines
    // do: by the names, short jumps and GOYES too, else by the analysis's
    // label.
    const CodeMap* code = listing.code;
    record.text.name_branch_target([code](int32_t target) { return code ? code->label(target) : std::string(); });
    if (code && !record.label.empty()) record.callers = code->callers(address);
  }
  // Without an analysis the next line is the next instruction, as
  // decode_into has it.
  if (listing.code && record.next != INT32_MAX) record.next = listing_step(listing.code, address, record.length);
  return record.next;
}

}  // namespace

std::string_view InstructionText::mnemonic() const {
  size_t end = span_count_ > 0 ? spans_[0].start : size_;
  while (end > 0 && data_[end - 1] == ' ') --end;
  return std::string_view(data_, end);
}

std::string_view InstructionText::operands() const {
  if (span_count_ == 0) return {};
  size_t start = spans_[0].start, end = size_;
  while (end > start && data_[end - 1] == ' ') --end;
  return std::string_view(data_ + start, end - start);
}

int32_t make_listing_record(const Listing& listing, int32_t address, const char* window, ListingRecord& record) {
  return fill_listing_record(listing, listing.workspace.names(), address, window, record);
}

void decode_listing_instruction(int32_t address, const char* window, ListingRecord& record) {
  decode_into(address, window, record);
}

int32_t listing_record_at(const Listing& listing, int32_t address, ListingRecord& record) {
  listing.workspace.image().read_nibbles(address, WINDOW_NIBBLES, record.window);
  return make_listing_record(listing, address, record.window, record);
}

size_t listing_text_column(const ListingRecord& record) {
  uint32_t value = static_cast<uint32_t>(record.address);
  size_t digits = value < 0x100000 ? 5 : value < 0x1000000 ? 6 : value < 0x10000000 ? 7 : 8;
  return digits + 1 + static_cast<size_t>(record.length < RAW_COLUMN ? RAW_COLUMN : record.length) + 1;
}

void append_listing_text(std::string& out, const ListingRecord& record) {
  size_t at = out.size();
  out.resize(at + listing_text_room(record));
  char* end = put_listing_text(&out[at], record);
  out.resize(static_cast<size_t>(end - out.data()));
}

void listing_record_parts(const ListingRecord& record, std::vector<StyledPart>& parts) {
  parts.clear();
  size_t column = listing_text_column(record);
  size_t digits = column - 2 - static_cast<size_t>(record.length < RAW_COLUMN ? RAW_COLUMN : record.length);
  parts.push_back({0, digits, STYLE_ADDRESS});
  parts.push_back({digits + 1, static_cast<size_t>(record.length), STYLE_NIBBLES});
  size_t mnemonic = record.text.mnemonic().size();
  if (mnemonic > 0) parts.push_back({column, mnemonic, STYLE_MNEMONIC});
  const OperandSpan* spans = record.text.spans();
  for (int k = 0; k < record.text.span_count(); ++k)
    if (spans[k].labelled)
      parts.push_back({column + spans[k].start, spans[k].length, STYLE_LABEL});
    else if (spans[k].named)
      add_name_parts(std::string_view(record.text.data() + spans[k].start, spans[k].length), column + spans[k].start,
                     parts);
}

void add_name_parts(std::string_view names, size_t at, std::vector<StyledPart>& parts) {
  NamesWalk walk(names);
  for (NameInText name; walk.next(name);) parts.push_back({at + name.offset, name.length, STYLE_NAME});
}

void print_listing_record(const ListingRecord& record, std::string_view suffix, size_t comment_at) {
  if (__builtin_expect(styled_output(), 0)) {
    if (!record.comments.empty() || !record.label.empty()) print_lines_above(record);
    // Not at the listing's own speed, with a line and its parts of its
    // own: a terminal shows it.
    std::string line;
    std::vector<StyledPart> parts;
    append_listing_text(line, record);
    size_t line_size = line.size();
    line.append(suffix.data(), suffix.size());
    listing_record_parts(record, parts);
    if (comment_at < suffix.size()) parts.push_back({line_size + comment_at, suffix.size() - comment_at, STYLE_COMMENT});
    write_styled_line(line, parts);
    return;
  }
  print_plain_record(record, suffix);
}

int32_t listing_step(const CodeMap* code, int32_t address, int length) {
  if (code && !code->is_instruction(address))
    for (int k = 1; k < length; ++k)
      if (code->is_instruction(address + k)) return address + k;
  return address + length;
}

void add_listing_fields(JsonLine& json, const ListingRecord& record) {
  const InstructionText& text = record.text;
  std::string_view all(text.data(), text.size());
  // The blanks that pad a last name are no part of the text.
  while (!all.empty() && all.back() == ' ') all.remove_suffix(1);
  json.address("address", record.address)
      .text("nibbles", std::string_view(record.nibbles, static_cast<size_t>(record.length)))
      .text("text", all)
      .text("mnemonic", text.mnemonic())
      .text("operands", text.operands());
  InstructionFlow flow = instruction_flow(record.address, record.nibbles);
  std::string names;
  if (flow.target >= 0) {
    text.names()->json_form().at(flow.target, names);
    std::vector<std::string> target_names = marked_names(names);
    // Under labels, a target that no table names goes by the analysis's
    // label, as its operand shows it.
    if (target_names.empty())
      for (int k = 0; k < text.span_count(); ++k)
        if (const OperandSpan& span = text.spans()[k]; span.labelled && span.target == flow.target)
          target_names.emplace_back(text.data() + span.start, span.length);
    json.address("target", flow.target).texts("target_names", target_names);
  } else {
    json.null("target").texts("target_names", {});
  }
}

namespace {

// The record of D: the instruction's fields, the names of its address and,
// where the tables give none, the label of the analysis when -l has one.
void print_instruction_record(const Listing& listing, const ListingRecord& line) {
  JsonLine record("instruction");
  add_listing_fields(record, line);
  std::string names;
  listing.workspace.names().json_form().at(line.address, names);
  record.texts("names", marked_names(names));
  std::string label = names.empty() && listing.code ? listing.code->label(line.address) : std::string();
  if (label.empty())
    record.null("label");
  else
    record.text("label", label);
  if (listing.labels && listing.code) record.number("callers", line.callers);
  add_note_comments(record, listing.workspace.names(), line.address);
  record.print();
}

}  // namespace

int32_t disassemble_line(const Listing& listing, int32_t address) {
  ListingRecord record(&listing.workspace.names());
  listing_record_at(listing, address, record);
  print_listing_record(record);
  return record.next;
}

void disassemble_pages(const Listing& listing, int32_t address, int32_t end) {
  const RomImage& image = listing.workspace.image();
  char page[PAGE_NIBBLES + 1];
  int32_t page_start = 0;
  bool page_read = false;
  // One snapshot of the notes for the whole listing, not one a noted line.
  const Names names = listing.workspace.names().holding_notes();
  ListingRecord record(&names);
  // Neither changes while a listing runs.
  const bool json = json_output();
  const bool styled = styled_output();
  Pager pager = start_listing(end != NO_END);
  while ((end == NO_END || address < end) && pager_next_line(pager)) {
    // A typed address may lie just below 0x80000000; the listing ends
    // where the next instruction could no longer be addressed.
    if (address > INT32_MAX - LONGEST_INSTRUCTION) return;
    if (!page_read || address - page_start > PAGE_NIBBLES - WINDOW_NIBBLES) {
      image.read_nibbles(address, PAGE_NIBBLES, page);
      page_start = address;
      page_read = true;
    }
    address = fill_listing_record(listing, names, address, page + (address - page_start), record);
    if (json)
      print_instruction_record(listing, record);
    else if (styled)
      print_listing_record(record);
    else
      print_plain_record(record, {});
  }
}
