// The command loop on arbitrary command lines and keys, against a small
// image with a few names: it ends at the end of its input, whatever came,
// on a prompt.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "names/names.h"
#include "fuzz/fuzz_support.h"
#include "monitor/monitor.h"
#include "platform/console.h"
#include "rom/rom.h"

namespace {

// A little code and a few objects: a program holding a system binary, a
// string, a list and a primitive, then zeros.
const char IMAGE_NIBBLES[] =
    "D9D20" "11920" "A0000" "C2A20" "D0000" "14243444" "47A20" "B2130" "B2130"
    "52000" "142164808C" "8F00100" "3400200" "6FFF";

const char ENTRIES[] =
    "* names\r\n=START EQU #00000\r\n=BINT EQU #00005\r\n=PRIM EQU #00032\r\n=DUP EQU #00032\r\n";
const char UNSUPPORTED[] = "=_HIDDEN EQU #00100\r\n=LONGNAMEOFMANYLETTERS EQU #00005\r\n";

// A search runs on as far as the end address typed, through zero nibbles
// past the image; with a pattern of zeros it then prints an address every
// nibble or two. Such a search of a few hundred million nibbles takes
// minutes by design, so inputs that ask for one are passed over: the search
// past the image is covered by its own tests.
bool asks_for_a_long_search(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  size_t at = 0;
  while (at <= input.size()) {
    size_t end = input.find_first_of("\r\n", at);
    if (end == std::string::npos) end = input.size();
    // The words as the command loop splits them: only the blank separates,
    // and the letter is the first character of the first word, however long.
    std::vector<std::string> words;
    std::string line = input.substr(at, end - at);
    for (size_t from = 0; from < line.size();) {
      size_t to = line.find(' ', from);
      if (to == std::string::npos) to = line.size();
      if (to > from) words.push_back(line.substr(from, to - from));
      from = to + 1;
    }
    if (words.size() >= 3) {
      char command = words[0][0];
      unsigned long last = std::strtoul(words[2].c_str(), nullptr, 16);
      if ((command == 'S' || command == 's') && last > 0x1FFFFF) return true;
      // The same for a D range, which lists a line every few nibbles of it;
      // its end can be a name only of the few low addresses of the image.
      if ((command == 'D' || command == 'd') && last > 0x4000) return true;
    }
    at = end + 1;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  enter_scratch_directory();
  open_rom_of(IMAGE_NIBBLES, "ROM48.BIN");
  load_entry_tables_of(ENTRIES, UNSUPPORTED);
  return 0;
}

namespace {

// The same bytes as a batch: a script file's text, then a script on
// standard input. The batch says that every command ran exactly when no
// failure was printed, and failures are whole lines.
void run_as_batch(const uint8_t* data, size_t size) {
  std::vector<ScriptSource> sources = {
      {ScriptSource::SCRIPT_TEXT, std::string(reinterpret_cast<const char*>(data), size)},
      {ScriptSource::STANDARD_INPUT, ""},
  };
  feed_input(std::string(reinterpret_cast<const char*>(data), size));
  set_batch_mode(true);
  start_capture();
  bool all_ran = run_batch(Session{test_workspace()}, sources);
  take_capture();
  std::string failures = take_failure_capture();
  set_batch_mode(false);
  CHECK_PROPERTY(all_ran == failures.empty());
  CHECK_PROPERTY(failures.empty() || failures.back() == '\n');
}

// Each line whose command is N, listed apart: one line per entry, then a
// count that says how many there were.
void check_name_listings(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  size_t at = 0;
  while (at < input.size()) {
    size_t end = input.find('\n', at);
    if (end == std::string::npos) end = input.size();
    std::string line = input.substr(at, end - at);
    at = end + 1;
    size_t command = line.find_first_not_of(' ');
    if (command == std::string::npos || (line[command] != 'N' && line[command] != 'n')) continue;
    size_t rest = line.find(' ', command);
    start_capture();
    list_names(test_workspace().names(), rest == std::string::npos ? "" : line.c_str() + rest);
    std::string out = take_capture();
    size_t lines = static_cast<size_t>(std::count(out.begin(), out.end(), '\n'));
    CHECK_PROPERTY(lines >= 1);
    size_t last = out.rfind('\n', out.size() - 2);
    last = last == std::string::npos ? 0 : last + 1;
    CHECK_PROPERTY(std::strtoul(out.c_str() + last, nullptr, 10) == lines - 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (asks_for_a_long_search(data, size)) return 0;
  run_as_batch(data, size);
  check_name_listings(data, size);
  feed_input(std::string(reinterpret_cast<const char*>(data), size));
  start_capture();
  command_loop(Session{test_workspace()}, "Zarnik");
  std::string out = take_capture();
  // Whatever a command printed, a new prompt followed it: the session ends
  // on the prompt at which its input ran out (or Q was read).
  const std::string prompt = "Zarnik: ";
  CHECK_PROPERTY(out.size() >= prompt.size() &&
                 out.compare(out.size() - prompt.size(), prompt.size(), prompt) == 0);
  return 0;
}
