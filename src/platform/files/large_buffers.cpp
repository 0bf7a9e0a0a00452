/*
 * Shrinks a buffer to the 2 MB boundaries inside it: 3 MB starting at address 1 MB is advised from
 * 2 MB to 4 MB.
 */
#include "platform/files/large_buffers.h"

#include <sys/mman.h>

#include <cstdint>

namespace platform {

void PreferLargePages(void* data, size_t bytes) {
  constexpr uintptr_t kLargePage = uintptr_t{2} << 20;
  const uintptr_t from = (reinterpret_cast<uintptr_t>(data) + kLargePage - 1) & ~(kLargePage - 1);
  const uintptr_t to = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(kLargePage - 1);
  if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

}  // namespace platform
