// read_libraries on arbitrary images: it ends (in time linear in the
// image), and everything it gives lies in the image: each library's header
// and tables, each command's object, each named command one of the
// commands, the commands of a library in ascending order of number.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "libraries/libraries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string digits;
  digits.reserve(2 * size);
  for (size_t k = 0; k < size; ++k) {
    digits += "0123456789ABCDEF"[data[k] & 0xF];
    digits += "0123456789ABCDEF"[data[k] >> 4];
  }
  const int32_t n = static_cast<int32_t>(digits.size());
  const LibraryIndex index = read_libraries(digits);
  auto inside = [&](int32_t at) { return at == -1 || (at >= 0 && at < n); };
  std::vector<int32_t> commands = index.command_addresses();
  for (const Library& library : index.libraries()) {
    CHECK_PROPERTY(library.number >= 0 && library.number <= 0xFFF);
    CHECK_PROPERTY(library.address >= 0 && library.header >= library.address && library.header + 23 <= n);
    CHECK_PROPERTY(inside(library.hash) && inside(library.messages) && inside(library.links) && inside(library.config));
    int32_t previous = -1;
    for (const LibraryCommand& command : library.commands) {
      CHECK_PROPERTY(command.number > previous);
      previous = command.number;
      CHECK_PROPERTY(command.address >= 0 && command.address < n);
    }
    CHECK_PROPERTY(index.find(library.number) != nullptr);
  }
  for (const LibraryIndex::Named& named : index.named()) {
    CHECK_PROPERTY(!named.name.empty());
    CHECK_PROPERTY(std::binary_search(commands.begin(), commands.end(), named.address));
    CHECK_PROPERTY(index.address_of(named.name) >= 0);
  }
  return 0;
}
