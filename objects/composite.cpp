// The objects that contain other objects or machine code: sequences closed
// by the end marker, tagged objects, directories and code objects.
#include <algorithm>
#include <unordered_set>

#include "disasm/disasm.h"
#include "objects/atomic.h"
#include "objects/composite.h"
#include "objects/display.h"
#include "objects/fields.h"
#include "objects/objects.h"
#include "objects/prologs.h"
#include "platform/messages.h"
#include "rom/rom.h"

namespace {

const char MSG_NO_END_MARKER[] = N_("Pas de marque de fin avant la fin de la mémoire : affichage arrêté\n");
const char MSG_DIRECTORY_LOOP[] = N_("Chaîne du répertoire en boucle : affichage arrêté\n");
const char MSG_DIRECTORY_OUTSIDE[] = N_("Chaîne du répertoire hors de la mémoire : affichage arrêté\n");

// A directory's offsets are 20-bit two's complement values: the calculator
// adds them modulo 2^20, so an offset can point forward as well as back.
int32_t signed_offset(int32_t field) { return field >= 0x80000 ? field - 0x100000 : field; }

int32_t show_composite_body(DisplayState& d, int32_t address) {
  for (;;) {
    if (address >= ADDRESS_SPACE_END) {
      stop_display(d, MSG_NO_END_MARKER);
      return address;
    }
    if (read_field(d.image(), address) == END_MARKER) return address;
    address = show_object(d, address, false);
    if (d.stopped) return address;
  }
}

int32_t show_sequence(DisplayState& d, int32_t address, const char* opening, const char* closing) {
  put(d, opening, ObjectPartKind::KIND);
  put_line_end(d);
  ++d.depth;
  int32_t marker = show_composite_body(d, address + 5);
  --d.depth;
  if (d.stopped) return marker;
  begin_line(d, marker, END_MARKER);
  put(d, closing, ObjectPartKind::KIND);
  put_line_end(d);
  return marker + 5;
}

}  // namespace

int32_t show_list(DisplayState& d, int32_t address) { return show_sequence(d, address, "{", "}"); }
int32_t show_symbolic(DisplayState& d, int32_t address) { return show_sequence(d, address, "SYMBOL", ";"); }
int32_t show_program(DisplayState& d, int32_t address) { return show_sequence(d, address, "::", ";"); }
int32_t show_unit(DisplayState& d, int32_t address) { return show_sequence(d, address, "UNIT", ";"); }

int32_t show_tagged(DisplayState& d, int32_t address) {
  put(d, "TAG", ObjectPartKind::KIND);
  put(d, " ");
  int32_t count = d.image().read_value(address + 5, 2);
  show_chars(d, address + 7, count);
  put(d, " ");
  return show_object(d, address + 7 + 2 * count, false);
}

namespace {

int32_t show_directory_entry(DisplayState& d, int32_t address) {
  int32_t count = d.image().read_value(address, 2);
  show_chars(d, address + 2, count);
  put_line_end(d);
  int32_t next = show_object(d, address + 4 + 2 * count, false);
  if (!d.stopped) put_line_end(d);
  return next;
}

}  // namespace

int32_t show_directory(DisplayState& d, int32_t address) {
  put(d, "Directory", ObjectPartKind::KIND);
  put(d, "  \n");
  int32_t library = d.image().read_value(address + 5, 3);
  if (library != 0x7FF) put_format(d, ObjectPartKind::TEXT, "attached library %d\n", library);

  // The fields give no total length. The entries lie between the offset
  // field and the end of the directory, so the end of the entry object that
  // lies highest in memory is where the directory ends (just past the
  // offset field when it has no entry).
  int32_t next = address + 13;
  int32_t field = address + 8;
  int32_t offset = signed_offset(read_field(d.image(), field));
  std::unordered_set<int32_t> seen;
  while (offset != 0) {
    int32_t entry = field + offset;
    // The backward distance of every entry sits in the 5 nibbles before it.
    if (entry < 5 || entry >= ADDRESS_SPACE_END) {
      stop_display(d, MSG_DIRECTORY_OUTSIDE);
      return next;
    }
    if (!seen.insert(entry).second) {
      stop_display(d, MSG_DIRECTORY_LOOP);
      return next;
    }
    next = std::max(next, show_directory_entry(d, entry));
    if (d.stopped) return next;
    field = entry - 5;
    offset = -signed_offset(read_field(d.image(), field));
  }
  put(d, "End directory\n");
  return next;
}

int32_t show_code(DisplayState& d, int32_t address) {
  int32_t length = read_field(d.image(), address + 5);
  put(d, "CODE", ObjectPartKind::KIND);
  put_format(d, ObjectPartKind::TEXT, "         ( %d nibbles )\n", length - 5);
  int32_t end = address + 5 + length;
  for (int32_t instruction = address + 10; instruction < end;) {
    int32_t next = d.sink->instruction(instruction);
    if (next <= instruction) break;  // every instruction has at least 2 nibbles
    instruction = next;
  }
  return end;
}
