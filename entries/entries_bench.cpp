// Timings of the entry tables on real entries files, run by hand:
//   entries_bench DIR [SERIES] [SYMBOL...]
// DIR must be a scratch copy: its index files are deleted and rebuilt.
// SERIES picks ENTR48<SERIES> and UENTR48<SERIES> (default G).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "entries/entries.h"
#include "platform/console.h"

namespace {

using Clock = std::chrono::steady_clock;

double micros_since(Clock::time_point start) {
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

struct Timing {
  double best;
  double median;
};

// Takes its own copy, so sorting leaves the caller's order alone. It needs at least one sample.
// With an even count the median is the upper of the two middle values: for 30 samples, index 15,
// the 16th smallest.
Timing summarize(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  return Timing{samples.front(), samples[samples.size() / 2]};
}

// Base names without a directory or extension; load() adds .ADD and .IDX, so they resolve against
// the current directory that main sets.
std::string table0, table1;
EntryTables tables;

// Loads both tables, the messages swallowed; the time in microseconds.
double load_both(std::string* messages = nullptr) {
  // The capture starts before the clock and is taken after it stops, so neither is timed.
  start_capture();
  Clock::time_point start = Clock::now();
  tables.load(table0.c_str(), TABLE_SUPPORTED);
  tables.load(table1.c_str(), TABLE_UNSUPPORTED);
  double t = micros_since(start);
  std::string text = take_capture();
  if (messages) *messages = text;
  return t;
}

// A file that is already absent is no error here, so the first round also works in a directory
// without index files.
void remove_indexes() {
  std::filesystem::remove(table0 + ".IDX");
  std::filesystem::remove(table1 + ".IDX");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    print_text("usage: entries_bench DIR [SERIES] [SYMBOL...]\n");
    flush_output();
    return 2;
  }
  std::filesystem::current_path(argv[1]);
  std::string series = argc > 2 ? argv[2] : "G";
  table0 = "ENTR48" + series;
  table1 = "UENTR48" + series;

  std::vector<double> samples;
  std::string messages;
  // Deleting the index files before each load forces a build every round; the deletion itself is
  // not timed.
  for (int i = 0; i < 30; ++i) {
    remove_indexes();
    samples.push_back(load_both(i == 0 ? &messages : nullptr));
  }
  write_text(messages);
  Timing built = summarize(samples);
  print_text("build and load both tables: best %.0f us, median %.0f us\n", built.best, built.median);

  samples.clear();
  // The index files of the last build round are still there, so these loads skip the build but
  // still read each entries file and check its index against it.
  for (int i = 0; i < 300; ++i) samples.push_back(load_both(i == 0 ? &messages : nullptr));
  write_text(messages);
  Timing loaded = summarize(samples);
  print_text("load both from index files: best %.0f us, median %.0f us\n", loaded.best, loaded.median);

  // Every address of the calculator once, split into hits and misses.
  std::vector<int32_t> hits, misses;
  std::string text;
  size_t sink = 0;
  Clock::time_point start = Clock::now();
  for (int32_t a = 0; a <= 0xFFFFF; ++a) {
    // The result is the first character of the names text, so 0 means that the address has no
    // name.
    if (tables_names_at(tables, a, text) != 0)
      hits.push_back(a);
    else
      misses.push_back(a);
    sink += text.size();
  }
  double all = micros_since(start);
  print_text("all %d addresses: %.1f ms (%zu named)\n", 0x100000, all / 1000, hits.size());

  start = Clock::now();
  for (int round = 0; round < 5; ++round)
    for (int32_t a : misses) sink += static_cast<size_t>(tables_names_at(tables, a, text));
  // Microseconds times 1000, divided by the number of calls, gives nanoseconds per call: 50000 us
  // for 5 rounds of 1000000 misses is 10 ns.
  double miss = micros_since(start) * 1000 / (5.0 * static_cast<double>(misses.size()));
  start = Clock::now();
  // Two tables of at most 8000 entries give far fewer hits than misses, hence more rounds.
  for (int round = 0; round < 20; ++round)
    for (int32_t a : hits) sink += static_cast<size_t>(tables_names_at(tables, a, text));
  double hit = micros_since(start) * 1000 / (20.0 * static_cast<double>(hits.size()));
  print_text("tables_names_at: miss %.1f ns, hit %.0f ns\n", miss, hit);

  const char* const default_symbols[] = {"SAVPTR", "DUP", "=DOCOL", "GETPTR", "_NoSuchName"};
  std::vector<const char*> symbols(default_symbols, default_symbols + 5);
  // Symbols start at the third argument, so SERIES must be given before them.
  if (argc > 3) symbols.assign(argv + 3, argv + argc);
  for (const char* s : symbols) {
    start = Clock::now();
    int32_t address = tables_symbol_address(tables, s);
    double t = micros_since(start);
    if (address < 0)
      print_text("tables_symbol_address(%s): unknown (%.1f us)\n", s, t);
    else
      print_text("tables_symbol_address(%s) = %05lX (%.1f us)\n", s, static_cast<long>(address), t);
  }
  // Printing the sum uses the lookups' results, so the compiler cannot discard the timed loops as
  // dead code.
  print_text("(checksum %zu)\n", sink);
  flush_output();
  return 0;
}
