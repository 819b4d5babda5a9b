// Times a search over the whole 20-bit address space of a ROM image.
//   search_bench IMAGE [PATTERN] [RUNS]
// The pattern should have no occurrence, so that every window is read and
// scanned to its end; the program says how many it found.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/console.h"
#include "rom/rom.h"
#include "view/view.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    print_text("usage: search_bench IMAGE [PATTERN] [RUNS]\n");
    return 2;
  }
  std::string rest = "FFFFF ";
  rest += argc > 2 ? argv[2] : "\"Zarnik!";
  int runs = argc > 3 ? std::atoi(argv[3]) : 20;
  if (runs < 1) runs = 1;

  RomImage image;
  image.open(argv[1]);
  std::vector<double> ms;
  std::string found;
  for (int i = 0; i < runs; ++i) {
    start_capture();
    auto t0 = std::chrono::steady_clock::now();
    search_memory(image, 0, rest.c_str());
    auto t1 = std::chrono::steady_clock::now();
    found = take_capture();
    ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  std::sort(ms.begin(), ms.end());
  // One address per blank-separated word on the search's line.
  size_t occurrences = 0;
  for (size_t i = 0; i < found.size(); ++i)
    if (found[i] != ' ' && found[i] != '\n' && (i == 0 || found[i - 1] == ' ')) ++occurrences;
  print_text("S 0 %s\noccurrences: %zu\nruns: %d  min %.2f ms  median %.2f ms  max %.2f ms\n",
             rest.c_str(), occurrences, runs, ms.front(), ms[ms.size() / 2], ms.back());
  return 0;
}
