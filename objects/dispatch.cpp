// The dispatcher: recognises an object by its prolog and hands it to the
// display of its kind; pointers, primitives, the O display and the R walk.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "disasm/disasm.h"
#include "names/names.h"
#include "entries/names.h"
#include "objects/atomic.h"
#include "objects/composite.h"
#include "objects/display.h"
#include "objects/fields.h"
#include "objects/graphics.h"
#include "objects/objects.h"
#include "objects/prologs.h"
#include "platform/console.h"
#include "platform/json.h"
#include "platform/messages.h"
#include "platform/pager.h"
#include "rom/rom.h"

namespace {

const char MSG_TOO_DEEP[] = N_("Objet imbriqué trop profondément : affichage arrêté\n");
const char MSG_OUTSIDE[] = N_("Adresse hors de la mémoire : affichage arrêté\n");
const char MSG_DUP_END[] = N_("DupAndThen jusqu'à la fin de la mémoire : affichage arrêté\n");
const char MSG_NOT_BEYOND[] = N_("Adresse suivante %05lX pas au-delà de l'objet : parcours arrêté\n");
const char MSG_END_OF_SPACE[] = N_("Fin de l'espace d'adresses : parcours arrêté\n");

// Real objects nest a few levels deep (seven at most in a 48G ROM); a run
// of prologs in data that is no object would nest without end.
constexpr int MAX_NESTING = 64;


using Show = int32_t (*)(DisplayState&, int32_t);

struct Kind {
  int32_t prolog;
  Show show;
  // What a pointer to an object of this kind shows after its arrow; nullptr
  // for the kinds shown whole there (no composite is ever expanded).
  const char* pointer_text;
  // What the records of --json call the kind.
  const char* record_name;
};

// clang-format off
// In the order the prolog is tested.
const Kind KINDS[] = {
    {PROLOG_SYSTEM_BINARY,    show_system_binary,    nullptr,       "system binary"},
    {PROLOG_REAL,             show_real,             nullptr,       "real"},
    {PROLOG_EXTENDED_REAL,    show_extended_real,    nullptr,       "extended real"},
    {PROLOG_COMPLEX,          show_complex,          nullptr,       "complex"},
    {PROLOG_EXTENDED_COMPLEX, show_extended_complex, nullptr,       "extended complex"},
    {PROLOG_CHARACTER,        show_character,        nullptr,       "character"},
    {PROLOG_ARRAY,            show_array,            "(array)\n",   "array"},
    {PROLOG_STRING,           show_string,           nullptr,       "string"},
    {PROLOG_HEX_STRING,       show_hex_string,       "(binary)\n",  "hex string"},
    {PROLOG_LIST,             show_list,             "(list)\n",    "list"},
    {PROLOG_DIRECTORY,        show_directory,        "(dir)\n",     "directory"},
    {PROLOG_SYMBOLIC,         show_symbolic,         "(algebr)\n",  "symbolic"},
    {PROLOG_PROGRAM,          show_program,          "(prog)\n",    "program"},
    {PROLOG_CODE,             show_code,             "(code)\n",    "code"},
    {PROLOG_GLOBAL_NAME,      show_global_name,      nullptr,       "global name"},
    {PROLOG_LOCAL_NAME,       show_local_name,       nullptr,       "local name"},
    {PROLOG_ROM_POINTER,      show_rom_pointer,      nullptr,       "rom pointer"},
    {PROLOG_LINKED_ARRAY,     show_linked_array,     "(larray)\n",  "linked array"},
    {PROLOG_UNIT,             show_unit,             "(unit)\n",    "unit"},
    {PROLOG_TAGGED,           show_tagged,           "(tagged)\n",  "tagged"},
    {PROLOG_GRAPHIC,          show_graphic,          "(graph)\n",   "graphic"},
    {PROLOG_LIBRARY,          show_library,          "(library)\n", "library"},
    {PROLOG_BACKUP,           [](DisplayState& d, int32_t a) { return show_sized(d, a, "Backup"); },       "(backup)\n", "backup"},
    {PROLOG_LIBRARY_DATA,     [](DisplayState& d, int32_t a) { return show_sized(d, a, "Library Data"); }, "(libdata)\n", "library data"},
    {PROLOG_ACCESS_POINTER,   show_access_pointer,   "(acptr)\n",   "access pointer"},
    {PROLOG_RESERVED_2,       [](DisplayState& d, int32_t a) { return show_sized(d, a, "Reserved 2"); },   "(reserved2)\n", "reserved 2"},
    {PROLOG_RESERVED_3,       [](DisplayState& d, int32_t a) { return show_sized(d, a, "Reserved 3"); },   "(reserved3)\n", "reserved 3"},
    // "Reserved 3" again, on purpose: the display has always labelled the
    // last two reserved kinds alike, and only a pointer to one tells them
    // apart, as "(reserved3)" or "(reserved4)".
    {PROLOG_RESERVED_4,       [](DisplayState& d, int32_t a) { return show_sized(d, a, "Reserved 3"); },   "(reserved4)\n", "reserved 4"},
};
// clang-format on
static_assert(sizeof KINDS / sizeof KINDS[0] == 28, "one row per fixed prolog");

const Kind* kind_of(int32_t prolog) {
  for (const Kind& kind : KINDS)
    if (kind.prolog == prolog) return &kind;
  return nullptr;
}

int32_t show_pointer(DisplayState& d, int32_t address) {
  int32_t target = read_field(d.image(), address);
  std::string names;
  d.names().at(target, names);
  if (!names.empty()) {
    write_text(names);
    if (read_field(d.image(), target) == PROLOG_SYSTEM_BINARY) show_system_binary_value(d, target + 5);
    write_text("\n", 1);
    return address + 5;
  }

  print_text("PTR %05lX", static_cast<long>(target));
  write_text("    --> ");
  int32_t prolog = read_field(d.image(), target);
  if (const Kind* kind = kind_of(prolog)) {
    if (kind->pointer_text)
      write_text(kind->pointer_text);
    else
      kind->show(d, target);
  } else if (prolog == target + 5) {
    write_text("(primitive)\n");
  } else {
    print_text("(#%05lX)\n", static_cast<long>(prolog));
  }
  return address + 5;
}

int32_t show_primitive(DisplayState& d, int32_t address) {
  write_text("Primitive\n");
  int32_t next = address + 5;
  Pager pager = start_listing(false);
  while (pager_next_line(pager)) next = disassemble_line(d.listing, next);
  return next;
}

}  // namespace

// What a display under --json records: each object when its columns would
// be printed (a mark then stands in the captured text where its text
// begins), and each note that breaks it off.
struct ObjectRecords {
  struct Item {
    bool is_note;
    int32_t address;
    int32_t prolog;
    int32_t end;  // the address after the object; -1 while it is shown
    int depth;
    const char* kind;
    std::string text;  // of a note
  };
  std::vector<Item> items;
};

namespace {

// Stands in the captured text where an object's text begins.
constexpr char OBJECT_MARK = '\x01';

const char* record_kind(int32_t address, int32_t prolog) {
  if (const Kind* kind = kind_of(prolog)) return kind->record_name;
  if (prolog == address + 5) return "primitive";
  if (prolog == END_MARKER) return "end";
  return prolog == DUP_AND_THEN ? "dupandthen" : "pointer";
}

// The end of the object recorded as item; next, the address after it.
int32_t ended(DisplayState& d, size_t item, int32_t next) {
  if (d.records != nullptr && item < d.records->items.size()) d.records->items[item].end = next;
  return next;
}

int32_t dispatch(DisplayState& d, int32_t address) {
  // A DupAndThen chain is followed here rather than by recursion, so that
  // its length costs no stack.
  for (;;) {
    int32_t prolog = read_field(d.image(), address);
    const size_t item = d.records != nullptr ? d.records->items.size() : 0;
    print_object_columns(d, address, prolog);
    if (const Kind* kind = kind_of(prolog)) return ended(d, item, kind->show(d, address));
    if (prolog == address + 5) return ended(d, item, show_primitive(d, address));
    if (prolog != DUP_AND_THEN) return ended(d, item, show_pointer(d, address));
    ended(d, item, address + 5);
    write_text("DupAndThen\n");
    address += 5;
    if (address >= ADDRESS_SPACE_END) {
      stop_display(d, MSG_DUP_END);
      return address;
    }
  }
}

}  // namespace

bool is_object_prolog(int32_t prolog) { return kind_of(prolog) != nullptr; }

namespace {

// A note as the text shows it, without its line end.
void add_note(ObjectRecords& records, const std::string& message) {
  std::string text = message;
  while (!text.empty() && text.back() == '\n') text.pop_back();
  records.items.push_back({true, 0, 0, -1, 0, nullptr, text});
}
void add_note(ObjectRecords& records, const char* message) { add_note(records, std::string(message_text(message))); }

// Shows the object at address as a top-level display with its text
// captured, then prints the records: each object's text is its first line
// as the text display prints it after the columns.
int32_t show_recorded(DisplayState& d, ObjectRecords& records, int32_t address) {
  records.items.clear();
  d.records = &records;
  start_capture();
  int32_t next = show_object(d, address, true);
  const std::string text = take_capture();
  const std::string failures = take_failure_capture();
  d.records = nullptr;

  size_t at = text.find(OBJECT_MARK);
  std::string names;
  for (const ObjectRecords::Item& item : records.items) {
    if (item.is_note) {
      JsonLine("note").text("text", item.text).print();
      continue;
    }
    std::string_view line;
    if (at != std::string::npos) {
      size_t start = at + 1;
      at = text.find(OBJECT_MARK, start);
      size_t stop = std::min(text.find('\n', start), at);
      line = std::string_view(text).substr(start, stop == std::string::npos ? std::string::npos : stop - start);
      while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
    }
    names.clear();
    d.names().at(item.address, names);
    JsonLine record("object");
    record.address("address", item.address)
        .number("depth", item.depth)
        .text("kind", item.kind)
        .address("prolog", item.prolog)
        .text("text", line);
    if (item.end >= item.address)
      record.number("size", item.end - item.address);
    else
      record.null("size");
    record.texts("names", marked_names(names));
    add_note_comments(record, d.listing.workspace.names(), item.address);
    record.print();
  }
  if (!failures.empty()) print_failure("%s", failures.c_str());
  return next;
}

}  // namespace

void print_object_records(DisplayState& d, int32_t address) {
  ObjectRecords records;
  show_recorded(d, records, address);
}

// ---- Display state --------------------------------------------------------

void print_object_columns(DisplayState& d, int32_t address, int32_t prolog) {
  if (d.records != nullptr) {
    // The end of a composite is shown here alone, never dispatched: its
    // five nibbles are all there is to it.
    int32_t end = prolog == END_MARKER ? address + 5 : -1;
    d.records->items.push_back({false, address, prolog, end, d.depth, record_kind(address, prolog), {}});
    write_text(&OBJECT_MARK, 1);
    return;
  }
  // The walk shows the comments of its objects before the address it puts
  // in front of their lines.
  if (address != d.walk_line) print_note_comments(d.listing.workspace.names(), address);
  d.walk_line = -1;
  print_text("%05lX  %05lX  ", static_cast<long>(address), static_cast<long>(prolog));
  for (int level = 0; level < d.depth; ++level) write_text("  ", 2);
}

void stop_display(DisplayState& d, const char* message) {
  if (d.records != nullptr)
    add_note(*d.records, message);
  else
    write_message(message);
  d.stopped = true;
}

// ---- The dispatcher -------------------------------------------------------

int32_t show_object(DisplayState& d, int32_t address, bool reset_depth) {
  if (reset_depth) {
    d.depth = 0;
    d.stopped = false;
  }
  if (d.stopped) return address;
  // Ctrl-C: a display that never waits (a long or runaway one) ends here,
  // between two objects.
  if (interrupt_requested()) {
    d.stopped = true;
    return address;
  }
  if (address < 0 || address >= ADDRESS_LIMIT) {
    stop_display(d, MSG_OUTSIDE);
    return address;
  }
  if (d.nesting >= MAX_NESTING) {
    stop_display(d, MSG_TOO_DEEP);
    return address;
  }
  ++d.nesting;
  int32_t next = dispatch(d, address);
  --d.nesting;
  return next;
}

namespace {

// R under --json: the records of each object, and the notes that end the
// walk early, without the walk's first and last lines.
void walk_records(DisplayState& d, int32_t address, int32_t end) {
  ObjectRecords records;
  for (;;) {
    int32_t next = show_recorded(d, records, address);
    if (d.stopped) break;
    if (next <= address) {
      std::string note = message_format(MSG_NOT_BEYOND, static_cast<long>(next));
      note.pop_back();  // its line end
      JsonLine("note").text("text", note).print();
      break;
    }
    address = next;
    if (end != NO_END && address >= end) break;
    if (stop_requested()) break;
    if (address >= ADDRESS_SPACE_END) {
      std::string note = message_text(MSG_END_OF_SPACE);
      note.pop_back();
      JsonLine("note").text("text", note).print();
      break;
    }
    if (read_field(d.image(), address) == 0) break;
  }
}

}  // namespace

void rom_walk(const Listing& listing, int32_t address, int32_t end) {
  DisplayState d(listing);
  d.walking = true;
  if (json_output()) {
    walk_records(d, address, end);
    return;
  }
  write_text("      ROM : \n");
  for (;;) {
    print_note_comments(d.listing.workspace.names(), address);
    d.walk_line = address;
    print_text("%05lX ", static_cast<long>(address));
    int32_t next = show_object(d, address, true);
    d.walk_line = -1;
    write_text("\n", 1);
    if (d.stopped) {
      address = next;
      break;
    }
    if (next <= address) {
      print_message(MSG_NOT_BEYOND, static_cast<long>(next));
      break;
    }
    address = next;
    if (end != NO_END && address >= end) break;
    if (stop_requested()) break;
    if (address >= ADDRESS_SPACE_END) {
      write_message(MSG_END_OF_SPACE);
      break;
    }
    if (read_field(d.image(), address) == 0) break;
  }
  print_text("%05lX (end ROM )\n", static_cast<long>(address));
}
