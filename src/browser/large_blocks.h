#pragma once
// Memory for the version index's node pools and a database part's staging: blocks of 2 MB and
// more are mapped on their own, so that a pool's unused tail costs nothing; smaller blocks come
// from the heap. Huge pages are not asked for: on a machine whose memory is full of file cache,
// each fault of one waits for the kernel to compact memory, which made a large scan three times
// slower.
//
// A freed block is kept for the next one instead of going back to the system at once (up to
// kKeptLimit): the first touch of a fresh page costs far more than writing it again (on a
// virtual machine about 2 µs per KB, several seconds per GB), and a scan frees each part's
// staging just when the next part's staging and the index's new blocks are wanted. Only the
// pages a block had touched are kept. ReleaseKept gives the rest back when the scan ends.
#include <cstddef>
#include <new>
#include <thread>

namespace large_blocks {

inline constexpr size_t kLargeBlock = size_t{2} << 20;
inline constexpr size_t kKeptLimit = size_t{512} << 20;

inline constexpr size_t kPage = 4096;

inline size_t MappedSize(size_t bytes) { return (bytes + kPage - 1) & ~(kPage - 1); }

// `populate`: the whole block will be written soon, so its pages are made at once (cheaper
// than one fault per page).
void* Allocate(size_t bytes, bool populate = false);
void Free(void* p, size_t bytes);
// Makes the pages of a large buffer of `capacity` bytes from `used` on, up to kLargeBlock ahead,
// at once: for a buffer written from front to back. The end of what is made (the capacity for a
// buffer from the heap).
size_t PopulateAhead(void* data, size_t used, size_t capacity);
// Unmaps the kept blocks.
void ReleaseKept();
// The bytes kept now.
size_t KeptBytes();

// While it lives, a thread of its own keeps about `bytes` of pages, made and written once, among
// the kept blocks (within kKeptLimit): the blocks asked for meanwhile then cost the thread that
// asks no first writes, and the index's merge runs the scan's critical path. One at a time; its
// pages go back with ReleaseKept like any kept block.
class PagesInReserve {
 public:
  explicit PagesInReserve(size_t bytes);
  ~PagesInReserve();
  PagesInReserve(const PagesInReserve&) = delete;
  PagesInReserve& operator=(const PagesInReserve&) = delete;

 private:
  void Run();
  std::thread thread_;
};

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
