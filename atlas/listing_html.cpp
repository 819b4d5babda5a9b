// A listing line as HTML, its operands linked.
#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "atlas/atlas_internal.h"
#include "atlas/html.h"
#include "disasm/disasm.h"
#include "disasm/listing_record.h"
#include "flow/flow.h"
#include "flow/flow_command.h"
#include "names/names.h"
#include "objects/objects.h"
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

namespace {

// The link of an operand of value v shown in text from position from on:
// its names, as the listing shows them, to the entry's page; else its
// address to its line.
bool find_operand(const AtlasModel& model, const std::string& text, size_t from, uint32_t v,
                  const char* root, Link* link) {
  int32_t value = static_cast<int32_t>(v);
  std::string names;
  if (model.names().at(value, names) != 0) {
    std::string shown = (names_mark(names)[0] == '\0' ? " " : " =") + names;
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

namespace {

// The user's comment lines ("; " and the comment, each ending its line).
void append_comments(std::string& out, const std::string& lines) {
  out += "<span class=\"comment\">";
  append_html(out, std::string_view(lines).substr(0, lines.size() - 1));
  out += "</span>\n";
}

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

}  // namespace

namespace {

// The links of the operands of a record's line: a value shown by its names
// to the entry's page, one shown by its digits to the line that holds it.
void link_record_operands(const AtlasModel& model, const ListingRecord& record, const char* root,
                          std::vector<Link>& links) {
  size_t column = listing_text_column(record);
  const OperandSpan* spans = record.text.spans();
  for (int k = 0; k < record.text.span_count(); ++k) {
    const OperandSpan& span = spans[k];
    if (span.target < 0) continue;
    size_t begin = column + span.start, end = begin + span.length;
    if (span.named) {
      links.push_back({begin, end, root + entry_page_of(span.target), nullptr});
    } else if (int32_t line = line_holding(model, span.target); line >= 0) {
      links.push_back({begin, end, root + code_link(line), nullptr});
    }
  }
}

}  // namespace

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

namespace {

// A digit as the monitor prints addresses and nibbles: upper case.
bool is_printed_digit(char c) {
  return std::isxdigit(static_cast<unsigned char>(c)) && !std::islower(static_cast<unsigned char>(c));
}

bool is_hex_run(const std::string& line, size_t from, size_t count) {
  if (line.size() < from + count) return false;
  for (size_t k = from; k < from + count; ++k)
    if (!is_printed_digit(line[k])) return false;
  return true;
}

// Where a value leads: a named address to its entry's page, any other
// address of the image to its line; "" when it leads nowhere.
std::string place_of(const AtlasModel& model, int32_t value, const char* root) {
  if (is_named(model, value)) return root + entry_page_of(value);
  int32_t line = line_holding(model, value);
  return line < 0 ? "" : root + code_link(line);
}

}  // namespace

int32_t line_address(const std::string& line, size_t* digits) {
  size_t n = 0;
  while (n < line.size() && is_printed_digit(line[n])) ++n;
  *digits = n;
  if (n < 5 || n > 8 || n + 1 >= line.size() || line[n] != ' ') return -1;
  return static_cast<int32_t>(std::strtol(line.substr(0, n).c_str(), nullptr, 16));
}

std::string up_to_first_line(const std::string& shown) {
  size_t at = 0;
  while (at < shown.size()) {
    size_t end = shown.find('\n', at);
    if (end == std::string::npos) end = shown.size();
    size_t digits;
    if (line_address(shown.substr(at, end - at), &digits) >= 0) return shown.substr(0, end + 1);
    at = end + 1;
  }
  return shown;
}

void append_object_display(std::string& out, const AtlasModel& model, const std::string& shown,
                           const LineStyle& style, int32_t from, int32_t to) {
  const char* root = style.root;
  std::string labels;     // label lines waiting for the code line they name
  std::string comments;   // the user's comment lines, waiting for their line
  int32_t owner = -1;     // the address of the last line that had one
  bool open = false;      // an anchor's element is open
  size_t at = 0;
  while (at < shown.size()) {
    size_t end = shown.find('\n', at);
    if (end == std::string::npos) end = shown.size();
    std::string line = shown.substr(at, end - at);
    at = end + 1;

    size_t digits;
    int32_t address = line_address(line, &digits);
    if (address < 0 && !line.empty() && line.back() == ':' && (line[0] == '=' || line[0] == '_' || line[0] == '~')) {
      labels += line + '\n';
      continue;
    }
    // The comments come before the line of their address, above its labels.
    if (address < 0 && line.compare(0, 2, "; ") == 0) {
      comments += line + '\n';
      continue;
    }
    if (address >= 0) owner = address;
    if (style.anchors && (owner < from || owner >= to)) {
      labels.clear();
      comments.clear();
      continue;
    }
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
    } else if (anchored && line[digits + 1] == ' ' && is_named(model, address)) {
      // An object's line in the code pages: its names, as the listing's
      // label lines give them.
      std::string names;
      model.names().at(address, names);
      names.insert(0, names_mark(names));
      while (names.back() == ' ') names.pop_back();
      append_labels(out, model, address, names + ":", root);
    } else if (address >= 0 && line[digits + 1] != ' ') {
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
    if (anchored)
      links.push_back({0, digits, "#" + address_text(address), "line"});
    else if (int32_t holding = line_holding(model, address); holding >= 0)
      links.push_back({0, digits, root + code_link(holding), "line"});
    if (line[digits + 1] == ' ' && is_hex_run(line, digits + 2, 5) && line.size() > digits + 7 &&
        line[digits + 7] == ' ') {
      // An object's line: its prolog or the pointer it is, then its text,
      // which begins with the pointer's name when it has one.
      int32_t value = static_cast<int32_t>(std::strtol(line.substr(digits + 2, 5).c_str(), nullptr, 16));
      std::string href = place_of(model, value, root);
      if (!href.empty()) {
        links.push_back({digits + 2, digits + 7, href, "pointer"});
        size_t word = line.find_first_not_of(' ', digits + 7);
        size_t word_end = word == std::string::npos ? word : line.find(' ', word);
        if (word_end == std::string::npos) word_end = line.size();
        if (word != std::string::npos) {
          std::string shown_word = line.substr(word, word_end - word);
          for (const std::string& name : marked_names_at(model, value))
            if (shown_word == name || shown_word == name.substr(1)) {
              links.push_back({word, word_end, href, nullptr});
              break;
            }
        }
      }
      // A ROMPTR's command, which the display gives after "-->" with labels:
      // linked to its object's page.
      static const char ARROW[] = ")  --> ";
      size_t arrow = line.find(ARROW, digits + 7);
      size_t kind = line.find_first_not_of(' ', digits + 7);
      if (kind != std::string::npos && line.compare(kind, 7, "ROMPTR ") == 0 && arrow != std::string::npos &&
          is_hex_run(line, arrow + sizeof ARROW - 1, 5)) {
        size_t at = arrow + sizeof ARROW - 1;
        int32_t target = static_cast<int32_t>(std::strtol(line.substr(at, 5).c_str(), nullptr, 16));
        std::string target_href = place_of(model, target, root);
        if (!target_href.empty()) links.push_back({at, at + 5, target_href, "pointer"});
      }
    } else {
      // A line of code, as the listing prints it.
      link_operands(model, line, digits + 1, address, root, links);
    }
    append_linked(out, line, links);
    out += '\n';
  }
  if (!comments.empty()) append_comments(out, comments);
  if (open) out += "</span>";
}
