// Shared by the atlas's pages: the entries, the layout of the linear
// listing, and the rendering of a listing line as HTML.
#pragma once

#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "atlas/site.h"
#include "disasm/disasm.h"
#include "disasm/listing_record.h"
#include "entries/names.h"
#include "objects/picture.h"
#include "workspace/workspace.h"

struct AtlasEntry {
  std::string name;  // as the entries file writes it
  int32_t address;   // -1 when its line gives none
  int table;         // TABLE_SUPPORTED, TABLE_UNSUPPORTED or OTHER_NAMES
};

class FlowAnalysis;
struct NotesDocument;

// What a stretch of the code pages shows: the code that the flow analysis
// reached, RPL objects that its walk reached (as the object display shows
// them), or the nibbles that neither reached, decoded as the linear listing
// would decode them and drawn as unknown.
enum class SpanKind : uint8_t { CODE, OBJECT, UNKNOWN };

struct CodeSpan {
  int32_t start;
  int32_t end;
  SpanKind kind;
};

// The mark of an entry's table: "=", "_", or "~" for the user's names
// (OTHER_NAMES, the table that the names' lists give them).
const char* table_mark(int table);

struct AtlasModel {
  // The workspace the atlas shows.
  const Workspace* workspace = nullptr;
  int32_t image_nibbles = 0;
  std::vector<AtlasEntry> entries;       // in the order of the name index
  std::vector<int32_t> named_addresses;  // ascending, each once, all >= 0
  // The user's notes that the atlas shows (never null), and the addresses
  // that must begin a line of the code pages so that their labels and
  // comments show: the named ones and those with a comment, ascending.
  std::shared_ptr<const NotesDocument> notes;
  std::vector<int32_t> line_starts;
  // (address, index into entries) of the named entries in address order;
  // at one address the supported ones in file order, then the unsupported.
  std::vector<std::pair<int32_t, int>> by_address;
  const FlowAnalysis* flow = nullptr;
  // The code pages: their spans, ascending and covering the image, and
  // where each of their lines begins, ascending.
  std::vector<CodeSpan> spans;
  std::vector<int32_t> lines;

  const RomImage& image() const { return workspace->image(); }
  const Names& names() const { return workspace->names(); }
  // The code of the pages is listed as D -l lists it.
  Listing listing() const { return Listing{*workspace, true}; }
};

// Reads both tables of the workspace and lays out the code pages with its
// flow analysis.
void build_model(AtlasModel& model, const Workspace& workspace, int32_t image_nibbles);

// Fills the spans and the lines of the model's code pages (layout.cpp).
void lay_out_code_pages(AtlasModel& model, const FlowAnalysis& flow);

// The line of the code pages that holds address, or -1 when address lies
// outside the image.
int32_t line_holding(const AtlasModel& model, int32_t address);

// The span of the code pages that holds address (within the image).
const CodeSpan& span_holding(const AtlasModel& model, int32_t address);

// The label that the flow analysis gives an address that no table names
// ("SUB_06076", "L_06086"), or "".
std::string flow_label(const AtlasModel& model, int32_t address);

// Whether an entry names address.
bool is_named(const AtlasModel& model, int32_t address);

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
// atlas's folder; anchors gives every line an id named by its address;
// unknown draws it as nibbles that the flow analysis did not reach.
struct LineStyle {
  const char* root;
  bool anchors;
  bool unknown = false;
  // When not 0: the line shows only that many nibbles, too few for the
  // instruction that they begin.
  int nibbles = 0;
};

// A span of a line made a link.
struct Link {
  size_t begin;
  size_t end;
  std::string href;
  const char* css = nullptr;  // its class, if any
};

// The user's comment lines ("; " and the comment, each ending its line) as
// HTML, above the line they belong to.
void append_comments(std::string& out, const std::string& lines);

// The links of the operands of a record's line, placed in the line as the
// listing writes it: a value shown by its names to the entry's page, one
// shown by its digits to the line that holds it.
void link_record_operands(const AtlasModel& model, const ListingRecord& record, const char* root,
                          std::vector<Link>& links);

// text, escaped, with the links' spans made links (a link that overlaps
// an earlier one is left out).
void append_linked(std::string& out, const std::string& text, std::vector<Link>& links);

// The listing line of the instruction at address, as the listing prints it
// (its label lines included), as HTML: operands that name an entry link to
// the entry's page, other operand addresses within the image to their line.
// Returns the address of the next instruction.
int32_t append_listing_line(std::string& out, const AtlasModel& model, int32_t address,
                            const LineStyle& style);

// The display of the object at address as HTML, from its records: each
// line's address to its line in the code pages, the pointer or prolog of an
// object line, and the name shown after it, to its entry's page when it is
// named and else to its line; the code of code objects as listing lines,
// their labels to their entries. A primitive shows its line alone.
// With anchors, only the lines that belong to [from, to) (a line without
// an address belongs with the one before it), each with its anchor.
void append_object_display(std::string& out, const AtlasModel& model, int32_t address, const LineStyle& style,
                           int32_t from = 0, int32_t to = INT32_MAX);

// The lines of the code pages from from up to to, as HTML.
void append_code_lines(std::string& out, const AtlasModel& model, int32_t from, int32_t to, const LineStyle& style);

// ---- Provided by the pages that need the other subsystems ----------------


// The references to address, as X finds them: one line of HTML each, in X's
// order, linked to its line and to the entry that holds it; and how many
// are in the code.
struct References {
  std::vector<std::string> lines;
  size_t code = 0;
};
References find_rendered_references(const AtlasModel& model, int32_t address);

// A well-formed graphic of the image, and its picture as a PNG file (empty
// when it has no pixel).
struct AtlasGraphic {
  int32_t address;
  GraphicShape shape;
  std::string png;
};

// Every well-formed graphic of the image, ascending.
std::vector<AtlasGraphic> find_graphics(const AtlasModel& model);
// Whether a graphic with a picture lies at address.
bool has_picture(const std::vector<AtlasGraphic>& graphics, int32_t address);

// The pictures and graphics.html.
bool write_graphics(Site& site, const AtlasModel& model, const std::vector<AtlasGraphic>& graphics,
                    std::string* failure);

// The <img> of the picture of the graphic at address, written by
// write_graphics.
std::string graphic_image(const RomImage& image, int32_t address, const char* root);

// style.css and find.js.
bool write_assets(Site& site, std::string* failure);
