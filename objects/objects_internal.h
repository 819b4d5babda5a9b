// Shared inside the object display: the prologs, the display state owned by
// the dispatcher, and the displays of every kind.
#pragma once

#include <cstdint>

// ---- Prologs --------------------------------------------------------------

constexpr int32_t PROLOG_SYSTEM_BINARY = 0x02911;
constexpr int32_t PROLOG_REAL = 0x02933;
constexpr int32_t PROLOG_EXTENDED_REAL = 0x02955;
constexpr int32_t PROLOG_COMPLEX = 0x02977;
constexpr int32_t PROLOG_EXTENDED_COMPLEX = 0x0299D;
constexpr int32_t PROLOG_CHARACTER = 0x029BF;
constexpr int32_t PROLOG_ARRAY = 0x029E8;
constexpr int32_t PROLOG_LINKED_ARRAY = 0x02A0A;
constexpr int32_t PROLOG_STRING = 0x02A2C;
constexpr int32_t PROLOG_HEX_STRING = 0x02A4E;
constexpr int32_t PROLOG_LIST = 0x02A74;
constexpr int32_t PROLOG_DIRECTORY = 0x02A96;
constexpr int32_t PROLOG_SYMBOLIC = 0x02AB8;
constexpr int32_t PROLOG_UNIT = 0x02ADA;
constexpr int32_t PROLOG_TAGGED = 0x02AFC;
constexpr int32_t PROLOG_GRAPHIC = 0x02B1E;
constexpr int32_t PROLOG_LIBRARY = 0x02B40;
constexpr int32_t PROLOG_BACKUP = 0x02B62;
constexpr int32_t PROLOG_LIBRARY_DATA = 0x02B88;
constexpr int32_t PROLOG_ACCESS_POINTER = 0x02BAA;
constexpr int32_t PROLOG_RESERVED_2 = 0x02BCC;
constexpr int32_t PROLOG_RESERVED_3 = 0x02BEE;
constexpr int32_t PROLOG_RESERVED_4 = 0x02C10;
constexpr int32_t PROLOG_PROGRAM = 0x02D9D;
constexpr int32_t PROLOG_CODE = 0x02DCC;
constexpr int32_t PROLOG_GLOBAL_NAME = 0x02E48;
constexpr int32_t PROLOG_LOCAL_NAME = 0x02E6D;
constexpr int32_t PROLOG_ROM_POINTER = 0x02E92;

// Not a prolog: the next object is shown on a line of its own.
constexpr int32_t DUP_AND_THEN = 0x641CC;
// Closes lists, symbolics, programs and units.
constexpr int32_t END_MARKER = 0x0312B;

// The calculator addresses 20 bits: nothing meaningful lies at or beyond
// this address, so walks that reach it have run off their data.
constexpr int32_t ADDRESS_SPACE_END = 0x100000;

// ---- Fields ---------------------------------------------------------------

// The 5-nibble field at address: a prolog, a pointer, a length, a count.
int32_t read_field(int32_t address);

// Prints count nibbles from address as digits in address order.
void print_nibbles(int32_t address, int32_t count);

// ---- Display state (dispatch.cpp) ----------------------------------------

int16_t display_depth();
void raise_display_depth();
void lower_display_depth();
bool rom_walk_active();

// "%05lX  %05lX  " with the address and the prolog, then the indentation of
// the current depth.
void print_object_columns(int32_t address, int32_t prolog);

// Breaks off the display of the current top-level object: prints message
// (one line) and makes every display return without printing more, so that
// data without the end a display relies on cannot produce endless output.
// The next top-level display starts afresh.
void stop_display(const char* message);
bool display_stopped();

int32_t show_pointer(int32_t address);
int32_t show_primitive(int32_t address);

// ---- Atomic objects (atomic.cpp) ------------------------------------------

void show_char(int32_t address);
// count characters from address, 2 nibbles each, as show_char prints them.
void show_chars(int32_t address, int32_t count);

void show_system_binary_value(int32_t address);
void show_real_digits(int32_t address);
void show_extended_real_digits(int32_t address);
int32_t show_string_body(int32_t address);
int32_t show_name_body(int32_t address);

int32_t show_system_binary(int32_t address);
int32_t show_real(int32_t address);
int32_t show_extended_real(int32_t address);
int32_t show_complex(int32_t address);
int32_t show_extended_complex(int32_t address);
int32_t show_character(int32_t address);
int32_t show_string(int32_t address);
int32_t show_hex_string(int32_t address);
int32_t show_global_name(int32_t address);
int32_t show_local_name(int32_t address);
int32_t show_rom_pointer(int32_t address);
int32_t show_array(int32_t address);
int32_t show_linked_array(int32_t address);
int32_t show_access_pointer(int32_t address);

// ---- Composite objects (composite.cpp) ------------------------------------

int32_t show_composite_body(int32_t address);
int32_t show_list(int32_t address);
int32_t show_symbolic(int32_t address);
int32_t show_program(int32_t address);
int32_t show_unit(int32_t address);
int32_t show_tagged(int32_t address);
int32_t show_directory(int32_t address);
int32_t show_directory_entry(int32_t address);
int32_t show_code(int32_t address);

// ---- Graphics, libraries and sized objects (graphics.cpp) -----------------

int32_t show_graphic(int32_t address);
int32_t show_library(int32_t address);
int32_t show_sized(int32_t address, const char* label);
