// convert_dump on arbitrary text, against a reading of the dump format of
// its own: success exactly for a well-formed dump, with its bytes; on
// failure, no output file.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "dump2rom/convert.h"
#include "fuzz/fuzz_support.h"
#include "platform/console.h"

namespace {

int digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The image a dump should give, or false when it should be refused.
bool expected_image(const std::string& dump, std::string& image) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < dump.size()) {
    size_t lf = dump.find('\n', at);
    std::string line = dump.substr(at, lf == std::string::npos ? std::string::npos : lf - at);
    if (lf != std::string::npos && !line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    if (lf == std::string::npos) break;
    at = lf + 1;
  }
  auto blank = [](const std::string& l) { return l.find_first_not_of(" \t") == std::string::npos; };
  while (!lines.empty() && blank(lines.back())) lines.pop_back();
  image.clear();
  for (const std::string& line : lines) {
    if (line.size() < 22 || line.size() > 28) return false;
    for (int i = 0; i < 8; ++i) {
      int lo = digit(line[6 + 2 * i]), hi = digit(line[7 + 2 * i]);
      if (lo < 0 || hi < 0) return false;
      image += static_cast<char>(lo | hi << 4);
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  enter_scratch_directory();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string dump(reinterpret_cast<const char*>(data), size);
  write_file("dump.txt", dump);
  std::remove("out.bin");
  start_capture();
  int status = convert_dump("dump.txt", "out.bin");
  std::string said = take_capture();
  std::string want;
  bool good = expected_image(dump, want);
  CHECK_PROPERTY(status == (good ? 0 : 1));
  CHECK_PROPERTY(good == said.empty());
  CHECK_PROPERTY(file_exists("out.bin") == good);
  if (good) CHECK_PROPERTY(read_file("out.bin") == want);
  return 0;
}
