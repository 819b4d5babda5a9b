// The decoder on arbitrary windows: every window decodes, to a length of 2
// to 21 and a text that the listing can print.
#include <cstddef>
#include <cstdint>
#include <string>

#include "disasm/disasm.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  int32_t address = static_cast<int32_t>((data[0] | data[1] << 8 | data[2] << 16) & 0xFFFFF);
  char window[WINDOW_NIBBLES + 1];
  for (int i = 0; i < WINDOW_NIBBLES; ++i) {
    uint8_t b = 3 + static_cast<size_t>(i / 2) < size ? data[3 + i / 2] : 0;
    window[i] = "0123456789ABCDEF"[(i & 1) ? b >> 4 : b & 0xF];
  }
  window[WINDOW_NIBBLES] = '\0';
  std::string text;
  int length = decode_instruction(test_workspace().names(), address, window, text);
  CHECK_PROPERTY(length >= 2 && length <= 21);
  CHECK_PROPERTY(!text.empty());
  // Names come from no table here, so the text is the decoder's own: plain
  // printable ASCII without line ends.
  for (char c : text) CHECK_PROPERTY(c >= 0x20 && c < 0x7F);
  // Decoding depends on nothing but the address and the window.
  std::string again;
  CHECK_PROPERTY(decode_instruction(test_workspace().names(), address, window, again) == length && again == text);
  return 0;
}
