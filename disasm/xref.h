// Who refers to an address: the instructions whose operands give it, and
// the 5-nibble pointers that hold it, with the entry that contains each.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "disasm/disasm.h"

struct Reference {
  int32_t address;  // of the instruction, or of the pointer's first nibble
  bool is_code;     // an instruction of the listing from 0, else a pointer
};

// Every reference to target in the workspace's image, in address order; an
// instruction comes before a pointer at the same address. A code reference
// is an instruction of the listing that D 0 gives whose jump, call or GOYES
// target, annotated constant or address is target. A pointer reference is
// an address where five nibbles, least significant first, form target and
// that does not lie inside one of those instructions. None when target lies
// beyond the image. The first call in a workspace sweeps the whole image
// once; later ones cost little more than their answer.
void find_references(const Workspace& workspace, int32_t target, std::vector<Reference>& references);

// The entry that an address lies in: the nearest named address at or below
// it, its first name with its mark ("=NAME", or "_NAME" for an unsupported
// entry), and the distance from it.
struct EntryContext {
  int32_t entry = -1;
  std::string name;
  int32_t offset = 0;
};
// false when no entry lies at or below address.
bool entry_context(const EntryTables& entries, int32_t address, EntryContext& context);

// The X command: the references to target, paged as D pages, then their
// counts.
void xref_command(const Listing& listing, int32_t target);
