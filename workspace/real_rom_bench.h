// What the benchmarks run by hand on a real ROM image share: the directory
// and letter of the image from their arguments, the opening of the image
// with the entries of its series, and the timing and report of their runs.
#pragma once

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "entries/entries.h"
#include "platform/console.h"
#include "workspace/workspace.h"

using BenchClock = std::chrono::steady_clock;

inline double millis_since(BenchClock::time_point start) {
  return std::chrono::duration<double, std::milli>(BenchClock::now() - start).count();
}

// The best and the median of samples, what named in a column of width,
// their milliseconds with decimals places.
inline void report_runs(const char* what, std::vector<double> samples, int width, int decimals) {
  std::sort(samples.begin(), samples.end());
  print_text("  %-*s best %7.*f ms, median %7.*f ms over %zu runs\n", width, what, decimals, samples.front(),
             decimals, samples[samples.size() / 2], samples.size());
}

// Enters the directory that argv[1] names and sets letter to that of the
// image (argv[2], R unless given); false after printing usage when there is
// no such directory.
inline bool enter_rom_directory(int argc, char** argv, const char* usage, char& letter) {
  std::error_code error;
  if (argc > 1) std::filesystem::current_path(argv[1], error);
  if (argc < 2 || error) {
    print_text("usage: %s\n", usage);
    return false;
  }
  letter = argc > 2 ? argv[2][0] : 'R';
  return true;
}

// The file of the image of letter: ROM48<LETTER>.BIN.
inline std::string rom_file_of(char letter) { return std::string("ROM48") + letter + ".BIN"; }

// Opens the image of letter in the current directory, with ENTR48G and
// UENTR48G, or ENTR48S and UENTR48S for the letters up to J; their
// messages are captured away.
inline void open_real_rom(Workspace& workspace, char letter) {
  const char* series = letter <= 'J' ? "S" : "G";
  start_capture();
  workspace.open_image(rom_file_of(letter).c_str());
  workspace.load_entries((std::string("ENTR48") + series).c_str(), TABLE_SUPPORTED);
  workspace.load_entries((std::string("UENTR48") + series).c_str(), TABLE_UNSUPPORTED);
  take_capture();
}
