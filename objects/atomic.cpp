// The objects that contain no other object, and the rendering of characters
// that every name and text uses.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "entries/names.h"
#include "libraries/libraries.h"
#include "names/names.h"
#include "objects/atomic.h"
#include "objects/display.h"
#include "objects/fields.h"
#include "objects/kinds.h"
#include "objects/objects.h"
#include "objects/prologs.h"
#include "platform/output.h"
#include "platform/text.h"
#include "rom/rom.h"
#include "workspace/workspace.h"

namespace {

// Appends the rendering of one character to out: an escape for the codes
// outside the printable range, and the backslash doubled so that an escape
// stays telling.
void render_char(int c, std::string& out) {
  char escape[3];
  if (c < 32 || c > 127)
    out.append(escape, char_escape(c, escape));
  else if (c == '\\')
    out.append("\\\\", 2);
  else
    append_rom_char(out, c);
}

// Most significant digit first.
// Array elements are shown by the bodies of their kind, defined below.
int32_t show_string_body(DisplayState& d, int32_t address);
int32_t show_name_body(DisplayState& d, int32_t address);

void reverse_text(char* text, int count) { std::reverse(text, text + count); }

// A real body: sign, mantissa and exponent, the exponent in ten's complement
// over its digits (limit is where the negative values begin).
void show_float_digits(DisplayState& d, int32_t address, int mantissa_digits, int exponent_digits, long limit,
                       long modulus) {
  char text[32];
  int count = 1 + mantissa_digits + exponent_digits;
  d.image().read_nibbles(address, count, text);
  reverse_text(text, count);
  if (text[0] == '9') put(d, "-");
  put_format(d, ObjectPartKind::TEXT, "%c.%.*sE", text[1], mantissa_digits - 1, text + 2);
  // Digits A to F end the number, as they would end a decimal conversion.
  long exponent = 0;
  for (const char* p = text + 1 + mantissa_digits; *p >= '0' && *p <= '9'; ++p)
    exponent = exponent * 10 + (*p - '0');
  if (exponent >= limit) exponent -= modulus;
  put_format(d, ObjectPartKind::TEXT, "%ld", exponent);
}

// The array's listing ends with the array even when its dimensions claim
// more elements: a damaged dimension cannot run past the object.
void show_array_elements(DisplayState& d, int32_t element_prolog, int32_t address, int64_t count, int32_t end) {
  if (element_prolog == PROLOG_SYSTEM_BINARY) {
    put(d, "system binaries\n");
    for (int64_t k = 0; k < count && address + 5 <= end; ++k, address += 5) {
      show_system_binary_value(d, address);
      put_line_end(d);
    }
  } else if (element_prolog == PROLOG_STRING) {
    put(d, "strings\n");
    for (int64_t k = 0; k < count && address + 5 <= end; ++k) {
      put(d, "$ ");
      int32_t next = show_string_body(d, address);
      put_line_end(d);
      if (next <= address) break;  // a zero length would not move on
      address = next;
    }
  } else {
    put(d, "?\n");
  }
}

}  // namespace

// ---- Characters -----------------------------------------------------------

namespace {

void show_char(DisplayState& d, int32_t address) {
  std::string shown;
  render_char(d.image().read_value(address, 2), shown);
  put(d, shown);
}

}  // namespace

void show_chars(DisplayState& d, int32_t address, int32_t count) {
  char text[ROM_MAX_READ + 1];
  std::string shown;
  while (count > 0) {
    int n = std::min<int32_t>(count, ROM_MAX_READ / 2);
    d.image().read_nibbles(address, 2 * n, text);
    shown.clear();
    for (int k = 0; k < n; ++k) render_char(hex_value(text[2 * k]) | hex_value(text[2 * k + 1]) << 4, shown);
    put(d, shown);
    address += 2 * n;
    count -= n;
  }
}

std::string typed_text_shown(const char* text) { return control_chars_escaped(text); }

// ---- Numbers --------------------------------------------------------------

void show_system_binary_value(DisplayState& d, int32_t address) {
  char text[8];
  d.image().read_nibbles(address, 5, text);
  reverse_text(text, 5);
  put_format(d, ObjectPartKind::TEXT, "#%s (%ld)", text, static_cast<long>(d.image().read_value(address, 5)));
}

namespace {

void show_real_digits(DisplayState& d, int32_t address) { show_float_digits(d, address, 12, 3, 500, 1000); }

void show_extended_real_digits(DisplayState& d, int32_t address) { show_float_digits(d, address, 15, 5, 50000, 100000); }

}  // namespace

int32_t show_system_binary(DisplayState& d, int32_t address) {
  show_system_binary_value(d, address + 5);
  put_line_end(d);
  return address + fixed_object_size(PROLOG_SYSTEM_BINARY);
}

int32_t show_real(DisplayState& d, int32_t address) {
  put(d, "%", ObjectPartKind::KIND);
  put(d, " ");
  show_real_digits(d, address + 5);
  put_line_end(d);
  return address + fixed_object_size(PROLOG_REAL);
}

int32_t show_extended_real(DisplayState& d, int32_t address) {
  put(d, "%%", ObjectPartKind::KIND);
  put(d, " ");
  show_extended_real_digits(d, address + 5);
  put_line_end(d);
  return address + fixed_object_size(PROLOG_EXTENDED_REAL);
}

int32_t show_complex(DisplayState& d, int32_t address) {
  put(d, "C%", ObjectPartKind::KIND);
  put(d, " ");
  show_real_digits(d, address + 5);
  put(d, " ");
  show_real_digits(d, address + 21);
  put_line_end(d);
  return address + fixed_object_size(PROLOG_COMPLEX);
}

int32_t show_extended_complex(DisplayState& d, int32_t address) {
  put(d, "C%%", ObjectPartKind::KIND);
  put(d, " ");
  show_extended_real_digits(d, address + 5);
  put(d, " ");
  show_extended_real_digits(d, address + 26);
  put_line_end(d);
  return address + fixed_object_size(PROLOG_EXTENDED_COMPLEX);
}

// ---- Characters, strings and names ----------------------------------------

int32_t show_character(DisplayState& d, int32_t address) {
  put(d, "CHR", ObjectPartKind::KIND);
  put(d, " ");
  show_char(d, address + 5);
  put_line_end(d);
  return address + fixed_object_size(PROLOG_CHARACTER);
}

namespace {

int32_t show_string_body(DisplayState& d, int32_t address) {
  int32_t length = read_field(d.image(), address);
  put(d, "\"");
  // An odd count of nibbles shows its last half character as a whole one.
  show_chars(d, address + 5, (length - 5 + 1) / 2);
  put(d, "\"");
  return address + length;
}

}  // namespace

int32_t show_string(DisplayState& d, int32_t address) {
  put(d, "$", ObjectPartKind::KIND);
  put(d, " ");
  int32_t next = show_string_body(d, address + 5);
  put_line_end(d);
  return next;
}

int32_t show_hex_string(DisplayState& d, int32_t address) {
  int32_t digits = read_field(d.image(), address + 5) - 5;
  put(d, "HXS", ObjectPartKind::KIND);
  put_format(d, ObjectPartKind::TEXT, " %x ", static_cast<unsigned>(digits));
  put_nibbles(d, address + 10, digits);
  // Longer values have no number of their own on the calculator either.
  if (digits <= 16) {
    char text[20];
    int n = std::max(digits, 0);
    d.image().read_nibbles(address + 10, n, text);
    reverse_text(text, n);
    put_format(d, ObjectPartKind::TEXT, "  ( #%sh )", text);
  }
  put_line_end(d);
  return address + 10 + digits;
}

namespace {

int32_t show_name_body(DisplayState& d, int32_t address) {
  int32_t count = d.image().read_value(address, 2);
  show_chars(d, address + 2, count);
  put_line_end(d);
  return address + 2 + 2 * count;
}

}  // namespace

int32_t show_global_name(DisplayState& d, int32_t address) {
  put(d, "ID", ObjectPartKind::KIND);
  put(d, " ");
  return show_name_body(d, address + 5);
}

int32_t show_local_name(DisplayState& d, int32_t address) {
  put(d, "LAM", ObjectPartKind::KIND);
  put(d, " ");
  return show_name_body(d, address + 5);
}

// ---- References and arrays ------------------------------------------------

int32_t rom_pointer_target(const Workspace& workspace, int32_t library, int32_t command) {
  const LibraryCommand* found = workspace_libraries(workspace).command(library, command);
  return found != nullptr ? found->address : -1;
}

std::vector<std::string> rom_pointer_target_names(const Workspace& workspace, const Names& names, int32_t target) {
  std::string text;
  names.at(target, text);
  std::vector<std::string> marked = marked_names(text);
  for (std::string_view name : workspace_libraries(workspace).names_at(target))
    marked.push_back(LIBRARY_MARK + std::string(name));
  return marked;
}

int32_t show_rom_pointer(DisplayState& d, int32_t address) {
  int32_t library = d.image().read_value(address + 5, 3);
  int32_t command = d.image().read_value(address + 8, 3);
  put(d, "ROMPTR", ObjectPartKind::KIND);
  put_format(d, ObjectPartKind::TEXT, " %X %X ( XLIB %d %d )", static_cast<unsigned>(library),
             static_cast<unsigned>(command), library, command);
  // With labels, where the command lies and what its library calls it,
  // after the text that stays as it always was.
  // Only then: finding it reads every library of the image.
  const int32_t target = d.listing.labels ? rom_pointer_target(d.listing.workspace, library, command) : -1;
  if (target >= 0) {
    put(d, "  --> ");
    put_address(d, target);
    for (const std::string& name : rom_pointer_target_names(d.listing.workspace, d.names(), target)) {
      put(d, " ");
      put(d, name, ObjectPartKind::NAME, target);
    }
  }
  put_line_end(d);
  return address + fixed_object_size(PROLOG_ROM_POINTER);
}

int32_t show_array(DisplayState& d, int32_t address) {
  put(d, "Array", ObjectPartKind::KIND);
  put(d, " of ");
  int32_t end = address + 5 + read_field(d.image(), address + 5);
  int32_t element_prolog = read_field(d.image(), address + 10);
  int32_t dimensions = read_field(d.image(), address + 15);
  int32_t first = read_field(d.image(), address + 20);
  put_format(d, ObjectPartKind::TEXT, "%d ", first);
  // No array holds more elements than it has nibbles: capping the product
  // there keeps it within 64 bits.
  int64_t count = first;
  int32_t field = address + 25;
  for (int32_t k = 1; k < dimensions && field + 5 <= end; ++k, field += 5) {
    int32_t dimension = read_field(d.image(), field);
    put_format(d, ObjectPartKind::TEXT, "x %d ", dimension);
    count = std::min<int64_t>(count * dimension, ADDRESS_SPACE_END);
  }
  show_array_elements(d, element_prolog, field, count, end);
  return end;
}

int32_t show_linked_array(DisplayState& d, int32_t address) {
  put(d, "Linked Array", ObjectPartKind::KIND);
  put_line_end(d);
  return address + 5 + read_field(d.image(), address + 5);
}

int32_t show_access_pointer(DisplayState& d, int32_t address) {
  put(d, "ACPTR", ObjectPartKind::KIND);
  put_format(d, ObjectPartKind::TEXT, " %05lX %05lX\n", static_cast<long>(read_field(d.image(), address + 5)),
             static_cast<long>(read_field(d.image(), address + 10)));
  return address + fixed_object_size(PROLOG_ACCESS_POINTER);
}
