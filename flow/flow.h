// The flow analysis of a whole image: where the code is, found by following
// the flow of control from the places known to hold code, where each
// routine starts, which addresses are branch targets, and which nibbles
// belong to the RPL objects that a walk from the named objects reaches.
// It works on the image's digits alone, without names or output, so that
// it can be computed once and read by every command.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "disasm/disasm.h"

class Workspace;

// What a nibble of the image is.
enum class NibbleClass : uint8_t {
  UNKNOWN,      // reached neither by the flow nor by the walk of the objects
  INSTRUCTION,  // the first nibble of an instruction that the flow reached
  INSIDE,       // a further nibble of such an instruction
  OBJECT,       // part of an RPL object that the walk reached (not its code)
};

// A branch of an instruction that the flow reached: a call, a jump or a
// conditional jump, with the target it names.
struct FlowBranch {
  int32_t from;
  int32_t to;
  FlowKind kind;
};

struct Routine {
  int32_t start;     // its first instruction
  int32_t named_at;  // the address that names it: start, or the object whose code it is
  int32_t first;     // the lowest of its instructions
  int32_t end;       // the end of the highest
  int32_t instructions;
};

// What a conflict is.
enum class ConflictKind : uint8_t {
  // The flow came to the middle of an instruction already decoded, or the
  // instruction decoded at at would cover the start of another: the two
  // cannot both be code.
  INSTRUCTION_MIDDLE,
  // Code that runs onto an object the walk reached, or would cover its
  // nibbles.
  ONTO_OBJECT,
  // An object the walk reached that starts inside another and ends beyond
  // it; from is that other object.
  OBJECTS_OVERLAP,
};

// A place where the analysis met what it had already found out of step.
// from is the instruction that led there (-1 for a starting point), or, for
// two objects that overlap, the start of the other.
struct FlowConflict {
  int32_t at;
  int32_t from;
  ConflictKind kind = ConflictKind::INSTRUCTION_MIDDLE;
};

// A table of targets that a computed jump reads, or a run of jumps that a
// call which does not come back leads over: at is its first entry, from the
// instruction that reads it (the computed jump, or the call), entry the
// size of an entry in nibbles; each of its count entries led to code.
struct FlowTable {
  int32_t at;
  int32_t from;
  int32_t entry;
  int32_t count;
};

struct FlowInputs {
  // The image, one hexadecimal digit per nibble; its size is the image's.
  std::string_view digits;
  // Every named address, ascending, each once: the roots of the walk of the
  // objects, and routine starts where the flow reaches them.
  std::vector<int32_t> named;
  // More addresses of objects to walk, as the named ones: the command
  // objects that the libraries' link tables name, which nothing else may
  // reach; any order.
  std::vector<int32_t> extra_roots = {};
};

class FlowAnalysis {
 public:
  int32_t size() const { return static_cast<int32_t>(marks_.size()); }
  NibbleClass class_at(int32_t address) const;
  // The first nibble of the instruction that holds address, or -1.
  int32_t instruction_holding(int32_t address) const;
  bool is_called(int32_t address) const { return has(address, CALLED); }
  bool is_jumped_to(int32_t address) const { return has(address, JUMPED); }
  bool is_routine_start(int32_t address) const { return has(address, ROUTINE); }
  // A pointer field of an object that the walk reached: an element of a
  // composite, or a prolog.
  bool is_object_pointer(int32_t address) const { return has(address, POINTER); }
  // The objects that the walk proved whole from where it began one (a
  // named address, or a pointer that it met) and that hold address: their
  // starts, the one that starts last (of nested ones, the innermost) first.
  std::vector<int32_t> objects_holding(int32_t address) const;

  // "SUB_xxxxx" for a routine start, "L_xxxxx" for another branch target
  // that is an instruction; "" for any other address.
  std::string label(int32_t address) const;
  // The address that label text names, or -1.
  int32_t label_address(std::string_view text) const;

  const std::vector<Routine>& routines() const { return routines_; }
  // The routine that the instruction holding address belongs to, or nullptr.
  const Routine* routine_of(int32_t address) const;
  // By their instruction, ascending.
  const std::vector<FlowBranch>& branches() const { return branches_; }
  // The branches to target, by their instruction.
  std::vector<FlowBranch> branches_to(int32_t target) const;
  const std::vector<int32_t>& computed_jumps() const { return computed_; }
  const std::vector<FlowConflict>& conflicts() const { return conflicts_; }
  // The tables that computed jumps read, and the runs of jumps after calls
  // that do not come back, by their address.
  const std::vector<FlowTable>& tables() const { return tables_; }
  // The routines that take their return address off the stack as a pointer
  // to data (the nibbles after a call to them), ascending: the flow does
  // not go on after a call to one.
  const std::vector<int32_t>& no_return() const { return no_return_; }
  // The unknown nibbles that lie in runs of zeros of at least ZERO_FILL
  // nibbles: fill, not code or data that the analysis missed.
  static constexpr int32_t ZERO_FILL = 16;
  int32_t zero_fill() const { return zero_fill_; }
  // Branches whose target lies outside the image.
  const std::vector<FlowBranch>& outside() const { return outside_; }

  int32_t instructions() const { return instructions_; }
  int32_t objects() const { return objects_; }
  // Branch targets that are instructions but no routine starts.
  int32_t labels() const { return labels_; }
  int32_t nibbles_of(NibbleClass c) const;
  // The memory that the analysis holds.
  size_t bytes() const;

 private:
  friend FlowAnalysis analyse_flow(const FlowInputs& inputs);
  friend class FlowBuilder;
  friend class ObjectWalker;

  // The class in the low two bits, the flags above.
  static constexpr uint8_t CLASS_MASK = 3;
  static constexpr uint8_t CALLED = 4;
  static constexpr uint8_t JUMPED = 8;
  static constexpr uint8_t ROUTINE = 16;
  static constexpr uint8_t POINTER = 32;
  static constexpr uint8_t OBJECT_START = 64;
  bool has(int32_t address, uint8_t flag) const {
    return address >= 0 && address < size() && (marks_[static_cast<size_t>(address)] & flag) != 0;
  }

  struct WalkedObject {
    int32_t start, end;
    int32_t reach;  // the highest end of it and of those that start before it
  };

  std::vector<uint8_t> marks_;
  // By their start.
  std::vector<WalkedObject> walked_;
  // Per nibble: the index of the routine of the instruction that starts
  // there, or -1.
  std::vector<int32_t> owner_;
  std::vector<Routine> routines_;
  std::vector<FlowBranch> branches_;
  std::vector<FlowBranch> by_target_;
  std::vector<int32_t> computed_;
  std::vector<FlowConflict> conflicts_;
  std::vector<FlowTable> tables_;
  std::vector<int32_t> no_return_;
  std::vector<FlowBranch> outside_;
  int32_t zero_fill_ = 0;
  int32_t instructions_ = 0;
  int32_t objects_ = 0;
  int32_t labels_ = 0;
};

// The analysis of the image of inputs. Its starting points: the reset and
// interrupt vectors (00000, 0000F); the code of every code object and
// primitive code object that a walk of the RPL objects reaches from the
// named addresses and the extra roots; the code of every prolog that a
// walked object uses; and the code of each primitive code object that lies
// in ground the rest left unknown, when that code looks like code (see
// flow.cpp). A name alone never makes code: only an object that the walk
// proves whole at a named address, at or above 00201, leads into code, so
// that a name for a small constant or a RAM address leaves the nibbles
// there as they were; and a name starts a routine only where a branch from
// the code leads to it.
FlowAnalysis analyse_flow(const FlowInputs& inputs);

// The analysis of a workspace's image, with the addresses its tables name:
// made on the first call, then shared by every reader. Only the first
// 0x100000 nibbles, the calculator's address space, are analysed.
const FlowAnalysis& workspace_flow(const Workspace& workspace);

// The inputs that workspace_flow analyses: the image's digits (into
// digits, which must outlive them) and the named addresses.
FlowInputs flow_inputs_of(const Workspace& workspace, std::string& digits);
