// The large objects: graphics as pixel digits, libraries with their tables,
// and the objects shown by their length only.
#include <algorithm>

#include "objects/atomic.h"
#include "objects/display.h"
#include "objects/fields.h"
#include "objects/graphics.h"
#include "objects/objects.h"
#include "objects/prologs.h"
#include "platform/console.h"  // stop_requested
#include "rom/rom.h"

namespace {

// An offset of 0 marks an absent table; the others count from their field.
int32_t table_address(DisplayState& d, int32_t field) {
  int32_t offset = read_field(d.image(), field);
  return offset == 0 ? 0 : field + offset;
}

void show_hash_table(DisplayState& d, int32_t table) {
  put(d, "\n  HashTable :\n");
  // The first 90 nibbles hold the table's own header and the index by name
  // length; the names follow the length field after them.
  int32_t remaining = read_field(d.image(), table + 90) - 5;
  int32_t field = table + 95;
  do {
    int32_t count = d.image().read_value(field, 2);
    field += 2;
    remaining -= 2;
    if (count != 0) {
      put(d, "  \"");
      show_chars(d, field, count);
      field += 2 * count;
      remaining -= 2 * count;
      int32_t command = d.image().read_value(field, 3);
      field += 3;
      remaining -= 3;
      put_format(d, ObjectPartKind::TEXT, "\"  %d\n", command);
    }
  } while (remaining > 0);
}

void show_link_table(DisplayState& d, int32_t table) {
  put(d, "\n  Link Table : ");
  int32_t objects = (read_field(d.image(), table + 5) - 5) / 5;
  put_format(d, ObjectPartKind::TEXT, "%d objects\n", objects);
  if (d.walking) return;
  int32_t field = table + 10;
  for (int32_t number = 0; number < objects; ++number, field += 5) {
    put_line_end(d);
    int32_t object = (field + read_field(d.image(), field)) % ADDRESS_SPACE_END;
    put_address(d, object);
    put_format(d, ObjectPartKind::TEXT, " Object %d\n", number);
    show_object(d, object, false);
    if (d.stopped) return;
    if (stop_requested()) return;
  }
}

}  // namespace

int32_t show_graphic(DisplayState& d, int32_t address) {
  int32_t end = address + 5 + read_field(d.image(), address + 5);
  int32_t height = read_field(d.image(), address + 10);
  int32_t width = read_field(d.image(), address + 15);
  put(d, "GROB", ObjectPartKind::KIND);
  put_format(d, ObjectPartKind::TEXT, " %d %d ", width, height);
  // A row of an odd number of digits carries one pad nibble.
  int32_t digits = graphic_row_digits(width);
  int32_t row_nibbles = graphic_row_nibbles(width);
  int32_t row = address + GRAPHIC_ROWS;
  // The rows shown stay within the object, whatever its height claims.
  for (int32_t r = 0; r < height && digits > 0 && row < end; ++r, row += row_nibbles)
    put_nibbles(d, row, std::min(digits, end - row));
  put_line_end(d);
  return end;
}

int32_t show_library(DisplayState& d, int32_t address) {
  put(d, "Library", ObjectPartKind::KIND);
  int32_t length = read_field(d.image(), address + 5);
  put_format(d, ObjectPartKind::TEXT, "          length %ld\n", static_cast<long>(length));

  int32_t field = address + 10;
  int32_t name_length = d.image().read_value(field, 2);
  field += 2;
  if (name_length != 0) {
    put(d, "      name : \"");
    show_chars(d, field, name_length);
    put(d, "\"");
    field += 2 * name_length + 2;  // the count is repeated after the name
  }
  put_format(d, ObjectPartKind::TEXT, "        lib. number : %d\n", d.image().read_value(field, 3));
  field += 3;

  int32_t hash = table_address(d, field);
  int32_t message = table_address(d, field + 5);
  int32_t link = table_address(d, field + 10);
  int32_t configuration = table_address(d, field + 15);
  put_format(d, ObjectPartKind::TEXT, "  Hash: %05lX  Msg: %05lX  Link: %05lX  Conf: %05lX\n", static_cast<long>(hash),
             static_cast<long>(message), static_cast<long>(link), static_cast<long>(configuration));

  int32_t next = address + 5 + length;
  if (hash != 0) show_hash_table(d, hash);
  if (message != 0) {
    put(d, "\n  Message Table : ");
    show_object(d, message, false);
    if (d.stopped) return next;
  }
  // The walk shows libraries by their header: their configuration and their
  // commands would bury the walk itself.
  if (configuration != 0 && !d.walking) {
    put(d, "\n  Configuration Object :\n");
    show_object(d, configuration, false);
    if (d.stopped) return next;
  }
  if (link != 0) show_link_table(d, link);
  return next;
}

int32_t show_sized(DisplayState& d, int32_t address, const char* label) {
  int32_t length = read_field(d.image(), address + 5);
  put(d, label, ObjectPartKind::KIND);
  put_format(d, ObjectPartKind::TEXT, "      len %d\n", length);
  return address + 5 + length;
}
