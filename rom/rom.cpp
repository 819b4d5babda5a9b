// Reads nibbles from the ROM image. Nothing is cached: each read positions
// the file anew, so a read costs one system call.
#include "rom/rom.h"

#include <cerrno>
#include <cstring>

#include "platform/console.h"
#include "platform/file.h"

namespace {

const char MSG_NOT_FOUND[] = "Erreur: fichier %s non trouvé (%d)\n";
const char MSG_OPENED[] = "Ouverture de %s\n";
const char MSG_POSITION[] = "erreur position %d\n";
const char MSG_OVERFLOW[] = "erreur : dépassement buffer de lecture\n";
const char MSG_READ[] = "erreur lecture %d\n";

int rom_fd = -1;
int64_t image_nibbles = 0;

}  // namespace

void rom_open(const char* file_name) {
  int error = 0;
  int fd = file_open_read(file_name, &error);
  if (fd < 0) {
    print_text(MSG_NOT_FOUND, file_name, error);
    console_exit(1);
  }
  file_close(rom_fd);
  rom_fd = fd;
  int64_t bytes = file_size(fd);
  image_nibbles = bytes > 0 ? 2 * bytes : 0;
  print_text(MSG_OPENED, file_name);
}

int64_t rom_image_nibbles() { return image_nibbles; }

void rom_read_nibbles(int32_t address, int count, char* text) {
  // The position is checked before the count: a read that fails both ways
  // reports the position.
  int64_t offset = address / 2;
  if (offset < 0) {
    print_text(MSG_POSITION, EINVAL);
    console_exit(1);
  }
  if (count > ROM_MAX_READ) {
    print_text(MSG_OVERFLOW);
    console_exit(1);
  }
  if (count <= 0) {
    text[0] = '\0';
    return;
  }
  // count / 2 + 1 bytes hold count nibbles from either half of the first.
  unsigned char buf[ROM_MAX_READ / 2 + 1];
  size_t want = static_cast<size_t>(count / 2 + 1);
  int error = 0;
  long long got = file_read_at(rom_fd, offset, buf, want, &error);
  if (got < 0) {
    print_text(MSG_READ, error);
    console_exit(1);
  }
  // Beyond the end of the image the rest reads as zeros.
  std::memset(buf + got, 0, want - static_cast<size_t>(got));

  bool high = (address & 1) != 0;
  size_t byte = 0;
  for (int i = 0; i < count; ++i) {
    text[i] = hex_char(high ? buf[byte] >> 4 : buf[byte]);
    if (high) ++byte;
    high = !high;
  }
  text[count] = '\0';
}

int32_t rom_read_value(int32_t address, int n) {
  // Eight nibbles fill the 32 bits; more could only overflow them.
  if (n > 8) n = 8;
  char text[22];
  rom_read_nibbles(address, n, text);
  uint32_t value = 0;
  for (int i = n - 1; i >= 0; --i)
    value = value * 16 + static_cast<uint32_t>(static_cast<int32_t>(hex_value(text[i])));
  return static_cast<int32_t>(value);
}

int16_t hex_value(char c) {
  int s = static_cast<signed char>(c);
  int v = s > '9' ? s - 0x37 : s - 0x30;
  return static_cast<int16_t>(static_cast<signed char>(v & 0xFF));
}

char hex_char(int value) { return "0123456789ABCDEF"[value & 0xF]; }
