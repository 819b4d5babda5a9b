// The S command: every occurrence of a nibble pattern, or of a character
// string, from a start address up to an end address, printed on one line.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/console.h"
#include "platform/json.h"
#include "platform/text.h"
#include "rom/rom.h"
#include "view/view.h"

namespace {

// Blank-separated words only: a tab belongs to the word.
// The word read as "%lx" reads it; anything that does not begin with a
// hexadecimal number is 0. The end address keeps the low 32 bits, signed.
int32_t end_address_of(std::string_view word) {
  std::string text(word);
  unsigned long value = 0;
  if (std::sscanf(text.c_str(), "%lx", &value) != 1) return 0;
  return static_cast<int32_t>(static_cast<uint32_t>(value));
}

// Codes are compared as typed, so only uppercase digits can match. A string
// after a double quote runs to the next quote or the end of the word; each of
// its bytes lies in the ROM low nibble first.
std::string pattern_of(std::string_view word) {
  if (word.empty() || word[0] != '"') return std::string(word);
  std::string_view chars = word.substr(1);
  chars = chars.substr(0, chars.find('"'));
  std::string digits;
  for (char c : chars) {
    unsigned char byte = static_cast<unsigned char>(c);
    digits += hex_char(byte & 0xF);
    digits += hex_char(byte >> 4);
  }
  return digits;
}

// width nibbles from position, in reads of at most ROM_MAX_READ. Nothing is
// read above the signed 32-bit range, where no image reaches: zeros there.
void read_window(const RomImage& image, int64_t position, int width, std::string& window) {
  window.assign(static_cast<size_t>(width), '0');
  char text[ROM_MAX_READ + 1];
  for (int done = 0; done < width; done += ROM_MAX_READ) {
    int64_t address = position + done;
    if (address > INT32_MAX) break;
    int count = std::min(ROM_MAX_READ, width - done);
    image.read_nibbles(static_cast<int32_t>(address), count, text);
    window.replace(static_cast<size_t>(done), static_cast<size_t>(count), text,
                   static_cast<size_t>(count));
  }
}

}  // namespace

int32_t search_first(const RomImage& image, int32_t start, const char* word) {
  const std::string pattern = pattern_of(word);
  if (pattern.empty() || start < 0) return -1;
  constexpr int64_t SPACE_END = 0x100000;
  const int length = static_cast<int>(pattern.size());
  const int width = length <= ROM_MAX_READ ? ROM_MAX_READ : length + ROM_MAX_READ - 1;
  std::string window;
  for (int64_t position = start; position + length <= SPACE_END; position += width + 1 - length) {
    read_window(image, position, width, window);
    size_t k = std::string_view(window).find(pattern);
    if (k != std::string_view::npos)
      return position + static_cast<int64_t>(k) + length <= SPACE_END ? static_cast<int32_t>(position + k) : -1;
    if (interrupt_requested()) break;
  }
  return -1;
}

void search_memory(const RomImage& image, int32_t start, const char* rest) {
  const char* cursor = rest ? rest : "";
  int32_t end = end_address_of(next_word(cursor));
  std::string pattern = pattern_of(next_word(cursor));

  // An empty pattern matches at once everywhere and would never advance.
  if (pattern.empty()) {
    if (!json_output()) write_text("\n", 1);
    return;
  }

  // Consecutive windows overlap by one nibble less than the pattern, so an
  // occurrence across their boundary lies whole in the next. A pattern longer
  // than one read gets a window of several reads that still moves on by 512.
  const int length = static_cast<int>(pattern.size());
  const int width = length <= ROM_MAX_READ ? ROM_MAX_READ : length + ROM_MAX_READ - 1;
  // 64 bits: an end address near the top of the signed range must not make
  // the position wrap.
  int64_t position = start;
  std::string window;
  do {
    read_window(image, position, width, window);
    size_t k = std::string_view(window).find(pattern);
    if (k != std::string_view::npos) {
      position += static_cast<int64_t>(k);
      if (json_output())
        JsonLine("found").address("address", position).print();
      else
        print_text(" %05lX  ", static_cast<long>(position));
      position += length;
    } else {
      position += width + 1 - length;
    }
    if (stop_requested()) break;
  } while (position <= end);
  if (!json_output()) write_text("\n", 1);
}
