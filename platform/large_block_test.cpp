#include "platform/large_block.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

TEST(LargeBlock, ComesZeroedAndWhole) {
  for (size_t size : {size_t{1}, LARGE_BLOCK, (size_t{2} << 20) + 1, size_t{9} << 20}) {
    SCOPED_TRACE(size);
    unsigned char* block = static_cast<unsigned char*>(large_block_take(size));
    ASSERT_NE(nullptr, block);
    bool zero = true;
    for (size_t k = 0; k < size; k += 997) zero = zero && block[k] == 0;
    EXPECT_TRUE(zero && block[size - 1] == 0);
    block[0] = 1;
    block[size - 1] = 2;
    large_block_give_back(block, size);
  }
}

// A container that grows from the heap's blocks into large ones and back
// keeps its contents, copied or moved.
TEST(LargeBlock, ContainerGrowsAcrossTheSize) {
  std::vector<uint32_t, LargeBlockAllocator<uint32_t>> values;
  const uint32_t count = static_cast<uint32_t>(3 * LARGE_BLOCK / sizeof(uint32_t));
  for (uint32_t k = 0; k < count; ++k) values.push_back(k * 2654435761u);
  auto copy = values;
  auto moved = std::move(values);
  ASSERT_EQ(count, copy.size());
  ASSERT_EQ(count, moved.size());
  bool same = true;
  for (uint32_t k = 0; k < count; ++k) same = same && copy[k] == k * 2654435761u && moved[k] == copy[k];
  EXPECT_TRUE(same);
  copy.resize(10);
  copy.shrink_to_fit();
  EXPECT_EQ(2654435761u, copy[1]);
}

}  // namespace
