// A small image for the tests of the flow analysis, made by hand: code with
// every kind of branch from the reset vector, data between routines that
// decodes as instructions, a routine that only a computed jump reaches, a
// branch into the middle of an instruction and one out of the image, and
// RPL objects (a string, a program that points to a primitive and holds a
// code object). Its names include a small constant whose address holds
// what looks like a primitive, and a RAM address beyond the image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

// An image of nibbles zeros, the pieces' digits laid over them at their
// addresses: each image below is its pieces.
template <size_t N>
std::string pieces_over_zeros(int32_t nibbles, const std::pair<int, const char*> (&pieces)[N]) {
  std::string digits(static_cast<size_t>(nibbles), '0');
  for (const auto& piece : pieces)
    digits.replace(static_cast<size_t>(piece.first), std::strlen(piece.second), piece.second);
  return digits;
}

constexpr int32_t FLOW_FIXTURE_NIBBLES = 0x300;

// clang-format off
inline const std::pair<int, const char*> FLOW_FIXTURE_PIECES[] = {
    {0x000, "6F20"},             // GOTO 030 (the reset vector)
    {0x00F, "0F"},               // RTI (the interrupt vector)
    {0x020, "52000" "01"},       // at SMALL: a prolog pointing behind itself, and RTN
    {0x030, "8F00100"},          // GOSBVL =NAMED
    {0x037, "7501"},             // GOSUB 140 (unnamed)
    {0x03B, "8EF310"},           // GOSUBL 180 (unnamed)
    {0x041, "4E1"},              // GOC 060
    {0x044, "5F1"},              // GONC 064
    {0x047, "400"},              // RTNC
    {0x04A, "500"},              // RTNNC
    {0x04D, "8A081"},            // ?A=B A / GOYES 068
    {0x052, "8A800"},            // ?A=0 A / RTNYES
    {0x057, "8C7100"},           // GOLONG 070
    {0x060, "01"},               // RTN
    {0x064, "01"},               // RTN
    {0x068, "01"},               // RTN
    {0x070, "8D0A000"},          // GOVLNG 0A0
    {0x0A0, "8D00008"},          // GOVLNG 80000, beyond the image
    {0x100, "3406100" "81B3"},   // NAMED: LC(5) =VIAPC, PC=C
    {0x140, "808C"},             // PC=(A)
    {0x148, "8F00100"},          // data: reads as GOSBVL =NAMED
    {0x160, "142" "164" "808C"}, // VIAPC: reached only through PC=C
    {0x180, "3400000" "6BFF"},   // LC(5) #00000, GOTO 183 (inside the LC)
    {0x210, "C2A20" "B0000" "001000"},  // STR: $ of 3 characters that spell 00100
    {0x240, "D9D20" "0A200" "00100"     // PROG: :: PTR 002A0 =NAMED
            "CCD20" "C0000" "8D00100"   //   CODE: GOVLNG =NAMED
            "B2130"},                   // ;
    {0x2A0, "5A200" "142" "164" "808C"},  // a primitive, unnamed
};
// clang-format on

inline const char FLOW_FIXTURE_SUPPORTED[] =
    "=NAMED EQU #00100\r\n=VIAPC EQU #00160\r\n=STR EQU #00210\r\n=PROG EQU #00240\r\n=RAMVAR EQU #80100\r\n";
inline const char FLOW_FIXTURE_UNSUPPORTED[] = "=SMALL EQU #00020\r\n";

inline std::string flow_fixture_digits() { return pieces_over_zeros(FLOW_FIXTURE_NIBBLES, FLOW_FIXTURE_PIECES); }

// A second image, large enough to hold the code of two prologs, for what
// the analysis finds beyond the named objects: the code of a prolog that
// only an object of its kind uses, a primitive that nothing leads to (and
// two words that only look like one), a computed jump through a table, a
// routine that takes its return address as a pointer to the data after
// the call, one that jumps through it into a run of GOTOs, one that runs
// the RPL after the call, two objects that overlap, and a name for a small
// constant inside the reset code.
constexpr int32_t FLOW_WHOLE_NIBBLES = 0x3000;

// clang-format off
inline const std::pair<int, const char*> FLOW_WHOLE_PIECES[] = {
    {0x00000, "D8"},                 // B=A A (the reset vector)
    {0x00002, "7AF3"},               // at CONST: GOSUB 00400, which takes its return address
    {0x00006, "FFFFF"},              //   the data after that call
    {0x0000F, "01"},                 // RTN (the interrupt vector)
    {0x00011, "1B00210" "142" "81B2"},  // D0=(5) 01200, A=DAT0 A, PC=A
    {0x00400, "07" "134" "146" "8D11000"},  // C=RSTK, D0=C, C=DAT0 A, GOVLNG 00011
    {0x00500, "07" "C4" "C4" "C2" "81B3"},  // C=RSTK, A=A+A A twice, C=C+A A, PC=C
    {0x00600, "07" "134" "142" "164" "808C"},  // C=RSTK, D0=C, then the next RPL element there
    {0x01000, "C2A20" "70000" "14"},  // STR: a string "A", whose prolog's code is at 02A2C
    {0x01020, "C2A20" "B0000" "119200" "0000"},  // STR2: a string whose body holds the start of BIN
    {0x01100, "50110" "D8" "01"},     // a primitive that nothing leads to: B=A A, RTN
    {0x01140, "54110" "01"},          // PRIM: a named primitive, RTN
    {0x01180, "58110"},               // looks like a primitive, but zeros follow
    {0x011A0, "5A110" "105" "01"},    // looks like one, but R5=A is no instruction
    {0x01200, "00310" "02310"},       // the table: 01300, 01320, then zeros
    {0x01300, "8EAF1F" "6930" "6550" "FF"},  // GOSUBL 00500, GOTO 01340, GOTO 01360, data
    {0x01320, "8F00600" "00410" "B2130"},    // GOSBVL 00600, then RPL: PTR 01400 ;
    {0x01340, "01"},
    {0x01360, "01"},
    {0x01400, "50410" "CF" "01"},     // a primitive that only that RPL leads to: D=D-1 A, RTN
    {0x02911, "142164808C"},          // the system binary's prolog
    {0x02A2C, "142164808C"},          // the string's prolog
};
// clang-format on

inline const char FLOW_WHOLE_SUPPORTED[] =
    "=CONST EQU #00002\r\n=STR EQU #01000\r\n=STR2 EQU #01020\r\n=BIN EQU #0102A\r\n=PRIM EQU #01140\r\n";

inline std::string flow_whole_digits() { return pieces_over_zeros(FLOW_WHOLE_NIBBLES, FLOW_WHOLE_PIECES); }

// A third image, for the elements of a program that the inner loop runs:
// a program whose elements point to words that hold the addresses of
// code (an object whose prolog is code of its own), one of them right
// after a primitive that reads the next element as its data; and a list
// that points to such a word, which nothing runs; and a word that points
// to zeros.
constexpr int32_t FLOW_RUN_NIBBLES = 0x800;
constexpr int32_t FLOW_RUN_PROGRAM = 0x210;

// clang-format off
inline const std::pair<int, const char*> FLOW_RUN_PIECES[] = {
    {0x210, "D9D20" "00300" "00400" "04300" "B2130"},  // PROG: :: PTR 00300 PTR 00400 PTR 00340 ;
    {0x240, "47A20" "06300" "B2130"},  // LIST: { PTR 00360 }
    {0x300, "00600"},                  // a word: the address 00600
    {0x340, "00700"},                  // a word: the address 00700
    {0x360, "08700"},                  // a word: the address 00780
    {0x380, "05700"},                  // a word: the address 00750, where zeros lie
    {0x400, "50400" "146" "164" "142164808C"},  // a primitive: C=DAT0 A, D0=D0+ 5, then the next element
    {0x600, "D8" "01"},                // B=A A, RTN
    {0x700, "CF" "01"},                // D=D-1 A, RTN
    {0x780, "CE" "01"},                // C=C-1 A, RTN
};
// clang-format on

inline std::string flow_run_digits() { return pieces_over_zeros(FLOW_RUN_NIBBLES, FLOW_RUN_PIECES); }

// A fourth image, for the objects that follow one another: a named string,
// then a program that nothing names or points to, whose element leads to
// code, then a second string.
constexpr int32_t FLOW_CHAIN_NIBBLES = 0x600;

// clang-format off
inline const std::pair<int, const char*> FLOW_CHAIN_PIECES[] = {
    {0x210, "C2A20" "70000" "14"},           // STR: $ "A"
    {0x21C, "D9D20" "00400" "B2130"},        // :: PTR 00400 ;
    {0x22B, "C2A20" "90000" "4142"},         // $ "AB"
    {0x400, "00500"},                        // a word: the address 00500
    {0x500, "D8" "01"},                      // B=A A, RTN
};
// clang-format on

inline std::string flow_chain_digits() { return pieces_over_zeros(FLOW_CHAIN_NIBBLES, FLOW_CHAIN_PIECES); }
