// The navigator's lines, from the records of the listing and of the object
// display.
#include "navigator/lines.h"

#include "disasm/disasm.h"
#include "disasm/listing_record.h"
#include "objects/objects.h"
#include "objects/records.h"
#include "platform/console.h"
#include "rom/rom.h"
#include "workspace/workspace.h"

bool object_lies_at(const RomImage& image, int32_t address) {
  int32_t prolog = image.read_value(address, 5);
  return is_object_prolog(prolog) || prolog == address + 5;
}

namespace {

void code_line_at(const Listing& listing, int32_t address, std::vector<Line>& out) {
  ListingRecord record(&listing.workspace.names());
  listing_record_at(listing, address, record);
  Line line{address, record.next, false, false, -1, -1, {}, {}, {}, true};
  // The comment lines, then the label, as the listing puts them above.
  for (size_t at = 0; at < record.comments.size();) {
    size_t end = record.comments.find('\n', at);
    line.above.push_back({record.comments.substr(at, end - at), STYLE_COMMENT});
    at = end + 1;
  }
  if (!record.label.empty()) line.above.push_back({record.label + ":" + callers_comment(record.callers), STYLE_LABEL});
  append_listing_text(line.text, record);
  listing_record_parts(record, line.parts);
  out.push_back(std::move(line));
}

// The style of a line of the object display that heads the next one: a
// comment or label line is one part of its own, in its style; the other
// lines that head nothing of their own (a directory's library, a library's
// tables) have always shown in the label's.
TextStyle style_above(const ObjectTextBuilder& built, const ObjectTextBuilder::TextLine& line) {
  if (line.part_count == 0) return STYLE_LABEL;
  const ObjectTextBuilder::TextPart& part = built.parts()[line.first_part];
  return part.start == line.start && part.length == line.length ? part.style : STYLE_LABEL;
}

void object_lines_at(const Listing& listing, int32_t address, std::vector<Line>& out) {
  DisplayState display(listing);
  // A primitive gives its heading alone: its code follows as the listing.
  bool primitive = listing.workspace.image().read_value(address, 5) == address + 5;
  ObjectTextBuilder built(listing, !primitive);
  int32_t end = show_object(display, built, address);
  size_t first = out.size();
  std::vector<LineAbove> above;
  int32_t last_address = address;
  for (const ObjectTextBuilder::TextLine& shown : built.lines()) {
    std::string text = built.text().substr(shown.start, shown.length);
    if (shown.address < 0) {
      above.push_back({std::move(text), style_above(built, shown)});
      continue;
    }
    last_address = shown.address;
    Line line{shown.address, end, true, !primitive, address, end, std::move(above), std::move(text), {}, shown.code};
    for (size_t k = shown.first_part; k < shown.first_part + shown.part_count; ++k) {
      const ObjectTextBuilder::TextPart& part = built.parts()[k];
      line.parts.push_back({part.start - shown.start, part.length, part.style});
    }
    out.push_back(std::move(line));
    above.clear();
  }
  // Lines that head nothing (the message of a display that stopped) are
  // lines of their own, at the address reached.
  for (LineAbove& line : above)
    out.push_back(Line{last_address, end, true, !primitive, address, end, {}, std::move(line.text)});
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
  if (line.object && !line.code) {
    int32_t value = rom.read_value(line.address, 5);
    return value < image ? value : -1;
  }
  uint32_t values[2];
  int count = instruction_operand_values(rom, line.address, values);
  for (int k = 0; k < count; ++k)
    if (values[k] < image) return static_cast<int32_t>(values[k]);
  return -1;
}
