// The Saturn disassembler: instruction texts with symbolic operands, the
// listing line, and the paged D listing.
//
// A listing line is made as a record (disasm/listing_record.h): the
// decoders write the instruction text and their operand formatters
// (operands.cpp) note each operand as a span of a kind with its target;
// make_listing_record (listing.cpp) adds the address, the nibbles, the
// comment lines and the label. The text of D and X, their colours, the JSON
// fields, the atlas's HTML and the navigator's rows render that record. A
// new column goes into put_listing_text and listing_record_parts
// (listing.cpp); a new output is a new renderer of the record.
#pragma once

#include <cstdint>
#include <string>

#include "rom/rom.h"
#include "workspace/workspace.h"

// The window read at each instruction: the longest instruction has 21
// nibbles, so 22 always hold one whole.
constexpr int WINDOW_NIBBLES = 22;

// What an analysis of the flow of control knows about an image, for the
// listing and X. The flow analysis (flow/) provides it, so that the
// disassembler needs no link to the layer above it.
class CodeMap {
 public:
  // The label of an address that the tables leave unnamed ("SUB_06076"),
  // or "".
  virtual std::string label(int32_t address) const = 0;
  // Whether an instruction that the flow reached starts at address.
  virtual bool is_instruction(int32_t address) const = 0;
  // Whether address lies in such an instruction, after its first nibble.
  virtual bool is_inside_instruction(int32_t address) const = 0;
  // Whether the five nibbles at address are a pointer field of an RPL
  // object that the analysis reached.
  virtual bool is_object_pointer(int32_t address) const = 0;
  // The routine that holds address as a reference's context names it
  // ("SUB_06076+3"), or "": by the names given (the workspace's for the
  // displays, their json_form for the records).
  virtual std::string routine_context(int32_t address, const Names& names) const = 0;
  // How many calls of the analysed code lead to address.
  virtual int callers(int32_t address) const = 0;

 protected:
  ~CodeMap() = default;
};

// A code listing as one command prints it: the workspace it reads, and the
// options of that command.
struct Listing {
  const Workspace& workspace;
  // With labels, every listing line of an instruction whose address has
  // names follows a line of those names and ":".
  bool labels = false;
  // With labels, the analysis of the flow: its label stands where the
  // tables give no name, and X takes its code references from it and marks
  // those it cannot prove.
  const CodeMap* code = nullptr;
};

// Decodes the instruction whose first nibble is window[0] into text and
// returns its length (2 to 21), naming operands from names. address only
// places relative targets.
int decode_instruction(const Names& names, int32_t address, const char* window, std::string& text);

// The address after an instruction of length at address, as a listing
// steps: with an analysis of the flow (code may be nullptr), an instruction
// decoded outside the analysed code ends where an analysed one starts, so
// that the listing falls in step with the analysed code and an analysed
// instruction always begins a line of its own.
int32_t listing_step(const CodeMap* code, int32_t address, int length);

// Prints one listing line for the instruction at address and returns the
// address of the next one (see listing_step).
int32_t disassemble_line(const Listing& listing, int32_t address);

// The values of the operands of the instruction at address that the listing
// names or places (jump, call and GOYES targets, annotated constants and
// addresses), at most two; returns their count. For those that link them.
int instruction_operand_values(const RomImage& image, int32_t address, uint32_t values[2]);

// The D command: the instructions from address while they begin below end
// (with NO_END, until the user stops the listing), a page at a time.
void disassemble_pages(const Listing& listing, int32_t address, int32_t end = NO_END);

// ---- Control flow -----------------------------------------------------------
// What an instruction does with the flow of control, for an analysis that
// follows it: decoded without any text or name.

enum class FlowKind : uint8_t {
  NEXT,                // on to the next instruction only
  CONDITIONAL_JUMP,    // to the target or on to the next (GOC, GONC, GOYES)
  CONDITIONAL_RETURN,  // back to the caller or on to the next (RTNC, RTNYES)
  CALL,                // to the target, then on to the next (GOSUB, GOSBVL)
  JUMP,                // to the target only (GOTO, GOLONG, GOVLNG)
  RETURN,              // back to the caller (RTN, RTI, ...)
  COMPUTED_JUMP,       // to an address known only when it runs (PC=A, PC=(C))
};

struct InstructionFlow {
  int length;  // as decode_instruction gives it
  FlowKind kind;
  int32_t target;  // of a jump, a call or a conditional jump, 20 bits; else -1
};

// The length, the flow kind and the target of the instruction whose first
// nibble is window[0] at address.
InstructionFlow instruction_flow(int32_t address, const char* window);
