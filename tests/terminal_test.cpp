// zarnik on a pseudo-terminal: job control.
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/support/job.h"
#include "tests/support/process.h"
#include "tests/support/test_support.h"

namespace {

const std::string ZARNIK = ZARNIK_BINARY;

// Zero nibbles: a D listing of two-nibble lines, 00000 to 00026 on its
// first page.
void write_listing_rom() { write_file("ROM48.BIN", rom_bytes_of(std::string(600, '0'))); }

// Runs D 0 in the job up to the wait after its first page.
bool reaches_listing_wait(Job& job) {
  return job.pty.wait_for("Zarnik: ") && job.pty.type("D 0\r") && job.pty.wait_for("00026 ") &&
         job.pty.reaches_key_mode();
}

TEST(JobControl, StoppedDuringAKeyWaitTheWaitGoesOnInKeyMode) {
  ScopedTempDir dir;
  write_listing_rom();
  Job job = start_job(ZARNIK);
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
  Job job = start_job(ZARNIK);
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
    Job job = start_job(ZARNIK);
    ASSERT_TRUE(job.pty.started());
    ASSERT_TRUE(reaches_listing_wait(job)) << job.pty.text();
    ASSERT_TRUE(stop_job(job));
    order(job, how);
    // Ended at once, not stopped again for touching the terminal.
    EXPECT_EQ(128 + (how == 't' ? SIGTERM : SIGHUP), end_job(job));
  }
}

}  // namespace
