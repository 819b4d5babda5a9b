// The navigator's lines, from the output of the listing and the object
// display themselves.
#include "navigator/lines.h"

#include "disasm/disasm.h"
#include "disasm/listing_record.h"
#include "objects/objects.h"
#include "objects/records.h"
#include "platform/console.h"
#include "rom/rom.h"
#include "workspace/workspace.h"

Captured capture_output(const std::function<void()>& fn) {
  // Batch rules while capturing: the listings end by themselves instead of
  // waiting for a key, and failures come apart from the text.
  bool was_batch = batch_mode();
  set_batch_mode(true);
  start_capture();
  fn();
  Captured captured;
  captured.failures = take_failure_capture();
  captured.text = take_capture();
  set_batch_mode(was_batch);
  return captured;
}

std::vector<std::string> lines_of_text(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

int32_t address_of_text(const std::string& text) {
  int32_t address = 0;
  size_t k = 0;
  for (; k < text.size() && k < 8; ++k) {
    char c = text[k];
    int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (digit < 0) break;
    address = address * 16 + digit;
  }
  return k >= 5 && k < text.size() && text[k] == ' ' ? address : -1;
}

bool object_lies_at(const RomImage& image, int32_t address) {
  int32_t prolog = image.read_value(address, 5);
  return is_object_prolog(prolog) || prolog == address + 5;
}

namespace {

void code_line_at(const Listing& listing, int32_t address, std::vector<Line>& out) {
  ListingRecord record(&listing.workspace.names());
  listing_record_at(listing, address, record);
  Line line{address, record.next, false, false, -1, -1, {}, {}};
  // The comment lines, then the label, as the listing puts them above.
  for (size_t at = 0; at < record.comments.size();) {
    size_t end = record.comments.find('\n', at);
    line.above.push_back(record.comments.substr(at, end - at));
    at = end + 1;
  }
  if (!record.label.empty()) line.above.push_back(record.label + ":" + callers_comment(record.callers));
  append_listing_text(line.text, record);
  listing_record_parts(record, line.parts);
  out.push_back(std::move(line));
}

void object_lines_at(const Listing& listing, int32_t address, std::vector<Line>& out) {
  DisplayState display(listing);
  // A primitive gives its heading alone: its code follows as the listing.
  bool primitive = listing.workspace.image().read_value(address, 5) == address + 5;
  ObjectTextBuilder built(listing, !primitive);
  int32_t end = show_object(display, built, address);
  struct Shown {
    int32_t address;
    std::string text;
  };
  std::vector<Shown> lines;
  for (const ObjectTextBuilder::TextLine& line : built.lines())
    lines.push_back({line.address, built.text().substr(line.start, line.length)});
  if (primitive) lines.resize(1, Shown{-1, {}});
  size_t first = out.size();
  std::vector<std::string> above;
  int32_t last_address = address;
  for (Shown& line : lines) {
    if (line.address < 0) {
      above.push_back(std::move(line.text));
      continue;
    }
    last_address = line.address;
    out.push_back(Line{line.address, end, true, !primitive, address, end, std::move(above), std::move(line.text)});
    above.clear();
  }
  // Lines that head nothing (the message of a display that stopped) are
  // lines of their own, at the address reached.
  for (std::string& text : above) out.push_back(Line{last_address, end, true, !primitive, address, end, {}, std::move(text)});
  if (out.size() == first) out.push_back(Line{address, end, true, !primitive, address, end, {}, {}});
  for (size_t k = first; k + 1 < out.size(); ++k) out[k].next = out[k + 1].address;
  out.back().next = end;
}

}  // namespace

void lines_at(const Listing& listing, int32_t address, bool object, std::vector<Line>& out) {
  if (object)
    object_lines_at(listing, address, out);
  else
    code_line_at(listing, address, out);
}

int32_t target_of(const RomImage& rom, const Line& line) {
  const int64_t image = rom.nibbles();
  // The code inside an object shows as the listing shows it.
  bool code = !line.object || is_code_text(line.text);
  if (!code) {
    int32_t value = rom.read_value(line.address, 5);
    return value < image ? value : -1;
  }
  uint32_t values[2];
  int count = instruction_operand_values(rom, line.address, values);
  for (int k = 0; k < count; ++k)
    if (values[k] < image) return static_cast<int32_t>(values[k]);
  return -1;
}

namespace {

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }
bool is_name_start(char c) { return c == '=' || c == '_' || c == '~'; }

}  // namespace

void listing_line_parts(const std::string& text, std::vector<StyledPart>& parts) {
  parts.clear();
  if (text.empty()) return;
  if (text[0] == ';') {
    parts.push_back({0, text.size(), STYLE_COMMENT});
    return;
  }
  size_t address_end = 0;
  while (address_end < text.size() && is_hex_digit(text[address_end])) ++address_end;
  if (address_end < 5 || address_end >= text.size() || text[address_end] != ' ') {
    if (text.back() == ':' && text.find(' ') == std::string::npos) parts.push_back({0, text.size(), STYLE_LABEL});
    return;
  }
  parts.push_back({0, address_end, STYLE_ADDRESS});
  size_t k = address_end;
  auto skip_blanks = [&] {
    while (k < text.size() && text[k] == ' ') ++k;
  };
  auto word = [&](TextStyle style) {
    size_t end = text.find_first_of(style == STYLE_NAME ? " ," : " ", k);
    if (end == std::string::npos) end = text.size();
    if (end > k) parts.push_back({k, end - k, style});
    k = end;
  };
  skip_blanks();
  // One blank before an instruction's nibbles, two before an object's
  // prolog; a pointer's line has no such column.
  if (k - address_end <= 2) {
    word(STYLE_NIBBLES);
    skip_blanks();
  }
  word(STYLE_MNEMONIC);
  while (k < text.size()) {
    bool starts_word = text[k - 1] == ' ' || text[k - 1] == ',';
    if (starts_word && is_name_start(text[k]) && k + 1 < text.size() && text[k + 1] != ' ') {
      word(STYLE_NAME);
    } else if (starts_word && text[k] == ';') {
      parts.push_back({k, text.size() - k, STYLE_COMMENT});
      return;
    } else {
      ++k;
    }
  }
}
