/*
 * Implements growable arrays of pointers, times and ints on raw blocks. PointerArray keeps a null
 * slot behind its last element, so its storage needs room for count_ + 1 slots, and the moves and
 * copies below carry that terminator along. CountedPointerArray adds a running count of non-null
 * elements by adjusting it around the base calls. IntArray has no element count: unset positions
 * are simply zero. The pointer arrays store addresses only and never delete what these point to.
 */
#include "base/arrays.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_set>

// ---------------------------------------------------------------------------- PointerArray

PointerArray::~PointerArray() { FreeSlots(slots_); }

// Heap slots come from calloc and grow with realloc: a large array then grows in place,
// without holding the old and the new block at once, and untouched slots cost no memory.
void** PointerArray::NewSlots(size_t n) const {
  if (!pool_) {
    // calloc may return null for zero slots, which would look like a failed allocation.
    auto* block = static_cast<void**>(std::calloc(n ? n : 1, sizeof(void*)));
    if (!block) throw std::bad_alloc();
    return block;
  }
  auto* block = static_cast<void**>(pool_->TakeSlots(sizeof(void*) * n));
  if (!block) throw std::bad_alloc();  // as the heap's new does
  std::memset(block, 0, sizeof(void*) * n);
  return block;
}

void PointerArray::FreeSlots(void** block) const {
  // Pool blocks are not freed here; a replaced one is left to the pool.
  if (!pool_) std::free(block);
}

// The storage grown to n slots, the first count_ + 1 (the terminator included) kept and every
// further slot null.
void** PointerArray::GrowSlots(size_t n) const {
  // n must be at least this large, or the size passed to memset below would wrap around.
  const size_t keep = static_cast<size_t>(count_) + 1;
  void** block;
  if (!pool_) {
    // When realloc fails, the old block is still valid and still in slots_, so the array survives
    // the exception unchanged.
    block = static_cast<void**>(std::realloc(slots_, n * sizeof(void*)));
    if (!block) throw std::bad_alloc();
  } else {
    block = static_cast<void**>(pool_->TakeSlots(sizeof(void*) * n));
    if (!block) throw std::bad_alloc();
    std::memcpy(block, slots_, keep * sizeof(void*));
  }
  std::memset(block + keep, 0, (n - keep) * sizeof(void*));
  return block;
}

void PointerArray::Init(int room) {
  if (room < 0) room = 0;
  FreeSlots(slots_);
  capacity_ = room + 1;
  slots_ = NewSlots(static_cast<size_t>(capacity_));
  count_ = 0;
}

void PointerArray::Init(int room, SlotSource* pool) {
  if (room < 0) room = 0;
  // Set before NewSlots, which chooses between heap and pool by it.
  pool_ = pool;
  capacity_ = room + 1;
  slots_ = NewSlots(static_cast<size_t>(capacity_));
  count_ = 0;
}

PointerArray& PointerArray::operator=(const PointerArray& other) {
  if (this == &other) return *this;
  // A block is reused when it also has room for the terminator. The target keeps its own pool or
  // heap; only the pointers are copied.
  if (capacity_ <= other.count_) {
    FreeSlots(slots_);
    capacity_ = other.count_ > 0 ? other.count_ + 1 : 2;
    slots_ = NewSlots(static_cast<size_t>(capacity_));
  }
  std::memcpy(slots_, other.slots_, sizeof(void*) * static_cast<size_t>(other.count_ + 1));
  for (int i = other.count_ + 1; i < capacity_; ++i) slots_[i] = nullptr;
  count_ = other.count_;
  return *this;
}

PointerArray& PointerArray::RemoveAll() {
  count_ = 0;
  // Capacity is kept, and slots behind the first still hold old pointers. Code that raises count_
  // must therefore overwrite them, as SetAtGrow does.
  slots_[0] = nullptr;
  return *this;
}

// Opens a gap at n and returns the new count. The gap holds a stale value until the caller fills
// it.
int PointerArray::MakeRoomAt(int n) {
  if (n < 0) n = 0;
  if (n > count_) n = count_;
  // Two more than count_: one slot for the new element, one for the terminator.
  if (capacity_ < count_ + 2) {
    const int grown = parray_detail::Grown(capacity_, 10);
    slots_ = GrowSlots(static_cast<size_t>(grown));
    capacity_ = grown;
  }
  // With 3 elements and n = 1, three slots move: two elements and the terminator.
  std::memmove(slots_ + n + 1, slots_ + n, sizeof(void*) * static_cast<size_t>(count_ - n + 1));
  return ++count_;
}

void* PointerArray::Add(void* p) {
  MakeRoomAt(count_);
  // MakeRoomAt has already raised count_, so the new last element is at count_ - 1.
  slots_[count_ - 1] = p;
  return p;
}

void PointerArray::AddFirst(void* p) {
  MakeRoomAt(0);
  slots_[0] = p;
}

int PointerArray::InsertAt(int n, void* p) {
  if (n < 0) n = 0;
  if (n > count_) n = count_;
  MakeRoomAt(n);
  slots_[n] = p;
  // The index after clamping, which may differ from the one asked for.
  return n;
}

void PointerArray::SetAt(int n, void* p) {
  if (n >= 0 && n < count_) slots_[n] = p;
}

void PointerArray::SetAtGrow(int n, void* p) {
  if (n < 0) return;
  if (n < count_) {
    slots_[n] = p;
    return;
  }
  // A null past the end would not be worth growing for, so the count stays as it is.
  if (!p) return;
  GrowTo(n + 1);
  // With 2 elements, setting index 5 nulls slots 2 to 4, makes the count 6 and puts the terminator
  // in slot 6.
  for (int i = count_; i < n; ++i) slots_[i] = nullptr;
  slots_[n] = p;
  count_ = n + 1;
  slots_[n + 1] = nullptr;
}

BOOL PointerArray::AddUnique(void* p) {
  if (Find(p) >= 0) return FALSE;
  Add(p);
  return TRUE;
}

// Missing pointers are gathered before any is added, so one that occurs twice in `other` is added
// twice: [A] with [B, B] becomes [A, B, B].
void PointerArray::AddMissing(const PointerArray& other) {
  std::vector<void*> missing;
  // Up to 4096 comparisons, such as 64 by 64, a plain search is used; above that a hash set is
  // built. The product is taken in long long so that it cannot overflow an int.
  if (static_cast<long long>(count_) * other.count_ <= 4096) {
    for (int i = 0; i < other.count_; ++i)
      if (Find(other.slots_[i]) < 0) missing.push_back(other.slots_[i]);
  } else {
    const std::unordered_set<void*> present(slots_, slots_ + count_);
    for (int i = 0; i < other.count_; ++i)
      if (!present.count(other.slots_[i])) missing.push_back(other.slots_[i]);
  }
  if (missing.empty()) return;
  // One growth for all of them, so the Add calls need none.
  GrowTo(count_ + static_cast<int>(missing.size()));
  for (void* p : missing) Add(p);
}

int PointerArray::Append(const PointerArray& other) {
  const int otherCount = other.count_;  // `other` may be this array
  GrowTo(count_ + otherCount);
  // Read after GrowTo, so when an array is appended to itself, other.slots_ is already the new
  // block.
  std::memmove(slots_ + count_, other.slots_, sizeof(void*) * static_cast<size_t>(otherCount));
  count_ += otherCount;
  slots_[count_] = nullptr;
  return count_;
}

void PointerArray::GrowTo(int n) {
  // n elements need n + 1 slots. Growth here is exact, without the reserve MakeRoomAt asks for.
  if (n < capacity_) return;
  slots_ = GrowSlots(static_cast<size_t>(n) + 1);
  capacity_ = n + 1;
}

PointerArray& PointerArray::FreeExtra() {
  if (capacity_ == count_ + 1) return *this;
  // An empty array shrinks to two slots, unless it already has just one.
  const int wanted = count_ > 0 ? count_ + 1 : 2;
  if (capacity_ == wanted) return *this;
  // Allocated before the old block is released, so a failure leaves the array intact.
  void** block = NewSlots(static_cast<size_t>(wanted));
  std::memcpy(block, slots_, sizeof(void*) * static_cast<size_t>(count_ + 1));
  FreeSlots(slots_);
  slots_ = block;
  capacity_ = wanted;
  return *this;
}

BOOL PointerArray::HasNonNull() const {
  for (int i = 0; i < count_; ++i)
    if (slots_[i]) return TRUE;
  return FALSE;
}

int PointerArray::Find(const void* p) const {
  for (int i = 0; i < count_; ++i)
    if (slots_[i] == p) return i;
  return -1;
}

void* PointerArray::GetFirstNonNull() const {
  for (int i = 0; i < count_; ++i)
    if (slots_[i]) return slots_[i];
  return nullptr;
}

PointerArray& PointerArray::RemoveFirst() {
  if (count_ == 0) return *this;
  // count_ slots are the remaining elements plus the terminator.
  std::memmove(slots_, slots_ + 1, sizeof(void*) * static_cast<size_t>(count_));
  --count_;
  return *this;
}

PointerArray& PointerArray::RemoveLast() {
  if (count_ == 0) return *this;
  --count_;
  slots_[count_] = nullptr;
  return *this;
}

BOOL PointerArray::RemoveAt(int n) {
  if (n < 0 || n >= count_) return FALSE;
  std::memmove(slots_ + n, slots_ + n + 1, sizeof(void*) * static_cast<size_t>(count_ - n));
  --count_;
  return TRUE;
}

void PointerArray::Rotate(int n) {
  if (n <= 0 || n >= count_) return;
  // Element n becomes the first: [a, b, c, d] with n = 1 gives [b, c, d, a].
  std::rotate(slots_, slots_ + n, slots_ + count_);
}

// ---------------------------------------------------------------------- CountedPointerArray

CountedPointerArray& CountedPointerArray::operator=(const CountedPointerArray& other) {
  PointerArray::operator=(other);
  nonNull_ = other.nonNull_;
  return *this;
}

void* CountedPointerArray::Add(void* p) {
  if (p) ++nonNull_;
  return PointerArray::Add(p);
}

void CountedPointerArray::AddFirst(void* p) {
  if (p) ++nonNull_;
  PointerArray::AddFirst(p);
}

int CountedPointerArray::InsertAt(int n, void* p) {
  if (p) ++nonNull_;
  return PointerArray::InsertAt(n, p);
}

BOOL CountedPointerArray::AddUnique(void* p) {
  // Counted only after the base call has really added the pointer.
  if (!PointerArray::AddUnique(p)) return FALSE;
  if (p) ++nonNull_;
  return TRUE;
}

void CountedPointerArray::SetAtGrow(int n, void* p) {
  if (n < 0) return;
  if (n < count_) {
    // The old element must be examined before the base call overwrites it. Replacing one non-null
    // pointer by another leaves the count alone, and a null past the end is ignored here as in the
    // base.
    if (p && !slots_[n]) ++nonNull_;
    if (!p && slots_[n]) --nonNull_;
  } else if (p) {
    ++nonNull_;
  }
  PointerArray::SetAtGrow(n, p);
}

void CountedPointerArray::SetAt(int n, void* p) {
  if (n < 0 || n >= count_) return;
  if (p && !slots_[n]) ++nonNull_;
  if (!p && slots_[n]) --nonNull_;
  slots_[n] = p;
}

CountedPointerArray& CountedPointerArray::RemoveFirst() {
  if (count_ > 0 && slots_[0]) --nonNull_;
  PointerArray::RemoveFirst();
  return *this;
}

CountedPointerArray& CountedPointerArray::RemoveLast() {
  if (count_ > 0 && slots_[count_ - 1]) --nonNull_;
  PointerArray::RemoveLast();
  return *this;
}

BOOL CountedPointerArray::RemoveAt(int n) {
  // Read first, since the removal moves the next element into this slot.
  void* removed = GetAt(n);
  if (!PointerArray::RemoveAt(n)) return FALSE;
  if (removed) --nonNull_;
  return TRUE;
}

BOOL CountedPointerArray::Remove(void* p) {
  // Only the first occurrence goes; later duplicates stay.
  const int n = Find(p);
  if (n < 0) return FALSE;
  return RemoveAt(n);
}

CountedPointerArray& CountedPointerArray::RemoveAll() {
  PointerArray::RemoveAll();
  nonNull_ = 0;
  return *this;
}

// --------------------------------------------------------------------------------- TimeArray

int TimeArray::Reverse() {
  TimeValue* block = new TimeValue[static_cast<size_t>(count_) + 1];
  for (int i = 0; i < count_; ++i) block[i] = slots_[count_ - 1 - i];
  block[count_] = MinimumTime;
  delete[] slots_;
  slots_ = block;
  capacity_ = count_ + 1;
  return capacity_;
}

// Needs ascending order and keeps it; a time already present is refused.
BOOL TimeArray::InsertSorted(const TimeValue& t) {
  int low = 0, high = count_;
  while (low < high) {
    const int middle = (low + high) / 2;
    if (t == slots_[middle]) return FALSE;
    if (t < slots_[middle])
      high = middle;
    else
      low = middle + 1;
  }
  // low is now the first element later than t. Inserting 25 into [10, 20, 30] tests 20, then 30,
  // and ends at index 2.
  MakeRoomAt(low);
  Put(low, t);
  return TRUE;
}

int TimeArray::Find(const TimeValue& t) const {
  if (!slots_) return -1;
  for (int i = 0; i < count_; ++i)
    if (slots_[i] == t) return i;
  return -1;
}

// Halves the range at each step, so it is correct only on ascending times; use Find on unsorted
// ones.
int TimeArray::FindSorted(const TimeValue& t) const {
  int low = 0, high = count_;
  while (low < high) {
    const int middle = (low + high) / 2;
    if (t == slots_[middle]) return middle;
    if (t < slots_[middle])
      high = middle;
    else
      low = middle + 1;
  }
  return -1;
}

// ---------------------------------------------------------------------------------- IntArray

IntArray::IntArray() : slots_(new int[1]()), size_(1) {}

IntArray::IntArray(const IntArray& other)
    : slots_(new int[static_cast<size_t>(other.size_)]), size_(other.size_) {
  std::memcpy(slots_, other.slots_, sizeof(int) * static_cast<size_t>(size_));
}

IntArray& IntArray::operator=(const IntArray& other) {
  if (this == &other) return *this;
  // Allocated before the old block is deleted, so a failed allocation leaves this array as it was.
  int* block = new int[static_cast<size_t>(other.size_)];
  std::memcpy(block, other.slots_, sizeof(int) * static_cast<size_t>(other.size_));
  delete[] slots_;
  slots_ = block;
  size_ = other.size_;
  return *this;
}

IntArray::~IntArray() { delete[] slots_; }

void IntArray::SetAt(int n, int v) {
  if (n < 0) return;
  if (n >= size_) {
    // Zero is the value of an unset position, so storing it past the end needs no growth.
    if (v == 0) return;
    Grow(n + 10);
  }
  slots_[n] = v;
}

void IntArray::Clear() { std::memset(slots_, 0, sizeof(int) * static_cast<size_t>(size_)); }

void IntArray::Grow(int n) {
  const int scaled = static_cast<int>(n * 1.2);
  // The larger of 20 percent and five extra slots: 11 becomes 16, 110 becomes 132.
  const int size = scaled > n + 5 ? scaled : n + 5;
  if (size <= size_) return;  // never drops values
  int* block = new int[static_cast<size_t>(size)]();
  std::memcpy(block, slots_, sizeof(int) * static_cast<size_t>(size_));
  delete[] slots_;
  slots_ = block;
  size_ = size;
}

// Marks positions rather than copying values: [2, 0] merged with [0, 5] becomes [2, 1]. Going down
// from the top lets the first write do the growing for all lower ones.
void IntArray::Merge(const IntArray& other) {
  for (int i = other.size_ - 1; i >= 0; --i)
    if (other.slots_[i] != 0) SetAt(i, 1);
}

void IntArray::InsertAt(int n, int v) {
  if (n < 0) return;
  const int lastNonZero = GetLastNonZeroIndex();
  // Room for n itself and for the last non-zero value to move up by one, so the shift drops only a
  // zero. Inserting 9 at index 1 of [4, 7] asks for 3 slots and gives [4, 9, 7].
  EnsureSize(n + 1 > lastNonZero + 2 ? n + 1 : lastNonZero + 2);
  for (int i = size_ - 2; i >= n; --i) slots_[i + 1] = slots_[i];
  slots_[n] = v;
}

void IntArray::RemoveAt(int n) {
  if (n < 0 || n >= size_) return;
  for (int i = n; i < size_ - 1; ++i) slots_[i] = slots_[i + 1];
  // The size stays the same; the slot vacated at the end becomes an unset zero.
  slots_[size_ - 1] = 0;
}

int IntArray::GetLastNonZeroIndex() const {
  for (int i = size_ - 1; i >= 0; --i)
    if (slots_[i] != 0) return i;
  return -1;
}
