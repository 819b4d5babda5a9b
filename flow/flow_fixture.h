// A small image for the tests of the flow analysis, made by hand: code with
// every kind of branch from the reset vector, data between routines that
// decodes as instructions, a routine that only a computed jump reaches, a
// branch into the middle of an instruction and one out of the image, and
// RPL objects (a string, a program that points to a primitive and holds a
// code object). Its names include a small constant whose address holds
// what looks like a primitive, and a RAM address beyond the image.
#pragma once

#include <cstring>
#include <string>
#include <utility>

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

inline std::string flow_fixture_digits() {
  std::string digits(FLOW_FIXTURE_NIBBLES, '0');
  for (const auto& piece : FLOW_FIXTURE_PIECES)
    digits.replace(static_cast<size_t>(piece.first), std::strlen(piece.second), piece.second);
  return digits;
}
