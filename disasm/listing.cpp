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

// The names as the operands show them, with the mark under which they can be
// typed back, without the blanks that pad the last one.
void print_label_line(const Listing& listing, int32_t address) {
  std::string names;
  if (listing.workspace.names().at(address, names) == 0) {
    // Where neither the tables nor the user name it, the analysis's label,
    // if any.
    if (listing.code) {
      names = listing.code->label(address);
      if (!names.empty()) write_text(names + ":\n");
    }
    return;
  }
  names.insert(0, names_mark(names));
  while (names.back() == ' ') names.pop_back();
  names += ":\n";
  write_text(names);
}

constexpr char SPACES[RAW_COLUMN + 1] = "                  ";
constexpr size_t SHORT_TEXT = 32;
static_assert(SHORT_TEXT <= InstructionText::SMALLEST_CAPACITY, "a short text's copy stays inside its buffer");
static_assert(sizeof SPACES == RAW_COLUMN + 1, "one blank for each place of the raw column");

}  // namespace

int32_t print_listing_line(const Listing& listing, int32_t address, const char* window, InstructionText& text,
                           const char* suffix) {
  // The user's comments head the line, above its labels as a source file
  // puts them, in every code listing as the labels are.
  print_note_comments(listing.workspace.names(), address);
  if (listing.labels) print_label_line(listing, address);
  int length = decode_text(address, window, text);
  // Built by hand, in the output buffer itself, rather than with a format:
  // a full listing prints some 330,000 lines, and formatting and copying
  // them took more time than decoding. The copies are of fixed sizes (the
  // longest instruction, a whole column of blanks after the nibbles), which
  // compile to a few moves; what they write past the line's end is never
  // printed.
  // Only the lines of X carry a suffix.
  size_t suffix_size = suffix[0] == '\0' ? 0 : std::strlen(suffix);
  char* line = reserve_output(9 + LONGEST_INSTRUCTION + RAW_COLUMN + 1 + SHORT_TEXT + text.size() + suffix_size + 1);
  char* p = line + put_address(line, address);
  std::memcpy(p, window, LONGEST_INSTRUCTION);
  std::memcpy(p + length, SPACES, RAW_COLUMN);
  p += length < RAW_COLUMN ? RAW_COLUMN : length;
  *p++ = ' ';
  // Most texts are short: one copy of a fixed size, from a text buffer that
  // always holds that many bytes.
  if (text.size() <= SHORT_TEXT)
    std::memcpy(p, text.data(), SHORT_TEXT);
  else
    std::memcpy(p, text.data(), text.size());
  p += text.size();
  if (suffix_size > 0) {
    std::memcpy(p, suffix, suffix_size);
    p += suffix_size;
  }
  *p++ = '\n';
  commit_output(static_cast<size_t>(p - line));
  // The last addresses a signed 32-bit address can hold: no next address
  // lies beyond them.
  if (length > INT32_MAX - address) return INT32_MAX;
  return listing_step(listing.code, address, length);
}

int32_t listing_step(const CodeMap* code, int32_t address, int length) {
  if (code && !code->is_instruction(address))
    for (int k = 1; k < length; ++k)
      if (code->is_instruction(address + k)) return address + k;
  return address + length;
}

int32_t add_instruction_fields(JsonLine& record, const Names& entries, int32_t address, const char* window,
                               InstructionText& text) {
  int length = decode_text(address, window, text);
  std::string_view all(text.data(), text.size());
  // The blanks that pad a last name are no part of the text.
  while (!all.empty() && all.back() == ' ') all.remove_suffix(1);
  size_t blank = all.find(' ');
  size_t operands = blank == std::string_view::npos ? all.size() : all.find_first_not_of(' ', blank);
  if (operands == std::string_view::npos) operands = all.size();
  record.address("address", address)
      .text("nibbles", std::string_view(window, static_cast<size_t>(length)))
      .text("text", all)
      .text("mnemonic", all.substr(0, blank))
      .text("operands", all.substr(operands));
  InstructionFlow flow = instruction_flow(address, window);
  std::string names;
  if (flow.target >= 0) {
    entries.at(flow.target, names);
    record.address("target", flow.target).texts("target_names", marked_names(names));
  } else {
    record.null("target").texts("target_names", {});
  }
  if (length > INT32_MAX - address) return INT32_MAX;
  return address + length;
}

namespace {

// The record of D: the instruction's fields, the names of its address and,
// where the tables give none, the label of the analysis when -l has one.
int32_t print_instruction_record(const Listing& listing, int32_t address, const char* window,
                                 InstructionText& text) {
  JsonLine record("instruction");
  int32_t next = add_instruction_fields(record, listing.workspace.names(), address, window, text);
  std::string names;
  listing.workspace.names().at(address, names);
  record.texts("names", marked_names(names));
  std::string label = names.empty() && listing.code ? listing.code->label(address) : std::string();
  if (label.empty())
    record.null("label");
  else
    record.text("label", label);
  add_note_comments(record, listing.workspace.names(), address);
  record.print();
  // Steps as the text of the listing steps.
  return next == INT32_MAX ? next : listing_step(listing.code, address, next - address);
}

}  // namespace

int32_t disassemble_line(const Listing& listing, int32_t address) {
  char window[WINDOW_NIBBLES + 1];
  listing.workspace.image().read_nibbles(address, WINDOW_NIBBLES, window);
  InstructionText text(&listing.workspace.names());
  return print_listing_line(listing, address, window, text);
}

void disassemble_pages(const Listing& listing, int32_t address, int32_t end) {
  const RomImage& image = listing.workspace.image();
  char page[PAGE_NIBBLES + 1];
  int32_t page_start = 0;
  bool page_read = false;
  InstructionText text(&listing.workspace.names());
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
    if (json_output())
      address = print_instruction_record(listing, address, page + (address - page_start), text);
    else
      address = print_listing_line(listing, address, page + (address - page_start), text);
  }
}
