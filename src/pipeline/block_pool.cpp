/*
 * Hands out a run's memory from a chain of blocks and builds short strings whose buffers can come
 * from it. Request serves from the current pool and, when that lacks room, appends a pool to the
 * chain and may make it the current one. Texts named by 32-bit references lie in blocks apart from
 * these. Requests must go to the first pool, because its current_ and last_ steer the chain.
 * Strings get their buffers through AllocBuffer and leave outgrown pooled ones behind until the
 * pool goes.
 */
#include "pipeline/block_pool.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <sys/mman.h>

#include "platform/errors/errors.h"

// ---- BlockPool -------------------------------------------------------------------------------

namespace {

// Large blocks are mapped straight from the system: a run's pool of hundreds of megabytes goes
// back to it as a whole when the run ends, and never leaves the heap in pieces.
constexpr size_t kMappedBlockSize = size_t(64) << 10;

char* NewBlock(size_t size, bool fillAtOnce = true) {
  if (size < kMappedBlockSize) return new (std::nothrow) char[std::max<size_t>(size, 1)];
  // Filled at once: a pool block is used to its end (records from the bottom, texts from the
  // top), and its pages faulted in one by one cost a trap each, dear on a virtual machine. A
  // block of texts is not: a small run's few names would hold all of it.
  void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | (fillAtOnce ? MAP_POPULATE : 0),
                   -1, 0);
  return p == MAP_FAILED ? nullptr : static_cast<char*>(p);
}

// The size must be the one given to NewBlock, as it alone tells a heap block from a mapped one.
void DeleteBlock(char* block, size_t size) {
  if (!block) return;
  if (size < kMappedBlockSize)
    delete[] block;
  else
    ::munmap(block, size);
}

}  // namespace

BlockPool::BlockPool(int blockSize) {
  blockSize = std::max(blockSize, 0);
  block_ = NewBlock(static_cast<size_t>(blockSize));
  // When the block is refused the size becomes 0, so Room gives 0 and the next request for bytes
  // goes to a new pool in the chain.
  blockSize_ = block_ ? blockSize : 0;
}

BlockPool::~BlockPool() {
  // The chain is deleted iteratively: a run can leave thousands of pools behind the first.
  BlockPool* p = next_;
  next_ = nullptr;
  while (p) {
    BlockPool* n = p->next_;
    // Unlinked before it is deleted, so the pool's own destructor finds no chain and does not
    // recurse.
    p->next_ = nullptr;
    delete p;
    p = n;
  }
  DeleteBlock(block_, static_cast<size_t>(blockSize_));
  for (size_t i = 0; i < refBlockCount_; ++i) DeleteBlock(refBlocks_[i], kRefBlockBytes);
}

int BlockPool::GetUsed() const {
  // Counts this pool alone, not the chain behind it, and the sum is capped because referenced
  // texts can exceed INT_MAX.
  size_t used = static_cast<size_t>(used_ + textUsed_) + refTotal_;
  return used > INT_MAX ? INT_MAX : static_cast<int>(used);
}

uint32_t BlockPool::AllocRefText(int n, char** bytes) {
  if (n < 0 || n > kMaxRefText) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return kNoText;
  }
  // When the text does not fit, the rest of the last block is given up. A block of 1 MiB holds
  // even the longest text allowed.
  if (kRefBlockBytes - refUsed_ < static_cast<uint32_t>(n)) {
    if (!refBlocks_) refBlocks_.reset(new (std::nothrow) char*[kMaxRefBlocks]);
    char* block = refBlocks_ && refBlockCount_ < kMaxRefBlocks ? NewBlock(kRefBlockBytes, false) : nullptr;
    if (!block) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return kNoText;
    }
    refBlocks_[refBlockCount_++] = block;
    refUsed_ = 0;
  }
  // Adding one on return keeps 0 free for kNoText: the first text gets 1, and the first text of
  // the second block gets 1048576 + 0 + 1 = 1048577.
  const uint32_t at = (static_cast<uint32_t>(refBlockCount_ - 1) << kRefBlockShift) + refUsed_;
  *bytes = refBlocks_[refBlockCount_ - 1] + refUsed_;
  refUsed_ += static_cast<uint32_t>(n);
  refTotal_ += static_cast<size_t>(n);
  return at + 1;
}

// Checks nothing, so the caller has to make sure of the room. In a fresh block of 100 bytes a text
// of 10 starts at 90 and a record at 0.
char* BlockPool::Take(int n, bool text) {
  if (text) {
    textUsed_ += n;
    return block_ + blockSize_ - textUsed_;
  }
  char* r = block_ + used_;
  used_ += n;
  return r;
}

char* BlockPool::Request(int n, bool text) {
  // The upper bound keeps the rounding below from overflowing an int.
  if (n < 0 || n > INT_MAX - kAlignment) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // A record of 13 bytes takes 16 and a text of 13 takes just 13, so used_ stays a multiple of 8.
  const int need = text ? n : (n + kAlignment - 1) & ~(kAlignment - 1);
  BlockPool* cur = current_;
  if (cur->Room() >= need) return cur->Take(need, text);

  auto* np = new (std::nothrow) BlockPool(std::max(blockSize_, need));
  // The pool object can exist although its block was refused, which its block size of 0 shows.
  if (!np || np->blockSize_ < need) {
    delete np;
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  last_->next_ = np;
  last_ = np;
  char* r = np->Take(need, text);
  // A request larger than the block size gets a pool of its own; the current block keeps
  // serving what still fits in it.
  if (np->Room() > cur->Room()) current_ = np;
  return r;
}

void* BlockPool::Alloc(int n) { return Request(n, false); }

char* BlockPool::AllocText(int n) { return Request(n, true); }

bool BlockPool::Owns(const void* p) const {
  const char* c = static_cast<const char*>(p);
  for (const BlockPool* b = this; b; b = b->next_) {
    if (c >= b->block_ && c < b->block_ + b->blockSize_) return true;
    for (size_t i = 0; i < b->refBlockCount_; ++i) {
      if (c >= b->refBlocks_[i] && c < b->refBlocks_[i] + kRefBlockBytes) return true;
    }
  }
  return false;
}

// ---- PooledString ----------------------------------------------------------------------------

void PooledString::Init(BlockPool* pool) {
  data_ = nullptr;
  capacity_ = 0;
  length_ = 0;
  pool_ = pool;
}

PooledString::~PooledString() {
  // A pooled buffer is left alone, since it lies inside a block and was not made with new[].
  if (!pool_) delete[] data_;
}

char* PooledString::AllocBuffer(int n) {
  if (pool_) return pool_->AllocText(n);
  char* p = new (std::nothrow) char[static_cast<size_t>(std::max(n, 1))];
  if (!p) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return p;
}

void PooledString::GiveUpBuffer() {
  if (pool_)
    pool_->Free(data_, capacity_);
  else
    delete[] data_;
  data_ = nullptr;
  capacity_ = 0;
  length_ = 0;
}

BOOL PooledString::Set(const char* text, int length) {
  if (length > kMaxLength) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return FALSE;
  }
  // Nothing to store empties the text but keeps the buffer for a later Set.
  if (length <= 0 || !text) {
    Empty();
    return TRUE;
  }
  // The ending zero counts too: 65534 characters need 65535 bytes, the largest value a WORD holds.
  if (capacity_ < length + 1) {
    // The new buffer is obtained before the old one is given up, so a failure leaves the text as
    // it was.
    char* nb = AllocBuffer(length + 1);
    if (!nb) return FALSE;
    // The text may be our own buffer's (assignment to itself through a view).
    std::memcpy(nb, text, static_cast<size_t>(length));
    GiveUpBuffer();
    data_ = nb;
    capacity_ = static_cast<WORD>(length + 1);
  } else {
    // This needs memmove because the text may be a part of this same buffer and overlap its start.
    std::memmove(data_, text, static_cast<size_t>(length));
  }
  data_[length] = 0;
  length_ = static_cast<WORD>(length);
  return TRUE;
}

BOOL PooledString::Assign(const PooledString& other) {
  if (&other == this) return TRUE;
  return Set(other.data_, other.length_);
}

void PooledString::Empty() {
  length_ = 0;
  if (data_) data_[0] = 0;
}

MyCString PooledString::GetCString() const {
  if (length_ == 0 || !data_) return MyCString();
  return MyCString(data_, length_);
}

MyCString PooledString::Mid(int position, int n) const {
  if (position < 0 || !data_) return MyCString();
  // With "backup", position 4 and n 10 give min(10, 2) = 2 characters, "up"; a position past the
  // end gives a negative count and so an empty text.
  const int count = std::min(n, static_cast<int>(length_) - position);
  if (count <= 0) return MyCString();
  return MyCString(data_ + position, count);
}

int PooledString::ReverseFind(char c) const {
  for (int i = static_cast<int>(length_) - 1; i >= 0; --i) {
    if (data_[i] == c) return i;
  }
  return -1;
}

BOOL PooledString::Differs(const PooledString& other) const {
  if (length_ != other.length_) return TRUE;
  if (length_ == 0) return FALSE;
  return std::memcmp(data_, other.data_, length_) != 0;
}

int CompareCharFolded(char a, char b) {
  if (a == b) return 0;
  int x = static_cast<signed char>(a);
  int y = static_cast<signed char>(b);
  // Bytes from 128 up are negative here, so they are not folded and sort before ASCII. Comparing
  // 'b' (98, folded to 66) with 'A' (65) gives -1, as 'A' comes first.
  if (x > 96) x -= 32;
  if (y > 96) y -= 32;
  if (x < y) return 1;
  if (x > y) return -1;
  return 0;
}

int PooledString::CompareNoCase(const char* text, int length) const {
  const int n = std::min(static_cast<int>(length_), length);
  for (int i = 0; i < n; ++i) {
    const int d = CompareCharFolded(data_[i], text[i]);
    if (d != 0) return d;
  }
  // On a common start the shorter text comes first: "ab" against "abc" gives 1.
  if (length_ < length) return 1;
  if (length_ > length) return -1;
  return 0;
}

int CompareTextBytes(const char* a, int aLength, const char* b, int bLength) {
  const int n = std::min(aLength, bLength);
  // An empty side skips memcmp, as its pointer may be null, like that of a PooledString without a
  // buffer. The bytes are compared unsigned, so codes from 128 up sort after ASCII here, unlike in
  // CompareCharFolded.
  if (n > 0) {
    const int d = std::memcmp(a, b, static_cast<size_t>(n));
    if (d < 0) return 1;
    if (d > 0) return -1;
  }
  if (aLength < bLength) return 1;
  if (aLength > bLength) return -1;
  return 0;
}

int PooledString::Compare(const char* text, int length) const {
  return CompareTextBytes(data_, static_cast<int>(length_), text, length);
}

// The pool passed in has no effect: a target made without one keeps its text on the heap.
BOOL MakePooledString(const char* text, int length, PooledString* target, BlockPool* /*pool*/) {
  if (!target) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (length > PooledString::kMaxLength) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return FALSE;
  }
  return target->Set(text, length);
}

BOOL MakePooledString(const CString& text, PooledString* target, BlockPool* pool) {
  return MakePooledString(text, text.GetLength(), target, pool);
}
