// The assembler: an index of source files in the listing's syntax, read in
// two passes (addresses and labels, then nibbles) into a ROM image.
//
// The source's form, line by line (';' to the end of a line is a comment,
// except that a line holding only ';' closes an open '::'):
//   ORG #addr          the next line's address; a region runs to the next ORG
//   NAME:              a label (marks =, _ and ~ are part of the name)
//   NAME EQU value     an equate: #hex, a name, or a name+#hex / name-#hex
//   NIBHEX digits      nibbles in address order
//   FILL               zero nibbles up to the next ORG or the image's end
//   an instruction     as the listing prints it, operands by number or name
//   RPL objects        ::, ;, {, }, PTR x, a bare name (inside :: or {),
//                      #hhhhh (a system binary), % real, $ "string",
//                      CHR c, ID name, LAM name, ROMPTR lib cmd,
//                      CODE ... ENDCODE (a code object around instructions)
//   a library object   LIBRARY nnn ["title"], then its header's four fields
//                      LIBHASH x, LIBMESSAGES x, LIBLINKS x, LIBCONFIG x
//                      (each a label, or 0 for none), what it holds, with
//                      LINKS ... ENDLINKS (a link table: labels or 0), and
//                      ENDLIBRARY #crc (the CRC field as written)
// The index names the files in order, with the image's size and CRC-32:
//   SIZE bytes / CRC32 hex / FILE name
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "asm/encoder.h"

struct AsmDiagnostic {
  std::string file;
  int line = 0;    // from 1; 0 for the whole file
  int column = 0;  // from 1
  std::string text;
  bool warning = false;
};

struct AsmOutput {
  std::string nibbles;  // the image, one digit per nibble
  std::string bytes;    // the image file: two nibbles a byte, the lower first
  std::vector<AsmDiagnostic> diagnostics;
  int errors = 0;
  // The nibbles written by NIBHEX lines and by fills.
  long data_nibbles = 0, fill_nibbles = 0;
};

// A source file by name and text, as the index lists it.
struct SourceFile {
  std::string name;
  std::string text;
};

// The index's fields.
struct SourceIndex {
  std::string name;  // the index file, for what concerns the whole image
  int64_t size = -1;  // bytes; -1 when the index gives none
  bool has_crc = false;
  uint32_t crc = 0;
  std::vector<std::string> files;
};

// Reads an index's text; errors go to out (file named index_name).
bool parse_index(const std::string& index_name, const std::string& text, SourceIndex& index, AsmOutput& out);

// Assembles the files; true when no error was found (out then holds the
// image). A CRC that differs from the index's is a warning.
bool assemble(const SourceIndex& index, const std::vector<SourceFile>& files, AsmOutput& out);

// Reads the index at path (or the index file inside a folder) and its files.
bool assemble_index_file(const std::string& path, AsmOutput& out);

// The name of the index inside a source folder.
extern const char INDEX_FILE_NAME[];

// What encode_atom made of a line.
enum class AtomLine { NOT_ATOM, ATOM, BAD };
// The nibbles of an RPL object written on one line, as the assembler encodes
// it inside '::' or '{' (a system binary, a real, a string, a character, a
// global or local name, a ROMPTR): ATOM with nibbles, BAD for one of those
// forms that is malformed, NOT_ATOM for any other line. body is the line
// without its comment, tokens its split_tokens. A writer of sources asks it
// before it writes an object as text rather than as nibble data.
AtomLine encode_atom(std::string_view body, const std::vector<TextToken>& tokens, std::string& nibbles);

// The nibbles of a line LIBRARY nnn ["title"]: the prolog, the size field
// given, the title and the library's number. NOT_ATOM for any other line;
// BAD for a malformed one, with *bad_number set when the number is over FFF.
AtomLine encode_library_start(std::string_view body, const std::vector<TextToken>& tokens, int64_t size,
                              std::string& nibbles, bool* bad_number);

// A self-relative offset field at field: the distance to what operand
// names, modulo the address space, or 00000 for the operand 0. False when
// resolve does not know it.
bool encode_offset(std::string_view operand, int64_t field, const SymbolResolver& resolve, std::string& nibbles);
