#include "navigator/lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The line with each styled part in brackets, its style's letter first.
std::string marked(const std::string& line) {
  std::vector<StyledPart> parts;
  listing_line_parts(line, parts);
  const char letters[] = "-anmkcl|";
  std::string out;
  size_t at = 0;
  for (const StyledPart& part : parts) {
    out += line.substr(at, part.start - at);
    out += std::string("[") + letters[part.style] + line.substr(part.start, part.length) + "]";
    at = part.start + part.length;
  }
  return out + line.substr(at);
}

TEST(ListingLineParts, EachKindOfLine) {
  struct Case {
    const char* line;
    const char* want;
  };
  const Case cases[] = {
      {"00009 8F00100            GOSBVL =SAVPTR       ",
       "[a00009] [n8F00100]            [mGOSBVL] [k=SAVPTR]       "},
      {"00010 1B0E907            D0=(5) #709E0", "[a00010] [n1B0E907]            [mD0=(5)] #709E0"},
      // Names after a comma, a comment after the operands; "=" inside a
      // mnemonic is none.
      {"0010F 164                D0=D0+ 5", "[a0010F] [n164]                [mD0=D0+] 5"},
      {"00E05 8F00100            GOSBVL =SAVPTR         ; =DUP+5",
       "[a00E05] [n8F00100]            [mGOSBVL] [k=SAVPTR]         [c; =DUP+5]"},
      {"12345 AB                 X _ONE,~mine", "[a12345] [nAB]                 [mX] [k_ONE],[k~mine]"},
      // An object's line: two blanks before its prolog.
      {"01005  00F00    BINT10       #0000A (10)", "[a01005]  [n00F00]    [mBINT10]       #0000A (10)"},
      // A pointer's line has no nibbles.
      {"02491                    PTR =SAVPTR            ; =BINT10+1591 ?",
       "[a02491]                    [mPTR] [k=SAVPTR]            [c; =BINT10+1591 ?]"},
      {"SUB_00000:", "[lSUB_00000:]"},
      {"; a comment of the user's", "[c; a comment of the user's]"},
      // Other lines stay plain: messages, counts, F's indented lines, a
      // word of fewer than five hex digits, lower case.
      {"5 références : 3 dans le code", "5 références : 3 dans le code"},
      {"Routine SUB_00000 : 00000-00020, 7 instructions", "Routine SUB_00000 : 00000-00020, 7 instructions"},
      {"  00009  appel      =SAVPTR", "  00009  appel      =SAVPTR"},
      {"0123 45", "0123 45"},
      {"abcde 12", "abcde 12"},
      {"00100", "00100"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.want, marked(c.line)) << c.line;
}

}  // namespace
