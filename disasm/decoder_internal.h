// Shared inside the disassembler: the group decoders, the operand formatters
// and the two test tables used by both first nibble 8 and first nibble 9.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "disasm/disasm.h"
#include "disasm/listing_record.h"
#include "names/names.h"
#include "rom/rom.h"

struct OperandValues;

// The value of one window digit. The mask keeps every table index in range
// even for a character that is not a digit.
inline int nibble_of(char c) { return hex_value(c) & 0xF; }

// The value of n window digits stored least significant first.
inline uint32_t window_value(const char* digits, int n) {
  uint32_t value = 0;
  for (int i = n - 1; i >= 0; --i) value = value * 16 + static_cast<uint32_t>(nibble_of(digits[i]));
  return value;
}

// base plus the n-nibble signed offset at digits: a jump or test target,
// wrapped to the 20-bit address space.
inline int32_t relative_target(int32_t base, const char* digits, int n) {
  uint32_t raw = window_value(digits, n);
  uint32_t span = 1u << (4 * n);
  int32_t offset = static_cast<int32_t>(raw);
  if (raw >= span / 2) offset -= static_cast<int32_t>(span);
  return static_cast<int32_t>((static_cast<uint32_t>(base) + static_cast<uint32_t>(offset)) & 0xFFFFF);
}

// decode_instruction into the decoders' own text.
int decode_text(int32_t address, const char* window, InstructionText& text);

// ---- Group decoders ---------------------------------------------------------
// Each writes the whole instruction text (replacing what text held) and
// returns the instruction length; address only places relative targets.

int decode_group0(int32_t address, const char* window, InstructionText& text);
int decode_group1(int32_t address, const char* window, InstructionText& text);
int decode_load_p(int32_t address, const char* window, InstructionText& text);
int decode_load_constant(int32_t address, const char* window, InstructionText& text);
int decode_jump_carry(int32_t address, const char* window, InstructionText& text);
int decode_jump_no_carry(int32_t address, const char* window, InstructionText& text);
int decode_goto(int32_t address, const char* window, InstructionText& text);
int decode_gosub(int32_t address, const char* window, InstructionText& text);

int decode_group8(int32_t address, const char* window, InstructionText& text);

int decode_tests(int32_t address, const char* window, InstructionText& text);
int decode_arith(int32_t address, const char* window, InstructionText& text);

// The register tests of 8A/8B and of first nibble 9, by operation nibble.
extern const std::string_view EQUALITY_TEST_TEXT[];
extern const std::string_view ORDER_TEST_TEXT[];

// ---- Operand formatters -----------------------------------------------------
// Each appends one fragment with its own leading separator. digits points at
// the operand's first window character, its least significant nibble.

// Selector 0-7 names a field, 8-F gives " ?".
void append_field(InstructionText& text, char d);
// Selector 8-F names the field d & 7, 0-7 gives " ?".
void append_field_high(InstructionText& text, char d);
// A field that the instruction fixes (" A", " B").
void append_fixed_field(InstructionText& text, std::string_view field);
// F is the field A, 0-7 a field, 8-E " ?".
void append_field_or_a(InstructionText& text, char d);
// " 1" to " 16": a transfer or constant size.
void append_count(InstructionText& text, char d);
// " 0" to " 15": a pointer value or a bit number.
void append_number(InstructionText& text, char d);

// " #" and n digits, most significant first; a 5-nibble value above 0x200
// is shown by its names when it has any.
void append_constant(InstructionText& text, const char* digits, int n);
// A 5-nibble absolute address, by its names when it has any.
void append_address(InstructionText& text, const char* digits);
// base plus an n-nibble signed offset (n = 2, 3 or 4), wrapped to 20 bits;
// only 3- and 4-nibble targets are shown by their names.
void append_jump_target(InstructionText& text, int32_t base, const char* digits, int n);
// " / RTNYES" for a zero offset, else " / GOYES" and the numeric target.
void append_yes_tail(InstructionText& text, int32_t base, const char* digits);

// ---- Operand values ---------------------------------------------------------
// The search for references needs the values of the operands that the
// listing names or places, not their text. While a text records into one,
// the formatters of constants, addresses, jump targets and GOYES tails hand
// it each such value and append nothing, so that no name is looked up.

struct OperandValues {
  int count = 0;
  uint32_t value[2];  // no instruction has more than one such operand
};
