#pragma once
// Memory for the version index's node pools and a database part's staging. An index of millions
// of versions writes hundreds of megabytes once each, and most of the time that takes goes to
// the page faults of the fresh memory: blocks of 2 MB and more are mapped on their own and asked
// for in huge pages (where the system hands them out on request), which needs a 512th of the
// faults. Smaller blocks come from the heap.
#include <sys/mman.h>

#include <cstddef>
#include <new>

namespace large_blocks {

inline constexpr size_t kHugePage = size_t{2} << 20;

inline size_t MappedSize(size_t bytes) { return (bytes + kHugePage - 1) & ~(kHugePage - 1); }

inline void* Allocate(size_t bytes) {
  if (bytes < kHugePage) return ::operator new(bytes);
  void* p = ::mmap(nullptr, MappedSize(bytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  ::madvise(p, MappedSize(bytes), MADV_HUGEPAGE);  // a request only: without it the pages are small
  return p;
}

inline void Free(void* p, size_t bytes) {
  if (!p) return;
  if (bytes < kHugePage)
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
