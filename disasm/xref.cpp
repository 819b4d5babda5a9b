// The references to an address and the X command. One sweep of the image,
// at the first search in a workspace, indexes the instructions by the
// values of their operands and every place by the five nibbles that start
// there, so that an address with thousands of references answers as fast as
// one with none, and the atlas's thousands of searches cost one sweep.
#include "disasm/xref.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "disasm/decoder_internal.h"
#include "disasm/disasm.h"
#include "names/names.h"
#include "platform/console.h"
#include "platform/json.h"
#include "platform/messages.h"
#include "platform/pager.h"
#include "platform/text.h"
#include "rom/rom.h"

// What one sweep of a workspace's image finds. The code references are
// sorted by the value they refer to, then by address, each packed in one
// number so that a binary search finds the run of one value: the value, the
// instruction's address (31 bits) and its length (at most 21) one above the
// other. Pointers: the places of the image in the order of the value their
// five nibbles spell, least significant first, and where each value's run
// begins, as a counting sort leaves them.
struct ReferenceIndex {
  int32_t nibbles = 0;
  // The image as digits, followed by a window of zeros: what the listing
  // reads there.
  std::string image;
  std::vector<uint64_t> code;
  std::vector<int32_t> pointers;
  std::vector<uint32_t> pointer_runs;  // VALUE_SPACE + 1 starts into pointers
};

// The code references as an analysis of the flow finds them, in the form of
// ReferenceIndex::code; the image and the pointers are the index's.
struct AnalysedCodeIndex {
  std::vector<uint64_t> code;
};

namespace {

const char MSG_COUNTS[] = N_("%d référence%s : %d dans le code, %d pointeur%s\n");
const char MSG_COUNTS_UNPROVEN[] = N_("%d référence%s : %d dans le code, %d pointeur%s, %d non prouvée%s (?)\n");
// Ends the line of a reference that the analysis cannot prove.
const char UNPROVEN_MARK[] = " ?";

constexpr int POINTER_NIBBLES = 5;
// Every value that an instruction or a pointer can refer to is a 20-bit
// address: targets wrap to 20 bits and pointers have five nibbles.
constexpr int32_t VALUE_SPACE = 0x100000;
// The blank after the address, the raw column and the blank after it: a
// pointer line puts PTR where a code line has its mnemonic.
constexpr int MNEMONIC_INDENT = 1 + 18 + 1;
// A code line's mnemonic takes seven columns before its operand, where PTR
// and its blank take four: a pointer line's context comes that much later,
// so that the contexts of both kinds of line stand in one column.
constexpr int MNEMONIC_FIELD = 7;
constexpr int POINTER_CONTEXT_SHIFT = MNEMONIC_FIELD - 4;

constexpr int ADDRESS_SHIFT = 5;
constexpr int VALUE_SHIFT = ADDRESS_SHIFT + 31;

void read_image(const RomImage& rom, ReferenceIndex& refs) {
  // Nothing beyond the 20-bit addresses can be referred to, nor can a
  // reference lie there that a command could reach.
  const int32_t n = static_cast<int32_t>(rom.studied_nibbles());
  refs.nibbles = n;
  // The window past the end reads as 0.
  refs.image = rom.studied_digits(WINDOW_NIBBLES);
}

// Sorts keys made in address order by their values, keeping the address
// order among equal values: two stable counting passes over the 20-bit
// value, ten bits each, cost far less than a comparison sort.
void sort_by_value(std::vector<uint64_t>& keys) {
  constexpr int DIGIT_BITS = 10;
  constexpr size_t BUCKETS = size_t{1} << DIGIT_BITS;
  std::vector<uint64_t> sorted(keys.size());
  for (int shift = VALUE_SHIFT; shift < VALUE_SHIFT + 20; shift += DIGIT_BITS) {
    size_t first[BUCKETS + 1] = {};
    for (uint64_t key : keys) ++first[(key >> shift & (BUCKETS - 1)) + 1];
    for (size_t b = 0; b < BUCKETS; ++b) first[b + 1] += first[b];
    for (uint64_t key : keys) sorted[first[key >> shift & (BUCKETS - 1)]++] = key;
    keys.swap(sorted);
  }
}

// The instructions of the listing from 0 to the end of the image, each with
// the values of its operands, decoded without any text. With an analysis,
// the sweep takes the analysed instructions as they are: it steps over the
// rest of one it fell into, and cuts one decoded outside the analysed code
// short where an analysed one starts, so that it never misses one.
void index_code(const ReferenceIndex& refs, const CodeMap* map, std::vector<uint64_t>& code) {
  code.clear();
  OperandValues operands;
  // Recording, the formatters name nothing: no tables needed.
  InstructionText text(nullptr);
  text.record_into(&operands);
  for (int64_t address = 0; address < refs.nibbles;) {
    int32_t at = static_cast<int32_t>(address);
    if (map && map->is_inside_instruction(at)) {
      ++address;
      continue;
    }
    operands.count = 0;
    int length = decode_text(at, &refs.image[static_cast<size_t>(at)], text);
    for (int k = 0; k < operands.count; ++k)
      code.push_back(static_cast<uint64_t>(operands.value[k]) << VALUE_SHIFT |
                     static_cast<uint64_t>(at) << ADDRESS_SHIFT | static_cast<uint64_t>(length));
    address = listing_step(map, at, length);
  }
  sort_by_value(code);
}

// Every place whose five nibbles all lie within the image (the window of
// zeros beyond it is no part of a pointer), by value and then by address.
void index_pointers(ReferenceIndex& refs) {
  const int32_t places = refs.nibbles >= POINTER_NIBBLES ? refs.nibbles - POINTER_NIBBLES + 1 : 0;
  std::vector<uint32_t> values(static_cast<size_t>(places));
  uint32_t value = 0;
  for (int32_t at = refs.nibbles - 1; at >= 0; --at) {
    // The value at at is the digit there below the value at at + 1.
    value = (value << 4 | static_cast<uint32_t>(hex_value(refs.image[static_cast<size_t>(at)]))) & (VALUE_SPACE - 1);
    if (at < places) values[static_cast<size_t>(at)] = value;
  }
  refs.pointer_runs.assign(VALUE_SPACE + 1, 0);
  for (uint32_t v : values) ++refs.pointer_runs[v + 1];
  for (size_t v = 0; v < VALUE_SPACE; ++v) refs.pointer_runs[v + 1] += refs.pointer_runs[v];
  refs.pointers.resize(values.size());
  std::vector<uint32_t> next(refs.pointer_runs.begin(), refs.pointer_runs.end() - 1);
  for (int32_t at = 0; at < places; ++at) refs.pointers[next[values[static_cast<size_t>(at)]]++] = at;
}

// Built once a workspace: the monitor never writes to its image.
const ReferenceIndex& reference_index(const Workspace& workspace) {
  return workspace.references.get([&] {
    auto refs = std::make_shared<ReferenceIndex>();
    read_image(workspace.image(), *refs);
    index_code(*refs, nullptr, refs->code);
    index_pointers(*refs);
    return refs;
  });
}

// Built once a workspace too: the analysis is the workspace's own.
const std::vector<uint64_t>& analysed_code(const Workspace& workspace, const CodeMap& map) {
  return workspace.analysed_references
      .get([&] {
        auto index = std::make_shared<AnalysedCodeIndex>();
        index_code(reference_index(workspace), &map, index->code);
        return index;
      })
      .code;
}

// Appends the digits of value, most significant first, at least min_digits
// of them: "%05lX" with 5, "%lX" with 1.
void append_hex(std::string& line, uint32_t value, int min_digits) {
  char digits[8];
  line.append(digits, static_cast<size_t>(put_hex(digits, value, min_digits)));
}

// "  ; =NAME+OFF" after a line that lies in an entry. Consecutive references
// mostly lie in one entry, whose names are read once.
struct ContextSuffix {
  const Names& entries;
  EntryContext last;
  std::string text;

  const char* of(int32_t address) {
    if (entries.at_or_below(address) != last.entry || last.entry < 0) {
      if (!entry_context(entries, address, last)) return "";
    }
    text = "  ; ";
    text += last.name;
    if (address != last.entry) {
      text += '+';
      append_hex(text, static_cast<uint32_t>(address - last.entry), 1);
    }
    return text.c_str();
  }
};

// PTR and the target as the operands show it: by its names with their mark,
// or by its address.
struct PointerText {
  std::string text;
  bool named;  // the target shows by its names
};

PointerText pointer_text(const Names& entries, int32_t target) {
  PointerText pointer{"PTR", false};
  std::string names;
  pointer.text += ' ';
  if (entries.at(target, names) != 0) {
    pointer.text += names_mark(names);
    pointer.text += names;
    pointer.named = true;
  } else {
    append_hex(pointer.text, static_cast<uint32_t>(target), 5);
  }
  return pointer;
}

// A pointer's line of X, without its end.
void make_pointer_line(int32_t address, const std::string& pointer, const char* context, std::string& line) {
  line.clear();
  append_hex(line, static_cast<uint32_t>(address), 5);
  line.append(MNEMONIC_INDENT, ' ');
  line += pointer;
  if (context[0] != '\0') line.append(POINTER_CONTEXT_SHIFT, ' ');
  line += context;
}

// The context after a reference's line: the routine that holds it where
// the analysis knows one, the nearest entry below it elsewhere, and the
// mark of a reference that the analysis cannot prove. Returns where its
// comment begins (after two blanks), npos when it has none.
size_t make_suffix(const CodeMap* map, ContextSuffix& context, const Reference& r, std::string& suffix) {
  std::string routine = map ? map->routine_context(r.address, context.entries) : std::string();
  suffix = routine.empty() ? context.of(r.address) : "  ; " + routine;
  size_t comment_at = suffix.empty() ? std::string::npos : 2;
  if (!r.proven) suffix += UNPROVEN_MARK;
  return comment_at;
}

// The styled parts of a pointer's line: the address, PTR, each name that
// stands for the target, and the comment of the suffix.
void pointer_line_parts(const std::string& line, const PointerText& pointer, const std::string& suffix,
                        size_t comment_at, std::vector<StyledPart>& parts) {
  // A reference lies in the 20-bit space: its address has five digits.
  const size_t pointer_at = 5 + MNEMONIC_INDENT;
  parts.clear();
  parts.push_back({0, 5, STYLE_ADDRESS});
  parts.push_back({pointer_at, 3, STYLE_MNEMONIC});
  if (pointer.named) {
    // The names text after "PTR ".
    add_name_parts(std::string_view(pointer.text).substr(4), pointer_at + 4, parts);
  }
  if (comment_at != std::string::npos) {
    size_t at = line.size() - suffix.size() + comment_at;
    parts.push_back({at, line.size() - at, STYLE_COMMENT});
  }
}

// A pointer's line of X with its end, each part in the style of its kind
// while styled output is on.
void print_pointer_line(int32_t address, const PointerText& pointer, const std::string& suffix, size_t comment_at,
                        std::string& line) {
  make_pointer_line(address, pointer.text, suffix.c_str(), line);
  if (!styled_output()) {
    line += '\n';
    write_text(line);
    return;
  }
  std::vector<StyledPart> parts;
  pointer_line_parts(line, pointer, suffix, comment_at, parts);
  write_styled_line(line, parts);
}

// The records of X: each reference with the entry it lies in.
// With -l, the routine of the analysis that holds each one, and whether the
// analysis proves it.
void print_reference_records(const Names& entries, const ReferenceIndex& refs, const CodeMap* map,
                             const std::vector<Reference>& references, int32_t target) {
  const std::string pointer = pointer_text(entries, target).text;
  ListingRecord line(&entries);
  EntryContext context;
  for (const Reference& r : references) {
    JsonLine record("reference");
    if (r.is_code) {
      record.text("kind", "code");
      decode_listing_instruction(r.address, &refs.image[static_cast<size_t>(r.address)], line);
      add_listing_fields(record, line);
      // The text shows the comments above a code reference, not a pointer.
      add_note_comments(record, entries, r.address);
    } else {
      std::string_view shown(pointer);
      while (!shown.empty() && shown.back() == ' ') shown.remove_suffix(1);
      record.text("kind", "pointer").address("address", r.address).text("text", shown);
    }
    if (entry_context(entries.json_form(), r.address, context))
      record.text("entry", context.name).address("entry_address", context.entry).number("offset", context.offset);
    else
      record.null("entry").null("entry_address").null("offset");
    std::string routine = map ? map->routine_context(r.address, entries.json_form()) : std::string();
    if (routine.empty())
      record.null("routine");
    else
      record.text("routine", routine);
    record.flag("proven", r.proven).print();
  }
}

}  // namespace

void find_references(const Workspace& workspace, int32_t target, std::vector<Reference>& references,
                     const CodeMap* map) {
  references.clear();
  const ReferenceIndex& refs = reference_index(workspace);
  if (target < 0 || target >= refs.nibbles || target >= VALUE_SPACE) return;
  const std::vector<uint64_t>& instructions = map ? analysed_code(workspace, *map) : refs.code;
  const uint64_t value = static_cast<uint64_t>(target);
  auto code = std::lower_bound(instructions.begin(), instructions.end(), value << VALUE_SHIFT);
  auto code_end = std::lower_bound(code, instructions.end(), (value + 1) << VALUE_SHIFT);
  const int32_t* pointer = refs.pointers.data() + refs.pointer_runs[static_cast<size_t>(target)];
  const int32_t* pointer_end = refs.pointers.data() + refs.pointer_runs[static_cast<size_t>(target) + 1];

  // The last code reference listed so far: a pointer inside it is its
  // operand, already listed.
  int64_t inside_from = -1, inside_to = -1;
  const uint64_t address_mask = (uint64_t{1} << (VALUE_SHIFT - ADDRESS_SHIFT)) - 1;
  while (code != code_end || pointer != pointer_end) {
    int32_t code_address = code != code_end ? static_cast<int32_t>(*code >> ADDRESS_SHIFT & address_mask) : INT32_MAX;
    if (code != code_end && (pointer == pointer_end || code_address <= *pointer)) {
      inside_from = code_address;
      inside_to = inside_from + static_cast<int64_t>(*code & ((1u << ADDRESS_SHIFT) - 1));
      references.push_back({code_address, true});
      ++code;
      continue;
    }
    if (!(*pointer >= inside_from && *pointer + POINTER_NIBBLES <= inside_to)) references.push_back({*pointer, false});
    ++pointer;
  }
  if (map)
    for (Reference& r : references)
      r.proven = r.is_code ? map->is_instruction(r.address) : map->is_object_pointer(r.address);
}

bool entry_context(const Names& entries, int32_t address, EntryContext& context) {
  int32_t entry = entries.at_or_below(address);
  if (entry < 0) return false;
  std::string names;
  entries.at(entry, names);
  context.entry = entry;
  // The text's first name even where it is empty (an entry named by its
  // mark alone), which NamesWalk would pass over for the next one.
  context.name = names_mark(names) + names.substr(0, names.find(' '));
  context.offset = address - entry;
  return true;
}

void xref_command(const Listing& listing, int32_t target, const CodeMap* code) {
  const Workspace& workspace = listing.workspace;
  const CodeMap* map = code ? code : listing.code;
  std::vector<Reference> references;
  find_references(workspace, target, references, map);

  const ReferenceIndex& refs = reference_index(workspace);
  if (json_output()) {
    print_reference_records(workspace.names(), refs, map, references, target);
    return;
  }
  ContextSuffix context{workspace.names(), {}, {}};
  const PointerText pointer = pointer_text(workspace.names(), target);
  ListingRecord line(&workspace.names());
  std::string pointer_line, suffix;
  Pager pager = start_listing(true);
  for (const Reference& r : references) {
    if (!pager_next_line(pager)) return;
    size_t comment_at = make_suffix(map, context, r, suffix);
    if (r.is_code) {
      make_listing_record(listing, r.address, &refs.image[static_cast<size_t>(r.address)], line);
      print_listing_record(line, suffix, comment_at);
    } else {
      print_pointer_line(r.address, pointer, suffix, comment_at, pointer_line);
    }
  }
  write_text(reference_counts(listing, references, map));
}

std::string reference_suffix(const Listing& listing, const Reference& reference, size_t* comment_at) {
  ContextSuffix context{listing.workspace.names(), {}, {}};
  std::string suffix;
  size_t at = make_suffix(listing.code, context, reference, suffix);
  if (comment_at != nullptr) *comment_at = at;
  return suffix;
}

std::string pointer_reference_line(const Listing& listing, const Reference& reference, int32_t target,
                                   std::vector<StyledPart>* parts) {
  std::string line;
  size_t comment_at;
  const std::string suffix = reference_suffix(listing, reference, &comment_at);
  const PointerText pointer = pointer_text(listing.workspace.names(), target);
  make_pointer_line(reference.address, pointer.text, suffix.c_str(), line);
  if (parts != nullptr) pointer_line_parts(line, pointer, suffix, comment_at, *parts);
  return line;
}

std::string reference_counts(const Listing& listing, const std::vector<Reference>& references,
                             const CodeMap* analysis) {
  int code = 0, unproven = 0;
  for (const Reference& r : references) {
    code += r.is_code;
    unproven += !r.proven;
  }
  int total = static_cast<int>(references.size());
  if (analysis || listing.code)
    return message_format(MSG_COUNTS_UNPROVEN, total, plural_s(total), code, total - code, plural_s(total - code),
                          unproven, plural_s(unproven));
  return message_format(MSG_COUNTS, total, plural_s(total), code, total - code, plural_s(total - code));
}
