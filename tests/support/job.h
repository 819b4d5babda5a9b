// A program as the foreground job of a small job-control shell on a
// pseudo-terminal, so that Ctrl-Z stops it and fg continues it as in a
// real shell.
#pragma once

#include <string>

#include "tests/support/process.h"

// The shell runs in the child of forkpty (a process that a session leader
// starts itself is never stopped: its process group is orphaned). Each time
// the job stops, the shell takes the terminal back, says "[shell] stopped"
// and reads one order from its pipe: 'f' continues the job in the
// foreground (fg); 't' and 'h' send SIGTERM or SIGHUP and then SIGCONT, as
// `kill %1` does. The shell exits with the job's status, 128 + signal when
// a signal ended it.
struct Job {
  Terminal pty;
  int orders = -1;
};

// program runs without arguments in the current directory.
Job start_job(const std::string& program);
void order(const Job& job, char c);
// Stops the job as Ctrl-Z does and waits for the shell's word.
bool stop_job(Job& job);
// Closes the orders and waits; the shell's status.
int end_job(Job& job);
