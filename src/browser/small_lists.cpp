/*
 * Serves small requests from free lists, one for each power-of-two size, and cuts new chunks from
 * the current block when a list is empty, all under one mutex.
 */
#include "browser/small_lists.h"

#include <mutex>

#include "browser/large_blocks.h"

namespace small_lists {
namespace {

constexpr size_t kSmallest = 16;
// 16 << 7 is 2048, the value of kLargest: the two must change together, or SizeIndex would point
// past freeLists.
constexpr int kSizes = 8;  // 16 ... 2048 bytes
constexpr size_t kBlock = size_t{4} << 20;

std::mutex listsMutex;
void* freeLists[kSizes] = {};
char* next = nullptr;  // the unused rest of the newest block
size_t left = 0;

int SizeIndex(size_t bytes) {
  int k = 0;
  for (size_t size = kSmallest; size < bytes; size <<= 1) ++k;
  return k;
}

}  // namespace

void* Allocate(size_t bytes) {
  if (bytes > kLargest) return ::operator new(bytes);
  const int k = SizeIndex(bytes);
  const size_t size = kSmallest << k;
  std::lock_guard<std::mutex> lock(listsMutex);
  if (void* p = freeLists[k]) {
    // A free chunk keeps the pointer to the next free one in its own first bytes.
    freeLists[k] = *static_cast<void**>(p);
    return p;
  }
  if (left < size) {
    // The rest of the old block (less than the largest size) stays unused.
    next = static_cast<char*>(large_blocks::Allocate(kBlock, true));
    left = kBlock;
  }
  void* p = next;
  next += size;
  left -= size;
  return p;
}

// `bytes` must be the size given to Allocate, as it alone selects the list: 100 bytes belong to
// the 128-byte chunks (index 3).
void Free(void* p, size_t bytes) {
  if (!p) return;
  if (bytes > kLargest) {
    ::operator delete(p);
    return;
  }
  const int k = SizeIndex(bytes);
  std::lock_guard<std::mutex> lock(listsMutex);
  *static_cast<void**>(p) = freeLists[k];
  freeLists[k] = p;
}

}  // namespace small_lists
