// The image as a source that zarnik-asm builds back bit for bit: the
// analysed code as the listing's instructions, the RPL objects that the
// walk of the objects reached in the assembler's RPL form, everything else
// as nibble data, with labels for the branch targets and the pointers.
//
// Files: one per 0x10000 nibbles (a bank of the address space), so that an
// address's file follows from its digits; inside a file, a region (an ORG)
// starts at the file's start, after each run of zero fill, which ends its
// region as FILL, and at each library object. The analysis gives no unit
// coarser than a routine, and the fills are what lets a routine grow or
// shrink without moving the next region.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "asm/assembler.h"

class Workspace;

struct SourceReport {
  int64_t nibbles = 0;   // of the image
  uint32_t crc = 0;      // of its bytes
  long files = 0;        // the source files, without the index
  long lines = 0;
  long instructions = 0;
  long objects = 0;
  long labels = 0;
  // The places written as data although the listing or the display gives
  // them a text: an instruction or an object that would not encode back to
  // its own nibbles.
  long data_places = 0;
  int64_t data_nibbles = 0;  // every NIBHEX nibble
  int64_t fill_nibbles = 0;
};

struct SourceTree {
  std::vector<SourceFile> files;  // in the index's order
  std::string index;              // the index file's text
  SourceReport report;
};

// The source of the workspace's image; false (with a one-line message) for
// an image beyond the 20-bit address space, where the assembler's origins
// lie.
bool make_source(const Workspace& workspace, SourceTree& tree, std::string* failure);

// zarnik IMAGE --source DIR: writes the source into dir, whole or not at
// all (only an empty folder or a source folder is replaced), and says on
// standard error what it wrote and how much of it is data. 0 on success.
int write_source(const Workspace& workspace, const char* dir);

// The share of an image written as data, in thousandths.
long data_permille(const SourceReport& report);
