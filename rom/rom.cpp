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
#include "platform/messages.h"
#include "platform/file.h"

namespace {

const char MSG_NOT_FOUND[] = N_("Erreur: fichier %s non trouvé (%d)\n");
const char MSG_NOT_A_FILE[] = N_("Erreur: fichier %s non trouvé (%d) : %s\n");
// What stands under the image's name is there but is no image: said in
// words, without an error number that no failing call gave.
const char MSG_NOT_AN_IMAGE[] = N_("Erreur: %s n'est pas une image ROM : %s\n");
const char MSG_OPENED[] = N_("Ouverture de %s\n");
const char MSG_LARGER[] =
    N_("Attention : %s a %lld quartets ; X, F et l'atlas n'étudient que les 1 M premiers (00000 à FFFFF)\n");
const char MSG_POSITION[] = N_("erreur position %d\n");
const char MSG_OVERFLOW[] = N_("erreur : dépassement buffer de lecture\n");
const char MSG_READ[] = N_("erreur lecture %d\n");
const char PIPE_TOO_LONG[] = N_("c'est un tube de plus de 16 Mio");

constexpr size_t MAX_HELD = 16u << 20;
// count / 2 + 1 bytes hold count nibbles from either half of the first.
constexpr size_t MAX_READ_BYTES = ROM_MAX_READ / 2 + 1;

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
  print_failure(MSG_NOT_AN_IMAGE, file_name, file_kind_words(kind));
  console_exit(1);
}

// Takes the whole of the file into held, followed by the zeros that a read
// may reach past its end; false when it is too long.
bool hold_whole(int fd, const char* file_name, FileKind kind, std::string& held, size_t& held_size) {
  std::string bytes;
  // Room for the zeros after the image as well, so that they cost no copy.
  int64_t size = file_size(fd);
  if (kind == FILE_REGULAR && size >= 0 && size <= static_cast<int64_t>(MAX_HELD))
    bytes.reserve(static_cast<size_t>(size) + 1 + MAX_READ_BYTES);
  int error = 0;
  if (!file_read_whole(fd, bytes, MAX_HELD, &error)) {
    if (error == EFBIG && kind == FILE_REGULAR) return false;
    if (error == EFBIG) {
      print_failure(MSG_NOT_AN_IMAGE, file_name, message_text(PIPE_TOO_LONG));
      console_exit(1);
    }
    if (error == ENXIO && kind == FILE_PIPE) refuse(file_name, kind);
    print_failure(MSG_READ, error);
    console_exit(1);
  }
  held_size = bytes.size();
  bytes.append(MAX_READ_BYTES, '\0');
  held = std::move(bytes);
  return true;
}

}  // namespace

RomImage::~RomImage() { file_close(fd_); }

RomImage::RomImage(RomImage&& other) noexcept
    : held_bytes_(std::move(other.held_bytes_)),
      held_size_(other.held_size_),
      fd_(other.fd_),
      nibbles_(other.nibbles_),
      file_bytes_(other.file_bytes_),
      path_(std::move(other.path_)),
      stamp_(other.stamp_),
      regular_(other.regular_) {
  other.fd_ = -1;
  other.held_size_ = 0;
  other.nibbles_ = 0;
}

RomImage& RomImage::operator=(RomImage&& other) noexcept {
  if (this != &other) {
    file_close(fd_);
    held_bytes_ = std::move(other.held_bytes_);
    held_size_ = other.held_size_;
    fd_ = other.fd_;
    nibbles_ = other.nibbles_;
    file_bytes_ = other.file_bytes_;
    path_ = std::move(other.path_);
    stamp_ = other.stamp_;
    regular_ = other.regular_;
    other.fd_ = -1;
    other.held_size_ = 0;
    other.nibbles_ = 0;
  }
  return *this;
}

void RomImage::open(const char* file_name) {
  int error = 0;
  FileKind kind = FILE_OTHER;
  int fd = file_open_read(file_name, &error, &kind);
  if (fd < 0) {
    // A missing file says only its number; any other failure says what it
    // is too.
    if (error == ENOENT)
      print_failure(MSG_NOT_FOUND, file_name, error);
    else
      print_failure(MSG_NOT_A_FILE, file_name, error, file_error_text(error));
    console_exit(1);
  }
  if (kind != FILE_REGULAR && kind != FILE_PIPE) refuse(file_name, kind);
  file_close(fd_);
  fd_ = -1;
  held_bytes_.clear();
  held_size_ = 0;
  regular_ = kind == FILE_REGULAR;
  stamp_ = file_stamp(fd);
  int64_t bytes = 0;
  if (kind == FILE_REGULAR && file_size(fd) > static_cast<int64_t>(MAX_HELD)) {
    fd_ = fd;
    bytes = file_size(fd);
  } else if (hold_whole(fd, file_name, kind, held_bytes_, held_size_)) {
    file_close(fd);
    bytes = static_cast<int64_t>(held_size_);
  } else {
    // Grown past the limit since its size was asked: read as a large one.
    fd_ = fd;
    bytes = file_size(fd);
  }
  nibbles_ = bytes > 0 ? 2 * bytes : 0;
  file_bytes_ = bytes;
  path_ = file_name;
  print_info(MSG_OPENED, file_name);
  if (nibbles_ > STUDIED_NIBBLES) print_warning(MSG_LARGER, file_name, static_cast<long long>(nibbles_));
}

bool RomImage::file_changed() const { return regular_ && file_stamp_of(path_.c_str()) != stamp_; }

std::string RomImage::studied_digits(size_t padding) const {
  const int32_t n = static_cast<int32_t>(studied_nibbles());
  // One more for the NUL that each read writes after its digits.
  std::string digits(static_cast<size_t>(n) + padding + 1, '0');
  for (int32_t at = 0; at < n; at += ROM_MAX_READ)
    read_nibbles(at, n - at < ROM_MAX_READ ? n - at : ROM_MAX_READ, &digits[static_cast<size_t>(at)]);
  digits[static_cast<size_t>(n)] = '0';
  digits.pop_back();
  return digits;
}

void RomImage::read_nibbles(int32_t address, int count, char* text) const {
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
  if (fd_ < 0) {
    if (static_cast<uint64_t>(offset) < held_size_)
      bytes = held() + offset;
    else
      std::memset(buf, 0, want);  // beyond the end: zeros
  } else {
    int error = 0;
    long long got = file_read_at(fd_, offset, buf, want, &error);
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

int32_t RomImage::read_value(int32_t address, int n) const {
  // Eight nibbles fill the 32 bits; more could only overflow them.
  if (n > 8) n = 8;
  if (fd_ < 0 && address >= 0 && n > 0) {
    // Straight from memory, the bytes past the end being zeros.
    uint64_t first = static_cast<uint64_t>(address) / 2;
    if (first >= held_size_) return 0;
    const unsigned char* bytes = held() + first;
    uint32_t value = 0;
    for (int i = n - 1; i >= 0; --i) {
      int nibble = (address & 1) + i;
      value = value << 4 | ((bytes[nibble >> 1] >> (4 * (nibble & 1))) & 0xF);
    }
    return static_cast<int32_t>(value);
  }
  char text[22];
  read_nibbles(address, n, text);
  uint32_t value = 0;
  for (int i = n - 1; i >= 0; --i)
    value = value * 16 + static_cast<uint32_t>(static_cast<int32_t>(hex_value(text[i])));
  return static_cast<int32_t>(value);
}

std::string rom_bytes_of(std::string_view digits) {
  std::string bytes((digits.size() + 1) / 2, '\0');
  for (size_t k = 0; k < bytes.size(); ++k) {
    int low = hex_value(digits[2 * k]) & 0xF;
    int high = 2 * k + 1 < digits.size() ? hex_value(digits[2 * k + 1]) & 0xF : 0;
    bytes[k] = static_cast<char>(low | high << 4);
  }
  return bytes;
}
