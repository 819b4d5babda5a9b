// The prologs of the RPL objects and the few addresses that the displays
// and the walk know by value.
#pragma once

#include <cstdint>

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
