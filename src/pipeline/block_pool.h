#pragma once
// The memory of one job run: a chain of large blocks handed out by bumping a pointer, never
// freed piece by piece and released as a whole when the run ends; and the compact string whose
// buffer lives in such a pool.
#include <cstddef>
#include <cstdint>
#include <new>
#include <memory>

#include "base/mycstring.h"
#include "base/arrays.h"
#include "platform/errors/wintypes.h"

class BlockPool : public CObject, public SlotSource {
 public:
  // Every request is rounded up to this, so records taken one after the other stay aligned.
  static constexpr int kAlignment = 8;

  explicit BlockPool(int blockSize);
  ~BlockPool() override;
  BlockPool(const BlockPool&) = delete;
  BlockPool& operator=(const BlockPool&) = delete;

  // n bytes (rounded up to kAlignment) from the pool; null with ERROR_NOT_ENOUGH_MEMORY when the
  // heap refuses a new block or n is negative.
  void* Alloc(int n);
  // n bytes for text, which needs no alignment: taken from the top of the block down, so texts
  // lie back to back and the records taken by Alloc from the bottom up keep their alignment
  // without padding.
  char* AllocText(int n);
  // n bytes (at most kMaxRefText) for a text named by a 32-bit reference instead of a pointer:
  // a run's file records name their texts so, half a pointer each. The reference is never
  // kNoText; kNoText with ERROR_NOT_ENOUGH_MEMORY when no room could be had (the references
  // reach 4 GiB of texts).
  static constexpr uint32_t kNoText = 0;
  static constexpr int kMaxRefText = 1 << 16;
  uint32_t AllocRefText(int n, char** bytes);
  // The bytes of a reference AllocRefText gave (not kNoText).
  const char* RefText(uint32_t ref) const {
    const uint32_t at = ref - 1;
    return refBlocks_[at >> kRefBlockShift] + (at & (kRefBlockBytes - 1));
  }
  // Pooled storage only goes back with the whole pool.
  void Free(void* /*p*/, int /*n*/) {}
  // Slot blocks of the pooled pointer arrays.
  void* TakeSlots(size_t bytes) override { return Alloc(static_cast<int>(bytes)); }

  // Raw storage for one T from the pool, constructed with `args`. Such objects are never
  // destroyed: their memory goes with the pool.
  template <class T, class... Args>
  T* New(Args&&... args) {
    void* p = Alloc(static_cast<int>(sizeof(T)));
    return p ? new (p) T(static_cast<Args&&>(args)...) : nullptr;
  }

  int GetBlockSize() const { return blockSize_; }
  int GetUsed() const;
  const char* GetBlock() const { return block_; }
  BlockPool* GetNextPool() const { return next_; }
  // True when p points into the block of this pool or of a pool behind it.
  bool Owns(const void* p) const;

 private:
  char* Request(int n, bool text);
  char* Take(int n, bool text);
  int Room() const { return blockSize_ - used_ - textUsed_; }

  // The referenced texts: blocks of kRefBlockBytes, a reference being one more than the block's
  // number times the block size plus the place in the block. A text never spans two blocks.
  static constexpr int kRefBlockShift = 20;
  static constexpr uint32_t kRefBlockBytes = uint32_t{1} << kRefBlockShift;
  static constexpr size_t kMaxRefBlocks = (size_t{1} << (32 - kRefBlockShift)) - 1;
  // Room for every block's address, taken with the first text: the addresses never move, so a
  // text is read while another is added (a worker reading a name while the run adds a history).
  std::unique_ptr<char*[]> refBlocks_;
  size_t refBlockCount_ = 0;
  uint32_t refUsed_ = kRefBlockBytes;  // in the last block; full while there is none
  size_t refTotal_ = 0;                // bytes handed out

  char* block_ = nullptr;
  int blockSize_ = 0;
  int used_ = 0;      // records, from the bottom
  int textUsed_ = 0;  // texts, from the top
  BlockPool* next_ = nullptr;
  // Kept in the first pool of a chain: the pool that serves requests (the last one with room),
  // and the end of the chain, so a request never walks the chain.
  BlockPool* current_ = this;
  BlockPool* last_ = this;
};

// A short text (below 65,535 characters) whose buffer comes from a BlockPool, or from the heap
// when it has none. A pooled instance is made by BlockPool::New<PooledString>(pool) and never
// destroyed; a heap instance owns its buffer.
class PooledString {
 public:
  static constexpr int kMaxLength = 65534;

  explicit PooledString(BlockPool* pool = nullptr) { Init(pool); }
  ~PooledString();
  PooledString(const PooledString&) = delete;
  PooledString& operator=(const PooledString&) = delete;

  // Empty text, no buffer, the given pool. Touches no buffer.
  void Init(BlockPool* pool);

  // n bytes from the string's pool, or from the heap when it has none.
  char* AllocBuffer(int n);
  // Copies the other string's text. FALSE with ERROR_NOT_ENOUGH_MEMORY when no buffer could be
  // had; the text is then unchanged.
  BOOL Assign(const PooledString& other);
  // Stores text[0..length): FALSE and no change when the text is longer than kMaxLength
  // (ERROR_FILENAME_EXCED_RANGE) or no buffer could be had.
  BOOL Set(const char* text, int length);
  void Empty();

  MyCString GetCString() const;
  const char* GetData() const { return data_; }
  int GetLength() const { return length_; }
  int GetCapacity() const { return capacity_; }
  BlockPool* GetPool() const { return pool_; }
  bool IsEmpty() const { return length_ == 0; }

  MyCString Mid(int position, int n) const;
  int ReverseFind(char c) const;
  // TRUE when the lengths or any byte differ (case matters).
  BOOL Differs(const PooledString& other) const;

  // Three-way comparison with reversed sign: positive when this string sorts before the other.
  // CompareNoCase folds the codes 97..127 onto 65..95 (CompareCharFolded); Compare is exact,
  // byte by byte (unsigned), as source file names are compared.
  int CompareNoCase(const PooledString& s) const { return CompareNoCase(s.data_, s.length_); }
  int CompareNoCase(const char* text, int length) const;
  int CompareNoCase(const CString& s) const { return CompareNoCase(s, s.GetLength()); }
  int Compare(const PooledString& s) const { return Compare(s.data_, s.length_); }
  int Compare(const char* text, int length) const;
  int Compare(const CString& s) const { return Compare(s, s.GetLength()); }

 private:
  void GiveUpBuffer();

  // The counts last: a record that holds a string may keep a field in the string's tail.
  char* data_;
  BlockPool* pool_;
  WORD capacity_;
  WORD length_;
};

// Three-way comparison of two characters taken as signed 8-bit codes, codes above 96 lowered
// by 32: 1 when a sorts first, -1 when b does, 0 when they fold to the same code.
int CompareCharFolded(char a, char b);
// The exact order of two byte strings the run's texts use: 1 when `a` comes first, -1 when `b`
// does, the shorter first on a common start.
int CompareTextBytes(const char* a, int aLength, const char* b, int bLength);

// Empties the target, then stores a copy of the text (buffer from the target's own pool).
// FALSE, and the target left as it was, when the text is too long or no buffer could be had.
BOOL MakePooledString(const CString& text, PooledString* target, BlockPool* pool);
BOOL MakePooledString(const char* text, int length, PooledString* target, BlockPool* pool);
