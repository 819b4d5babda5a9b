// Large blocks of memory, taken straight from the system in huge pages
// where it gives them (two megabytes each). Memory fresh to a program costs
// it a stop at each small page it first touches (four kilobytes), which for
// a block of a few megabytes filled at start-up costs more than filling it;
// one huge page costs one stop and the zeroing of its bytes.
#pragma once

#include <cstddef>
#include <new>

// From this size up a block is taken so; below it, from the heap.
constexpr size_t LARGE_BLOCK = size_t{1} << 20;

// A block of size bytes (any size), zeroed, or nullptr when the system has
// no room.
void* large_block_take(size_t size);
// Gives back a block from large_block_take with its size.
void large_block_give_back(void* block, size_t size);

// An allocator for a container that may grow large: its large blocks so,
// the rest as std::allocator's.
template <class T>
struct LargeBlockAllocator {
  using value_type = T;
  LargeBlockAllocator() = default;
  template <class U>
  LargeBlockAllocator(const LargeBlockAllocator<U>&) {}

  T* allocate(size_t n) {
    if (n > static_cast<size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    if (n * sizeof(T) < LARGE_BLOCK) return static_cast<T*>(::operator new(n * sizeof(T)));
    if (void* block = large_block_take(n * sizeof(T))) return static_cast<T*>(block);
    throw std::bad_alloc();
  }
  void deallocate(T* p, size_t n) {
    if (n * sizeof(T) < LARGE_BLOCK)
      ::operator delete(p);
    else
      large_block_give_back(p, n * sizeof(T));
  }
  template <class U>
  bool operator==(const LargeBlockAllocator<U>&) const { return true; }
  template <class U>
  bool operator!=(const LargeBlockAllocator<U>&) const { return false; }
};
