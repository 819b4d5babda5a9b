// Timings of name completion and of the N listing on real entries files,
// run by hand:
//   names_bench DIR [SERIES]
// DIR holds ENTR48<SERIES>.ADD and UENTR48<SERIES>.ADD (default G), with or
// without their index files (built there when missing: use a scratch copy).
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "entries/entries.h"
#include "entries/names.h"
#include "platform/console.h"

namespace {

using Clock = std::chrono::steady_clock;

double micros_since(Clock::time_point start) {
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

void report(const char* what, std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  print_text("%-44s median %8.1f us   max %8.1f us   (%zu runs)\n", what, samples[samples.size() / 2],
             samples.back(), samples.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    print_text("usage: names_bench DIR [SERIES]\n");
    flush_output();
    return 2;
  }
  std::filesystem::current_path(argv[1]);
  const std::string series = argc > 2 ? argv[2] : "G";
  start_capture();
  EntryTables tables;
  tables.load(("ENTR48" + series).c_str(), TABLE_SUPPORTED);
  tables.load(("UENTR48" + series).c_str(), TABLE_UNSUPPORTED);
  take_capture();

  // The first use builds the sorted list from both tables.
  std::vector<std::string> names;
  Clock::time_point start = Clock::now();
  names_completing(tables, {}, "SAV", names);
  double first = micros_since(start);
  const std::vector<NamedEntry>& all = tables.by_name();
  print_text("%zu names; first completion, the sorted list built: %.1f us\n", all.size(), first);

  // Every prefix of every name, with each mark and none, as typed in upper
  // and lower case.
  std::set<std::string> words;
  for (const NamedEntry& e : all)
    for (size_t n = 0; n <= e.name.size(); ++n)
      for (const char* mark : {"", "=", "_"}) {
        std::string word = mark + e.name.substr(0, n);
        words.insert(word);
        std::string lower = word;
        for (char& c : lower)
          if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        words.insert(lower);
      }
  std::vector<double> each;
  size_t most = 0;
  for (const std::string& word : words) {
    start = Clock::now();
    names_completing(tables, {}, word, names);
    each.push_back(micros_since(start));
    most = std::max(most, names.size());
  }
  report("completion, every prefix", each);
  print_text("  the most matches of one prefix: %zu\n", most);

  std::vector<double> listing;
  for (int run = 0; run < 50; ++run) {
    start_capture();
    start = Clock::now();
    list_entry_names(tables, {}, "*");
    flush_output();
    listing.push_back(micros_since(start));
    take_capture();
  }
  report("N * (into memory)", listing);
  std::vector<double> motif;
  for (int run = 0; run < 50; ++run) {
    start_capture();
    start = Clock::now();
    list_entry_names(tables, {}, "*PTR");
    motif.push_back(micros_since(start));
    take_capture();
  }
  report("N *PTR (into memory)", motif);
  flush_output();
  return 0;
}
