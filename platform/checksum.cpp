/*
 * Leaves the CRC-32 to zlib and keeps no state.
 */
#include "platform/checksum.h"

#include <zlib.h>

uint32_t crc32_of(const void* data, size_t size, uint32_t crc) {
  // Unlike crc32, crc32_z takes a size_t, so large sizes aren't truncated.
  return static_cast<uint32_t>(crc32_z(crc, static_cast<const Bytef*>(data), size));
}
