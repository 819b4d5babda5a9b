// Shared by the atlas's pages: the entries, the layout of the linear
// listing, and the rendering of a listing line as HTML.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "disasm/disasm.h"
#include "workspace/workspace.h"

struct AtlasEntry {
  std::string name;  // as the entries file writes it
  int32_t address;   // -1 when its line gives none
  int table;
};

struct AtlasModel {
  // The workspace the atlas shows.
  const Workspace* workspace = nullptr;
  int32_t image_nibbles = 0;
  std::vector<AtlasEntry> entries;       // in the order of the name index
  std::vector<int32_t> named_addresses;  // ascending, each once, all >= 0
  // (address, index into entries) of the named entries in address order;
  // at one address the supported ones in file order, then the unsupported.
  std::vector<std::pair<int32_t, int>> by_address;
  // Where the lines of the linear listing (D 0) begin.
  std::vector<bool> line_starts;

  const RomImage& image() const { return workspace->image(); }
  const EntryTables& tables() const { return workspace->entries(); }
  // The code of the pages is listed as D -l lists it.
  Listing listing() const { return Listing{*workspace, true}; }
};

// Reads both tables of the workspace and lays out the linear listing.
void build_model(AtlasModel& model, const Workspace& workspace, int32_t image_nibbles);

// The line of the linear listing that holds address, or -1 when address
// lies outside the image.
int32_t line_holding(const AtlasModel& model, int32_t address);

// The nearest named address at or below address, or -1.
int32_t named_at_or_below(const AtlasModel& model, int32_t address);

// The next named address above address, or -1.
int32_t named_above(const AtlasModel& model, int32_t address);

// The marks and names of an address, one "=NAME" or "_NAME" each.
std::vector<std::string> marked_names_at(const AtlasModel& model, int32_t address);

// A name as a page shows it: control characters escaped as the displays
// escape them, then the whole escaped for HTML.
std::string shown_name(const std::string& name);

// How a listing line is rendered: root is the path from the page to the
// atlas's folder; anchors gives every line an id named by its address.
struct LineStyle {
  const char* root;
  bool anchors;
};

// A span of a line made a link.
struct Link {
  size_t begin;
  size_t end;
  std::string href;
  const char* css = nullptr;  // its class, if any
};

// The operands of the instruction at address, as they show in its listing
// line text from position from on, as links: those that name an entry to
// the entry's page, other addresses within the image to their line.
void link_operands(const AtlasModel& model, const std::string& text, size_t from, int32_t address,
                   const char* root, std::vector<Link>& links);

// text, escaped, with the links' spans made links (a link that overlaps
// an earlier one is left out).
void append_linked(std::string& out, const std::string& text, std::vector<Link>& links);

// The listing line of the instruction at address, as the listing prints it
// (its label lines included), as HTML: operands that name an entry link to
// the entry's page, other operand addresses within the image to their line.
// Returns the address of the next instruction.
int32_t append_listing_line(std::string& out, const AtlasModel& model, int32_t address,
                            const LineStyle& style);

// ---- Provided by the pages that need the other subsystems ----------------

struct Site;

// The references to address, as X finds them, each linked to its line and
// to the entry that holds it.
void append_references(std::string& out, const AtlasModel& model, int32_t address);

// Every well-formed graphic of the image as a PNG file, and graphics.html;
// their addresses, ascending, in *graphics.
bool write_graphics(Site& site, const AtlasModel& model, std::vector<int32_t>* graphics, std::string* failure);

// The <img> of the picture of the graphic at address, written by
// write_graphics.
std::string graphic_image(const RomImage& image, int32_t address, const char* root);
