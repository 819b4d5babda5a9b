// Shared by the fuzz targets, besides the test helpers of tests/support
// (scratch files, scripted input, images from nibbles): a scratch folder
// for the whole run, and the check of a property.
#pragma once

#include "tests/support/test_support.h"

// Moves into a fresh directory of its own, once per process; it is removed
// when the process ends normally.
void enter_scratch_directory();
// Stops the fuzzer with a message when a property does not hold.
[[noreturn]] void property_failed(const char* what);
#define CHECK_PROPERTY(cond) \
  do {                       \
    if (!(cond)) property_failed(#cond); \
  } while (0)
