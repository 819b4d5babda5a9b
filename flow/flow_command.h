// What the flow analysis shows: the names it gives to what the tables leave
// unnamed, the routine that an address lies in, and the F command.
#pragma once

#include <cstdint>
#include <string>

#include "flow/flow.h"

class EntryTables;

// The name an address shows under: its first name in the tables with its
// mark ("=NAME", "_NAME"), else its label ("SUB_xxxxx", "L_xxxxx"), else "".
std::string flow_name(const FlowAnalysis& flow, const EntryTables& entries, int32_t address);

// The routine that the instruction holding address belongs to, as a
// reference's context shows it: the name of the routine's start (or of the
// object whose code it is) and "+" the distance from it in hexadecimal
// when not 0 ("SUB_06076+3", "=DUP+5"); "" when no routine holds address.
std::string routine_context(const FlowAnalysis& flow, const EntryTables& entries, int32_t address);

// F adr: the routine that holds address, its extent, the branches to it
// with their routines, the calls and jumps it makes to other routines,
// entries or addresses, and its computed jumps. Paged as D pages.
void flow_command(const Workspace& workspace, int32_t address);

// F: the counts of the analysis of the image, then its conflicts.
void flow_summary(const Workspace& workspace);
