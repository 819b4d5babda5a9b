// Checks shared by the tests that drive zarnik on a pseudo-terminal.
#pragma once

#include <gtest/gtest.h>
#include <termios.h>

#include "tests/support/process.h"

// The process ends with `status`, and leaves echo and canonical mode on.
inline void expect_end_with_settings_restored(Terminal& t, int status) {
  struct termios after;
  EXPECT_EQ(status, t.finish(&after));
  EXPECT_EQ(tcflag_t(ECHO | ICANON), after.c_lflag & (ECHO | ICANON));
}
