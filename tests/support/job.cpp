/*
 * Runs a program under a tiny job-control shell in a forked child. start_job makes the pipe before
 * the fork, so both sides share it. run_shell reads one order per stop; one sent earlier waits in
 * the pipe.
 */
#include "tests/support/job.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// The shell, in the child.
[[noreturn]] void run_shell(const std::string& program, int orders) {
  // Once the job owns the terminal, the shell's own tcsetpgrp would otherwise stop it with
  // SIGTTOU.
  signal(SIGTTOU, SIG_IGN);
  pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    tcsetpgrp(STDIN_FILENO, getpgrp());
    signal(SIGTTOU, SIG_DFL);
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  // Parent and child both do this, so the group exists whichever runs first.
  setpgid(pid, pid);
  tcsetpgrp(STDIN_FILENO, pid);
  for (;;) {
    int raw = 0;
    if (waitpid(pid, &raw, WUNTRACED) != pid) _exit(96);
    if (WIFEXITED(raw)) _exit(WEXITSTATUS(raw));
    if (WIFSIGNALED(raw)) _exit(128 + WTERMSIG(raw));
    tcsetpgrp(STDIN_FILENO, getpgrp());
    const char said[] = "[shell] stopped\n";
    if (write(STDOUT_FILENO, said, sizeof said - 1) < 0) _exit(95);
    char order = 0;
    // A closed pipe counts as 't', so end_job also ends a stopped job.
    if (read(orders, &order, 1) != 1) order = 't';
    if (order == 'f') tcsetpgrp(STDIN_FILENO, pid);
    if (order == 't') kill(-pid, SIGTERM);
    if (order == 'h') kill(-pid, SIGHUP);
    // A stopped job acts on a pending SIGTERM or SIGHUP only once continued.
    kill(-pid, SIGCONT);
  }
}

}  // namespace

Job start_job(const std::string& program) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return Job{Terminal([] { _exit(97); }), -1};
  Job job{Terminal([&] {
            // If the shell kept this write end, its read would never see the pipe close.
            close(pipe_fds[1]);
            run_shell(program, pipe_fds[0]);
          }),
          pipe_fds[1]};
  close(pipe_fds[0]);
  return job;
}

void order(const Job& job, char c) {
  if (write(job.orders, &c, 1) != 1) ADD_FAILURE() << "order not sent";
}

bool stop_job(Job& job) {
  job.pty.type("\x1a");
  return job.pty.wait_for("[shell] stopped");
}

int end_job(Job& job) {
  close(job.orders);
  return job.pty.finish();
}
