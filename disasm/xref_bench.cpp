// Timings of X on a real ROM image, run by hand:
//   xref_bench DIR [LETTER] [ADR...]
// DIR holds ROM48<LETTER>.BIN (LETTER defaults to R) with ENTR48G.ADD and
// UENTR48G.ADD, or ENTR48S and UENTR48S for the letters up to J; it should
// be a scratch copy, since the index files of the entries are built there.
// ADR are hexadecimal addresses or names (default SAVPTR and 02D9D). For
// each: the references found; the time of the first command after the image
// is opened, which builds the index; then of later searches alone and of
// later commands with their output (into memory, every page answered with
// Enter).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "disasm/xref.h"
#include "entries/entries.h"
#include "platform/console.h"
#include "rom/rom.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int RUNS = 21;

double millis_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Input of Enters enough for any number of pages, from a file so that it
// never blocks.
void feed_enters() {
  static std::FILE* input = nullptr;
  if (input) std::fclose(input);
  input = std::tmpfile();
  std::string enters(1 << 16, '\r');
  std::fwrite(enters.data(), 1, enters.size(), input);
  std::fflush(input);
  std::rewind(input);
  console_use_input(fileno(input));
}

int32_t address_of(const Workspace& workspace, const char* word) {
  char* end = nullptr;
  long value = std::strtol(word, &end, 16);
  if (*word != '\0' && *end == '\0') return static_cast<int32_t>(value);
  return symbol_address(workspace.entries(), word);
}

void report(const char* what, std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  print_text("  %-24s best %7.3f ms, median %7.3f ms over %zu runs\n", what, samples.front(),
               samples[samples.size() / 2], samples.size());
}

}  // namespace

int main(int argc, char** argv) {
  std::error_code error;
  if (argc > 1) std::filesystem::current_path(argv[1], error);
  if (argc < 2 || error) {
    print_text("usage: xref_bench DIR [LETTER] [ADR...]\n");
    return 2;
  }
  const char letter = argc > 2 ? argv[2][0] : 'R';
  const char* series = letter <= 'J' ? "S" : "G";
  std::string rom = std::string("ROM48") + letter + ".BIN";
  Workspace workspace;
  const Listing listing{workspace};
  start_capture();
  workspace.open_image(rom.c_str());
  workspace.load_entries((std::string("ENTR48") + series).c_str(), TABLE_SUPPORTED);
  workspace.load_entries((std::string("UENTR48") + series).c_str(), TABLE_UNSUPPORTED);
  take_capture();

  static const char* const DEFAULT_WORDS[] = {"SAVPTR", "02D9D"};
  std::vector<std::string> words;
  for (int k = 3; k < argc; ++k) words.emplace_back(argv[k]);
  if (words.empty()) words.assign(std::begin(DEFAULT_WORDS), std::end(DEFAULT_WORDS));

  print_text("%s: %lld nibbles\n", rom.c_str(), static_cast<long long>(workspace.image().nibbles()));
  std::vector<Reference> refs;
  for (const std::string& word : words) {
    int32_t target = address_of(workspace, word.c_str());
    if (target < 0) {
      print_text("%s: unknown\n", word.c_str());
      continue;
    }
    // The first command in a workspace also builds the index; forgetting it
    // makes every run a first one.
    std::vector<double> first, search, command;
    for (int run = 0; run < RUNS; ++run) {
      start_capture();
      workspace.references.reset();
      feed_enters();
      Clock::time_point start = Clock::now();
      xref_command(listing, target);
      first.push_back(millis_since(start));
      take_capture();
    }
    size_t output = 0;
    for (int run = 0; run < RUNS; ++run) {
      Clock::time_point start = Clock::now();
      find_references(workspace, target, refs);
      search.push_back(millis_since(start));
      feed_enters();
      start_capture();
      start = Clock::now();
      xref_command(listing, target);
      command.push_back(millis_since(start));
      output = take_capture().size();
    }
    size_t code = static_cast<size_t>(std::count_if(refs.begin(), refs.end(), [](const Reference& r) { return r.is_code; }));
    print_text("X %s (%05lX): %zu references, %zu in code, %zu pointers; %zu bytes of output\n", word.c_str(),
               static_cast<long>(target), refs.size(), code, refs.size() - code, output);
    report("first command (+ index)", first);
    report("later searches", search);
    report("later commands", command);
  }
  return 0;
}
