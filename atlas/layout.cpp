// The code pages laid out from the flow analysis: code where the flow
// reached code, the object display where its walk reached objects, and the
// linear sweep in what neither reached.
#include <algorithm>

#include "atlas/atlas_internal.h"
#include "atlas/html.h"
#include "disasm/disasm.h"
#include "flow/flow.h"
#include "objects/objects.h"
#include "objects/records.h"
#include "platform/console.h"
#include "rom/rom.h"

namespace {

NibbleClass class_at(const FlowAnalysis& flow, int32_t address) {
  return address < flow.size() ? flow.class_at(address) : NibbleClass::UNKNOWN;
}

// The image's digits, with the window of zeros beyond that every read sees.
std::string image_digits(const RomImage& image, int32_t nibbles) {
  std::string digits(static_cast<size_t>(nibbles) + WINDOW_NIBBLES + 1, '0');
  for (int32_t at = 0; at < nibbles; at += ROM_MAX_READ)
    image.read_nibbles(at, std::min(nibbles - at, ROM_MAX_READ), &digits[static_cast<size_t>(at)]);
  digits.resize(static_cast<size_t>(nibbles) + WINDOW_NIBBLES);
  std::fill(digits.begin() + nibbles, digits.end(), '0');
  return digits;
}

}  // namespace

void lay_out_code_pages(AtlasModel& model, const FlowAnalysis& flow) {
  const int32_t n = model.image_nibbles;
  const std::string digits = image_digits(model.image(), n);
  DisplayState display(model.listing());
  auto length_at = [&](int32_t at) { return instruction_flow(at, &digits[static_cast<size_t>(at)]).length; };
  model.spans.clear();
  model.lines.clear();
  for (int32_t at = 0; at < n;) {
    const int32_t start = at;
    NibbleClass c = class_at(flow, at);
    if (c == NibbleClass::INSTRUCTION) {
      while (at < n && class_at(flow, at) == NibbleClass::INSTRUCTION) {
        model.lines.push_back(at);
        at += length_at(at);
      }
      model.spans.push_back({start, std::min(at, n), SpanKind::CODE});
      continue;
    }
    if (c == NibbleClass::OBJECT) {
      // A primitive code object: its line, then its code as code, not as
      // the display lists it.
      const bool primitive = model.image().read_value(at, 5) == at + 5;
      ObjectTextBuilder built(model.listing(), !primitive);
      int32_t next = show_object(display, built, at);
      if (next > at && next <= n) {
        // Each line that begins at an address of the object, in order, has
        // its own anchor; the first line always does.
        model.lines.push_back(at);
        for (const auto& line : built.line_addresses())
          if (line.second > model.lines.back() && line.second < next) model.lines.push_back(line.second);
        model.spans.push_back({at, next, SpanKind::OBJECT});
        at = next;
        continue;
      }
    }
    // Up to the next place that the flow or the walk reached, or that a
    // name or a comment marks, as the linear listing would decode it; an
    // instruction that would reach into that place is left as nibbles.
    int32_t known = at + 1;
    auto marked = std::upper_bound(model.line_starts.begin(), model.line_starts.end(), at);
    const int32_t mark = marked == model.line_starts.end() ? n : std::min(*marked, n);
    while (known < mark && class_at(flow, known) != NibbleClass::INSTRUCTION &&
           class_at(flow, known) != NibbleClass::OBJECT)
      ++known;
    while (at < known) {
      model.lines.push_back(at);
      at = std::min(at + length_at(at), known);
    }
    model.spans.push_back({start, known, SpanKind::UNKNOWN});
  }
}

std::string flow_label(const AtlasModel& model, int32_t address) {
  if (!model.flow || is_named(model, address)) return "";
  return model.flow->label(address);
}

void append_code_lines(std::string& out, const AtlasModel& model, int32_t from, int32_t to, const LineStyle& style) {
  auto it = std::lower_bound(model.lines.begin(), model.lines.end(), from);
  while (it != model.lines.end() && *it < to) {
    const int32_t at = *it;
    const CodeSpan& span = span_holding(model, at);
    if (span.kind == SpanKind::OBJECT) {
      int32_t end = std::min(to, span.end);
      append_object_display(out, model, span.start, style,
                            std::max(from, span.start), end);
      it = std::lower_bound(it, model.lines.end(), end);
      continue;
    }
    int32_t next = it + 1 != model.lines.end() ? *(it + 1) : model.image_nibbles;
    LineStyle line_style = style;
    line_style.unknown = span.kind == SpanKind::UNKNOWN;
    if (line_style.unknown && next == span.end) {
      // The last nibbles before known code or objects may be too few for
      // the instruction they begin: they show as nibbles alone.
      char window[WINDOW_NIBBLES + 1];
      model.image().read_nibbles(at, WINDOW_NIBBLES, window);
      if (instruction_flow(at, window).length > span.end - at) line_style.nibbles = span.end - at;
    }
    append_listing_line(out, model, at, line_style);
    ++it;
  }
}
