// The commands of the monitor, one row each: the command loop finds a
// command by its letter, and the help is printed from the same rows.
#pragma once

#include <cstdint>
#include <string>

#include "monitor/monitor.h"

// Runs one command. address is the resolved address argument (-1 for a
// command that takes none); rest is the command line after the address
// token (after the command token when there is no address), for commands
// that read further arguments.
using CommandFunction = void (*)(const Session& session, int32_t address, const char* rest);

// Whether a command runs under --json: its output is records (or nothing,
// as Q's, and L's and C's with an address), or it has none to give and is
// refused.
enum JsonOutput { NO_JSON, JSON_RECORDS };

struct Command {
  // The first character of the command token, upper case; '\0' for a row
  // that only holds lines of help.
  char letter;
  bool takes_address;
  JsonOutput json;
  CommandFunction run;
  // The command's lines of help, each ending "\n", in the order of the help.
  const char* help;
};

// An address argument: a hexadecimal number, else the name of an entry,
// else a user's name, else a label of the flow analysis (SUB_xxxxx,
// L_xxxxx), else the name of a library's command. False, after the
// unknown-name message, when it is none of them.
bool resolve_address(const Workspace& workspace, const char* token, int32_t* address);
// The same, the message (with its line end) given back in failure instead
// of printed, for a caller that shows it in a place of its own.
bool resolve_address(const Workspace& workspace, const char* token, int32_t* address, std::string& failure);

// Whether a command may start at address; false, after the message that O
// gives where a display leaves the memory, when it lies beyond
// ADDRESS_LIMIT. The same for every command.
bool address_in_memory(int32_t address);
bool address_in_memory(int32_t address, std::string& failure);

// The row of the command with that letter, or nullptr.
const Command* find_command(char letter);

// The ? command: the help lines of every row, the lines that explain the
// address argument among them.
void print_help();

// Ends the command loop after the current command (Q); defined beside the
// loop.
void end_session(const Session& session, int32_t address, const char* rest);
