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

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "flow/flow.h"
#include "platform/console.h"
#include "workspace/workspace.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int RUNS = 21;

double millis_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

long peak_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

void report(const char* what, std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  print_text("  %-28s best %7.2f ms, median %7.2f ms over %zu runs\n", what, samples.front(),
             samples[samples.size() / 2], samples.size());
}

}  // namespace

int main(int argc, char** argv) {
  std::error_code error;
  if (argc > 1) std::filesystem::current_path(argv[1], error);
  if (argc < 2 || error) {
    print_text("usage: flow_bench DIR [LETTER]\n");
    return 2;
  }
  const char letter = argc > 2 ? argv[2][0] : 'R';
  const char* series = letter <= 'J' ? "S" : "G";
  const std::string rom = std::string("ROM48") + letter + ".BIN";
  Workspace workspace;
  start_capture();
  workspace.open_image(rom.c_str());
  workspace.load_entries((std::string("ENTR48") + series).c_str(), TABLE_SUPPORTED);
  workspace.load_entries((std::string("UENTR48") + series).c_str(), TABLE_UNSUPPORTED);
  take_capture();

  std::string digits;
  const FlowInputs inputs = flow_inputs_of(workspace, digits);
  print_text("%s: %zu nibbles, %zu named addresses\n", rom.c_str(), digits.size(), inputs.named.size());

  long before = peak_kib();
  std::vector<double> alone, whole;
  Clock::time_point start = Clock::now();
  FlowAnalysis flow = analyse_flow(inputs);
  alone.push_back(millis_since(start));
  long growth = peak_kib() - before;
  for (int run = 1; run < RUNS; ++run) {
    start = Clock::now();
    FlowAnalysis again = analyse_flow(inputs);
    alone.push_back(millis_since(start));
  }
  for (int run = 0; run < RUNS; ++run) {
    Workspace fresh;
    start_capture();
    fresh.open_image(rom.c_str());
    fresh.load_entries((std::string("ENTR48") + series).c_str(), TABLE_SUPPORTED);
    fresh.load_entries((std::string("UENTR48") + series).c_str(), TABLE_UNSUPPORTED);
    take_capture();
    start = Clock::now();
    workspace_flow(fresh);
    whole.push_back(millis_since(start));
  }
  report("analysis", alone);
  report("first use in a workspace", whole);
  print_text("  result holds %.1f MiB; peak memory grew by %.1f MiB over the first analysis (%.1f MiB in all)\n",
             static_cast<double>(flow.bytes()) / (1 << 20), static_cast<double>(growth) / 1024,
             static_cast<double>(peak_kib()) / 1024);
  print_text("  %d instructions, %zu routines, %d labels, %d objects, %zu computed jumps, %zu conflicts, "
             "%zu branches out of the image; nibbles: %d code, %d object, %d unknown\n",
             flow.instructions(), flow.routines().size(), flow.labels(), flow.objects(), flow.computed_jumps().size(),
             flow.conflicts().size(), flow.outside().size(),
             flow.nibbles_of(NibbleClass::INSTRUCTION) + flow.nibbles_of(NibbleClass::INSIDE),
             flow.nibbles_of(NibbleClass::OBJECT), flow.nibbles_of(NibbleClass::UNKNOWN));
  return 0;
}
