// A listing line as HTML, its operands linked.
#include <algorithm>

#include "atlas/atlas_internal.h"
#include "atlas/html.h"
#include "disasm/disasm.h"
#include "entries/entries.h"
#include "platform/console.h"

namespace {

constexpr size_t RAW_COLUMN = 18;

}  // namespace

void append_linked(std::string& out, const std::string& text, std::vector<Link>& links) {
  std::sort(links.begin(), links.end(), [](const Link& a, const Link& b) { return a.begin < b.begin; });
  size_t at = 0;
  for (const Link& link : links) {
    if (link.begin < at) continue;  // two operands found in one place: the first keeps it
    append_html(out, std::string_view(text).substr(at, link.begin - at));
    out += "<a ";
    if (link.css) out += "class=\"" + std::string(link.css) + "\" ";
    out += "href=\"" + link.href + "\">";
    append_html(out, std::string_view(text).substr(link.begin, link.end - link.begin));
    out += "</a>";
    at = link.end;
  }
  append_html(out, std::string_view(text).substr(at));
}

namespace {

// The link of an operand of value v shown in text from position from on:
// its names, as the listing shows them, to the entry's page; else its
// address to its line.
bool find_operand(const AtlasModel& model, const std::string& text, size_t from, uint32_t v,
                  const char* root, Link* link) {
  int32_t value = static_cast<int32_t>(v);
  std::string names;
  if (entry_names_at(model.tables(), value, names) != 0) {
    std::string shown = (names[0] == '_' ? " " : " =") + names;
    size_t at = text.rfind(shown);
    if (at != std::string::npos && at >= from) {
      size_t end = at + shown.size();
      while (end > at && text[end - 1] == ' ') --end;
      *link = {at + 1, end, root + entry_page_of(value), nullptr};
      return true;
    }
  }
  int32_t line = line_holding(model, value);
  if (line < 0) return false;
  std::string shown = "#" + address_text(value);
  size_t at = text.rfind(shown);
  if (at == std::string::npos || at < from) return false;
  *link = {at, at + shown.size(), root + code_link(line), nullptr};
  return true;
}

}  // namespace

void link_operands(const AtlasModel& model, const std::string& text, size_t from, int32_t address,
                   const char* root, std::vector<Link>& links) {
  uint32_t values[2];
  int count = instruction_operand_values(model.image(), address, values);
  for (int k = 0; k < count; ++k) {
    Link link;
    if (find_operand(model, text, from, values[k], root, &link)) links.push_back(link);
  }
}

int32_t append_listing_line(std::string& out, const AtlasModel& model, int32_t address,
                            const LineStyle& style) {
  start_capture();
  int32_t next = disassemble_line(model.listing(), address);
  std::string printed = take_capture();
  if (!printed.empty() && printed.back() == '\n') printed.pop_back();

  // Label lines come before the instruction's own line.
  size_t last = printed.rfind('\n');
  std::string instruction = last == std::string::npos ? printed : printed.substr(last + 1);
  if (last != std::string::npos) {
    std::string labels = printed.substr(0, last + 1);
    out += "<span class=\"label\"><a href=\"";
    out += style.root + entry_page_of(address);
    out += "\">";
    append_html(out, labels.substr(0, labels.size() - 1));
    out += "</a></span>\n";
  }

  std::string id = address_text(address);
  std::vector<Link> links;
  // The address column links to the line itself, in the code pages or from
  // elsewhere; it is what one copies to point at a line.
  if (style.anchors)
    links.push_back({0, id.size(), "#" + id, "line"});
  else if (int32_t line = line_holding(model, address); line >= 0)
    links.push_back({0, id.size(), style.root + code_link(line), "line"});

  size_t length = static_cast<size_t>(next - address);
  size_t mnemonic = id.size() + 1 + std::max(length, RAW_COLUMN) + 1;
  link_operands(model, instruction, mnemonic, address, style.root, links);

  if (style.anchors) out += "<span id=\"" + id + "\">";
  append_linked(out, instruction, links);
  if (style.anchors) out += "</span>";
  out += '\n';
  return next;
}
