#pragma once
// A long list made into chunks on a few threads (the text of a few thousand records, say) and
// taken in the list's order on the calling thread, so that what is taken is what making the
// chunks one after the other gives. Only a few chunks are made ahead of the taker: their memory
// stays small however long the list is. `make` runs on any thread and must touch nothing but
// its own items; what it throws is thrown again where its chunk would be taken.
#include <algorithm>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "base/ordered_workers.h"

// The threads a list of `count` items in chunks of `chunkSize` is made on: none (the calling
// thread alone) for a list of one chunk or a machine of one core. Four at most: each thread
// keeps heap memory of its own from its chunks, where a run's memory peaks, and the taker is
// the slower side with more.
inline int ChunkThreads(size_t count, size_t chunkSize) {
  const unsigned cores = std::thread::hardware_concurrency();
  if (cores <= 1 || count <= chunkSize) return 0;
  return static_cast<int>(std::min<size_t>({cores, 4u, (count + chunkSize - 1) / chunkSize}));
}

// `make(begin, end)` makes the chunk of items [begin, end); `take(chunk)` gets them in order and
// returns false to stop (the chunks not taken are dropped). False when `take` stopped.
template <typename Chunk>
bool MakeChunksInOrder(size_t count, size_t chunkSize, const std::function<Chunk(size_t, size_t)>& make,
                       const std::function<bool(Chunk&)>& take) {
  chunkSize = std::max<size_t>(chunkSize, 1);
  const int threads = ChunkThreads(count, chunkSize);
  if (threads == 0) {
    for (size_t begin = 0; begin < count; begin += chunkSize) {
      Chunk chunk = make(begin, std::min(count, begin + chunkSize));
      if (!take(chunk)) return false;
    }
    return true;
  }
  using Range = std::pair<size_t, size_t>;
  struct Made {
    Chunk chunk{};
    std::exception_ptr thrown;
  };
  using Workers = OrderedWorkers<Range, Made>;
  class Maker : public Workers::Worker {
   public:
    explicit Maker(const std::function<Chunk(size_t, size_t)>& make) : make_(make) {}
    Made Do(Range& range) override {
      Made made;
      try {
        made.chunk = make_(range.first, range.second);
      } catch (...) {
        made.thrown = std::current_exception();
      }
      return made;
    }

   private:
    const std::function<Chunk(size_t, size_t)>& make_;
  };
  Workers workers(threads, [&make] { return std::make_unique<Maker>(make); });
  const size_t ahead = static_cast<size_t>(threads);
  size_t next = 0;
  auto handOut = [&] {
    while (next < count && workers.InFlight() < ahead) {
      // Each chunk a place of its own: the threads take them side by side.
      workers.HandOut({Range{next, std::min(count, next + chunkSize)}}, next / chunkSize);
      next += chunkSize;
    }
  };
  handOut();
  Made made;
  while (workers.Next(&made, nullptr)) {
    if (made.thrown) std::rethrow_exception(made.thrown);
    if (!take(made.chunk)) return false;
    handOut();
  }
  return true;
}
