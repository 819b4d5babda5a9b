// Instructions of first nibbles 9 to F: register tests, arithmetic, copies,
// exchanges and shifts. In the long forms (9, A, B) the high bit of the
// field selector N1 picks one table of a pair; C to F work on the field A.
#include <iterator>

#include "disasm/decoder_internal.h"

namespace {

// clang-format off
// Afx with f 0-7, and Cx, by the operation nibble.
constexpr std::string_view ADD_TEXT[] = {
    /* 0 */ "A=A+B ", "B=B+C ", "C=C+A ", "D=D+C ",
    /* 4 */ "A=A+A ", "B=B+B ", "C=C+C ", "D=D+D ",
    /* 8 */ "B=B+A ", "C=C+B ", "A=A+C ", "C=C+D ",
    /* C */ "A=A-1 ", "B=B-1 ", "C=C-1 ", "D=D-1 ",
};
static_assert(std::size(ADD_TEXT) == 16, "one text per operation nibble");

// Afx with f 8-F, and Dx.
constexpr std::string_view COPY_TEXT[] = {
    /* 0 */ "A=0   ", "B=0   ", "C=0   ", "D=0   ",
    /* 4 */ "A=B   ", "B=C   ", "C=A   ", "D=C   ",
    /* 8 */ "B=A   ", "C=B   ", "A=C   ", "C=D   ",
    /* C */ "ABEX  ", "BCEX  ", "ACEX  ", "CDEX  ",
};
static_assert(std::size(COPY_TEXT) == 16, "one text per operation nibble");

// Bfx with f 0-7, and Ex.
constexpr std::string_view SUBTRACT_TEXT[] = {
    /* 0 */ "A=A-B ", "B=B-C ", "C=C-A ", "D=D-C ",
    /* 4 */ "A=A+1 ", "B=B+1 ", "C=C+1 ", "D=D+1 ",
    /* 8 */ "B=B-A ", "C=C-B ", "A=A-C ", "C=C-D ",
    /* C */ "A=B-A ", "B=C-B ", "C=A-C ", "D=C-D ",
};
static_assert(std::size(SUBTRACT_TEXT) == 16, "one text per operation nibble");

// Bfx with f 8-F, and Fx.
constexpr std::string_view SHIFT_TEXT[] = {
    /* 0 */ "ASL   ", "BSL   ", "CSL   ", "DSL   ",
    /* 4 */ "ASR   ", "BSR   ", "CSR   ", "DSR   ",
    /* 8 */ "A=-A  ", "B=-B  ", "C=-C  ", "D=-D  ",
    /* C */ "A=-A-1", "B=-B-1", "C=-C-1", "D=-D-1",
};
static_assert(std::size(SHIFT_TEXT) == 16, "one text per operation nibble");
// clang-format on

// The GOYES offset follows the 3 nibbles of the test.
constexpr int TEST_TAIL_BASE = 3;

}  // namespace

int decode_tests(int32_t address, const char* window, InstructionText& text) {
  int op = nibble_of(window[2]);
  if (nibble_of(window[1]) < 8) {
    text = EQUALITY_TEST_TEXT[op];
    append_field(text, window[1]);
  } else {
    text = ORDER_TEST_TEXT[op];
    append_field_high(text, window[1]);
  }
  append_yes_tail(text, address + TEST_TAIL_BASE, window + 3);
  return 5;
}

int decode_arith(int32_t, const char* window, InstructionText& text) {
  int first = nibble_of(window[0]);
  if (first >= 0xC) {
    // Short forms: C, D, E, F take the tables in the order of the long forms.
    static constexpr const std::string_view* SHORT_TABLE[] = {ADD_TEXT, COPY_TEXT, SUBTRACT_TEXT, SHIFT_TEXT};
    text = SHORT_TABLE[first - 0xC][nibble_of(window[1])];
    append_fixed_field(text, " A");
    return 2;
  }
  int op = nibble_of(window[2]);
  bool high = nibble_of(window[1]) >= 8;
  if (first == 0xA)
    text = high ? COPY_TEXT[op] : ADD_TEXT[op];
  else
    text = high ? SHIFT_TEXT[op] : SUBTRACT_TEXT[op];
  if (high)
    append_field_high(text, window[1]);
  else
    append_field(text, window[1]);
  return 3;
}
