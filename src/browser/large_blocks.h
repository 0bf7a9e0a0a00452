#pragma once
// Memory for the version index's node pools and a database part's staging: blocks of 2 MB and
// more are mapped on their own, so that a part's staging goes back to the system as soon as it
// is merged and a pool's unused tail costs nothing; smaller blocks come from the heap. Huge
// pages are not asked for: on a machine whose memory is full of file cache, each fault of one
// waits for the kernel to compact memory, which made a large scan three times slower.
#include <sys/mman.h>

#include <cstddef>
#include <new>

namespace large_blocks {

inline constexpr size_t kLargeBlock = size_t{2} << 20;

inline size_t MappedSize(size_t bytes) { return (bytes + kLargeBlock - 1) & ~(kLargeBlock - 1); }

inline void* Allocate(size_t bytes) {
  if (bytes < kLargeBlock) return ::operator new(bytes);
  void* p = ::mmap(nullptr, MappedSize(bytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  return p;
}

inline void Free(void* p, size_t bytes) {
  if (!p) return;
  if (bytes < kLargeBlock)
    ::operator delete(p);
  else
    ::munmap(p, MappedSize(bytes));
}

}  // namespace large_blocks

// For std::vector: its large buffers are blocks of their own.
template <class T>
struct LargeBlockAllocator {
  using value_type = T;
  LargeBlockAllocator() = default;
  template <class U>
  LargeBlockAllocator(const LargeBlockAllocator<U>&) {}  // NOLINT(google-explicit-constructor)
  T* allocate(size_t n) {
    if (n > static_cast<size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(large_blocks::Allocate(n * sizeof(T)));
  }
  void deallocate(T* p, size_t n) { large_blocks::Free(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const LargeBlockAllocator<U>&) const {
    return true;
  }
};
