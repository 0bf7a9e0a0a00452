#pragma once
// A count of the registry writes this process has committed. A reader that keeps a value for a
// moment starts over when the count moves, so a process always reads back what it wrote itself.
#include <cstdint>

namespace platform::reg {

std::uint64_t LocalWriteCount();

}  // namespace platform::reg
