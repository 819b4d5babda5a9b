// The dispatcher: recognises an object by its prolog and hands it to the
// display of its kind; pointers, primitives, the O display and the R walk.
#include <string>

#include "disasm/disasm.h"
#include "entries/entries.h"
#include "objects/atomic.h"
#include "objects/composite.h"
#include "objects/display.h"
#include "objects/fields.h"
#include "objects/graphics.h"
#include "objects/objects.h"
#include "objects/prologs.h"
#include "platform/console.h"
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

// Far beyond the 20-bit address space, yet low enough that the offsets
// added below any object cannot overflow 32 bits.
constexpr int32_t ADDRESS_LIMIT = 0x10000000;

using Show = int32_t (*)(DisplayState&, int32_t);

struct Kind {
  int32_t prolog;
  Show show;
  // What a pointer to an object of this kind shows after its arrow; nullptr
  // for the kinds shown whole there (no composite is ever expanded).
  const char* pointer_text;
};

// clang-format off
// In the order the prolog is tested.
const Kind KINDS[] = {
    {PROLOG_SYSTEM_BINARY,    show_system_binary,    nullptr},
    {PROLOG_REAL,             show_real,             nullptr},
    {PROLOG_EXTENDED_REAL,    show_extended_real,    nullptr},
    {PROLOG_COMPLEX,          show_complex,          nullptr},
    {PROLOG_EXTENDED_COMPLEX, show_extended_complex, nullptr},
    {PROLOG_CHARACTER,        show_character,        nullptr},
    {PROLOG_ARRAY,            show_array,            "(array)\n"},
    {PROLOG_STRING,           show_string,           nullptr},
    {PROLOG_HEX_STRING,       show_hex_string,       "(binary)\n"},
    {PROLOG_LIST,             show_list,             "(list)\n"},
    {PROLOG_DIRECTORY,        show_directory,        "(dir)\n"},
    {PROLOG_SYMBOLIC,         show_symbolic,         "(algebr)\n"},
    {PROLOG_PROGRAM,          show_program,          "(prog)\n"},
    {PROLOG_CODE,             show_code,             "(code)\n"},
    {PROLOG_GLOBAL_NAME,      show_global_name,      nullptr},
    {PROLOG_LOCAL_NAME,       show_local_name,       nullptr},
    {PROLOG_ROM_POINTER,      show_rom_pointer,      nullptr},
    {PROLOG_LINKED_ARRAY,     show_linked_array,     "(larray)\n"},
    {PROLOG_UNIT,             show_unit,             "(unit)\n"},
    {PROLOG_TAGGED,           show_tagged,           "(tagged)\n"},
    {PROLOG_GRAPHIC,          show_graphic,          "(graph)\n"},
    {PROLOG_LIBRARY,          show_library,          "(library)\n"},
    {PROLOG_BACKUP,           [](DisplayState& d, int32_t a) { return show_sized(d, a, "Backup"); },       "(backup)\n"},
    {PROLOG_LIBRARY_DATA,     [](DisplayState& d, int32_t a) { return show_sized(d, a, "Library Data"); }, "(libdata)\n"},
    {PROLOG_ACCESS_POINTER,   show_access_pointer,   "(acptr)\n"},
    {PROLOG_RESERVED_2,       [](DisplayState& d, int32_t a) { return show_sized(d, a, "Reserved 2"); },   "(reserved2)\n"},
    {PROLOG_RESERVED_3,       [](DisplayState& d, int32_t a) { return show_sized(d, a, "Reserved 3"); },   "(reserved3)\n"},
    // "Reserved 3" again, on purpose: the display has always labelled the
    // last two reserved kinds alike, and only a pointer to one tells them
    // apart, as "(reserved3)" or "(reserved4)".
    {PROLOG_RESERVED_4,       [](DisplayState& d, int32_t a) { return show_sized(d, a, "Reserved 3"); },   "(reserved4)\n"},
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
  entry_names_at(d.entries(), target, names);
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

int32_t dispatch(DisplayState& d, int32_t address) {
  // A DupAndThen chain is followed here rather than by recursion, so that
  // its length costs no stack.
  for (;;) {
    int32_t prolog = read_field(d.image(), address);
    print_object_columns(d, address, prolog);
    if (const Kind* kind = kind_of(prolog)) return kind->show(d, address);
    if (prolog == address + 5) return show_primitive(d, address);
    if (prolog != DUP_AND_THEN) return show_pointer(d, address);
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

// ---- Display state --------------------------------------------------------

void print_object_columns(const DisplayState& d, int32_t address, int32_t prolog) {
  print_text("%05lX  %05lX  ", static_cast<long>(address), static_cast<long>(prolog));
  for (int level = 0; level < d.depth; ++level) write_text("  ", 2);
}

void stop_display(DisplayState& d, const char* message) {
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

void rom_walk(const Listing& listing, int32_t address, int32_t end) {
  DisplayState d(listing);
  write_text("      ROM : \n");
  d.walking = true;
  for (;;) {
    print_text("%05lX ", static_cast<long>(address));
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
  print_text("%05lX (end ROM )\n", static_cast<long>(address));
}
