// The atlas's pages and the order they are written in.
#include "atlas/atlas.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>

#include "atlas/atlas_internal.h"
#include "atlas/html.h"
#include "atlas/site.h"
#include "disasm/disasm.h"
#include "entries/entries.h"
#include "objects/objects.h"
#include "platform/cleanup.h"
#include "platform/console.h"
#include "platform/messages.h"
#include "platform/progress.h"
#include "rom/rom.h"

namespace {

// An entry's own code listing stops here even when the next name is far.
constexpr int MAX_ENTRY_LINES = 400;

const char STYLE[] = R"css(:root {
  color-scheme: light dark;
  --bg: #ffffff; --fg: #1d1d1f; --muted: #6b6b70; --link: #0b57d0; --rule: #d8d8dc;
  --mark: #fff1a8; --label: #7a3e00;
}
@media (prefers-color-scheme: dark) {
  :root {
    --bg: #15171a; --fg: #e3e3e6; --muted: #9a9aa2; --link: #8ab4f8; --rule: #33363b;
    --mark: #4d4300; --label: #f0b36b;
  }
}
body { background: var(--bg); color: var(--fg); margin: 1.5em 2em;
       font-family: system-ui, -apple-system, "Segoe UI", sans-serif; line-height: 1.4; }
a { color: var(--link); text-decoration: none; }
a:hover { text-decoration: underline; }
pre, code, table.names, .address { font-family: ui-monospace, "DejaVu Sans Mono", Menlo, Consolas, monospace; }
pre { line-height: 1.3; overflow-x: auto; }
pre span[id]:target { background: var(--mark); }
.label, .label a { color: var(--label); }
nav { margin-bottom: 1em; color: var(--muted); }
nav a { margin-right: 1em; }
h1 { font-size: 1.4em; margin: .3em 0; }
h2 { font-size: 1.1em; margin: 1.2em 0 .3em; border-bottom: 1px solid var(--rule); }
.muted { color: var(--muted); }
table { border-collapse: collapse; }
td, th { padding: .1em .8em .1em 0; text-align: left; vertical-align: top; }
table.names td:first-child { color: var(--muted); }
input[type=search] { font: inherit; padding: .3em .5em; width: 20em; max-width: 90%; }
img.graphic { image-rendering: pixelated; background: #fff; border: 1px solid var(--rule); }
)css";

// Typed into the search box, the name index keeps the names that hold it,
// case ignored.
const char SEARCH_SCRIPT[] = R"js(<script>
(function () {
  var box = document.getElementById('search');
  var rows = document.getElementById('names').tBodies[0].rows;
  var count = document.getElementById('shown');
  var names = [];
  for (var i = 0; i < rows.length; i++) names.push(rows[i].cells[1].textContent.toLowerCase());
  function filter() {
    var wanted = box.value.toLowerCase(), shown = 0;
    for (var i = 0; i < rows.length; i++) {
      var keep = names[i].indexOf(wanted) >= 0;
      rows[i].hidden = !keep;
      if (keep) shown++;
    }
    count.textContent = shown + ' of ' + rows.length + ' names';
  }
  box.addEventListener('input', filter);
  filter();
})();
</script>
)js";

void report(const std::string& failure) { print_failure("%s\n", failure.c_str()); }

std::string count_text(size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// ---- Code pages -----------------------------------------------------------

std::string code_page(const AtlasModel& model, int32_t page, int32_t* next_line) {
  int32_t end = std::min<int64_t>(static_cast<int64_t>(page) + CODE_PAGE_NIBBLES, model.image_nibbles);
  std::string title = "Code " + address_text(page) + "-" + address_text(end - 1);
  std::string out;
  append_page_start(out, title, "../");
  std::string nav = "<nav><a href=\"../index.html\">Index</a>";
  if (page > 0) nav += "<a href=\"" + address_text(page - CODE_PAGE_NIBBLES) + ".html\">Previous</a>";
  if (end < model.image_nibbles) nav += "<a href=\"" + address_text(page + CODE_PAGE_NIBBLES) + ".html\">Next</a>";
  nav += "</nav>\n";
  out += nav;
  out += "<h1>" + html_text(title) + "</h1>\n<pre>";
  LineStyle style{"../", true};
  int32_t address = *next_line;
  while (address < end) address = append_listing_line(out, model, address, style);
  *next_line = address;
  out += "</pre>\n" + nav;
  append_page_end(out);
  return out;
}

// ---- Entry pages ----------------------------------------------------------

void append_code_listing(std::string& out, const AtlasModel& model, int32_t address) {
  int32_t stop = named_above(model, address);
  if (stop < 0 || stop > model.image_nibbles) stop = model.image_nibbles;
  out += "<h2>Code</h2>\n<pre>";
  LineStyle style{"../", false};
  int lines = 0;
  int32_t at = address;
  while (at < stop && lines < MAX_ENTRY_LINES) {
    at = append_listing_line(out, model, at, style);
    ++lines;
  }
  out += "</pre>\n<p class=\"muted\">";
  if (at < stop)
    out += "The first " + std::to_string(MAX_ENTRY_LINES) + " lines; the code goes on in the ";
  else
    out += count_text(static_cast<size_t>(lines), "line", "lines") + ", up to the next named address. The same place in the ";
  out += "<a href=\"../" + code_link(line_holding(model, address)) + "\">code pages</a>.</p>\n";
}

std::string entry_page(const AtlasModel& model, int32_t address, bool has_graphic) {
  std::vector<std::string> names = marked_names_at(model, address);
  std::string title = names.front() + " " + address_text(address);
  std::string out;
  append_page_start(out, typed_text_shown(title.c_str()), "../");
  out += "<nav><a href=\"../index.html\">Index</a>";
  if (int32_t line = line_holding(model, address); line >= 0)
    out += "<a href=\"../" + code_link(line) + "\">Code pages</a>";
  out += "</nav>\n<h1>";
  for (size_t k = 0; k < names.size(); ++k) out += (k ? "<br>" : "") + shown_name(names[k]);
  out += "</h1>\n<p class=\"address\">" + address_text(address) + "</p>\n";

  if (address >= model.image_nibbles) {
    out += "<p class=\"muted\">This address lies beyond the end of the image.</p>\n";
  } else if (is_object_prolog(model.image().read_value(address, 5))) {
    DisplayState display(model.listing());
    start_capture();
    show_object(display, address, true);
    std::string shown = take_capture();
    out += "<h2>Object</h2>\n";
    if (has_graphic) out += "<p>" + graphic_image(model.image(), address, "../") + "</p>\n";
    out += "<pre>" + html_text(shown) + "</pre>\n";
    if (int32_t line = line_holding(model, address); line >= 0)
      out += "<p class=\"muted\">The same place in the <a href=\"../" + code_link(line) +
             "\">code pages</a>.</p>\n";
  } else {
    append_code_listing(out, model, address);
  }
  append_references(out, model, address);
  append_page_end(out);
  return out;
}

// ---- The index ------------------------------------------------------------

// A file by its name alone: the folders it was read from are the user's
// business, not the site's, which is made to be passed on.
std::string file_name(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string index_page(const AtlasModel& model, const AtlasFiles& files, size_t graphics) {
  const std::string image = file_name(files.image);
  std::string out;
  append_page_start(out, "Atlas of " + image, "");
  out += "<h1>Atlas of " + html_text(image) + "</h1>\n";
  out += "<p>The image <code>" + html_text(image) + "</code>: " + std::to_string(model.image_nibbles / 2) +
         " bytes, " + std::to_string(model.image_nibbles) + " nibbles, addresses 00000 to " +
         address_text(model.image_nibbles > 0 ? model.image_nibbles - 1 : 0) + ".</p>\n";
  size_t counts[2] = {0, 0};
  for (const AtlasEntry& entry : model.entries) ++counts[entry.table];
  out += "<table>\n";
  const char* kinds[2] = {"supported entries (=)", "unsupported entries (_)"};
  for (int table = 0; table < 2; ++table)
    out += "<tr><td><code>" + html_text(file_name(files.entries[table])) + "</code></td><td>" + kinds[table] +
           "</td><td>" + std::to_string(counts[table]) + "</td></tr>\n";
  out += "</table>\n";
  out += "<nav><a href=\"" + code_page_of(0) + "\">Code pages</a><a href=\"graphics.html\">Graphics (" +
         std::to_string(graphics) + ")</a></nav>\n";
  out += "<h2>Names</h2>\n<p><input id=\"search\" type=\"search\" placeholder=\"Part of a name\" "
         "autocomplete=\"off\" autofocus> <span id=\"shown\" class=\"muted\"></span></p>\n";
  out += "<table id=\"names\" class=\"names\">\n<thead><tr><th>Mark</th><th>Name</th><th>Address</th>"
         "</tr></thead>\n<tbody>\n";
  for (const AtlasEntry& entry : model.entries) {
    out += "<tr><td>";
    out += entry.table == TABLE_SUPPORTED ? "=" : "_";
    out += "</td><td>";
    if (entry.address >= 0)
      out += "<a href=\"" + entry_page_of(entry.address) + "\">" + shown_name(entry.name) + "</a></td><td>" +
             address_text(entry.address);
    else
      out += shown_name(entry.name) + "</td><td class=\"muted\">none";
    out += "</td></tr>\n";
  }
  out += "</tbody>\n</table>\n";
  out += SEARCH_SCRIPT;
  append_page_end(out);
  return out;
}

// A signal that asked the program to end stops the build at the next page.
bool stopped() { return stop_signal() != 0; }

bool write_pages(Site& site, const AtlasModel& model, const AtlasFiles& files) {
  std::string failure;
  bool ok = site_make_folder(site, "code", &failure) && site_make_folder(site, "entry", &failure) &&
            site_make_folder(site, "graphic", &failure) && site_write(site, "style.css", STYLE, &failure);

  std::vector<int32_t> graphics;
  if (ok) ok = write_graphics(site, model, &graphics, &failure);

  int32_t next_line = 0;
  int pages = (model.image_nibbles + CODE_PAGE_NIBBLES - 1) / CODE_PAGE_NIBBLES;
  for (int k = 0; ok && !stopped() && k < pages; ++k) {
    show_progress(message_format(N_("atlas : pages de code %d/%d"), k + 1, pages));
    int32_t page = k * CODE_PAGE_NIBBLES;
    ok = site_write(site, code_page_of(page), code_page(model, page, &next_line), &failure);
  }

  size_t count = model.named_addresses.size();
  for (size_t k = 0; ok && !stopped() && k < count; ++k) {
    if (k % 64 == 0 || k + 1 == count)
      show_progress(message_format(N_("atlas : pages des entrées %zu/%zu"), k + 1, count));
    int32_t address = model.named_addresses[k];
    bool has_graphic = std::binary_search(graphics.begin(), graphics.end(), address);
    ok = site_write(site, entry_page_of(address), entry_page(model, address, has_graphic), &failure);
  }

  if (ok && !stopped()) ok = site_write(site, "index.html", index_page(model, files, graphics.size()), &failure);
  end_progress();
  if (!ok) report(failure);
  return ok && !stopped();
}

}  // namespace

// "62,9 Mo": the size as the closing line gives it, in decimal megabytes
// with a decimal comma, as French writes them (in English "62.9 MB").
std::string size_text(uint64_t bytes) {
  uint64_t tenths = (bytes + 50000) / 100000;
  return message_format(N_("%llu,%llu Mo"), static_cast<unsigned long long>(tenths / 10),
                        static_cast<unsigned long long>(tenths % 10));
}

int write_atlas(const Workspace& workspace, const char* dir, const AtlasFiles& files) {
  // Caught before the folder is made: from then on an interrupted build
  // removes it before it ends.
  catch_stop_signals();
  Site site;
  std::string failure;
  if (!site_open(site, dir, &failure)) {
    release_stop_signals();
    report(failure);
    return 1;
  }
  AtlasModel model;
  // The listing, like every read, sees the image's nibbles and zeros beyond
  // them; the atlas covers the nibbles, up to the 32-bit address range.
  int64_t nibbles = workspace.image().nibbles();
  build_model(model, workspace, static_cast<int32_t>(nibbles < INT32_MAX ? nibbles : INT32_MAX));
  bool ok = write_pages(site, model, files);
  if (ok && !site_commit(site, &failure)) {
    report(failure);
    ok = false;
  }
  site_abandon(site);
  if (int sig = stop_signal(); sig != 0 && !site.committed) end_by_signal(sig);
  release_stop_signals();
  if (ok)
    finish_progress(message_format(N_("Atlas : %s (%llu fichiers, %s)"),
                                   (std::filesystem::path(site.target) / "index.html").c_str(),
                                   static_cast<unsigned long long>(site.files.load()),
                                   size_text(site.bytes).c_str()));
  return ok ? 0 : 1;
}
