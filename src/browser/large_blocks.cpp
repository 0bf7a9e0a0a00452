#include "browser/large_blocks.h"

#include <sys/mman.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <vector>

namespace large_blocks {
namespace {

struct Range {
  char* Start;
  size_t Bytes;
};

std::mutex keptMutex;
std::vector<Range> kept;  // disjoint mappings, each of whole pages
size_t keptBytes = 0;
// The reserve of made pages a PagesInReserve keeps (0: none), and its wake-up when the kept
// bytes fall below it or it is to end.
size_t reserveWanted = 0;
bool reserveEnds = false;
std::condition_variable reserveWake;

// Called with keptMutex held, after kept pages were taken.
void NoteTaken() {
  if (reserveWanted && keptBytes < reserveWanted) reserveWake.notify_one();
}

void Unmap(char* p, size_t bytes) {
  if (bytes) ::munmap(p, bytes);
}

// The length of the block up to its last resident page.
size_t TouchedSize(char* p, size_t bytes) {
  std::vector<unsigned char> resident(bytes / kPage);
  if (::mincore(p, bytes, resident.data()) != 0) return bytes;
  size_t last = resident.size();
  while (last > 0 && !(resident[last - 1] & 1)) --last;
  return last * kPage;
}

// Moves kept pages to the front of the fresh mapping `p` (their contents and residence go
// with them), largest ranges first; the number of bytes filled.
size_t FillFromKept(char* p, size_t size) {
  std::sort(kept.begin(), kept.end(), [](const Range& a, const Range& b) { return a.Bytes < b.Bytes; });
  size_t filled = 0;
  while (filled < size && !kept.empty()) {
    Range& r = kept.back();
    const size_t n = std::min(r.Bytes, size - filled);
    if (::mremap(r.Start, n, n, MREMAP_MAYMOVE | MREMAP_FIXED, p + filled) == MAP_FAILED) break;
    filled += n;
    keptBytes -= n;
    if (n == r.Bytes) {
      kept.pop_back();
    } else {
      r.Start += n;
      r.Bytes -= n;
    }
  }
  return filled;
}

}  // namespace

void* Allocate(size_t bytes, bool populate) {
  if (bytes < kLargeBlock) return ::operator new(bytes);
  const size_t size = MappedSize(bytes);
  char* p = nullptr;
  {
    std::lock_guard<std::mutex> lock(keptMutex);
    // The smallest kept block that is large enough; its front (touched first) is taken.
    auto best = kept.end();
    for (auto it = kept.begin(); it != kept.end(); ++it)
      if (it->Bytes >= size && (best == kept.end() || it->Bytes < best->Bytes)) best = it;
    if (best != kept.end()) {
      p = best->Start;
      keptBytes -= size;
      if (best->Bytes == size) {
        kept.erase(best);
      } else {
        best->Start += size;
        best->Bytes -= size;
      }
      NoteTaken();
    }
  }
  if (p) {
    if (populate) ::madvise(p, size, MADV_POPULATE_WRITE);  // where it fails the pages fault one by one
    return p;
  }
  void* fresh = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (fresh == MAP_FAILED) throw std::bad_alloc();
  p = static_cast<char*>(fresh);
  size_t filled = 0;
  {
    // No kept block is large enough: the kept pages are moved into the new one.
    std::lock_guard<std::mutex> lock(keptMutex);
    if (!kept.empty()) filled = FillFromKept(p, size);
    if (filled) NoteTaken();
  }
  if (populate && filled < size) ::madvise(p + filled, size - filled, MADV_POPULATE_WRITE);
  return p;
}

void Free(void* block, size_t bytes) {
  if (!block) return;
  if (bytes < kLargeBlock) {
    ::operator delete(block);
    return;
  }
  char* p = static_cast<char*>(block);
  const size_t size = MappedSize(bytes);
  const size_t touched = TouchedSize(p, size);
  Unmap(p + touched, size - touched);
  if (!touched) return;
  std::lock_guard<std::mutex> lock(keptMutex);
  if (keptBytes + touched > kKeptLimit) {
    Unmap(p, touched);
    return;
  }
  kept.push_back({p, touched});
  keptBytes += touched;
}

size_t PopulateAhead(void* data, size_t used, size_t capacity) {
  if (capacity < kLargeBlock) return capacity;
  const size_t start = used & ~(kPage - 1);
  const size_t end = std::min(MappedSize(capacity), start + kLargeBlock);
  if (start < end) ::madvise(static_cast<char*>(data) + start, end - start, MADV_POPULATE_WRITE);
  return end;
}

void ReleaseKept() {
  std::vector<Range> ranges;
  {
    std::lock_guard<std::mutex> lock(keptMutex);
    ranges.swap(kept);
    keptBytes = 0;
  }
  for (const Range& r : ranges) Unmap(r.Start, r.Bytes);
}

size_t KeptBytes() {
  std::lock_guard<std::mutex> lock(keptMutex);
  return keptBytes;
}

namespace {
// The reserve grows by mappings of this size: larger than any block the index asks for, so
// that one serves it whole.
constexpr size_t kReserveStep = size_t{8} << 20;
}  // namespace

PagesInReserve::PagesInReserve(size_t bytes) {
  {
    std::lock_guard<std::mutex> lock(keptMutex);
    if (reserveWanted) return;  // another one keeps the reserve
    reserveWanted = std::min(MappedSize(bytes), kKeptLimit);
    reserveEnds = false;
  }
  try {
    thread_ = std::thread([this] { Run(); });
  } catch (const std::system_error&) {
    // No thread to be had: the pages are made where they are asked for.
    std::lock_guard<std::mutex> lock(keptMutex);
    reserveWanted = 0;
  }
}

PagesInReserve::~PagesInReserve() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(keptMutex);
    reserveEnds = true;
  }
  reserveWake.notify_one();
  thread_.join();
  std::lock_guard<std::mutex> lock(keptMutex);
  reserveWanted = 0;
}

void PagesInReserve::Run() {
  std::unique_lock<std::mutex> lock(keptMutex);
  for (;;) {
    reserveWake.wait(lock, [] { return reserveEnds || keptBytes < reserveWanted; });
    if (reserveEnds) return;
    const size_t step = std::min(kReserveStep, kKeptLimit - std::min(kKeptLimit, keptBytes));
    if (step < kLargeBlock) return;
    lock.unlock();
    void* fresh = ::mmap(nullptr, step, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (fresh == MAP_FAILED) return;  // the pages are made where they are asked for
    char* p = static_cast<char*>(fresh);
    // The kernel makes the pages at once; the first write from this process to each of them
    // still costs a trap into the host of a virtual machine (about as much again), so each page is
    // written here once.
    ::madvise(p, step, MADV_POPULATE_WRITE);
    for (size_t at = 0; at < step; at += kPage) static_cast<volatile char*>(p)[at] = 0;
    lock.lock();
    kept.push_back({p, step});
    keptBytes += step;
  }
}

}  // namespace large_blocks
