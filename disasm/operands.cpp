// The operand formatters. Each kind of operand is formatted here and nowhere
// else, and only the constant, address and jump-target formatters look names
// up: they are the single place where symbols enter an instruction text, and
// so also where the search for references learns the operands' values.
#include <iterator>
#include <string>

#include "disasm/decoder_internal.h"
#include "names/names.h"

namespace {

// clang-format off
// Field selector texts, indexed by selector & 7 (the field A has no slot).
constexpr std::string_view FIELD_TEXT[] = {
    " P", " WP", " XS", " X", " S", " M", " B", " W",
};
// clang-format on
static_assert(std::size(FIELD_TEXT) == 8, "one text per selector value");

constexpr std::string_view NO_FIELD = " ?";

// Jump and test targets live in the 20-bit address space.
constexpr uint32_t ADDRESS_MASK = 0xFFFFF;

// Constants of 5 nibbles below this value are small numbers far more often
// than addresses, so they are never shown as names.
constexpr uint32_t SMALLEST_SYMBOLIC_CONSTANT = 0x201;

// Whether the value went to the text's recorder, in which case nothing is
// formatted.
bool recorded(InstructionText& text, uint32_t value) {
  OperandValues* recorder = text.recorder();
  if (!recorder) return false;
  if (recorder->count < static_cast<int>(std::size(recorder->value))) recorder->value[recorder->count++] = value;
  return true;
}

// Appends " ", the mark the names of value need (see names_mark) and those
// names, so that each name shows the mark under which it can be typed back.
// The names text is appended whole, however many names share the address.
bool append_symbol(InstructionText& text, uint32_t value, OperandKind kind) {
  std::string names;
  if (text.names() == nullptr || text.names()->at(static_cast<int32_t>(value), names) == 0) return false;
  text += ' ';
  size_t start = text.size();
  text += names_mark(names);
  text += names;
  size_t end = text.size();
  while (end > start && text.data()[end - 1] == ' ') --end;
  text.note_span(kind, start, end - start, static_cast<int32_t>(value), true);
  return true;
}

void append_hex5(InstructionText& text, uint32_t value, OperandKind kind) {
  // Written in place: digits gathered elsewhere and copied would be read
  // back before their writes have settled.
  char* p = text.extend(7);
  p[0] = ' ';
  p[1] = '#';
  put_hex5(p + 2, value & 0xFFFFF);
  text.note_span(kind, text.size() - 6, 6, static_cast<int32_t>(value & 0xFFFFF));
}

void append_decimal(InstructionText& text, int value) {
  text += ' ';
  size_t start = text.size();
  if (value >= 10) text += static_cast<char>('0' + value / 10);
  text += static_cast<char>('0' + value % 10);
  text.note_span(OperandKind::NUMBER, start, text.size() - start);
}

// A field's text, its separating blank first.
void append_field_text(InstructionText& text, std::string_view field) {
  text += field;
  text.note_span(OperandKind::FIELD, text.size() - (field.size() - 1), field.size() - 1);
}

}  // namespace

void append_field(InstructionText& text, char d) {
  int v = nibble_of(d);
  append_field_text(text, v < 8 ? FIELD_TEXT[v] : NO_FIELD);
}

void append_field_high(InstructionText& text, char d) {
  int v = nibble_of(d);
  append_field_text(text, v >= 8 ? FIELD_TEXT[v & 7] : NO_FIELD);
}

void append_field_or_a(InstructionText& text, char d) {
  int v = nibble_of(d);
  append_field_text(text, v == 0xF ? " A" : v < 8 ? FIELD_TEXT[v] : NO_FIELD);
}

void append_fixed_field(InstructionText& text, std::string_view field) { append_field_text(text, field); }

void append_count(InstructionText& text, char d) { append_decimal(text, nibble_of(d) + 1); }

void append_number(InstructionText& text, char d) { append_decimal(text, nibble_of(d)); }

void append_constant(InstructionText& text, const char* digits, int n) {
  if (n == 5) {
    uint32_t value = window_value(digits, 5);
    if (value >= SMALLEST_SYMBOLIC_CONSTANT) {
      if (recorded(text, value) || append_symbol(text, value, OperandKind::CONSTANT)) return;
      // Shown by its digits, it is still the value that the search for
      // references and the links know it by.
      append_hex5(text, value, OperandKind::CONSTANT);
      return;
    }
  }
  if (text.recorder()) return;
  text += " #";
  size_t start = text.size() - 1;
  // The window holds the least significant nibble first; the number reads
  // the other way round, leading zeros kept.
  for (int i = n - 1; i >= 0; --i) text += hex_char(nibble_of(digits[i]));
  text.note_span(OperandKind::CONSTANT, start, text.size() - start);
}

void append_address(InstructionText& text, const char* digits) {
  uint32_t value = window_value(digits, 5);
  if (recorded(text, value)) return;
  if (!append_symbol(text, value, OperandKind::ADDRESS)) append_hex5(text, value, OperandKind::ADDRESS);
}

void append_jump_target(InstructionText& text, int32_t base, const char* digits, int n) {
  uint32_t target = static_cast<uint32_t>(relative_target(base, digits, n));
  // Every target counts as a reference, even where no name is shown.
  if (recorded(text, target)) return;
  // A 2-nibble jump reaches only nearby code, never worth a name.
  if (n >= 3 && append_symbol(text, target, OperandKind::JUMP_TARGET)) return;
  append_hex5(text, target, OperandKind::JUMP_TARGET);
}

void append_yes_tail(InstructionText& text, int32_t base, const char* digits) {
  int offset = static_cast<int>(window_value(digits, 2));
  if (offset > 127) offset -= 256;
  if (offset == 0) {
    text += " / RTNYES";
    text.note_span(OperandKind::YES_TAIL, text.size() - 8, 8);
    return;
  }
  uint32_t target = (static_cast<uint32_t>(base) + static_cast<uint32_t>(offset)) & ADDRESS_MASK;
  if (recorded(text, target)) return;
  text += " / GOYES";
  text.note_span(OperandKind::YES_TAIL, text.size() - 7, 7);
  append_hex5(text, target, OperandKind::GOYES_TARGET);
}

int32_t InstructionText::name_branch_target(const std::function<std::string(int32_t)>& label) {
  // The target is the last operand of every branch and call, so that its
  // new text replaces the end of the instruction's.
  if (span_count_ == 0) return -1;
  const OperandSpan span = spans_[span_count_ - 1];
  bool branch = span.kind == OperandKind::JUMP_TARGET || span.kind == OperandKind::GOYES_TARGET ||
                span.kind == OperandKind::ADDRESS;
  if (!branch || span.named || span.target < 0 || size_t{span.start} + span.length != size_) return -1;
  std::string names;
  const bool has_names = names_ != nullptr && names_->at(span.target, names) != 0;
  std::string shown = has_names ? std::string() : label(span.target);
  if (!has_names && shown.empty()) return span.target;
  // Without the operand and its separating blank.
  size_ = span.start - 1u;
  --span_count_;
  if (has_names) {
    append_symbol(*this, static_cast<uint32_t>(span.target), span.kind);
    return span.target;
  }
  *this += ' ';
  size_t start = size_;
  *this += shown;
  note_span(span.kind, start, shown.size(), span.target);
  spans_[span_count_ - 1].labelled = true;
  return span.target;
}

std::string callers_comment(int callers) {
  if (callers <= 0) return {};
  return "   ; " + std::to_string(callers) + (callers == 1 ? " caller" : " callers");
}
