// What the flow analysis shows: the names it gives to what the tables leave
// unnamed, the routine that an address lies in, and the F command.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "flow/flow.h"

class Names;

// The name an address shows under: its primary name with its mark (the
// user's "~NAME" where there is one, else the tables' first, "=NAME" or
// "_NAME"), else its label ("SUB_xxxxx", "L_xxxxx"), else "".
std::string flow_name(const FlowAnalysis& flow, const Names& entries, int32_t address);

// The routine that the instruction holding address belongs to, as a
// reference's context shows it: the name of the routine's start (or of the
// object whose code it is) and "+" the distance from it in hexadecimal
// when not 0 ("SUB_06076+3", "=DUP+5"); "" when no routine holds address.
std::string routine_context(const FlowAnalysis& flow, const Names& entries, int32_t address);

// The analysis of a workspace as the listing and X read it; the analysis
// is made on the first question.
class FlowCodeMap final : public CodeMap {
 public:
  explicit FlowCodeMap(const Workspace& workspace) : workspace_(workspace) {}
  std::string label(int32_t address) const override;
  bool is_instruction(int32_t address) const override;
  bool is_inside_instruction(int32_t address) const override;
  bool is_object_pointer(int32_t address) const override;
  std::string routine_context(int32_t address, const Names& names) const override;
  int callers(int32_t address) const override;

 private:
  const Workspace& workspace_;
};

// What F adr shows of a routine: the routine that holds an address, the
// branches to its start, the calls it makes and the jumps out of its own
// code (by their instruction), and its computed jumps.
struct RoutineReport {
  const Routine* routine = nullptr;
  std::vector<FlowBranch> callers;
  std::vector<FlowBranch> calls;
  std::vector<int32_t> computed;
};
// false when no routine holds address.
bool routine_report(const FlowAnalysis& flow, int32_t address, RoutineReport& report);

// The lines of F adr's text, without their ends, each with the address it
// leads to (a branch's instruction, a computed jump) or -1: the routine's
// lines, or the one line that says no routine holds address.
struct RoutineLine {
  std::string text;
  int32_t target;
};
void routine_lines(const Workspace& workspace, int32_t address, std::vector<RoutineLine>& lines);

// F adr: the routine that holds address, its extent, the branches to it
// with their routines, the calls and jumps it makes to other routines,
// entries or addresses, and its computed jumps. Paged as D pages.
void flow_command(const Workspace& workspace, int32_t address);

// F: the counts of the analysis of the image, then its conflicts.
void flow_summary(const Workspace& workspace);
