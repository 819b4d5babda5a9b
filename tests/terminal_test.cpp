// zarnik on a pseudo-terminal: job control.
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/support/process.h"
#include "tests/support/test_support.h"

namespace {

const std::string ZARNIK = ZARNIK_BINARY;

// Zero nibbles: a D listing of two-nibble lines, 00000 to 00026 on its
// first page.
void write_listing_rom() { write_file("ROM48.BIN", rom_bytes_of(std::string(600, '0'))); }

// zarnik as a foreground job of a small job-control shell, which runs in the
// child of forkpty (a process that a session leader starts itself is never
// stopped: its process group is orphaned). Each time the job stops, the
// shell takes the terminal back, says "[shell] stopped" and reads one order
// from its pipe: 'f' continues the job in the foreground (fg); 't' and 'h'
// send SIGTERM or SIGHUP and then SIGCONT, as `kill %1` does. The shell
// exits with the job's status, 128 + signal when a signal ended it.
struct Job {
  Terminal pty;
  int orders = -1;
};

// The shell, in the child.
[[noreturn]] void run_shell(int orders) {
  signal(SIGTTOU, SIG_IGN);
  pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    tcsetpgrp(STDIN_FILENO, getpgrp());
    signal(SIGTTOU, SIG_DFL);
    execl(ZARNIK.c_str(), ZARNIK.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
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
    if (read(orders, &order, 1) != 1) order = 't';
    if (order == 'f') tcsetpgrp(STDIN_FILENO, pid);
    if (order == 't') kill(-pid, SIGTERM);
    if (order == 'h') kill(-pid, SIGHUP);
    kill(-pid, SIGCONT);
  }
}

Job start_job() {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return Job{Terminal([] { _exit(97); }), -1};
  Job job{Terminal([&] {
            close(pipe_fds[1]);
            run_shell(pipe_fds[0]);
          }),
          pipe_fds[1]};
  close(pipe_fds[0]);
  return job;
}

void order(const Job& job, char c) {
  if (write(job.orders, &c, 1) != 1) ADD_FAILURE() << "order not sent";
}

// Stops the job as Ctrl-Z does and waits for the shell's word.
bool stop_job(Job& job) {
  job.pty.type("\x1a");
  return job.pty.wait_for("[shell] stopped");
}

// Runs D 0 in the job up to the wait after its first page.
bool reaches_listing_wait(Job& job) {
  return job.pty.wait_for("Zarnik: ") && job.pty.type("D 0\r") && job.pty.wait_for("00026 ") &&
         job.pty.reaches_key_mode();
}

int end_job(Job& job) {
  close(job.orders);
  return job.pty.finish();
}

TEST(JobControl, StoppedDuringAKeyWaitTheWaitGoesOnInKeyMode) {
  ScopedTempDir dir;
  write_listing_rom();
  Job job = start_job();
  ASSERT_TRUE(job.pty.started());
  ASSERT_TRUE(reaches_listing_wait(job)) << job.pty.text();

  ASSERT_TRUE(stop_job(job));
  // The shell has its terminal back as it was before the monitor started.
  EXPECT_EQ(tcflag_t(ECHO | ICANON), job.pty.line_flags());
  order(job, 'f');
  EXPECT_TRUE(job.pty.reaches_key_mode());
  // Esc acts at once, with no Enter after it.
  job.pty.type("\x1b");
  EXPECT_TRUE(job.pty.wait_for("Zarnik: ")) << job.pty.rest();
  job.pty.type("Q\r");
  EXPECT_EQ(0, end_job(job));
}

TEST(JobControl, StoppedAtThePromptTheLineComesBack) {
  ScopedTempDir dir;
  write_listing_rom();
  Job job = start_job();
  ASSERT_TRUE(job.pty.started());
  job.pty.wait_for("Zarnik: ");
  job.pty.type("D 10");
  job.pty.wait_for("D 10");
  ASSERT_TRUE(stop_job(job));
  EXPECT_EQ(tcflag_t(ECHO | ICANON), job.pty.line_flags());
  order(job, 'f');
  // The prompt and the line typed so far are drawn again, in the editor's
  // mode, and the line goes on from where it was.
  EXPECT_TRUE(job.pty.wait_for("Zarnik: D 10")) << job.pty.rest();
  EXPECT_TRUE(job.pty.reaches_key_mode());
  job.pty.type("2\r");
  EXPECT_TRUE(job.pty.wait_for("\n00102 00 ")) << job.pty.rest();
  job.pty.type("\x1bQ\r");
  EXPECT_EQ(0, end_job(job));
}

TEST(JobControl, EndingSignalsEndAStoppedJobInTheBackground) {
  ScopedTempDir dir;
  write_listing_rom();
  for (char how : {'t', 'h'}) {
    SCOPED_TRACE(how);
    Job job = start_job();
    ASSERT_TRUE(job.pty.started());
    ASSERT_TRUE(reaches_listing_wait(job)) << job.pty.text();
    ASSERT_TRUE(stop_job(job));
    order(job, how);
    // Ended at once, not stopped again for touching the terminal.
    EXPECT_EQ(128 + (how == 't' ? SIGTERM : SIGHUP), end_job(job));
  }
}

}  // namespace
