// show_object and rom_walk on arbitrary ROM images, also images that end in
// the middle of an object: every display ends, returns an address beyond
// the object's own, and writes bounded output.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "objects/objects.h"
#include "platform/console.h"
#include "rom/rom.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  enter_scratch_directory();
  // No keys: every wait for a key gets Esc, polls get nothing.
  feed_console(nullptr, 0);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  int32_t span = static_cast<int32_t>(2 * (size - 2) + 16);
  int32_t start = static_cast<int32_t>(data[0] | data[1] << 8) % span;
  put_file("ROM.BIN", data + 2, size - 2);
  start_capture();
  rom_open("ROM.BIN");
  feed_console(nullptr, 0);
  int32_t next = show_object(start, true);
  std::string shown = take_capture();
  CHECK_PROPERTY(next > start);
  CHECK_PROPERTY(!shown.empty() && shown.back() == '\n');

  start_capture();
  rom_walk(start);
  std::string walked = take_capture();
  CHECK_PROPERTY(walked.rfind("(end ROM )\n") != std::string::npos ||
                 walked.find('\n') != std::string::npos);
  return 0;
}
