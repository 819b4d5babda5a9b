// A listing line as HTML, its operands linked.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "atlas/atlas_internal.h"
#include "atlas/html.h"
#include "disasm/disasm.h"
#include "disasm/listing_record.h"
#include "flow/flow.h"
#include "flow/flow_command.h"
#include "names/names.h"
#include "objects/objects.h"
#include "objects/prologs.h"
#include "objects/records.h"
#include "platform/console.h"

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

void append_comments(std::string& out, const std::string& lines) {
  out += "<span class=\"comment\">";
  append_html(out, std::string_view(lines).substr(0, lines.size() - 1));
  out += "</span>\n";
}

namespace {

// The calls of the analysed code that lead to address, by their instruction.
std::vector<int32_t> callers_of(const AtlasModel& model, int32_t address) {
  std::vector<int32_t> callers;
  if (!model.flow || address < 0) return callers;
  for (const FlowBranch& branch : model.flow->branches_to(address))
    if (branch.kind == FlowKind::CALL) callers.push_back(branch.from);
  return callers;
}

// Label lines as HTML: linked to the entry's page where a table names the
// address (the flow's labels name no page). A routine's says how many
// calls lead to it, as D -l does: linked to its entry page's branches,
// or, where it has no page, opening the list of the calls, each linked to
// its line.
void append_labels(std::string& out, const AtlasModel& model, int32_t address, const std::string& labels,
                   const char* root) {
  out += "<span class=\"label\">";
  bool linked = address >= 0 && is_named(model, address);
  if (linked) out += "<a href=\"" + std::string(root) + entry_page_of(address) + "\">";
  append_html(out, labels);
  if (linked) out += "</a>";
  out += "</span>";
  const std::vector<int32_t> callers = callers_of(model, address);
  const std::string comment = callers_comment(static_cast<int>(callers.size()));
  // The entry page lists the branches to its code where it is code, not an
  // object or a primitive's heading (see entry_pages).
  bool page_lists = false;
  if (linked && !comment.empty() && address < model.image_nibbles) {
    int32_t prolog = model.image().read_value(address, 5);
    page_lists = !is_object_prolog(prolog) && prolog != address + 5 &&
                 model.flow->class_at(address) == NibbleClass::INSTRUCTION && model.flow->routine_of(address);
  }
  if (comment.empty()) {
    out += '\n';
  } else if (page_lists) {
    size_t at = comment.find(';');
    out += comment.substr(0, at) + "<a class=\"callers\" href=\"" + std::string(root) + entry_page_of(address) +
           "#callers\">" + comment.substr(at) + "</a>\n";
  } else {
    out += "<details class=\"callers\"><summary>" + comment + "</summary>";
    for (int32_t from : callers) {
      std::string at = address_text(from);
      out += "\n  ";
      if (int32_t line = line_holding(model, from); line >= 0)
        out += "<a href=\"" + std::string(root) + code_link(line) + "\">" + at + "</a>";
      else
        out += at;
      out += "  ";
      append_html(out, routine_context(*model.flow, model.names(), from));
    }
    out += "</details>\n";
  }
}

// Where a value leads, the one rule of the links of operands, pointers and
// prologs: a named one (an operand shown by its names, a pointer that an
// entry names) to the entry's page, any other address of the image to its
// line; "" when it leads nowhere.
std::string place_of(const AtlasModel& model, int32_t value, bool named, const char* root) {
  if (named) return root + entry_page_of(value);
  int32_t line = line_holding(model, value);
  return line < 0 ? "" : root + code_link(line);
}

}  // namespace

void link_record_operands(const AtlasModel& model, const ListingRecord& record, const char* root,
                          std::vector<Link>& links) {
  size_t column = listing_text_column(record);
  const OperandSpan* spans = record.text.spans();
  for (int k = 0; k < record.text.span_count(); ++k) {
    const OperandSpan& span = spans[k];
    if (span.target < 0) continue;
    size_t begin = column + span.start, end = begin + span.length;
    if (std::string href = place_of(model, span.target, span.named, root); !href.empty())
      links.push_back({begin, end, std::move(href), nullptr});
  }
}


int32_t append_listing_line(std::string& out, const AtlasModel& model, int32_t address,
                            const LineStyle& style) {
  ListingRecord record(&model.listing().workspace.names());
  int32_t next = listing_record_at(model.listing(), address, record);
  // A branch names its target by the flow's label where no table names it,
  // as the label lines do.
  if (model.flow) record.text.name_branch_target([&](int32_t target) { return flow_label(model, target); });

  std::string id = address_text(address);
  // The anchor holds the label lines too, so that a link to the address
  // opens with them in view.
  if (style.anchors) out += "<span id=\"" + id + "\">";
  // The user's comments come first, then the label lines (the flow
  // analysis names the branch targets that no table names), then the
  // instruction's own line.
  if (!record.comments.empty()) append_comments(out, record.comments);
  if (!record.label.empty())
    append_labels(out, model, address, record.label + ":", style.root);
  else if (std::string label = flow_label(model, address); !label.empty())
    append_labels(out, model, address, label + ":", style.root);

  std::string instruction;
  append_listing_text(instruction, record);
  std::vector<Link> links;
  // The address column links to the line itself, in the code pages or from
  // elsewhere; it is what one copies to point at a line.
  if (style.anchors)
    links.push_back({0, id.size(), "#" + id, "line"});
  else if (int32_t line = line_holding(model, address); line >= 0)
    links.push_back({0, id.size(), style.root + code_link(line), "line"});

  if (style.nibbles > 0) {
    // The instruction's own nibbles column, cut to the nibbles shown.
    instruction.resize(std::min(instruction.size(), id.size() + 1 + static_cast<size_t>(style.nibbles)));
    next = address + style.nibbles;
  } else {
    link_record_operands(model, record, style.root, links);
  }

  if (style.unknown) out += "<span class=\"unknown\">";
  append_linked(out, instruction, links);
  if (style.unknown) out += "</span>";
  if (style.anchors) out += "</span>";
  out += '\n';
  return next;
}

void append_object_display(std::string& out, const AtlasModel& model, int32_t object, const LineStyle& style,
                           int32_t from, int32_t to) {
  // A primitive's display is its line alone: its code is listed as code.
  const bool primitive = model.image().read_value(object, 5) == object + 5;
  DisplayState display(model.listing());
  ObjectTextBuilder shown(model.listing(), !primitive);
  show_object(display, shown, object);
  const std::vector<ObjectTextBuilder::TextPart>& all_parts = shown.parts();
  const std::vector<ObjectTextBuilder::OperandLink>& operand_links = shown.operand_links();

  const char* root = style.root;
  std::string labels;     // label lines waiting for the code line they name
  std::string comments;   // the user's comment lines, waiting for their line
  int32_t owner = -1;     // the address of the last line that had one
  bool open = false;      // an anchor's element is open
  for (const ObjectTextBuilder::TextLine& shown_line : shown.lines()) {
    const std::string line = shown.text().substr(shown_line.start, shown_line.length);
    const ObjectTextBuilder::TextPart* parts = all_parts.data() + shown_line.first_part;
    const size_t part_count = shown_line.part_count;
    // A line above another, whole: a comment, or a label that names it.
    const TextStyle whole = part_count == 1 && parts[0].length == line.size() ? parts[0].style : STYLE_PLAIN;
    const int32_t address = shown_line.address;
    if (address < 0 && whole == STYLE_LABEL && parts[0].target >= 0) {
      labels += line + '\n';
      continue;
    }
    // The comments come before the line of their address, above its labels.
    if (address < 0 && whole == STYLE_COMMENT) {
      comments += line + '\n';
      continue;
    }
    if (address >= 0) owner = address;
    if (style.anchors && (owner < from || owner >= to)) {
      labels.clear();
      comments.clear();
      continue;
    }
    // An object's line: its address, then its prolog or the pointer it is.
    const bool object_line = address >= 0 && !shown_line.code && part_count >= 2 && parts[1].style == STYLE_NIBBLES;
    // A line with an address of its own that the layout anchors opens its
    // element; it holds the label lines before it and the lines after it
    // that have no address.
    bool anchored = style.anchors && address >= 0 && line_holding(model, address) == address;
    if (anchored) {
      if (open) out += "</span>";
      out += "<span id=\"" + address_text(address) + "\">";
      open = true;
    }
    if (!comments.empty()) {
      append_comments(out, comments);
      comments.clear();
    }
    if (!labels.empty()) {
      labels.pop_back();
      append_labels(out, model, address, labels, root);
      labels.clear();
    } else if (anchored && object_line && is_named(model, address)) {
      // An object's line in the code pages: its names, as the listing's
      // label lines give them.
      std::string names;
      model.names().at(address, names);
      names.insert(0, names_mark(names));
      while (names.back() == ' ') names.pop_back();
      append_labels(out, model, address, names + ":", root);
    } else if (address >= 0 && !object_line) {
      // A line of code: the flow's label where no table names it.
      if (std::string label = flow_label(model, address); !label.empty())
        append_labels(out, model, address, label + ":", root);
    }
    if (address < 0) {
      append_html(out, line);
      out += '\n';
      continue;
    }

    std::vector<Link> links;
    const size_t digits = parts[0].length;  // the address's own part
    if (anchored)
      links.push_back({0, digits, "#" + address_text(address), "line"});
    else if (int32_t holding = line_holding(model, address); holding >= 0)
      links.push_back({0, digits, root + code_link(holding), "line"});
    if (object_line) {
      // The prolog or the pointer, then the pointer's name when the text
      // begins with one.
      const ObjectTextBuilder::TextPart& prolog = parts[1];
      std::string href = place_of(model, prolog.target, is_named(model, prolog.target), root);
      if (!href.empty()) {
        const size_t prolog_at = prolog.start - shown_line.start;
        links.push_back({prolog_at, prolog_at + prolog.length, href, "pointer"});
        if (part_count >= 3 && parts[2].style == STYLE_NAME && parts[2].target == prolog.target) {
          const size_t name_at = parts[2].start - shown_line.start;
          if (line.find_first_not_of(' ', prolog_at + prolog.length) == name_at)
            links.push_back({name_at, name_at + parts[2].length, href, nullptr});
        }
      }
      // A ROMPTR's command, whose address the display gives with labels:
      // linked to its object's page. The head's prolog says it is one.
      if (prolog.target == PROLOG_ROM_POINTER)
        for (size_t k = 3; k < part_count; ++k) {
          if (parts[k].style != STYLE_ADDRESS) continue;
          std::string target_href = place_of(model, parts[k].target, is_named(model, parts[k].target), root);
          const size_t at = parts[k].start - shown_line.start;
          if (!target_href.empty()) links.push_back({at, at + parts[k].length, target_href, "pointer"});
        }
    } else if (shown_line.code) {
      // A line of code, its operands linked as the listing's lines are.
      for (size_t k = shown_line.first_link; k < shown_line.first_link + shown_line.link_count; ++k) {
        const ObjectTextBuilder::OperandLink& operand = operand_links[k];
        size_t begin = operand.start - shown_line.start, end = begin + operand.length;
        if (std::string href = place_of(model, operand.target, operand.named, root); !href.empty())
          links.push_back({begin, end, std::move(href), nullptr});
      }
    }
    append_linked(out, line, links);
    out += '\n';
  }
  if (!comments.empty()) append_comments(out, comments);
  if (open) out += "</span>";
}
