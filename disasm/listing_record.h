// The record of a listing line and its renderers. The decoders write an
// instruction's text into an InstructionText, and its operand formatters note
// each operand there as a span of a kind, with the value it stands for; the
// listing adds the address, the nibbles and the lines that go above (the
// user's comments, the label) to make a ListingRecord. Every output of a
// listing line is a renderer of that record: the text of D and X (its
// columns), their colours, the JSON fields, the atlas's HTML and the
// navigator's rows. None reads printed text back.
//
// The caller owns a record and reuses it from line to line: a full listing
// makes some 330,000 of them, and a record that allocated for each would
// cost more than the decoding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "disasm/disasm.h"
#include "platform/console.h"

class JsonLine;
class Names;
struct OperandValues;

// What an operand is, as its formatter knows it.
enum class OperandKind : uint8_t {
  FIELD,        // a field selector: "A", "WP", "?"
  NUMBER,       // a count, a pointer value or a bit number, in decimal
  CONSTANT,     // "#" and hex digits; a 5-nibble value may show by its names
  ADDRESS,      // an absolute address, by its names or "#" and 5 digits
  JUMP_TARGET,  // a relative jump or call target, by its names or its digits
  YES_TAIL,     // "/ GOYES" or "/ RTNYES", the keyword of a test's tail
  GOYES_TARGET, // the target after "/ GOYES", always by its digits
};

struct OperandSpan {
  uint16_t start;   // in the instruction text, after the separating blank
  uint16_t length;  // without the blanks that pad a last name
  OperandKind kind;
  bool named;       // shown by its names (their mark first), else as written
  bool labelled;    // shown by the flow analysis's label ("SUB_06076")
  int32_t target;   // the address or value it stands for; -1 for none
};

// The text of one instruction as the decoders build it: a buffer of its own,
// with a block from the heap only for the rare text that outgrows it (an
// address with many names). The listing prints some 330,000 of them, and
// building them in a std::string took a fifth of its time. It carries what
// the formatters consult: the tables that name operands (none: no names),
// and the recorder while operand values are wanted instead of text; and
// the spans of its operands, which the formatters note as they write them.
class InstructionText {
 public:
  explicit InstructionText(const Names* names) : names_(names) {}
  InstructionText(const InstructionText&) = delete;
  InstructionText& operator=(const InstructionText&) = delete;

  InstructionText& operator=(const char* s) {
    size_ = 0;
    span_count_ = 0;
    append(s, std::strlen(s));
    return *this;
  }
  InstructionText& operator+=(const char* s) {
    append(s, std::strlen(s));
    return *this;
  }
  InstructionText& operator=(std::string_view s) {
    size_ = 0;
    span_count_ = 0;
    append(s.data(), s.size());
    return *this;
  }
  InstructionText& operator+=(std::string_view s) {
    append(s.data(), s.size());
    return *this;
  }
  InstructionText& operator+=(const std::string& s) {
    append(s.data(), s.size());
    return *this;
  }
  InstructionText& operator+=(char c) {
    if (size_ == capacity_) grow(1);
    data_[size_++] = c;
    return *this;
  }
  // Room for n more characters at the end, which the caller then writes.
  char* extend(size_t n) {
    if (n > capacity_ - size_) grow(n);
    size_ += n;
    return data_ + size_ - n;
  }
  void append(const char* s, size_t n) {
    if (n > capacity_ - size_) grow(n);
    std::memcpy(data_ + size_, s, n);
    size_ += n;
  }
  const Names* names() const { return names_; }
  // While values is set, the formatters hand it the operand values (see
  // OperandValues) and append nothing; nullptr formats again.
  void record_into(OperandValues* values) { recorder_ = values; }
  OperandValues* recorder() const { return recorder_; }

  // The formatters note each operand as they write it: its kind, where it
  // stands (after its separating blank) and what it shows.
  void note_span(OperandKind kind, size_t start, size_t length, int32_t target = -1, bool named = false) {
    if (span_count_ < MOST_SPANS)
      spans_[span_count_++] = {static_cast<uint16_t>(start), static_cast<uint16_t>(length), kind, named, false, target};
  }
  // With labels on, a branch or call names its target even where the text
  // gives its digits (a short jump, a GOYES, an address without names):
  // by its names when it has any, else by label ("L_30000"; empty leaves
  // the digits). Returns the target shown by digits before, or -1 when
  // the text has none.
  int32_t name_branch_target(const std::function<std::string(int32_t)>& label);
  const OperandSpan* spans() const { return spans_; }
  int span_count() const { return span_count_; }
  // The text before the first operand, without the blanks that pad it.
  std::string_view mnemonic() const;
  // The text from the first operand on, without the blanks that pad a last
  // name; empty when there is no operand.
  std::string_view operands() const;

  const char* data() const { return data_; }
  size_t size() const { return size_; }
  // data() always has room for this many bytes, whatever size() is.
  static constexpr size_t SMALLEST_CAPACITY = 160;

 private:
  void grow(size_t more) {
    size_t capacity = capacity_;
    while (capacity - size_ < more) capacity *= 2;
    std::unique_ptr<char[]> bigger(new char[capacity]);
    std::memcpy(bigger.get(), data_, size_);
    heap_ = std::move(bigger);
    data_ = heap_.get();
    capacity_ = capacity;
  }

  const Names* names_;
  OperandValues* recorder_ = nullptr;
  // A test with a GOYES tail has the most: its field or bit, the tail and
  // its target.
  static constexpr int MOST_SPANS = 4;
  OperandSpan spans_[MOST_SPANS];
  int span_count_ = 0;
  char local_[SMALLEST_CAPACITY];
  char* data_ = local_;
  size_t size_ = 0;
  size_t capacity_ = sizeof local_;
  std::unique_ptr<char[]> heap_;
};


// One line of a code listing, as a record: what goes above it, the
// instruction, and where the next line begins.
struct ListingRecord {
  explicit ListingRecord(const Names* names) : text(names) {}
  ListingRecord(const ListingRecord&) = delete;
  ListingRecord& operator=(const ListingRecord&) = delete;

  int32_t address = 0;
  int32_t next = 0;         // the address of the line after it (listing_step)
  int length = 0;           // of the instruction, in nibbles
  const char* nibbles = nullptr;  // its window: length nibbles and more
  // The user's comments for the address, each as its line: "; ", the
  // comment and "\n"; empty without any.
  std::string comments;
  // With labels on: the label line without its ":" (the names with their
  // mark, or the analysis's label); empty for none. label_named: from the
  // names (the tables or the user), not from the analysis.
  std::string label;
  bool label_named = false;
  // With labels and the flow analysis: how many calls of the analysed code
  // lead to the address, said on the label line.
  int callers = 0;
  InstructionText text;
  // The window read by listing_record_at.
  char window[WINDOW_NIBBLES + 1];
};

// Fills record for the instruction at address, whose window (at least
// WINDOW_NIBBLES) is already read and stays valid while the record is
// rendered. Returns record.next.
int32_t make_listing_record(const Listing& listing, int32_t address, const char* window, ListingRecord& record);
// The instruction alone (no lines above it; next is the address after it),
// for the records of X, which have no listing.
void decode_listing_instruction(int32_t address, const char* window, ListingRecord& record);
// The same as make_listing_record, reading the window from the image into
// the record.
int32_t listing_record_at(const Listing& listing, int32_t address, ListingRecord& record);

// ---- Renderers ---------------------------------------------------------------

// What follows ":" on a label line for a routine with callers
// ("   ; 3 callers"); empty for none. Like the rest of a listing line, it
// is not translated.
std::string callers_comment(int callers);

// The column at which the instruction text starts in its line: after the
// address, its blank, the nibbles (padded to a column of 18) and a blank.
size_t listing_text_column(const ListingRecord& record);
// Appends the instruction's line as D prints it, without its end.
void append_listing_text(std::string& out, const ListingRecord& record);
// The styled parts of that line, in order: the address, the nibbles, the
// mnemonic and each name that an operand shows.
void listing_record_parts(const ListingRecord& record, std::vector<StyledPart>& parts);

// A STYLE_NAME part for each name of a names text (parted by blanks) that
// stands at column at of its line.
void add_name_parts(std::string_view names, size_t at, std::vector<StyledPart>& parts);

// Prints the record as D and X print it: the comment lines, the label line,
// then the instruction's line with suffix at its end. Where suffix holds a
// comment, it begins at comment_at. With styled output on, each part is
// written in its style.
void print_listing_record(const ListingRecord& record, std::string_view suffix = {},
                          size_t comment_at = std::string_view::npos);

// The fields of the instruction for a JSON record (--json): its address,
// nibbles and text, its mnemonic and operands apart, and the target of a
// jump, call or GOYES with its names (null and none when it has no target).
void add_listing_fields(JsonLine& json, const ListingRecord& record);
