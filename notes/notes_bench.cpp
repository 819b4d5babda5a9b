// Loading many notes: a notes file of COUNT notes (default 30,000, a name
// and a comment each, one address in eight with a second comment) written
// to a scratch folder, then loaded again and again; the median of the whole
// load (lock, read, parse, indexes) and of the lookups of every address.
// With "crafted", the names share 35 leading bytes and differ in the last
// five, as names made to collide in a hash would.
//   build/notes_bench [COUNT] [crafted]
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "notes/notes.h"
#include "platform/file.h"

namespace {

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// CPU time of the process: a machine shared with other work stretches the
// wall time of a run far more than its CPU time.
double cpu_ms() {
  struct timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  int count = argc > 1 ? std::atoi(argv[1]) : 30000;
  const bool crafted = argc > 2 && std::string(argv[2]) == "crafted";
  const std::string common(35, 'Q');
  const NotesImage image{0x80000, 0x1234ABCD, 0x100000};
  std::string text = "# zarnik notes: image 524288 1234ABCD\n";
  for (int k = 0; k < count; ++k) {
    char line[160];
    // Spread over the whole image, as notes of a real study would be.
    int32_t address = static_cast<int32_t>((static_cast<int64_t>(k) * 0xFFFFF) / count);
    if (crafted)
      std::snprintf(line, sizeof line, "%05X\t%s%05X\tWhat the code at %05X does, in a few words\n", address,
                    common.c_str(), address, address);
    else
      std::snprintf(line, sizeof line, "%05X\tnote_%05X\tWhat the code at %05X does, in a few words\n", address,
                    address, address);
    text += line;
    if (k % 8 == 0) {
      std::snprintf(line, sizeof line, "%05X\t\tand a second line about it\n", address);
      text += line;
    }
  }
  char folder[] = "/tmp/notes_bench.XXXXXX";
  if (!mkdtemp(folder)) return 1;
  std::string path = std::string(folder) + "/ROM.BIN.notes";
  int error = 0;
  if (!write_file_atomically(path.c_str(), text.data(), text.size(), &error)) return 1;

  std::vector<double> loads, lookups;
  size_t found = 0;
  for (int run = 0; run < 21; ++run) {
    NotesStore store;
    double start = cpu_ms();
    std::vector<LineProblem> problems;
    load_notes(store, path, image, nullptr, &problems);
    loads.push_back(cpu_ms() - start);
    std::shared_ptr<const NoteSet> set = notes_now(store);
    start = cpu_ms();
    for (int32_t a = 0; a < 0x100000; ++a) found += note_at(*set, a) != nullptr;
    lookups.push_back(cpu_ms() - start);
    if (run == 0) std::printf("notes: %zu loaded, %zu lines unused\n", set->notes.size(), problems.size());
  }
  std::printf("file: %zu bytes\n", text.size());
  // The first load is the one a monitor makes: in a fresh process, on
  // memory that it touches for the first time.
  std::printf("load (lock, read, parse, index), CPU time: first %.2f ms, median %.2f ms of 21\n", loads[0], median(loads));
  std::printf("note_at for all 1048576 addresses, CPU time: median %.2f ms (%zu found)\n", median(lookups), found / 21);
  unlink(path.c_str());
  rmdir(folder);
  return 0;
}
