// A small image for the tests of the libraries, made by hand: the ROM's
// table of built-in libraries (two records and its end), a built-in
// library 0B1 with a link table of one command and a gap, and a library
// object 123 "DEMO" with a hash table (FIRST, TWO), a link table and a
// configuration object. Its commands are reached only through it and
// through the ROMPTR 123 1 of the program CALLER.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

constexpr int32_t LIBRARY_FIXTURE_NIBBLES = 0x400;
constexpr int32_t FIXTURE_TABLE = 0x040;
constexpr int32_t FIXTURE_BUILTIN = 0x100;      // header of 0B1
constexpr int32_t FIXTURE_BUILTIN_LINKS = 0x130;
constexpr int32_t FIXTURE_BUILTIN_CMD = 0x160;  // 0B1 0: :: ;
constexpr int32_t FIXTURE_LIBRARY = 0x200;      // the object 123
constexpr int32_t FIXTURE_HEADER = 0x216;
constexpr int32_t FIXTURE_HASH = 0x240;
constexpr int32_t FIXTURE_LINKS = 0x2C0;
constexpr int32_t FIXTURE_CONFIG = 0x300;
constexpr int32_t FIXTURE_FIRST = 0x320;        // 123 0: a code object
constexpr int32_t FIXTURE_TWO = 0x340;          // 123 1: :: ;
constexpr int32_t FIXTURE_LIBRARY_END = 0x34E;
constexpr int32_t FIXTURE_CALLER = 0x380;       // :: ROMPTR 123 1 ;

// n nibbles of value, least significant first.
inline std::string fixture_field(int64_t value, int n) {
  std::string s;
  for (int k = 0; k < n; ++k) s += "0123456789ABCDEF"[(value >> (4 * k)) & 0xF];
  return s;
}
// Characters as the image holds them: a byte's low nibble first.
inline std::string fixture_chars(std::string_view text) {
  std::string s;
  for (unsigned char c : text) s += fixture_field(c, 2);
  return s;
}
inline void fixture_put(std::string& digits, int32_t at, const std::string& piece) {
  digits.replace(static_cast<size_t>(at), piece.size(), piece);
}
// A self-relative offset field at at that names target.
inline void fixture_offset(std::string& digits, int32_t at, int32_t target) {
  fixture_put(digits, at, fixture_field((target - at) & 0xFFFFF, 5));
}

inline std::string library_fixture_digits() {
  std::string d(LIBRARY_FIXTURE_NIBBLES, '0');
  fixture_put(d, 0x000, "01");  // RTN at the reset vector
  fixture_put(d, 0x00F, "0F");  // RTI at the interrupt vector
  // The table: 0B1 at 00100, 123 at its object's header, then FFF.
  fixture_put(d, FIXTURE_TABLE, fixture_field(0x0B1, 3) + fixture_field(FIXTURE_BUILTIN, 5) + fixture_field(0, 5) +
                                    fixture_field(0x123, 3) + fixture_field(FIXTURE_HEADER, 5) + fixture_field(0, 5) +
                                    "FFF");
  // 0B1: no hash table, no messages, a link table, no configuration.
  fixture_put(d, FIXTURE_BUILTIN, fixture_field(0x0B1, 3));
  fixture_offset(d, FIXTURE_BUILTIN + 13, FIXTURE_BUILTIN_LINKS);
  fixture_put(d, FIXTURE_BUILTIN_LINKS, "E4A20" + fixture_field(15, 5));
  fixture_offset(d, FIXTURE_BUILTIN_LINKS + 10, FIXTURE_BUILTIN_CMD);  // command 0; command 1 is 0: none
  fixture_put(d, FIXTURE_BUILTIN_CMD, "D9D20B2130");
  // The object 123 "DEMO".
  fixture_put(d, FIXTURE_LIBRARY, "04B20" + fixture_field(FIXTURE_LIBRARY_END - FIXTURE_LIBRARY - 5, 5) + "40" +
                                      fixture_chars("DEMO") + "40" + fixture_field(0x123, 3));
  fixture_offset(d, FIXTURE_HEADER + 3, FIXTURE_HASH);
  fixture_offset(d, FIXTURE_HEADER + 13, FIXTURE_LINKS);
  fixture_offset(d, FIXTURE_HEADER + 18, FIXTURE_CONFIG);
  // Its hash table: the first names of lengths 3 and 5, the end of the
  // names, then TWO (command 1) and FIRST (command 0).
  const int32_t body = FIXTURE_HASH + 10, names = body + 85;
  const int32_t five = names + 2 + 6 + 3, end = five + 2 + 10 + 3;
  fixture_put(d, FIXTURE_HASH, "E4A20" + fixture_field(end - FIXTURE_HASH - 5, 5));
  fixture_offset(d, body + 5 * 2, names);
  fixture_offset(d, body + 5 * 4, five);
  fixture_offset(d, body + 5 * 16, end);
  fixture_put(d, names, "30" + fixture_chars("TWO") + fixture_field(1, 3));
  fixture_put(d, five, "50" + fixture_chars("FIRST") + fixture_field(0, 3));
  // Its link table and objects.
  fixture_put(d, FIXTURE_LINKS, "E4A20" + fixture_field(15, 5));
  fixture_offset(d, FIXTURE_LINKS + 10, FIXTURE_FIRST);
  fixture_offset(d, FIXTURE_LINKS + 15, FIXTURE_TWO);
  fixture_put(d, FIXTURE_CONFIG, "D9D20B2130");
  fixture_put(d, FIXTURE_FIRST, "CCD20" + fixture_field(7, 5) + "01");  // CODE: RTN
  fixture_put(d, FIXTURE_TWO, "D9D20B2130");
  // CALLER: :: ROMPTR 123 1 ;
  fixture_put(d, FIXTURE_CALLER, "D9D20" "29E20" + fixture_field(0x123, 3) + fixture_field(1, 3) + "B2130");
  return d;
}

inline const char LIBRARY_FIXTURE_SUPPORTED[] = "=CALLER EQU #00380\r\n";
