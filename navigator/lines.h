// The lines that the navigator shows: those of the D listing and of the O
// display, taken from the commands' own output so that they are the same.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "disasm/disasm.h"
#include "platform/console.h"

struct Line {
  int32_t address;
  int32_t next;             // where the line after it begins
  bool object;              // a line of the object display, else of the listing
  bool next_object;         // the display of the line after it
  int32_t object_start;     // for object lines: the top-level object shown
  int32_t object_end;       // and the address after it
  std::vector<std::string> above;  // its comment and label lines
  std::string text;         // the line as the command prints it
  // For a code line: its styled parts, from its record. Empty for the
  // object lines, which the screen styles from their text.
  std::vector<StyledPart> parts = {};
};

// What a command prints while fn runs, as in batch use (nothing waits), and
// the failures it reported apart.
struct Captured {
  std::string text;
  std::string failures;
};
Captured capture_output(const std::function<void()>& fn);

// Splits printed text into its lines, without their ends.
std::vector<std::string> lines_of_text(const std::string& text);

// Whether the object display, rather than the listing, is the one for
// address: a prolog of an object kind, or a primitive, lies there.
bool object_lies_at(const RomImage& image, int32_t address);

// The lines at address: the one instruction there with its label lines,
// or (object) the whole top-level object that begins there, as O shows it.
// A primitive gives its heading alone; its code follows as the listing.
void lines_at(const Listing& listing, int32_t address, bool object, std::vector<Line>& out);

// The address a line leads to: a jump, call or GOYES target, a constant
// or address of the instruction that lies in the image, or the pointer that
// an object line holds. -1 for none.
int32_t target_of(const RomImage& image, const Line& line);

// Whether a printed line with an address is a line of code: one blank and
// the nibbles after the address, where an object line has two blanks and
// its prolog.
inline bool is_code_text(const std::string& text) {
  return text.size() > 6 && text[5] == ' ' && text[6] != ' ';
}

// The address at the start of a printed line ("01005  ...", "0100A 142 ..."),
// or -1 when it does not begin with one.
int32_t address_of_text(const std::string& text);

// The styled parts of a printed line, in order: a listing's or object
// display's line (the address, the nibbles or the prolog, the mnemonic or
// the object's kind, each name, and the comment after " ; "), a label line
// ("NAME:") and a comment line ("; ..."). Nothing for any other line.
void listing_line_parts(const std::string& text, std::vector<StyledPart>& parts);
