// Timings of the reading of the libraries on a real ROM image, run by hand:
//   libraries_bench DIR [LETTER]
// DIR holds ROM48<LETTER>.BIN with its entries files (a scratch copy, since
// their index files are built there). Prints the time of the reading alone
// (from the image's digits) and of the workspace's first use (the digits
// read from the image too), and what was found.
#include <string>
#include <vector>

#include "libraries/libraries.h"
#include "platform/console.h"
#include "rom/rom.h"
#include "workspace/real_rom_bench.h"
#include "workspace/workspace.h"

int main(int argc, char** argv) {
  constexpr int RUNS = 21;
  char letter;
  if (!enter_rom_directory(argc, argv, "libraries_bench DIR [LETTER]", letter)) return 2;
  Workspace workspace;
  open_real_rom(workspace, letter);
  std::string digits = workspace.image().studied_digits();

  std::vector<double> alone, whole;
  size_t libraries = 0, commands = 0, named = 0;
  for (int run = 0; run < RUNS; ++run) {
    BenchClock::time_point start = BenchClock::now();
    LibraryIndex index = read_libraries(digits);
    alone.push_back(millis_since(start));
    libraries = index.libraries().size();
    commands = index.command_addresses().size();
    named = index.named().size();
  }
  for (int run = 0; run < RUNS; ++run) {
    Workspace fresh;
    open_real_rom(fresh, letter);
    BenchClock::time_point start = BenchClock::now();
    workspace_libraries(fresh);
    whole.push_back(millis_since(start));
  }
  print_text("%zu libraries, %zu command objects, %zu named commands\n", libraries, commands, named);
  report_runs("reading alone", alone, 20, 2);
  report_runs("workspace, first use", whole, 20, 2);
  return 0;
}
