// The references on an entry's page: the lines that X prints, linked.
#include <cstdlib>

#include "atlas/atlas_internal.h"
#include "atlas/html.h"
#include "disasm/disasm.h"
#include "disasm/xref.h"
#include "platform/console.h"

References find_rendered_references(const AtlasModel& model, int32_t address) {
  // X's own lines, one per reference in address order, then its count
  // line; without label lines, which X prints only with the listing's.
  std::string printed;
  {
    OutputCapture capture;
    xref_command(Listing{*model.workspace, false}, address);
    printed = capture.take();
  }

  References references;
  size_t at = 0;
  // Every line but the last, which gives the counts.
  for (size_t end; (end = printed.find('\n', at)) != std::string::npos && printed.find('\n', end + 1) != std::string::npos;
       at = end + 1) {
    std::string line = printed.substr(at, end - at);
    // The line begins with the reference's address; a pointer's line has
    // no nibbles after it, an instruction's has its own.
    size_t blank = line.find(' ');
    if (blank == std::string::npos) break;
    int32_t reference = static_cast<int32_t>(std::strtol(line.substr(0, blank).c_str(), nullptr, 16));
    bool is_code = blank + 1 < line.size() && line[blank + 1] != ' ';
    references.code += is_code;

    std::vector<Link> links;
    if (int32_t holding = line_holding(model, reference); holding >= 0)
      links.push_back({0, blank, "../" + code_link(holding), "line"});
    // The context, last on the line, names the entry that holds it: the
    // nearest named address at or below it.
    size_t body_end = line.size();
    if (int32_t entry = named_at_or_below(model, reference); entry >= 0) {
      size_t semicolon = line.rfind("  ; ");
      if (semicolon != std::string::npos) {
        body_end = semicolon;
        links.push_back({semicolon + 4, line.size(), "../" + entry_page_of(entry), "entry"});
      }
    }
    if (is_code) link_operands(model, line.substr(0, body_end), blank, reference, "../", links);
    std::string html;
    append_linked(html, line, links);
    references.lines.push_back(std::move(html));
  }
  return references;
}
