// The references on an entry's page: the lines that X prints, linked.
#include "atlas/atlas_internal.h"
#include "atlas/html.h"
#include "disasm/disasm.h"
#include "disasm/xref.h"
#include "platform/console.h"

void append_references(std::string& out, const AtlasModel& model, int32_t address) {
  std::vector<Reference> references;
  find_references(address, references);
  // X's own lines, one per reference in the same order, then its count
  // line; without label lines, which X prints only with the listing's.
  set_listing_labels(false);
  start_capture();
  xref_command(address);
  std::string printed = take_capture();
  set_listing_labels(true);

  out += "<h2>References</h2>\n<pre id=\"references\">";
  size_t at = 0;
  for (const Reference& r : references) {
    size_t end = printed.find('\n', at);
    if (end == std::string::npos) break;
    std::string line = printed.substr(at, end - at);
    at = end + 1;

    std::vector<Link> links;
    std::string id = address_text(r.address);
    if (int32_t holding = line_holding(model, r.address); holding >= 0)
      links.push_back({0, id.size(), "../" + code_link(holding), "line"});
    // The context, last on the line, names the entry that holds it.
    size_t body_end = line.size();
    EntryContext context;
    if (entry_context(r.address, context)) {
      size_t semicolon = line.rfind("  ; ");
      if (semicolon != std::string::npos) {
        body_end = semicolon;
        links.push_back({semicolon + 4, line.size(), "../" + entry_page_of(context.entry), "entry"});
      }
    }
    if (r.is_code) {
      std::string body = line.substr(0, body_end);
      link_operands(model, body, id.size(), r.address, "../", links);
    }
    append_linked(out, line, links);
    out += '\n';
  }
  append_html(out, printed.substr(at));
  out += "</pre>\n";
}
