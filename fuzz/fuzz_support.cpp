/*
 * Scratch directory and fatal check for the fuzz targets.
 */
#include "fuzz/fuzz_support.h"

#include <cstdio>
#include <cstdlib>

#include "platform/console.h"

void enter_scratch_directory() { static ScopedTempDir dir; }

void property_failed(const char* what) {
  take_capture();
  std::fprintf(stderr, "property does not hold: %s\n", what);
  // Runs no static destructors, so the scratch directory stays.
  std::abort();
}
