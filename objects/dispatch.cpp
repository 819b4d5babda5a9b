// The dispatcher: recognises an object by its prolog and hands it to the
// display of its kind; pointers, primitives, the O display and the R walk.
#include <cstdarg>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "disasm/disasm.h"
#include "names/names.h"
#include "entries/names.h"
#include "objects/atomic.h"
#include "objects/records.h"
#include "objects/display.h"
#include "objects/fields.h"
#include "objects/kinds.h"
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


// Each name of a names text (Names::at) is a part of its own, the blanks
// that pad it apart.
void put_names(DisplayState& d, const std::string& names, int32_t target) {
  const std::string_view text(names);
  size_t at = 0;
  NamesWalk walk(text);
  for (NameInText name; walk.next(name);) {
    if (name.offset > at) put(d, text.substr(at, name.offset - at));
    put(d, text.substr(name.offset, name.length), ObjectPartKind::NAME, target);
    at = name.offset + name.length;
  }
  if (at < text.size()) put(d, text.substr(at));
}

int32_t show_pointer(DisplayState& d, int32_t address) {
  int32_t target = read_field(d.image(), address);
  std::string names;
  d.names().at(target, names);
  if (!names.empty()) {
    put_names(d, names, target);
    if (read_field(d.image(), target) == PROLOG_SYSTEM_BINARY) show_system_binary_value(d, target + 5);
    put_line_end(d);
    return address + 5;
  }

  put(d, "PTR", ObjectPartKind::KIND);
  put(d, " ");
  put_address(d, target);
  put(d, "    --> ");
  int32_t prolog = read_field(d.image(), target);
  if (const ObjectKind* kind = object_kind(prolog)) {
    if (kind->pointer_text)
      put(d, kind->pointer_text);
    else
      kind->show(d, target);
  } else if (prolog == target + 5) {
    put(d, "(primitive)\n");
  } else {
    put_format(d, ObjectPartKind::TEXT, "(#%05lX)\n", static_cast<long>(prolog));
  }
  return address + 5;
}

int32_t show_primitive(DisplayState& d, int32_t address) {
  put(d, "Primitive", ObjectPartKind::KIND);
  put_line_end(d);
  int32_t next = address + 5;
  if (!d.sink->lists_primitive_code()) return next;
  Pager pager = start_listing(false);
  while (pager_next_line(pager)) next = d.sink->instruction(next);
  return next;
}

const char* record_kind(int32_t address, int32_t prolog) {
  if (const ObjectKind* kind = object_kind(prolog)) return kind->record_name;
  if (prolog == address + 5) return "primitive";
  if (prolog == END_MARKER) return "end";
  return prolog == DUP_AND_THEN ? "dupandthen" : "pointer";
}

int32_t dispatch(DisplayState& d, int32_t address) {
  // A DupAndThen chain is followed here rather than by recursion, so that
  // its length costs no stack.
  for (;;) {
    int32_t prolog = read_field(d.image(), address);
    const size_t line = begin_line(d, address, prolog);
    int32_t next;
    if (const ObjectKind* kind = object_kind(prolog))
      next = kind->show(d, address);
    else if (prolog == address + 5)
      next = show_primitive(d, address);
    else if (prolog != DUP_AND_THEN)
      next = show_pointer(d, address);
    else
      next = -1;
    if (next >= 0) {
      d.sink->ended(line, next);
      return next;
    }
    d.sink->ended(line, address + 5);
    put(d, "DupAndThen", ObjectPartKind::KIND);
    put_line_end(d);
    address += 5;
    if (address >= ADDRESS_SPACE_END) {
      stop_display(d, MSG_DUP_END);
      return address;
    }
  }
}

}  // namespace

bool is_object_prolog(int32_t prolog) { return object_kind(prolog) != nullptr; }

// ---- The parts --------------------------------------------------------------

size_t begin_line(DisplayState& d, int32_t address, int32_t prolog) {
  size_t line = d.sink->begin({address, prolog, d.depth, record_kind(address, prolog)});
  // The end of a composite is shown here alone, never dispatched: its five
  // nibbles are all there is to it.
  if (prolog == END_MARKER) d.sink->ended(line, address + 5);
  return line;
}

void put_format(DisplayState& d, ObjectPartKind kind, const char* fmt, ...) {
  char text[160];
  va_list args;
  va_start(args, fmt);
  int n = std::vsnprintf(text, sizeof text, fmt, args);
  va_end(args);
  if (n < 0) return;
  put(d, std::string_view(text, std::min<size_t>(static_cast<size_t>(n), sizeof text - 1)), kind);
}

void put_address(DisplayState& d, int32_t address) {
  // Every address shown is at least 0: its digits are those of "%05lX".
  char text[8];
  int n = put_hex(text, static_cast<uint32_t>(address), 5);
  put(d, std::string_view(text, static_cast<size_t>(n)), ObjectPartKind::ADDRESS, address);
}

void stop_display(DisplayState& d, const char* message) {
  d.sink->stop(message);
  d.stopped = true;
}

namespace {

// ---- The records of --json ------------------------------------------------

// The records of one top-level display: each object's, in the order of
// their lines, its text the first line the text display gives it after its
// columns; each note that breaks the display off.
class ObjectRecorder final : public ObjectSink {
 public:
  explicit ObjectRecorder(const Listing& listing) : listing_(listing) {}

  size_t begin(const ObjectHead& head) override {
    items_.push_back({false, head.address, head.prolog, -1, head.depth, head.kind, {}});
    in_line_ = true;
    return items_.size() - 1;
  }
  void ended(size_t object, int32_t end) override {
    if (object < items_.size()) items_[object].end = end;
  }
  void part(const ObjectPart& part) override {
    if (!in_line_) return;
    size_t end = part.text.find('\n');
    items_.back().text.append(part.text.substr(0, end));
    if (end != std::string_view::npos) in_line_ = false;
  }
  int32_t instruction(int32_t address) override { return instruction_end(listing_, address); }
  void stop(const char* message) override {
    std::string text = message_text(message);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    items_.push_back({true, 0, 0, -1, 0, nullptr, std::move(text)});
    in_line_ = false;
  }

  void clear() {
    items_.clear();
    in_line_ = false;
  }

  void print(const DisplayState& d) const {
    std::string names;
    for (const Item& item : items_) {
      if (item.is_note) {
        JsonLine("note").text("text", item.text).print();
        continue;
      }
      std::string_view line(item.text);
      while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
      names.clear();
      d.names().json_form().at(item.address, names);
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
      // A ROMPTR's object and its names, with or without labels.
      if (item.prolog == PROLOG_ROM_POINTER) {
        const Workspace& workspace = d.listing.workspace;
        int32_t target = rom_pointer_target(workspace, d.image().read_value(item.address + 5, 3),
                                            d.image().read_value(item.address + 8, 3));
        if (target >= 0)
          record.address("target", target).texts("target_names", rom_pointer_target_names(workspace, workspace.names().json_form(), target));
        else
          record.null("target").texts("target_names", {});
      }
      add_note_comments(record, d.listing.workspace.names(), item.address);
      record.print();
    }
  }

 private:
  struct Item {
    bool is_note;
    int32_t address;
    int32_t prolog;
    int32_t end;  // the address after the object; -1 while it is shown
    int depth;
    const char* kind;
    std::string text;
  };
  const Listing listing_;
  std::vector<Item> items_;
  bool in_line_ = false;
};

int32_t show_recorded(DisplayState& d, ObjectRecorder& recorder, int32_t address) {
  recorder.clear();
  int32_t next = show_object(d, recorder, address);
  recorder.print(d);
  return next;
}

}  // namespace

void print_object_records(DisplayState& d, int32_t address) {
  ObjectRecorder recorder(d.listing);
  show_recorded(d, recorder, address);
}

// ---- The dispatcher -------------------------------------------------------

int32_t show_object(DisplayState& d, ObjectSink& sink, int32_t address) {
  ObjectSink* outer = d.sink;
  d.sink = &sink;
  int32_t next = show_object(d, address, true);
  d.sink = outer;
  return next;
}

int32_t show_object(DisplayState& d, int32_t address, bool reset_depth) {
  if (d.sink == nullptr) {
    ObjectPrinter printer(d.listing);
    return show_object(d, printer, address);
  }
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
  ObjectRecorder recorder(d.listing);
  for (;;) {
    int32_t next = show_recorded(d, recorder, address);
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
  ObjectPrinter printer(listing);
  d.sink = &printer;
  write_text("      ROM : \n");
  for (;;) {
    printer.walk_line(address);
    int32_t next = show_object(d, address, true);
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
  char shown[8];
  write_styled(shown, static_cast<size_t>(put_hex(shown, static_cast<uint32_t>(address), 5)), STYLE_ADDRESS);
  write_text(" (end ROM )\n");
}
