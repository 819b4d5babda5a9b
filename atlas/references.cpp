// The references on an entry's page: X's lines, built from the references
// that the search returns and linked.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "atlas/atlas_internal.h"
#include "atlas/html.h"
#include "disasm/disasm.h"
#include "disasm/xref.h"
#include "flow/flow_command.h"
#include "names/names.h"

namespace {

// The columns of X's lines: the address and a blank, the nibbles padded to
// the raw column and a blank, then the text. A pointer has no nibbles: its
// PTR stands where a code line's mnemonic does.
constexpr size_t RAW_COLUMN = 18;
// X puts a pointer's context this much further right, in the column of
// the contexts of the code lines, whose mnemonics are wider than PTR.
constexpr size_t POINTER_CONTEXT_SHIFT = 3;

// What a pointer line shows after PTR: the target's names with their mark,
// as the operands show them, or its address.
std::string pointer_text(const Names& tables, int32_t target) {
  std::string names;
  if (tables.at(target, names) == 0) return "PTR " + address_text(target);
  return std::string("PTR ") + names_mark(names) + names;
}

// Appends "  ; =NAME+OFF", where X puts the entry that a reference lies
// in, and returns where the name begins.
size_t append_context(std::string& line, const EntryContext& context) {
  line += "  ; ";
  const size_t name = line.size();
  line += context.name;
  if (context.offset != 0) {
    // The offset as X writes it: upper-case digits, as few as it takes.
    static const char DIGITS[] = "0123456789ABCDEF";
    line += '+';
    const size_t digits = line.size();
    for (uint32_t v = static_cast<uint32_t>(context.offset); v != 0; v >>= 4)
      line.insert(line.begin() + static_cast<std::ptrdiff_t>(digits), DIGITS[v & 15]);
  }
  return name;
}

}  // namespace

References find_rendered_references(const AtlasModel& model, int32_t address) {
  const Workspace& workspace = *model.workspace;
  // The notes of this moment, held for all the references: each one asks
  // for the names of its line, its comments and its context, and each
  // question would take a snapshot of its own.
  const Names names = model.names().holding_notes();
  // The references as X finds them, from the analysis of the flow: each
  // one's context is the routine that holds it, else the entry, and one
  // that the analysis cannot prove ends with X's mark.
  const FlowCodeMap map(workspace);
  std::vector<Reference> found;
  find_references(workspace, address, found, &map);

  References references;
  references.lines.reserve(found.size());
  const std::string pointer = found.empty() ? std::string() : pointer_text(names, address);
  std::string line, comments;
  ListingRecord record(&names);
  EntryContext context;
  for (const Reference& r : found) {
    std::string html;
    line.clear();
    const size_t address_end = address_text(r.address).size();
    if (r.is_code) {
      ++references.code;
      // The instruction's line as the listing writes it, and so its links.
      workspace.image().read_nibbles(r.address, WINDOW_NIBBLES, record.window);
      decode_listing_instruction(r.address, record.window, record);
      append_listing_text(line, record);
      comments.clear();
      if (append_note_comments(names, r.address, comments)) append_comments(html, comments);
    } else {
      line = address_text(r.address);
      line.append(RAW_COLUMN + 2, ' ');
      line += pointer;
    }
    // Where the context's name begins, after its "  ; ", and whether it
    // names an entry (else a routine, linked to its start's line).
    size_t context_name = 0;
    bool entry_named = false;
    const Routine* routine = model.flow->routine_of(r.address);
    const std::string routine_text = routine ? routine_context(*model.flow, names, r.address) : "";
    const bool has_entry = routine_text.empty() && entry_context(names, r.address, context);
    if (!routine_text.empty() || has_entry || !r.proven) {
      if (!r.is_code) line.append(POINTER_CONTEXT_SHIFT, ' ');
      if (!routine_text.empty()) {
        line += "  ; ";
        context_name = line.size();
        line += routine_text;
      } else if (has_entry) {
        context_name = append_context(line, context);
        entry_named = true;
      }
    }
    const size_t context_end = line.size();
    if (!r.proven) line += " ?";
    std::vector<Link> links;
    if (int32_t holding = line_holding(model, r.address); holding >= 0)
      links.push_back({0, address_end, "../" + code_link(holding), "line"});
    // The context names the entry that holds the reference: the nearest
    // named address at or below it, whose page it links to.
    if (int32_t entry = named_at_or_below(model, r.address); entry_named && entry >= 0)
      links.push_back({context_name, context_end, "../" + entry_page_of(entry), "entry"});
    else if (int32_t start = routine ? line_holding(model, routine->start) : -1; context_name > 0 && start >= 0)
      links.push_back({context_name, context_end, "../" + code_link(start), "routine"});
    if (r.is_code) link_record_operands(model, record, "../", links);
    append_linked(html, line, links);
    references.lines.push_back(std::move(html));
  }
  return references;
}
