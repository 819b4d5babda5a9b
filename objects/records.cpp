// The renderers of the object display's records.
#include "objects/records.h"

#include <algorithm>
#include <climits>
#include <cstdio>

#include "disasm/disasm.h"
#include "disasm/listing_record.h"
#include "names/names.h"
#include "platform/console.h"
#include "platform/messages.h"

// Turns the calls of a display into text: one renderer writes each piece to the console as it
// comes, the other appends the same pieces to a string and notes where line addresses, styled
// parts, operand links and code lines begin. Those notes are offsets taken before the text they
// describe is appended, so they grow in the order of the text. Cutting the string into lines walks
// them once and depends on that order. The console renderer's one piece of changing state is the
// address whose comments a walk has already shown.
int32_t instruction_end(const Listing& listing, int32_t address) {
  char window[WINDOW_NIBBLES + 1];
  listing.workspace.image().read_nibbles(address, WINDOW_NIBBLES, window);
  int length = instruction_flow(address, window).length;
  // Adding past INT32_MAX would be undefined for signed numbers, so the end is held there: at
  // 0x7FFFFFFE a length of 3 exceeds the 1 that is left.
  if (length > INT32_MAX - address) return INT32_MAX;
  return listing_step(listing.code, address, length);
}

namespace {

// "%05lX" into text (room for 16); returns the length.
size_t put_address(char* text, int32_t address) {
  return static_cast<size_t>(std::snprintf(text, 16, "%05lX", static_cast<long>(address)));
}

TextStyle style_of(ObjectPartKind kind) {
  switch (kind) {
    case ObjectPartKind::KIND: return STYLE_MNEMONIC;
    case ObjectPartKind::NAME: return STYLE_NAME;
    case ObjectPartKind::ADDRESS: return STYLE_ADDRESS;
    case ObjectPartKind::TEXT: break;
  }
  return STYLE_PLAIN;
}

// ObjectPrinter::begin() writes up to 32 levels of two spaces from here in one call, so this must
// stay at least 64 long.
const char INDENT[] = "                                                                ";

void put_indent(std::string& text, int depth) {
  for (int level = 0; level < depth; ++level) text.append("  ", 2);
}

}  // namespace

// ---- The console ------------------------------------------------------------

void ObjectPrinter::comments(int32_t address) {
  std::string text;
  if (!append_note_comments(listing_.workspace.names(), address, text)) return;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    // A last comment without a line end still gets its own line; at then passes the size and ends
    // the loop.
    if (end == std::string::npos) end = text.size();
    write_styled(text.data() + at, end - at, STYLE_COMMENT);
    write_text("\n", 1);
    at = end + 1;
  }
}

size_t ObjectPrinter::begin(const ObjectHead& head) {
  // The walk shows the comments of its objects before the address it puts
  // in front of their lines.
  if (head.address != walk_line_) comments(head.address);
  // Good for one head: a later display of the same address shows its comments again.
  walk_line_ = -1;
  char text[16];
  write_styled(text, put_address(text, head.address), STYLE_ADDRESS);
  write_text("  ", 2);
  write_styled(text, put_address(text, head.prolog), STYLE_NIBBLES);
  write_text("  ", 2);
  // Indents in runs of up to 32 levels: depth 40 writes 64 spaces, then 16 for the 8 levels left.
  for (int level = 0; level < head.depth; level += 32)
    write_text(INDENT, static_cast<size_t>(2 * std::min(32, head.depth - level)));
  return 0;
}

void ObjectPrinter::part(const ObjectPart& part) {
  if (part.kind == ObjectPartKind::TEXT)
    write_text(part.text.data(), part.text.size());
  else
    write_styled(part.text.data(), part.text.size(), style_of(part.kind));
}

int32_t ObjectPrinter::instruction(int32_t address) {
  // The listing's line styles its own parts while styled output is on.
  return disassemble_line(listing_, address);
}

void ObjectPrinter::stop(const char* message) { write_message(message); }

void ObjectPrinter::walk_line(int32_t address) {
  comments(address);
  walk_line_ = address;
  char text[16];
  write_styled(text, put_address(text, address), STYLE_ADDRESS);
  write_text(" ", 1);
}

// ---- Collected text ---------------------------------------------------------

void ObjectTextBuilder::line_address(int32_t address) {
  size_t start = text_.rfind('\n');
  start = start == std::string::npos ? 0 : start + 1;
  // Counts only at the start of a line, so it must run before the address is appended. A pointer's
  // target in mid-line adds nothing, while an address that opens a link table's entry does.
  if (start == text_.size()) addresses_.push_back({start, address});
}

void ObjectTextBuilder::comment_parts(size_t start) {
  while (start < text_.size()) {
    size_t end = text_.find('\n', start);
    if (end == std::string::npos) end = text_.size();
    add_part(start, end - start, STYLE_COMMENT);
    start = end + 1;
  }
}

size_t ObjectTextBuilder::begin(const ObjectHead& head) {
  size_t comments = text_.size();
  if (append_note_comments(listing_.workspace.names(), head.address, text_)) comment_parts(comments);
  line_address(head.address);
  char text[16];
  size_t length = put_address(text, head.address);
  add_part(text_.size(), length, STYLE_ADDRESS, head.address);
  text_.append(text, length);
  text_.append("  ", 2);
  length = put_address(text, head.prolog);
  add_part(text_.size(), length, STYLE_NIBBLES, head.prolog);
  text_.append(text, length);
  text_.append("  ", 2);
  put_indent(text_, head.depth);
  return 0;
}

void ObjectTextBuilder::part(const ObjectPart& part) {
  if (part.kind == ObjectPartKind::ADDRESS) line_address(part.target);
  // The part's offset is the size before the append below. TEXT gets no part.
  if (part.kind != ObjectPartKind::TEXT) add_part(text_.size(), part.text.size(), style_of(part.kind), part.target);
  text_.append(part.text.data(), part.text.size());
}

int32_t ObjectTextBuilder::instruction(int32_t address) {
  if (!code_lines_) return instruction_end(listing_, address);
  // The listing's record: its comment and label lines, then its own line.
  ListingRecord record(&listing_.workspace.names());
  int32_t next = listing_record_at(listing_, address, record);
  size_t comments = text_.size();
  text_ += record.comments;
  comment_parts(comments);
  if (!record.label.empty()) {
    // The extra one takes in the colon but not the line end. A label that is not named carries no
    // target.
    add_part(text_.size(), record.label.size() + 1, STYLE_LABEL, record.label_named ? address : -1);
    (text_ += record.label) += ":\n";
  }
  // Comes after the comment and label lines, so the address goes to the instruction's own line and
  // theirs stay at -1.
  line_address(address);
  size_t start = text_.size();
  code_starts_.push_back(start);
  append_listing_text(text_, record);
  listing_record_parts(record, code_parts_);
  // The record counts its parts from the start of its line; adding start makes them offsets in the
  // text.
  for (const StyledPart& part : code_parts_) add_part(start + part.start, part.length, part.style);
  // Operand spans count from the listing's text column instead, so they need a base of their own.
  // A span with a negative target gives no link.
  const size_t column = start + listing_text_column(record);
  const OperandSpan* spans = record.text.spans();
  for (int k = 0; k < record.text.span_count(); ++k)
    if (spans[k].target >= 0) links_.push_back({column + spans[k].start, spans[k].length, spans[k].target, spans[k].named});
  text_ += '\n';
  return next;
}

void ObjectTextBuilder::stop(const char* message) { text_ += message_text(message); }

std::vector<ObjectTextBuilder::TextLine> ObjectTextBuilder::lines() const {
  std::vector<TextLine> lines;
  size_t next_address = 0;
  size_t next_part = 0;
  size_t next_link = 0;
  size_t next_code = 0;
  size_t at = 0;
  while (at < text_.size()) {
    size_t end = text_.find('\n', at);
    if (end == std::string::npos) end = text_.size();
    int32_t address = -1;
    while (next_address < addresses_.size() && addresses_[next_address].first < at) ++next_address;
    if (next_address < addresses_.size() && addresses_[next_address].first == at) address = addresses_[next_address].second;
    // Takes the parts that start up to and including the line end: in a text of AB, a line end and
    // CD, the first line takes starts 0 to 2 and the second begins at 3. The cursor never goes
    // back, so the pass is linear.
    size_t first_part = next_part;
    while (next_part < parts_.size() && parts_[next_part].start < end + 1) ++next_part;
    size_t first_link = next_link;
    while (next_link < links_.size() && links_[next_link].start < end + 1) ++next_link;
    bool code = next_code < code_starts_.size() && code_starts_[next_code] == at;
    if (code) ++next_code;
    lines.push_back({address, at, end - at, code, first_part, next_part - first_part, first_link,
                     next_link - first_link});
    at = end + 1;
  }
  return lines;
}
