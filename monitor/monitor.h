// The monitor's start-up and its command loop.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "disasm/disasm.h"
#include "flow/flow_command.h"
#include "platform/console.h"
#include "workspace/workspace.h"

// Start-up from the command line: banner, ROM image, entry tables, then the
// command loop. Returns the exit status.
int run_monitor(int argc, char** argv);

// What the commands of a session work on: the workspace, and the options of
// the command line.
struct Session {
  Workspace& workspace;
  // -l: label lines in the code listings.
  bool labels = false;

  // What the flow analysis adds to the listings with labels.
  FlowCodeMap code_map{workspace};

  Listing listing() const { return Listing{workspace, labels, labels ? &code_map : nullptr}; }
};

// Prompts, keeps the history and runs commands until Q or end of input.
void command_loop(const Session& session, const char* prompt);

// One source of command lines in batch mode: a line given on the command
// line, the text of a script, a script file read as it runs (text is its
// name), or the lines of standard input.
struct ScriptSource {
  enum Kind { COMMAND_LINE, SCRIPT_TEXT, SCRIPT_FILE, STANDARD_INPUT } kind;
  std::string text;
};

// Completes the one word of a line that is an address alone, as the
// address word of a command line completes.
void complete_answer_word(const std::string& before, const std::string& word, Completions& names);

// Runs the sources' command lines in order, without prompts, as if typed
// (history lines included), until their end or Q. Script texts and standard
// input skip blank lines and lines that begin with "#". True when every
// command ran; a failed one does not stop the others.
bool run_batch(const Session& session, const std::vector<ScriptSource>& sources);

// The token as a hexadecimal number; -1 when it holds anything else or is
// empty. Values of more than 32 bits become 0x7FFFFFFF; values from
// 0x80000000 up come back negative and so count as no number.
int32_t parse_hex_address(const char* token);
