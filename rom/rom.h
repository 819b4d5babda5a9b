// The ROM image: two nibbles per byte, the nibble at the lower address in
// the low half. Every read of the calculator's memory goes through here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/file.h"

// Stands for no end address where one may be given (D and R ranges).
constexpr int32_t NO_END = -1;

// The addresses that a command may start at lie below this one: far beyond
// the 20-bit address space, yet low enough that the offsets added below any
// object or instruction cannot overflow 32 bits.
constexpr int32_t ADDRESS_LIMIT = 0x10000000;

// The calculator's address space, 00000 to FFFFF: all that an instruction
// or a pointer can refer to.
constexpr int64_t STUDIED_NIBBLES = 0x100000;

// The most nibbles one read delivers.
constexpr int ROM_MAX_READ = 512;

// The image of one ROM file, read-only once opened: any number of threads
// may read it at once. An image of up to 16 MiB (a real ROM is 512 KiB or
// 1 MiB) is held in memory; a larger file is read where it is asked.
class RomImage {
 public:
  // An image of no nibbles: every read gives zeros.
  RomImage() = default;
  ~RomImage();
  RomImage(RomImage&& other) noexcept;
  RomImage& operator=(RomImage&& other) noexcept;
  RomImage(const RomImage&) = delete;
  RomImage& operator=(const RomImage&) = delete;

  // Opens the file read-only and reports it; ends the program when it
  // cannot be opened. Opening again replaces the image.
  void open(const char* file_name);

  // The name it was opened under, and the size of the file then.
  const std::string& path() const { return path_; }
  int64_t file_bytes() const { return file_bytes_; }
  // Whether the file under that name is no longer the one read at opening
  // (written, replaced, removed since); false for an image read from a
  // pipe, which no name leads back to.
  bool file_changed() const;

  // The nibbles the image holds, twice its size in bytes: the reads beyond
  // them deliver zeros that lie in no file.
  int64_t nibbles() const { return nibbles_; }
  // The nibbles that the studies of the whole image (X, F, the flow
  // analysis, the atlas) cover: those that the 20-bit addresses reach, or
  // the image where it is smaller.
  int64_t studied_nibbles() const { return nibbles_ < STUDIED_NIBBLES ? nibbles_ : STUDIED_NIBBLES; }

  // count digit characters ("0" to "9", "A" to "F") and a NUL into text,
  // which has room for count + 1. Nibbles beyond the end of the image read
  // as "0". A count above 512 or a failed read ends the program.
  void read_nibbles(int32_t address, int count, char* text) const;
  // The digits of the studied nibbles, followed by padding "0" digits,
  // for the studies that read the whole image at once.
  std::string studied_digits(size_t padding = 0) const;

  // The value of n (0 to 8) nibbles, the nibble at the lowest address least
  // significant.
  int32_t read_value(int32_t address, int n) const;

 private:
  const unsigned char* held() const { return reinterpret_cast<const unsigned char*>(held_bytes_.data()); }

  // The image in memory, followed by enough zero bytes that a read that
  // begins inside it never needs to be cut.
  std::string held_bytes_;
  size_t held_size_ = 0;
  // Images too large to hold are read through their file.
  int fd_ = -1;
  int64_t nibbles_ = 0;
  int64_t file_bytes_ = 0;
  std::string path_;
  FileStamp stamp_;
  bool regular_ = false;
};

// Digit character to value; no check ("a" gives 42, " " gives -16).
// Both conversions run for nearly every nibble shown, so they are inline.
inline int16_t hex_value(char c) {
  int s = static_cast<signed char>(c);
  int v = s > '9' ? s - 0x37 : s - 0x30;
  return static_cast<int16_t>(static_cast<signed char>(v & 0xFF));
}
// Uppercase digit of the low 4 bits.
inline char hex_char(int value) { return "0123456789ABCDEF"[value & 0xF]; }

// The two uppercase digits of each byte value, the high half's first, as a
// number is printed: for the hot paths that print addresses.
struct HexPairs {
  char pair[256][2];
  constexpr HexPairs() : pair() {
    for (int b = 0; b < 256; ++b) {
      pair[b][0] = "0123456789ABCDEF"[b >> 4];
      pair[b][1] = "0123456789ABCDEF"[b & 0xF];
    }
  }
};
inline constexpr HexPairs HEX_PAIRS{};

// The five digits of a 20-bit value, most significant first, into out.
inline void put_hex5(char* out, uint32_t value) {
  out[0] = hex_char(static_cast<int>(value >> 16));
  out[1] = HEX_PAIRS.pair[(value >> 8) & 0xFF][0];
  out[2] = HEX_PAIRS.pair[(value >> 8) & 0xFF][1];
  out[3] = HEX_PAIRS.pair[value & 0xFF][0];
  out[4] = HEX_PAIRS.pair[value & 0xFF][1];
}

// The digits of value as "%0*lX" prints them: at least min_digits, most
// significant first, into out (room for 8). Gives the count written.
inline int put_hex(char* out, uint32_t value, int min_digits) {
  int digits = min_digits;
  while (digits < 8 && (value >> (4 * digits)) != 0) ++digits;
  for (int k = digits - 1; k >= 0; --k, value >>= 4) out[k] = hex_char(static_cast<int>(value));
  return digits;
}

// The same digits as a string, for text built up before it is printed.
inline std::string hex_text(uint32_t value, int min_digits) {
  char digits[8];
  return std::string(digits, static_cast<size_t>(put_hex(digits, value, min_digits)));
}

// The bytes of an image that holds these digits from its first nibble on:
// two a byte, the lower address's in the low half; an odd count ends with a
// 0 in the last byte's high half.
std::string rom_bytes_of(std::string_view digits);
