// Index building, loading and both lookups on arbitrary entries and index
// files. The index on disk after loading is the oracle: the names text of
// an address is empty exactly when no record of the loaded index holds it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "names/names.h"
#include "fuzz/fuzz_support.h"
#include "platform/console.h"

namespace {

int32_t le32(const std::string& s, size_t at) { return static_cast<int32_t>(le32_at(s, at)); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  enter_scratch_directory();
  return 0;
}

// Input: one byte of flags, two bytes that split the rest into the entries
// file and the index file, then both.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  uint8_t flags = data[0];
  size_t split = (data[1] | data[2] << 8) % (size - 2);
  const uint8_t* add = data + 3;
  size_t add_size = split > size - 3 ? size - 3 : split;
  const uint8_t* idx = add + add_size;
  size_t idx_size = size - 3 - add_size;

  std::remove("F.ADD");
  std::remove("F.IDX");
  bool have_add = !(flags & 1);
  if (have_add) write_file("F.ADD", std::string(reinterpret_cast<const char*>(add), add_size));
  if (flags & 2) write_file("F.IDX", std::string(reinterpret_cast<const char*>(idx), idx_size));

  start_capture();
  test_workspace().load_entries("F", 0);
  test_workspace().load_entries("NONE", 1);
  take_capture();

  // What an index on disk now says, when it is whole.
  std::string index;
  std::vector<int32_t> addresses;
  bool loaded = false;
  if (file_exists("F.IDX") && (index = read_file("F.IDX")).size() >= 8) {
    int32_t count = le32(index, 4) & 0xFFFF;
    if (count > 0x7FFF) count -= 0x10000;
    if (count >= 0 && count <= 8000 && index.size() == 8 + 16 * static_cast<size_t>(count) &&
        le32(index, 4) == count) {
      loaded = true;
      for (int32_t k = 0; k < count; ++k) addresses.push_back(le32(index, 8 + 8 * static_cast<size_t>(k)));
    }
  }
  std::set<int32_t> known(addresses.begin(), addresses.end());

  std::vector<int32_t> probes(addresses.begin(), addresses.end());
  for (size_t i = 0; i + 4 <= idx_size && probes.size() < 64; i += 4)
    probes.push_back(le32(std::string(reinterpret_cast<const char*>(idx + i), 4), 0));
  probes.push_back(0);
  probes.push_back(-1);
  for (int32_t a : probes) {
    std::string text;
    int first = test_workspace().names().at(a, text);
    // -1 marks the entries whose line gives no address: it matches none.
    bool expect_names = loaded && have_add && a != -1 && known.count(a) > 0;
    CHECK_PROPERTY(text.empty() == !expect_names);
    CHECK_PROPERTY(first == (text.empty() ? 0 : static_cast<unsigned char>(text[0])) ||
                   first == static_cast<signed char>(text[0]));
    // Every padded name ends in a blank.
    if (!text.empty()) CHECK_PROPERTY(text.back() == ' ');
  }

  // Names typed by a user: pieces of the entries file itself.
  std::string add_text(reinterpret_cast<const char*>(add), add_size);
  for (size_t at = add_text.find('='); at != std::string::npos && at < 4096;
       at = add_text.find('=', at + 1)) {
    size_t end = add_text.find_first_of(" \t\r\n", at);
    std::string name = add_text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (name.size() > 20) name.resize(20);
    test_workspace().names().address_of(name.c_str());
    test_workspace().names().address_of(name.c_str() + 1);
  }
  return 0;
}
