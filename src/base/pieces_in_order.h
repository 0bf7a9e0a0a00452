#pragma once
// A long list made into pieces on a few threads (the text of a few thousand records, say) and
// taken in the list's order on the calling thread, so that what is taken is what making the
// pieces one after the other gives. Only a few pieces are made ahead of the taker: their memory
// stays small however long the list is. `make` runs on any thread and must touch nothing but
// its own items; what it throws is thrown again where its piece would be taken.
#include <algorithm>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "base/ordered_workers.h"

// The threads a list of `count` items in pieces of `pieceSize` is made on: none (the calling
// thread alone) for a list of one piece or a machine of one core. Four at most: each thread
// keeps heap memory of its own from its pieces, where a run's memory peaks, and the taker is
// the slower side with more.
inline int PieceThreads(size_t count, size_t pieceSize) {
  const unsigned cores = std::thread::hardware_concurrency();
  if (cores <= 1 || count <= pieceSize) return 0;
  return static_cast<int>(std::min<size_t>({cores, 4u, (count + pieceSize - 1) / pieceSize}));
}

// `make(begin, end)` makes the piece of items [begin, end); `take(piece)` gets them in order and
// returns false to stop (the pieces not taken are dropped). False when `take` stopped.
template <typename Piece>
bool MakePiecesInOrder(size_t count, size_t pieceSize, const std::function<Piece(size_t, size_t)>& make,
                       const std::function<bool(Piece&)>& take) {
  pieceSize = std::max<size_t>(pieceSize, 1);
  const int threads = PieceThreads(count, pieceSize);
  if (threads == 0) {
    for (size_t begin = 0; begin < count; begin += pieceSize) {
      Piece piece = make(begin, std::min(count, begin + pieceSize));
      if (!take(piece)) return false;
    }
    return true;
  }
  using Range = std::pair<size_t, size_t>;
  struct Made {
    Piece piece{};
    std::exception_ptr thrown;
  };
  using Workers = OrderedWorkers<Range, Made>;
  class Maker : public Workers::Worker {
   public:
    explicit Maker(const std::function<Piece(size_t, size_t)>& make) : make_(make) {}
    Made Do(Range& range) override {
      Made made;
      try {
        made.piece = make_(range.first, range.second);
      } catch (...) {
        made.thrown = std::current_exception();
      }
      return made;
    }

   private:
    const std::function<Piece(size_t, size_t)>& make_;
  };
  Workers workers(threads, [&make] { return std::make_unique<Maker>(make); });
  const size_t ahead = static_cast<size_t>(threads);
  size_t next = 0;
  auto handOut = [&] {
    while (next < count && workers.InFlight() < ahead) {
      // Each piece a place of its own: the threads take them side by side.
      workers.HandOut({Range{next, std::min(count, next + pieceSize)}}, next / pieceSize);
      next += pieceSize;
    }
  };
  handOut();
  Made made;
  while (workers.Next(&made, nullptr)) {
    if (made.thrown) std::rethrow_exception(made.thrown);
    if (!take(made.piece)) return false;
    handOut();
  }
  return true;
}
