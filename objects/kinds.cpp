// The table of the object kinds.
#include "objects/kinds.h"

#include <array>
#include <cstddef>

#include "objects/atomic.h"
#include "objects/composite.h"
#include "objects/graphics.h"

namespace {

// A row's show pointer takes only the display state and the address, so these wrappers supply the
// label that show_sized needs as its third argument. They pass its result on unchanged: a backup
// at 0 with length 100 returns 0 + 5 + 100 = 105.
int32_t show_backup(DisplayState& d, int32_t a) { return show_sized(d, a, "Backup"); }
int32_t show_library_data(DisplayState& d, int32_t a) { return show_sized(d, a, "Library Data"); }
int32_t show_reserved_2(DisplayState& d, int32_t a) { return show_sized(d, a, "Reserved 2"); }
// "Reserved 3" for both, on purpose: the display has always labelled the
// last two reserved kinds alike, and only a pointer to one tells them
// apart, as "(reserved3)" or "(reserved4)".
int32_t show_reserved_3(DisplayState& d, int32_t a) { return show_sized(d, a, "Reserved 3"); }

using S = ObjectShape;

// clang-format off
constexpr ObjectKind KINDS[] = {
    // prolog                  shape         size walked show                   pointer_text     record_name
    {PROLOG_SYSTEM_BINARY,    S::FIXED,     10, true,  show_system_binary,    nullptr,         "system binary"},
    {PROLOG_REAL,             S::FIXED,     21, true,  show_real,             nullptr,         "real"},
    {PROLOG_EXTENDED_REAL,    S::FIXED,     26, true,  show_extended_real,    nullptr,         "extended real"},
    {PROLOG_COMPLEX,          S::FIXED,     37, true,  show_complex,          nullptr,         "complex"},
    {PROLOG_EXTENDED_COMPLEX, S::FIXED,     47, true,  show_extended_complex, nullptr,         "extended complex"},
    {PROLOG_CHARACTER,        S::FIXED,      7, true,  show_character,        nullptr,         "character"},
    {PROLOG_ARRAY,            S::SIZED,      0, true,  show_array,            "(array)\n",     "array"},
    {PROLOG_STRING,           S::SIZED,      0, true,  show_string,           nullptr,         "string"},
    {PROLOG_HEX_STRING,       S::SIZED,      0, true,  show_hex_string,       "(binary)\n",    "hex string"},
    {PROLOG_LIST,             S::SEQUENCE,   0, true,  show_list,             "(list)\n",      "list"},
    // The walk leaves directories out: their entries hang on offsets, and
    // the ROM's few are found by name anyway.
    {PROLOG_DIRECTORY,        S::DIRECTORY,  0, false, show_directory,        "(dir)\n",       "directory"},
    {PROLOG_SYMBOLIC,         S::SEQUENCE,   0, true,  show_symbolic,         "(algebr)\n",    "symbolic"},
    {PROLOG_PROGRAM,          S::SEQUENCE,   0, true,  show_program,          "(prog)\n",      "program"},
    {PROLOG_CODE,             S::SIZED,      0, true,  show_code,             "(code)\n",      "code"},
    {PROLOG_GLOBAL_NAME,      S::NAMED,      0, true,  show_global_name,      nullptr,         "global name"},
    {PROLOG_LOCAL_NAME,       S::NAMED,      0, true,  show_local_name,       nullptr,         "local name"},
    {PROLOG_ROM_POINTER,      S::FIXED,     11, true,  show_rom_pointer,      nullptr,         "rom pointer"},
    {PROLOG_LINKED_ARRAY,     S::SIZED,      0, true,  show_linked_array,     "(larray)\n",    "linked array"},
    {PROLOG_UNIT,             S::SEQUENCE,   0, true,  show_unit,             "(unit)\n",      "unit"},
    {PROLOG_TAGGED,           S::TAGGED,     0, true,  show_tagged,           "(tagged)\n",    "tagged"},
    {PROLOG_GRAPHIC,          S::SIZED,      0, true,  show_graphic,          "(graph)\n",     "graphic"},
    {PROLOG_LIBRARY,          S::SIZED,      0, true,  show_library,          "(library)\n",   "library"},
    {PROLOG_BACKUP,           S::SIZED,      0, true,  show_backup,           "(backup)\n",    "backup"},
    {PROLOG_LIBRARY_DATA,     S::SIZED,      0, true,  show_library_data,     "(libdata)\n",   "library data"},
    {PROLOG_ACCESS_POINTER,   S::FIXED,     15, true,  show_access_pointer,   "(acptr)\n",     "access pointer"},
    {PROLOG_RESERVED_2,       S::SIZED,      0, true,  show_reserved_2,       "(reserved2)\n", "reserved 2"},
    {PROLOG_RESERVED_3,       S::SIZED,      0, true,  show_reserved_3,       "(reserved3)\n", "reserved 3"},
    {PROLOG_RESERVED_4,       S::SIZED,      0, true,  show_reserved_3,       "(reserved4)\n", "reserved 4"},
};
// clang-format on
constexpr int COUNT = static_cast<int>(sizeof KINDS / sizeof KINDS[0]);
// The number is written out so that a row added or lost by accident stops the build; a deliberate
// new row means raising it here.
static_assert(COUNT == 28, "one row per fixed prolog");

// The prologs lie in one short range: a byte per prolog of it finds the row
// at once, for the walk that asks at every element.
constexpr int32_t LOWEST = PROLOG_SYSTEM_BINARY;
// The limits are named by hand because the rows are not sorted by prolog: the ROM pointer's row,
// the highest, stands in the middle. From 0x02911 to 0x02E92 the index takes 1410 bytes.
constexpr int32_t HIGHEST = PROLOG_ROM_POINTER;
// Marks a prolog without a row. Zero could not serve, being the system binary's row number, and
// row numbers must stay below 255 to remain distinct from it.
constexpr uint8_t NONE = 0xFF;

constexpr std::array<uint8_t, HIGHEST - LOWEST + 1> make_index() {
  std::array<uint8_t, HIGHEST - LOWEST + 1> index{};
  // The gaps have to be filled before the rows are entered: left at their initial zero, they would
  // all read as row 0.
  for (size_t k = 0; k < index.size(); ++k) index[k] = NONE;
  // The position is the distance from LOWEST, the value the row number: the real's prolog 0x02933
  // puts 1 at 0x22, or 34. Each prolog may stand in one row only, as a later row would overwrite
  // the earlier one's entry.
  for (int k = 0; k < COUNT; ++k) index[static_cast<size_t>(KINDS[k].prolog - LOWEST)] = static_cast<uint8_t>(k);
  return index;
}
// Built at compile time and constant, so lookups need no set-up call first, and displays running
// at once can share it.
constexpr std::array<uint8_t, HIGHEST - LOWEST + 1> INDEX = make_index();

// A row outside the limits could not be found, since object_kind turns such prologs away before it
// consults the index. Checking the rows at compile time makes a new lowest or highest prolog move
// the limit with it.
constexpr bool rows_in_range() {
  for (const ObjectKind& kind : KINDS)
    if (kind.prolog < LOWEST || kind.prolog > HIGHEST) return false;
  return true;
}
static_assert(rows_in_range(), "the index covers every prolog");

}  // namespace

int object_kind_count() { return COUNT; }
// k is not checked, so callers stay within 0 to object_kind_count() - 1. The reference is to the
// static table and stays valid throughout.
const ObjectKind& object_kind_row(int k) { return KINDS[k]; }

const ObjectKind* object_kind(int32_t prolog) {
  // Any field value may arrive here, so the range test comes before the subtraction: a value below
  // LOWEST would turn into a huge unsigned position. The end marker 0x0312B lies above HIGHEST and
  // leaves here with nullptr.
  if (prolog < LOWEST || prolog > HIGHEST) return nullptr;
  uint8_t k = INDEX[static_cast<size_t>(prolog - LOWEST)];
  // Being in range is not enough: 0x02912 gives position 1, which holds NONE, hence nullptr.
  // Otherwise the result points into the static table, and the caller does not free it.
  return k == NONE ? nullptr : &KINDS[k];
}
