// Reads nibbles from the ROM image. An image of up to 16 MiB (a real ROM
// is 512 KiB or 1 MiB) is read whole at opening and every read is served
// from memory; a larger file is read at each request, so that an odd file
// never costs more memory than that. A pipe can only be read once: it is
// held in memory, or refused beyond 16 MiB.
#include "rom/rom.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "platform/console.h"
#include "platform/file.h"

namespace {

const char MSG_NOT_FOUND[] = "Erreur: fichier %s non trouvé (%d)\n";
const char MSG_NOT_A_FILE[] = "Erreur: fichier %s non trouvé (%d) : %s\n";
const char MSG_OPENED[] = "Ouverture de %s\n";
const char MSG_POSITION[] = "erreur position %d\n";
const char MSG_OVERFLOW[] = "erreur : dépassement buffer de lecture\n";
const char MSG_READ[] = "erreur lecture %d\n";
const char PIPE_TOO_LONG[] = "c'est un tube de plus de 16 Mio";

constexpr size_t MAX_HELD = 16u << 20;
// count / 2 + 1 bytes hold count nibbles from either half of the first.
constexpr size_t MAX_READ_BYTES = ROM_MAX_READ / 2 + 1;

// The image in memory, followed by MAX_READ_BYTES zero bytes, so that a
// read that begins inside it never needs to be cut.
std::string held_bytes;
const unsigned char* held = nullptr;
size_t held_size = 0;
// Images too large to hold are read through their file.
int rom_fd = -1;
int64_t image_nibbles = 0;
int generation = 0;

// Each byte's two digits in address order: the low half's, then the high
// half's.
struct DigitPairs {
  char pair[256][2];
  constexpr DigitPairs() : pair() {
    for (int b = 0; b < 256; ++b) {
      pair[b][0] = "0123456789ABCDEF"[b & 0xF];
      pair[b][1] = "0123456789ABCDEF"[b >> 4];
    }
  }
};
constexpr DigitPairs DIGITS;
constexpr const char (&DIGIT_PAIRS)[256][2] = DIGITS.pair;

[[noreturn]] void refuse(const char* file_name, FileKind kind) {
  print_failure(MSG_NOT_A_FILE, file_name, file_kind_error(kind), file_kind_words(kind));
  console_exit(1);
}

// Takes the whole of the file as the image; false when it is too long.
bool hold_whole(int fd, const char* file_name, FileKind kind) {
  std::string bytes;
  // Room for the zeros after the image as well, so that they cost no copy.
  int64_t size = file_size(fd);
  if (kind == FILE_REGULAR && size >= 0 && size <= static_cast<int64_t>(MAX_HELD))
    bytes.reserve(static_cast<size_t>(size) + 1 + MAX_READ_BYTES);
  int error = 0;
  if (!file_read_whole(fd, bytes, MAX_HELD, &error)) {
    if (error == EFBIG && kind == FILE_REGULAR) return false;
    if (error == EFBIG) {
      print_failure(MSG_NOT_A_FILE, file_name, EFBIG, PIPE_TOO_LONG);
      console_exit(1);
    }
    if (error == ENXIO && kind == FILE_PIPE) refuse(file_name, kind);
    print_failure(MSG_READ, error);
    console_exit(1);
  }
  held_size = bytes.size();
  bytes.append(MAX_READ_BYTES, '\0');
  held_bytes = std::move(bytes);
  held = reinterpret_cast<const unsigned char*>(held_bytes.data());
  return true;
}

}  // namespace

void rom_open(const char* file_name) {
  int error = 0;
  FileKind kind = FILE_OTHER;
  int fd = file_open_read(file_name, &error, &kind);
  if (fd < 0) {
    print_failure(MSG_NOT_FOUND, file_name, error);
    console_exit(1);
  }
  if (kind != FILE_REGULAR && kind != FILE_PIPE) refuse(file_name, kind);
  file_close(rom_fd);
  rom_fd = -1;
  held_bytes.clear();
  held = nullptr;
  held_size = 0;
  int64_t bytes = 0;
  if (kind == FILE_REGULAR && file_size(fd) > static_cast<int64_t>(MAX_HELD)) {
    rom_fd = fd;
    bytes = file_size(fd);
  } else if (hold_whole(fd, file_name, kind)) {
    file_close(fd);
    bytes = static_cast<int64_t>(held_size);
  } else {
    // Grown past the limit since its size was asked: read as a large one.
    rom_fd = fd;
    bytes = file_size(fd);
  }
  image_nibbles = bytes > 0 ? 2 * bytes : 0;
  ++generation;
  print_info(MSG_OPENED, file_name);
}

int64_t rom_image_nibbles() { return image_nibbles; }

void rom_read_nibbles(int32_t address, int count, char* text) {
  // The position is checked before the count: a read that fails both ways
  // reports the position.
  int64_t offset = address / 2;
  if (offset < 0) {
    print_failure(MSG_POSITION, EINVAL);
    console_exit(1);
  }
  if (count > ROM_MAX_READ) {
    print_failure(MSG_OVERFLOW);
    console_exit(1);
  }
  if (count <= 0) {
    text[0] = '\0';
    return;
  }
  size_t want = static_cast<size_t>(count / 2 + 1);
  unsigned char buf[MAX_READ_BYTES];
  const unsigned char* bytes = buf;
  if (rom_fd < 0) {
    if (static_cast<uint64_t>(offset) < held_size)
      bytes = held + offset;
    else
      std::memset(buf, 0, want);  // beyond the end: zeros
  } else {
    int error = 0;
    long long got = file_read_at(rom_fd, offset, buf, want, &error);
    if (got < 0) {
      print_failure(MSG_READ, error);
      console_exit(1);
    }
    // Beyond the end of the image the rest reads as zeros.
    std::memset(buf + got, 0, want - static_cast<size_t>(got));
  }

  // Two digits a byte, low half first; an odd address begins with the high
  // half of its byte.
  char* out = text;
  int left = count;
  if (address & 1) {
    *out++ = hex_char(*bytes++ >> 4);
    --left;
  }
  for (; left >= 2; left -= 2, out += 2) std::memcpy(out, DIGIT_PAIRS[*bytes++], 2);
  if (left) *out++ = hex_char(*bytes);
  *out = '\0';
}

int rom_generation() { return generation; }

int32_t rom_read_value(int32_t address, int n) {
  // Eight nibbles fill the 32 bits; more could only overflow them.
  if (n > 8) n = 8;
  if (rom_fd < 0 && address >= 0 && n > 0) {
    // Straight from memory, the bytes past the end being zeros.
    uint64_t first = static_cast<uint64_t>(address) / 2;
    if (first >= held_size) return 0;
    const unsigned char* bytes = held + first;
    uint32_t value = 0;
    for (int i = n - 1; i >= 0; --i) {
      int nibble = (address & 1) + i;
      value = value << 4 | ((bytes[nibble >> 1] >> (4 * (nibble & 1))) & 0xF);
    }
    return static_cast<int32_t>(value);
  }
  char text[22];
  rom_read_nibbles(address, n, text);
  uint32_t value = 0;
  for (int i = n - 1; i >= 0; --i)
    value = value * 16 + static_cast<uint32_t>(static_cast<int32_t>(hex_value(text[i])));
  return static_cast<int32_t>(value);
}
