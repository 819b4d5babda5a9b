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
  // Proven by the analysis of the flow: an instruction that the flow
  // reached, or a pointer field of an object it reached. Only a search
  // without the analysis (the plain sweep) counts every one as proven.
  bool proven = true;
};

// Every reference to target in the workspace's image, in address order; an
// instruction comes before a pointer at the same address. A code reference
// is an instruction of the listing that D 0 gives whose jump, call or GOYES
// target, annotated constant or address is target. A pointer reference is
// an address where five nibbles, least significant first, form target and
// that does not lie inside one of those instructions. None when target lies
// beyond the image. The first call in a workspace sweeps the whole image
// once; later ones cost little more than their answer.
//
// With an analysis of the flow (code), the code references come from the
// code as the analysis decoded it wherever it knows the code, and from the
// listing from 0 only in between; each reference says whether the analysis
// proves it.
void find_references(const Workspace& workspace, int32_t target, std::vector<Reference>& references,
                     const CodeMap* code = nullptr);

// The entry that an address lies in: the nearest named address at or below
// it, its first name with its mark ("=NAME", or "_NAME" for an unsupported
// entry), and the distance from it.
struct EntryContext {
  int32_t entry = -1;
  std::string name;
  int32_t offset = 0;
};
// false when no entry lies at or below address.
bool entry_context(const Names& entries, int32_t address, EntryContext& context);

// The X command: the references to target, paged as D pages, then their
// counts. The references come from the analysis of the flow (code, else
// the listing's): a reference inside a routine has the routine as its
// context, one that the analysis cannot prove ends with " ?", and the
// counts say how many do. The lines are the listing's, with its options.
void xref_command(const Listing& listing, int32_t target, const CodeMap* code = nullptr);

// The parts of X's text, for a view that lists the references itself,
// with the listing's analysis (the counts: code, else the listing's): what
// follows a reference's line (its context, and " ?" where the analysis
// cannot prove it; comment_at: where its comment begins, npos for none),
// the whole line of a pointer reference to target (without its end; parts:
// its styled parts, as X gives them in colour), and the last line, the
// counts (with its end).
std::string reference_suffix(const Listing& listing, const Reference& reference, size_t* comment_at = nullptr);
std::string pointer_reference_line(const Listing& listing, const Reference& reference, int32_t target,
                                   std::vector<StyledPart>* parts = nullptr);
std::string reference_counts(const Listing& listing, const std::vector<Reference>& references,
                             const CodeMap* code = nullptr);
