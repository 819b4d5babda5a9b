// Timings and memory of the flow analysis on a real ROM image, run by hand:
//   flow_bench DIR [LETTER]
// DIR holds ROM48<LETTER>.BIN (LETTER defaults to R) with ENTR48G.ADD and
// UENTR48G.ADD, or ENTR48S and UENTR48S for the letters up to J; it should
// be a scratch copy, since the index files of the entries are built there.
// Prints the time of the analysis alone (from the image's digits and the
// named addresses) and of the workspace's whole first use (reading the
// digits and the names too), the memory the result holds, the growth of
// the process's peak memory over the first analysis, and the counts.
#include <sys/resource.h>

#include <sys/resource.h>

#include <string>
#include <vector>

#include "flow/flow.h"
#include "platform/console.h"
#include "workspace/real_rom_bench.h"
#include "workspace/workspace.h"

namespace {

constexpr int RUNS = 21;

long peak_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

void report(const char* what, const std::vector<double>& samples) { report_runs(what, samples, 28, 2); }

}  // namespace

int main(int argc, char** argv) {
  char letter;
  if (!enter_rom_directory(argc, argv, "flow_bench DIR [LETTER]", letter)) return 2;
  const std::string rom = rom_file_of(letter);
  Workspace workspace;
  open_real_rom(workspace, letter);

  std::string digits;
  const FlowInputs inputs = flow_inputs_of(workspace, digits);
  print_text("%s: %zu nibbles, %zu named addresses\n", rom.c_str(), digits.size(), inputs.named.size());

  long before = peak_kib();
  std::vector<double> alone, whole;
  BenchClock::time_point start = BenchClock::now();
  FlowAnalysis flow = analyse_flow(inputs);
  alone.push_back(millis_since(start));
  long growth = peak_kib() - before;
  for (int run = 1; run < RUNS; ++run) {
    start = BenchClock::now();
    FlowAnalysis again = analyse_flow(inputs);
    alone.push_back(millis_since(start));
  }
  for (int run = 0; run < RUNS; ++run) {
    Workspace fresh;
    open_real_rom(fresh, letter);
    start = BenchClock::now();
    workspace_flow(fresh);
    whole.push_back(millis_since(start));
  }
  report("analysis", alone);
  report("first use in a workspace", whole);
  print_text("  result holds %.1f MiB; peak memory grew by %.1f MiB over the first analysis (%.1f MiB in all)\n",
             static_cast<double>(flow.bytes()) / (1 << 20), static_cast<double>(growth) / 1024,
             static_cast<double>(peak_kib()) / 1024);
  print_text("  %d instructions, %zu routines, %d labels, %d objects, %zu computed jumps, %zu tables, "
             "%zu calls that do not come back, %zu conflicts, %zu branches out of the image; "
             "nibbles: %d code, %d object, %d unknown (%d of them zero fill)\n",
             flow.instructions(), flow.routines().size(), flow.labels(), flow.objects(), flow.computed_jumps().size(),
             flow.tables().size(), flow.no_return().size(), flow.conflicts().size(), flow.outside().size(),
             flow.nibbles_of(NibbleClass::INSTRUCTION) + flow.nibbles_of(NibbleClass::INSIDE),
             flow.nibbles_of(NibbleClass::OBJECT), flow.nibbles_of(NibbleClass::UNKNOWN), flow.zero_fill());
  return 0;
}
