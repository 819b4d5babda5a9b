// Running the real programs in end-to-end tests.
#pragma once

#include <termios.h>

#include <string>
#include <vector>

struct RunResult {
  int status;          // exit status, or 128 + signal
  std::string output;  // everything written to standard output
};

// Runs program with args in the current directory, standard input a pipe
// that carries input and is then closed.
RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const std::string& input);

// A program on a pseudo-terminal.
struct PtyProcess {
  int pid = -1;
  int master = -1;
};
PtyProcess start_on_pty(const std::string& program, const std::vector<std::string>& args);
// Reads from the terminal until `want` has appeared or nothing came for a
// few seconds (a failing test cannot hang); returns everything read.
std::string read_pty_until(const PtyProcess& p, const std::string& want);
void write_pty(const PtyProcess& p, const std::string& bytes);
// Waits for the end of the process and returns its status as run_program;
// the terminal's settings as the process left them go to *settings.
int wait_pty(PtyProcess& p, struct termios* settings = nullptr);
