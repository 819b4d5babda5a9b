// The CRC-32 of bytes, as zlib computes it: the checksum that the notes
// file's header, the atlas and the source's image records give.
#pragma once

#include <cstddef>
#include <cstdint>

// The CRC-32 of size bytes at data, continuing crc (0 to begin).
uint32_t crc32_of(const void* data, size_t size, uint32_t crc = 0);
