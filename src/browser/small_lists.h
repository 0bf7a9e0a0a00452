#pragma once
// Memory for the index's many small lists (a file's versions): chunks of a few sizes cut from
// large blocks (large_blocks.h) and put on a free list of their size when given back. A scan
// makes a million of them at once; from the heap each new page would be touched one by one, here
// the blocks are made whole at once or are pages a part's staging gave back.
#include <cstddef>
#include <new>

namespace small_lists {

// Larger requests go to the heap.
inline constexpr size_t kLargest = 2048;

void* Allocate(size_t bytes);
void Free(void* p, size_t bytes);

}  // namespace small_lists

template <class T>
struct SmallListAllocator {
  using value_type = T;
  SmallListAllocator() = default;
  template <class U>
  SmallListAllocator(const SmallListAllocator<U>&) {}  // NOLINT(google-explicit-constructor)
  T* allocate(size_t n) {
    if (n > static_cast<size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(small_lists::Allocate(n * sizeof(T)));
  }
  void deallocate(T* p, size_t n) { small_lists::Free(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const SmallListAllocator<U>&) const {
    return true;
  }
};
