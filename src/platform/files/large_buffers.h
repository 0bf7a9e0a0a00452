#pragma once
// Memory that a whole large file is read into: filled once from its start, it is best backed by
// large pages, so that filling it costs a few page faults instead of one per 4 KB.
#include <cstddef>

namespace platform {

// Asks for large pages behind the part of [data, data + bytes) that covers whole large pages.
// Only a hint: the memory works the same without it.
void PreferLargePages(void* data, size_t bytes);

}  // namespace platform
