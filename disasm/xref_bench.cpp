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
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "disasm/xref.h"
#include "names/names.h"
#include "platform/console.h"
#include "rom/rom.h"
#include "workspace/real_rom_bench.h"

namespace {

constexpr int RUNS = 21;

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
  return workspace.names().address_of(word);
}

void report(const char* what, const std::vector<double>& samples) { report_runs(what, samples, 24, 3); }

}  // namespace

int main(int argc, char** argv) {
  char letter;
  if (!enter_rom_directory(argc, argv, "xref_bench DIR [LETTER] [ADR...]", letter)) return 2;
  const std::string rom = rom_file_of(letter);
  Workspace workspace;
  const Listing listing{workspace};
  open_real_rom(workspace, letter);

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
      BenchClock::time_point start = BenchClock::now();
      xref_command(listing, target);
      first.push_back(millis_since(start));
      take_capture();
    }
    size_t output = 0;
    for (int run = 0; run < RUNS; ++run) {
      BenchClock::time_point start = BenchClock::now();
      find_references(workspace, target, refs);
      search.push_back(millis_since(start));
      feed_enters();
      start_capture();
      start = BenchClock::now();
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
