// The HTML of the atlas's pages: the code pages and their table, the page
// of each named address with the pages of its references, the index and
// the names' script. The pictures and their gallery are graphics.cpp's, the
// build that writes them all build.cpp's.
#include "atlas/pages.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "atlas/atlas_internal.h"
#include "atlas/html.h"
#include "atlas/site.h"
#include "disasm/disasm.h"
#include "entries/entries.h"
#include "flow/flow.h"
#include "flow/flow_command.h"
#include "names/names.h"
#include "notes/notes.h"
#include "objects/objects.h"
#include "objects/records.h"
#include "platform/checksum.h"
#include "platform/console.h"
#include "platform/messages.h"
#include "platform/text.h"
#include "rom/rom.h"

namespace {

// An entry's own code listing stops here even when the next name is far.
constexpr int MAX_ENTRY_LINES = 400;

// References listed on one page: an entry's page holds the first ones, its
// reference pages the rest, so that no page grows past a megabyte (the
// longest reference line is some 200 bytes).
constexpr size_t REFERENCES_PER_PAGE = 500;
// The branches to a routine that its entry's page lists; all of them are
// among its references.
constexpr size_t MAX_BRANCHES_LISTED = 500;

// The plural ending of a count, as plural_s gives it.
const char* plural(size_t n) { return plural_s(static_cast<long>(n)); }

// A text of the messages, in the session's language, escaped for a page.
std::string words(const char* text) { return html_text(message_text(text)); }

std::string link(const std::string& href, const std::string& text) {
  return "<a href=\"" + href + "\">" + text + "</a>";
}

// ---- Code pages -----------------------------------------------------------

int32_t code_page_end(const AtlasModel& model, int32_t page) {
  return static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(page) + CODE_PAGE_NIBBLES, model.image_nibbles));
}

}  // namespace

size_t code_page_count(const AtlasModel& model) {
  return static_cast<size_t>((static_cast<int64_t>(model.image_nibbles) + CODE_PAGE_NIBBLES - 1) / CODE_PAGE_NIBBLES);
}

std::string code_page(const AtlasModel& model, int32_t page) {
  int32_t end = code_page_end(model, page);
  std::string title = message_format(N_("Code %s-%s"), address_text(page).c_str(), address_text(end - 1).c_str());
  std::string out;
  append_page_start(out, title, "../");
  std::string nav = "<nav class=\"pages\">";
  if (page > 0) nav += link(address_text(page - CODE_PAGE_NIBBLES) + ".html", words(N_("Précédente")));
  if (end < model.image_nibbles) nav += link(address_text(page + CODE_PAGE_NIBBLES) + ".html", words(N_("Suivante")));
  nav += "</nav>\n";
  out += "<h1>" + html_text(title) + "</h1>\n" + nav + "<pre>";
  // The lines that begin on this page: the last one of the page before may
  // reach into it.
  append_code_lines(out, model, page, end, LineStyle{"../", true});
  out += "</pre>\n" + nav;
  append_page_end(out, "../");
  return out;
}

// code.html: the code pages by their address ranges, each with the first
// name that lies in it.
std::string code_pages_page(const AtlasModel& model) {
  std::string out;
  const char* title = message_text(N_("Pages de code"));
  append_page_start(out, title, "");
  out += "<h1>" + html_text(title) + "</h1>\n<p>";
  // The markup of the text is the page's: the message holds none.
  out += message_format(
      N_("L'image entière, %d quartets par page : le code que l'analyse du flot a atteint, listé comme %s le "
         "liste avec les étiquettes de l'analyse (%s pour une routine, %s pour une autre cible de branchement), "
         "les objets RPL qu'elle a atteints comme %s les montre et, %s, les quartets qu'elle n'a pas atteints, "
         "décodés comme le listage linéaire les décode."),
      CODE_PAGE_NIBBLES, "<code>D -l</code>", "<code>SUB_</code>", "<code>L_</code>", "<code>O</code>",
      ("<span class=\"unknown\">" + words(N_("sur fond gris")) + "</span>").c_str());
  out += "</p>\n<table class=\"names\">\n<thead><tr><th>" + words(N_("Adresses")) + "</th><th>" +
         words(N_("Premier nom")) + "</th></tr></thead>\n<tbody>\n";
  for (int64_t page = 0; page < model.image_nibbles; page += CODE_PAGE_NIBBLES) {
    int32_t start = static_cast<int32_t>(page);
    int32_t end = code_page_end(model, start);
    out += "<tr><td>" + link(code_page_of(start), address_text(start) + "-" + address_text(end - 1)) + "</td><td>";
    int32_t named = named_above(model, start - 1);
    if (named >= 0 && named < end)
      out += link(entry_page_of(named), shown_name(marked_names_at(model, named).front())) + " " +
             address_text(named);
    out += "</td></tr>\n";
  }
  out += "</tbody>\n</table>\n";
  append_page_end(out, "");
  return out;
}

// ---- Entry pages ----------------------------------------------------------

namespace {

// "code pages", linked to the line of an entry's page.
std::string code_pages_link(int32_t line) { return link("../" + code_link(line), words(N_("pages de code"))); }

// An address as a routine's lists show it: its name as F gives it (the
// user's where there is one, else the tables' first) to its page, else the
// flow's label or the address to its line. names are the records' form:
// each whole, for shown_name to escape as the pages show names.
std::string place_link(const AtlasModel& model, const Names& names, int32_t address) {
  const std::string name = flow_name(*model.flow, names, address);
  if (is_named(model, address)) return link("../" + entry_page_of(address), shown_name(name));
  std::string text = name.empty() ? address_text(address) : name;
  int32_t line = line_holding(model, address);
  return line < 0 ? text : link("../" + code_link(line), text);
}

// A list of addresses after its heading, each as place_link shows it.
void append_places(std::string& out, const AtlasModel& model, const Names& names,
                   const std::vector<int32_t>& places) {
  for (size_t k = 0; k < places.size(); ++k)
    out += (k ? ", " : message_text(N_(" : "))) + place_link(model, names, places[k]);
}

const char* branch_words(FlowKind kind) {
  switch (kind) {
    case FlowKind::CALL: return message_text(N_("appel"));
    case FlowKind::JUMP: return message_text(N_("saut"));
    case FlowKind::CONDITIONAL_JUMP: return message_text(N_("saut conditionnel"));
    default: return message_text(N_("branchement"));
  }
}

// The routine as the flow analysis knows it, from what F reports of it: its
// start, its extent, who branches to it, what it calls and where it jumps
// to computed addresses.
void append_routine(std::string& out, const AtlasModel& model, const RoutineReport& report) {
  const FlowAnalysis& flow = *model.flow;
  const Routine& routine = *report.routine;
  // One moment's notes for the names of all its lists.
  const Names names = model.names().holding_notes().json_form();
  const size_t instructions = static_cast<size_t>(routine.instructions);
  const std::string start = place_link(model, names, routine.start);
  out += "<h2>" + words(N_("Routine")) + "</h2>\n<p>" +
         message_format(N_("%s en %s : %zu instruction%s de %s à %s."), start.c_str(),
                        address_text(routine.start).c_str(), instructions, plural(instructions),
                        address_text(routine.first).c_str(), address_text(routine.end - 1).c_str()) +
         "</p>\n";
  const std::vector<FlowBranch>& callers = report.callers;
  // One caller a row: hundreds of them (as for a routine that saves the
  // registers) would be a wall as a sentence.
  out += "<p id=\"callers\">" + message_format(N_("Branchements vers elle (%zu)"), callers.size());
  if (callers.empty()) {
    out += ".</p>\n";
  } else {
    std::string colon = message_text(N_(" : "));
    out += colon.substr(0, colon.find_last_not_of(' ') + 1) + "</p>\n<table class=\"callers\">\n<thead><tr><th>" +
           words(N_("Branchement")) + "</th><th>" + words(N_("En")) + "</th><th>" + words(N_("Dans la routine")) +
           "</th></tr></thead>\n<tbody>\n";
    for (size_t k = 0; k < callers.size() && k < MAX_BRANCHES_LISTED; ++k) {
      const FlowBranch& b = callers[k];
      out += std::string("<tr><td>") + branch_words(b.kind) + "</td><td>" +
             link("../" + code_link(line_holding(model, b.from)), address_text(b.from)) + "</td><td>";
      if (const Routine* from = flow.routine_of(b.from)) out += place_link(model, names, from->start);
      out += "</td></tr>\n";
    }
    out += "</tbody>\n</table>\n";
    if (callers.size() > MAX_BRANCHES_LISTED)
      out += "<p>" + message_format(N_("Et %zu de plus parmi les références."), callers.size() - MAX_BRANCHES_LISTED) +
             "</p>\n";
  }
  // The addresses it calls, each once: F's calls and jumps out, without
  // the jumps and without the calls out of the image, which have no place
  // to link to.
  std::vector<int32_t> calls;
  for (const FlowBranch& b : report.calls)
    if (b.kind == FlowKind::CALL && b.to < flow.size()) calls.push_back(b.to);
  std::sort(calls.begin(), calls.end());
  calls.erase(std::unique(calls.begin(), calls.end()), calls.end());
  out += "<p>" + (calls.empty() ? words(N_("Elle n'appelle rien"))
                                : message_format(N_("Adresses qu'elle appelle (%zu)"), calls.size()));
  append_places(out, model, names, calls);
  out += ".</p>\n";
  const std::vector<int32_t>& computed = report.computed;
  if (!computed.empty()) {
    out += "<p>" + message_format(N_("Sauts calculés (%zu)"), computed.size());
    append_places(out, model, names, computed);
    out += ".</p>\n";
  }
}

// The code at address: the instructions of its routine when the flow
// analysis reached it; else the linear listing up to the next named
// address, drawn as unknown where the analysis did not reach.
void append_code_listing(std::string& out, const AtlasModel& model, int32_t address, int32_t named) {
  const FlowAnalysis& flow = *model.flow;
  const Routine* routine = address < flow.size() && flow.class_at(address) == NibbleClass::INSTRUCTION
                               ? flow.routine_of(address)
                               : nullptr;
  if (routine) {
    // routine_of(address) is the routine, so the report is of it.
    RoutineReport report;
    routine_report(flow, address, report);
    append_routine(out, model, report);
  }
  int32_t stop = named_above(model, named);
  if (stop < 0 || stop > model.image_nibbles) stop = model.image_nibbles;
  if (routine) stop = routine->end;
  out += "<h2>" + words(N_("Code")) + "</h2>\n<pre>";
  LineStyle style{"../", false};
  int lines = 0;
  int32_t at = address;
  if (routine) {
    // Its instructions in address order; others' code between them is left
    // to the code pages.
    for (auto it = std::lower_bound(model.lines.begin(), model.lines.end(), address);
         it != model.lines.end() && *it < stop && lines < MAX_ENTRY_LINES; ++it) {
      at = *it;
      if (span_holding(model, at).kind != SpanKind::CODE || flow.routine_of(at) != routine) continue;
      at = append_listing_line(out, model, at, style);
      ++lines;
    }
  } else {
    while (at < stop && lines < MAX_ENTRY_LINES) {
      style.unknown = span_holding(model, at).kind == SpanKind::UNKNOWN;
      at = append_listing_line(out, model, at, style);
      ++lines;
    }
  }
  out += "</pre>\n<p class=\"muted\">";
  const std::string pages = code_pages_link(line_holding(model, address));
  const size_t count = static_cast<size_t>(lines);
  if (at < stop)
    out += message_format(N_("Les %d premières lignes ; le code continue dans les %s."), MAX_ENTRY_LINES,
                          pages.c_str());
  else if (routine)
    out += message_format(N_("%zu ligne%s, jusqu'à la fin de la routine. Le même endroit dans les %s."), count,
                          plural(count), pages.c_str());
  else
    out += message_format(N_("%zu ligne%s, jusqu'à la prochaine adresse nommée. Le même endroit dans les %s."),
                          count, plural(count), pages.c_str());
  out += "</p>\n";
}

void append_same_place(std::string& out, const AtlasModel& model, int32_t address) {
  if (int32_t line = line_holding(model, address); line >= 0)
    out += "<p class=\"muted\">" +
           message_format(N_("Le même endroit dans les %s."), code_pages_link(line).c_str()) +
           "</p>\n";
}

// A primitive code object: the five nibbles at its address point just past
// them, to its code.
bool is_primitive(const AtlasModel& model, int32_t address) {
  return address + 5 < model.image_nibbles && model.image().read_value(address, 5) == address + 5;
}

std::string reference_page_of(int32_t address, size_t page) {
  return "entry/" + address_text(address) + "-" + std::to_string(page + 1) + ".html";
}

// The links to the pages of a long list of references, page 1 being the
// entry's own.
std::string reference_pages_nav(int32_t address, size_t pages, size_t current) {
  std::string nav = "<nav class=\"pages\">" + words(N_("Pages de références :"));
  for (size_t k = 0; k < pages; ++k) {
    std::string number = std::to_string(k + 1);
    if (k == current)
      nav += " <strong>" + number + "</strong>";
    else
      nav += " " + link("../" + (k == 0 ? entry_page_of(address) : reference_page_of(address, k)), number);
  }
  return nav + "</nav>\n";
}

void append_references_part(std::string& out, const References& references, int32_t address, size_t page) {
  size_t total = references.lines.size();
  size_t pages = std::max<size_t>(1, (total + REFERENCES_PER_PAGE - 1) / REFERENCES_PER_PAGE);
  size_t first = page * REFERENCES_PER_PAGE, last = std::min(total, first + REFERENCES_PER_PAGE);
  const size_t pointers = total - references.code;
  out += "<p>" + message_format(N_("%zu référence%s : %zu dans le code, %zu pointeur%s"), total, plural(total),
                                references.code, pointers, plural(pointers));
  if (pages > 1)
    out += message_format(N_(" ; de %zu à %zu ici."), first + 1, last) + "</p>\n" +
           reference_pages_nav(address, pages, page);
  else
    out += ".</p>\n";
  out += "<pre id=\"references\">";
  for (size_t k = first; k < last; ++k) out += references.lines[k] + '\n';
  out += "</pre>\n";
  if (pages > 1) out += reference_pages_nav(address, pages, page);
}

void append_heading(std::string& out, const AtlasModel& model, int32_t address) {
  std::vector<std::string> names = marked_names_at(model, address);
  out += "<h1>";
  for (size_t k = 0; k < names.size(); ++k) out += (k ? "<br>" : "") + shown_name(names[k]);
  out += "</h1>\n<p class=\"address\">" + address_text(address) + "</p>\n";
}

std::string page_title(const AtlasModel& model, int32_t address) {
  return typed_text_shown((marked_names_at(model, address).front() + " " + address_text(address)).c_str());
}


}  // namespace

std::vector<PageFile> entry_pages(const AtlasModel& model, int32_t address, bool has_graphic) {
  std::string out;
  append_page_start(out, page_title(model, address), "../");
  append_heading(out, model, address);

  if (address >= model.image_nibbles) {
    out += "<p class=\"muted\">" + words(N_("Cette adresse est au-delà de la fin de l'image.")) + "</p>\n";
  } else if (is_object_prolog(model.image().read_value(address, 5))) {
    out += "<h2>" + words(N_("Objet")) + "</h2>\n";
    if (has_graphic) out += "<p>" + graphic_image(model.image(), address, "../") + "</p>\n";
    out += "<pre>";
    append_object_display(out, model, address, LineStyle{"../", false});
    out += "</pre>\n";
    append_same_place(out, model, address);
  } else if (is_primitive(model, address)) {
    // The display's first line says what it is; its code is listed here
    // with the labels and links of the code pages, not as the display
    // pages it.
    out += "<h2>" + words(N_("Objet")) + "</h2>\n<pre>";
    append_object_display(out, model, address, LineStyle{"../", false});
    out += "</pre>\n";
    append_code_listing(out, model, address + 5, address);
  } else {
    append_code_listing(out, model, address, address);
  }

  References references = find_rendered_references(model, address);
  out += "<h2>" + words(N_("Références")) + "</h2>\n";
  append_references_part(out, references, address, 0);
  append_page_end(out, "../");

  std::vector<PageFile> pages;
  pages.push_back({entry_page_of(address), std::move(out)});
  for (size_t page = 1; page * REFERENCES_PER_PAGE < references.lines.size(); ++page) {
    std::string more;
    append_page_start(more, message_format(N_("%s références %zu"), page_title(model, address).c_str(), page + 1),
                      "../");
    append_heading(more, model, address);
    more += "<h2>" + words(N_("Références")) + "</h2>\n";
    append_references_part(more, references, address, page);
    append_page_end(more, "../");
    pages.push_back({reference_page_of(address, page), std::move(more)});
  }
  return pages;
}

// ---- The index ------------------------------------------------------------

namespace {

// A file by its name alone: the folders it was read from are the user's
// business, not the site's, which is made to be passed on.
std::string file_name(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

const char* mark_of(const AtlasEntry& entry) { return table_mark(entry.table); }

}  // namespace

std::string notes_copy(const AtlasModel& model) {
  const NotesDocument& doc = *model.notes;
  if (doc.set.notes.empty() && doc.kept.empty()) return "";
  return format_notes(doc, model.workspace->notes().image);
}

namespace {

// Which notes the atlas shows: their file, their count and a digest of the
// copy that goes with the atlas, which --notes reads as it reads the file.
std::string notes_paragraph(const AtlasModel& model, const AtlasFiles& files, const std::string& copy) {
  const std::string file = "<code>" + html_text(file_name(files.notes)) + "</code>";
  if (copy.empty()) return "<p>" + message_format(N_("Aucune note de l'utilisateur (%s)."), file.c_str()) + "</p>\n";
  const size_t count = model.notes->set.notes.size();
  char crc[16];
  std::snprintf(crc, sizeof crc, "%08X", static_cast<unsigned>(crc32_of(copy.data(), copy.size())));
  return "<p id=\"notes\">" +
         message_format(N_("Les notes de cet atlas : %s, %zu note%s (CRC-32 %s), copiées dans %s, que %s lit."),
                        file.c_str(), count, plural(count), crc, link(NOTES_COPY, NOTES_COPY).c_str(),
                        ("<code>zarnik --notes " + std::string(NOTES_COPY) + "</code>").c_str()) +
         "</p>\n";
}

}  // namespace

std::string index_page(const AtlasModel& model, const AtlasFiles& files, size_t graphics, const std::string& notes) {
  const std::string image = file_name(files.image);
  std::string out;
  const std::string title = message_format(N_("Atlas de %s"), image.c_str());
  append_page_start(out, title, "");
  out += "<h1>" + html_text(title) + "</h1>\n<p>";
  out += message_format(N_("L'image %s : %d octets, %d quartets, adresses de 00000 à %s."),
                        ("<code>" + html_text(image) + "</code>").c_str(), model.image_nibbles / 2,
                        model.image_nibbles, address_text(model.image_nibbles > 0 ? model.image_nibbles - 1 : 0).c_str());
  out += "</p>\n";
  size_t counts[3] = {0, 0, 0};
  for (const AtlasEntry& entry : model.entries) ++counts[entry.table];
  out += "<table>\n";
  const char* kinds[2] = {N_("entrées supportées (=)"), N_("entrées non supportées (_)")};
  for (int table = 0; table < 2; ++table)
    out += "<tr><td><code>" + html_text(file_name(files.entries[table])) + "</code></td><td>" + words(kinds[table]) +
           "</td><td>" + std::to_string(counts[table]) + "</td></tr>\n";
  if (counts[OTHER_NAMES] > 0)
    out += "<tr><td><code>" + html_text(file_name(files.notes)) + "</code></td><td>" + words(N_("vos noms (~)")) + "</td><td>" +
           std::to_string(counts[OTHER_NAMES]) + "</td></tr>\n";
  out += "</table>\n" + notes_paragraph(model, files, notes);
  out += "<nav class=\"pages\">" + link(CODE_PAGES_PAGE, words(N_("Pages de code"))) + " " +
         link(GRAPHICS_PAGE, html_text(message_format(N_("Graphiques (%zu)"), graphics))) + "</nav>\n";
  out += "<h2>" + words(N_("Noms")) + "</h2>\n<p class=\"muted\">" +
         message_format(N_("La case du haut trouve un nom (avec ou sans sa marque), un motif de %s et %s ou une "
                           "partie de noms, une adresse (%s, %s) ou une étiquette ; la liste se resserre à mesure "
                           "que vous tapez."),
                        "<code>*</code>", "<code>?</code>", "<code>0679B</code>", "<code>#0679B</code>") +
         " <span id=\"shown\"></span></p>\n";
  const std::string head = "<thead><tr><th>" + words(N_("Marque")) + "</th><th>" + words(N_("Nom")) + "</th><th>" +
                           words(N_("Adresse")) + "</th></tr></thead>\n";
  out += "<table id=\"found\" class=\"names\" hidden>\n" + head + "<tbody></tbody>\n</table>\n";
  out += "<div id=\"all\"><table id=\"names\" class=\"names\">\n" + head + "<tbody>\n";
  const std::string none = words(N_("aucune"));
  for (const AtlasEntry& entry : model.entries) {
    out += "<tr><td>";
    out += mark_of(entry);
    out += "</td><td>";
    if (entry.address >= 0)
      out += link(entry_page_of(entry.address), shown_name(entry.name)) + "</td><td>" + address_text(entry.address);
    else
      out += shown_name(entry.name) + "</td><td class=\"muted\">" + none;
    out += "</td></tr>\n";
  }
  out += "</tbody>\n</table></div>\n";
  append_page_end(out, "");
  return out;
}

// names.js: what the find box searches, built here once rather than read
// from a page's elements: each name as the index shows it, its mark and
// its address.
std::string names_script(const AtlasModel& model) {
  // The value is JSON as well, so that tools other than the find box can
  // read it.
  std::string out = "window.ATLAS = {\"nibbles\": " + std::to_string(model.image_nibbles) +
                    ", \"page\": " + std::to_string(CODE_PAGE_NIBBLES) + ", \"words\": {";
  // The find box's own texts, in the language of the pages; it puts the
  // numbers in place of the words in braces.
  const std::pair<const char*, const char*> texts[] = {
      {"all", N_("{n} noms.")},
      {"found", N_("{found} sur {n} noms")},
      {"nothing", N_("Aucun nom trouvé parmi les {n}")},
      {"first", N_(", les {limit} premiers affichés")},
      {"place", N_(" ; Entrée mène à l'adresse {address}")},
      {"none", N_("aucune")},
  };
  for (const auto& [key, text] : texts) {
    if (key != texts[0].first) out += ", ";
    out += std::string("\"") + key + "\": ";
    append_js_string(out, message_text(text));
  }
  out += "}, \"names\": [";
  const char* separator = "\n";
  for (const AtlasEntry& entry : model.entries) {
    out += separator;
    out += '[';
    append_js_string(out, typed_text_shown(entry.name.c_str()));
    out += std::string(", \"") + mark_of(entry) + "\", " + std::to_string(entry.address) + "]";
    separator = ",\n";
  }
  out += "\n]};\n";
  return out;
}
