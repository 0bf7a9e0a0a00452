#pragma once
// The system's growable arrays. Every member except IntArray keeps one slot beyond its count
// holding an end marker (null, 0, an empty string or MinimumTime), so a reader may walk the
// elements until it meets the marker. No member owns what its elements point to.
//
// Sorting: every sort here is stable and O(n log n) with the caller's comparator, so equal
// elements keep their order; input already in order costs one pass.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/mycstring.h"
#include "base/date_time.h"
#include "platform/afx/object.h"
#include "platform/errors/wintypes.h"

namespace parray_detail {
// Capacity after one growth step: a tenth more (a third for strings), at least 5 slots.
inline int Grown(int capacity, int divisor) {
  const int step = capacity / divisor;
  return capacity + (step > 5 ? step : 5);
}

// Stable O(n log n) sort; input already in order costs one pass. less(a, b) is true when a
// must stand before b.
template <class T, class Less>
void StableSort(T* a, int n, Less less) {
  if (n < 2 || std::is_sorted(a, a + n, less)) return;
  std::stable_sort(a, a + n, less);
}
}  // namespace parray_detail

// ---------------------------------------------------------------------------------------------
// Where the copy program's pooled arrays take their slot blocks from (its block pool): blocks
// are never given back one by one, only with the whole source.
class SlotSource {
 public:
  virtual void* TakeSlots(size_t bytes) = 0;

 protected:
  ~SlotSource() = default;
};

// ---------------------------------------------------------------------------------------------
// PointerArray: untyped pointers.
class PointerArray : public CObject {
 public:
  explicit PointerArray(int room = 0) { Init(room); }
  // Storage from the pool (null: the heap), room for `room` elements.
  PointerArray(int room, SlotSource* pool) { Init(room, pool); }
  PointerArray(const PointerArray& other) : PointerArray(0) { *this = other; }
  ~PointerArray() override;
  PointerArray& operator=(const PointerArray& other);

  // Fresh storage for `room` elements: capacity room + 1, count 0. The old block is freed.
  void Init(int room);
  // Sets the storage source and takes fresh storage from it; the old block is left alone (it
  // may belong to a pool). With a pool, growth leaves old blocks in the pool and the destructor
  // frees nothing.
  void Init(int room, SlotSource* pool);
  void InitWithPool(SlotSource* pool) { Init(1, pool); }
  SlotSource* GetPool() const { return pool_; }

  int GetCount() const { return count_; }
  int GetSize() const { return count_; }
  int GetCapacity() const { return capacity_; }
  BOOL IsEmpty() const { return count_ == 0; }
  // The slots (count elements and the end marker).
  void* const* GetData() const { return slots_; }

  PointerArray& RemoveAll();
  // Opens a gap at n (0..count) and returns the new count; the caller stores into slot n.
  int MakeRoomAt(int n);
  void* Add(void* p);
  void AddFirst(void* p);
  int InsertAt(int n, void* p);
  // Stores at n (0..count - 1); a store outside the block is ignored.
  void SetAt(int n, void* p);
  void SetAtGrow(int n, void* p);
  BOOL AddUnique(void* p);
  // Appends the other array's elements that this array does not hold (as it was before).
  void AddMissing(const PointerArray& other);
  int Append(const PointerArray& other);
  void GrowTo(int n);
  PointerArray& FreeExtra();

  BOOL HasNonNull() const;
  int Find(const void* p) const;
  // The first element e with key(e) == value; null when none.
  template <class K, class KeyFn>
  void* FindByKey(const K& value, KeyFn key) const {
    for (int i = 0; i < count_; ++i)
      if (key(slots_[i]) == value) return slots_[i];
    return nullptr;
  }
  void* GetFirst() const { return slots_[0]; }
  void* GetLast() const { return count_ > 0 ? slots_[count_ - 1] : nullptr; }
  void* GetFirstNonNull() const;
  void* GetAt(int n) const { return (n >= 0 && n < count_) ? slots_[n] : nullptr; }
  void* operator[](int n) const { return GetAt(n); }

  PointerArray& RemoveFirst();
  PointerArray& RemoveLast();
  BOOL RemoveAt(int n);

  // Binary search in an array sorted by the comparators. cmp(element, key) answers 0 for a
  // match, < 0 when the key belongs before the element, > 0 when after; cmp2 (may be null) is
  // asked only when cmp answers 0. Returns 0 and the index when found; else 1 and the index at
  // which inserting the key keeps the order.
  template <class Cmp, class Cmp2 = std::nullptr_t>
  int GetAddStringSortedPos(int& pos, const void* key, Cmp cmp, Cmp2 cmp2 = nullptr) const;

  // Moves the first n elements behind the others (0 < n < count), keeping both orders.
  void Rotate(int n);
  // Kept for callers that release the rotation scratch at program end; rotation needs none.
  static void FreeRotateBuffer() {}

  // Stable sort: c(a, b) non-zero when a must stand before b.
  template <class Less>
  void Sort(Less c) {
    parray_detail::StableSort(slots_, count_, [&c](void* a, void* b) { return c(a, b) != 0; });
  }
  // The same order as Sort (kept for callers that ask for it by name).
  template <class Less>
  void InsertionSort(Less c) { Sort(c); }
  // Stable sort ascending by a floating-point key, each key taken once.
  template <class KeyFn>
  void SortByKey(KeyFn k);
  template <class KeyFn>
  void InsertionSortByKey(KeyFn k) { SortByKey(k); }

 protected:
  // A block of n slots from the pool or the heap, and its release (nothing for a pooled one).
  void** NewSlots(size_t n) const;
  void FreeSlots(void** block) const;
  void** GrowSlots(size_t n) const;

  // The two counts side by side: an array inside every file record of a run stays small.
  SlotSource* pool_ = nullptr;
  void** slots_ = nullptr;
  int capacity_ = 0;
  int count_ = 0;
};

template <class Cmp, class Cmp2>
int PointerArray::GetAddStringSortedPos(int& pos, const void* key, Cmp cmp, Cmp2 cmp2) const {
  if (count_ == 0) {
    pos = 0;
    return 1;
  }
  int high = count_, low = -1, probe = count_ / 2, step = count_ / 2;
  // A comparator that disagrees with the order could keep the probe moving; the bound is far
  // above what a consistent search needs.
  for (int guard = 4 * count_ + 64; guard > 0; --guard) {
    step /= 2;
    if (probe < 0) probe = 0;
    if (probe > count_ - 1) probe = count_ - 1;
    int r = cmp(slots_[probe], key);
    if (r == 0) {
      if constexpr (!std::is_same_v<Cmp2, std::nullptr_t>) {
        if constexpr (std::is_pointer_v<Cmp2>) {
          if (cmp2) r = cmp2(slots_[probe], key);
        } else {
          r = cmp2(slots_[probe], key);
        }
      }
    }
    if (r == 0) {
      pos = probe;
      return 0;
    }
    const int move = step > 1 ? step : 1;
    if (r < 0) {
      if (probe < high) high = probe;
      probe -= move;
      if (probe < 0) probe = 0;
    } else {
      if (probe > low) low = probe;
      probe += move;
    }
    if (!(low < high - 1)) break;
  }
  pos = high;
  return 1;
}

template <class KeyFn>
void PointerArray::SortByKey(KeyFn k) {
  if (count_ <= 1) return;
  std::vector<std::pair<double, void*>> keyed;
  keyed.reserve(static_cast<size_t>(count_));
  for (int i = 0; i < count_; ++i) keyed.emplace_back(static_cast<double>(k(slots_[i])), slots_[i]);
  parray_detail::StableSort(keyed.data(), count_,
                            [](const auto& a, const auto& b) { return a.first < b.first; });
  for (int i = 0; i < count_; ++i) slots_[i] = keyed[static_cast<size_t>(i)].second;
}

// ---------------------------------------------------------------------------------------------
// CountedPointerArray: a PointerArray that also counts its non-null elements.
class CountedPointerArray : public PointerArray {
 public:
  explicit CountedPointerArray(int room = 0) : PointerArray(room) {}
  CountedPointerArray(const CountedPointerArray& other) : PointerArray(other), nonNull_(other.nonNull_) {}
  CountedPointerArray& operator=(const CountedPointerArray& other);

  int GetNonNullCount() const { return nonNull_; }

  void* Add(void* p);
  void AddFirst(void* p);
  int InsertAt(int n, void* p);
  BOOL AddUnique(void* p);
  void SetAtGrow(int n, void* p);
  void SetAt(int n, void* p);
  CountedPointerArray& RemoveFirst();
  CountedPointerArray& RemoveLast();
  BOOL RemoveAt(int n);
  BOOL Remove(void* p);
  CountedPointerArray& RemoveAll();

 private:
  int nonNull_ = 0;
};

// ---------------------------------------------------------------------------------------------
// The typed relatives share one layout: slots, capacity, count, end marker after the last.
template <class T, T (*Marker)(), int Divisor>
class MarkedArray {
 public:
  explicit MarkedArray(int room = 1) : slots_(new T[room + 1]), capacity_(room + 1) {
    slots_[0] = Marker();
  }
  MarkedArray(const MarkedArray& other) : MarkedArray(other.count_) { *this = other; }
  ~MarkedArray() { delete[] slots_; }

  MarkedArray& operator=(const MarkedArray& other) {
    if (this == &other) return *this;
    if (capacity_ <= other.count_) {
      delete[] slots_;
      capacity_ = other.count_ + 1;
      slots_ = new T[static_cast<size_t>(capacity_)];
    }
    for (int i = 0; i <= other.count_; ++i) slots_[i] = other.slots_[i];
    count_ = other.count_;
    return *this;
  }

  int GetCount() const { return count_; }
  int GetSize() const { return count_; }
  int GetCapacity() const { return capacity_; }
  BOOL IsEmpty() const { return count_ == 0; }

  int MakeRoomAt(int n) {
    if (n < 0) n = 0;
    if (n > count_) n = count_;
    if (capacity_ < count_ + 2) {
      const int grown = parray_detail::Grown(capacity_, Divisor);
      T* block = new T[static_cast<size_t>(grown)];
      for (int i = 0; i < n; ++i) block[i] = std::move(slots_[i]);
      for (int i = n; i <= count_; ++i) block[i + 1] = std::move(slots_[i]);
      delete[] slots_;
      slots_ = block;
      capacity_ = grown;
    } else {
      for (int i = count_; i >= n; --i) slots_[i + 1] = std::move(slots_[i]);
    }
    return ++count_;
  }

  void RemoveAll() {
    count_ = 0;
    slots_[0] = Marker();
  }

  void GrowTo(int n) {
    if (n < capacity_) return;
    T* block = new T[static_cast<size_t>(n) + 1];
    for (int i = 0; i <= count_; ++i) block[i] = std::move(slots_[i]);
    delete[] slots_;
    slots_ = block;
    capacity_ = n + 1;
  }

  void FreeExtra() {
    const int wanted = count_ > 0 ? count_ + 1 : 2;
    if (capacity_ == count_ + 1 || capacity_ == wanted) return;
    T* block = new T[static_cast<size_t>(wanted)];
    for (int i = 0; i <= count_; ++i) block[i] = std::move(slots_[i]);
    if (count_ + 1 < wanted) block[count_ + 1] = Marker();
    delete[] slots_;
    slots_ = block;
    capacity_ = wanted;
  }

 protected:
  // Stores into slot n after MakeRoomAt.
  void Put(int n, T value) { slots_[n] = std::move(value); }
  void RemoveSlot(int n) {
    if (n < 0 || n >= count_) return;
    for (int i = n; i < count_; ++i) slots_[i] = std::move(slots_[i + 1]);
    --count_;
    slots_[count_] = Marker();
  }

  T* slots_;
  int capacity_;
  int count_ = 0;
};

namespace parray_detail {
inline TimeValue TimeMarker() { return MinimumTime; }
inline int IntMarker() { return 0; }
struct Pair {
  std::int32_t first = 0;
  std::int32_t second = 0;
  bool operator==(const Pair&) const = default;
};
inline Pair PairMarker() { return Pair(); }
inline MyCString StringMarker() { return MyCString(); }
}  // namespace parray_detail

// TimeArray: date/time values; ascending when InsertSorted is the only way values are added.
class TimeArray : public MarkedArray<TimeValue, parray_detail::TimeMarker, 10> {
 public:
  TimeArray() : MarkedArray(1) {}

  // A copy of value n; MinimumTime outside 0..count (count itself gives the end marker).
  TimeValue GetAt(int n) const { return (n < 0 || n > count_) ? MinimumTime : slots_[n]; }
  void Add(const TimeValue& t) { Put(MakeRoomAt(count_) - 1, t); }
  void AddFirst(const TimeValue& t) {
    MakeRoomAt(0);
    Put(0, t);
  }
  void RemoveAt(int n) { RemoveSlot(n); }
  // Reverses the order; returns the new capacity (count + 1).
  int Reverse();
  // FALSE when an equal value is present; else inserts at its sorted place.
  BOOL InsertSorted(const TimeValue& t);
  int Find(const TimeValue& t) const;
  int FindSorted(const TimeValue& t) const;
};

// IntList: 32-bit integers.
class IntList : public MarkedArray<int, parray_detail::IntMarker, 10> {
 public:
  IntList() : MarkedArray(1) {}
  // Element n (0..count); 0 outside the block.
  int GetAt(int n) const { return (n >= 0 && n < capacity_) ? slots_[n] : 0; }
  int Add(int v) {
    Put(MakeRoomAt(count_) - 1, v);
    return v;
  }
  void AddFirst(int v) {
    MakeRoomAt(0);
    Put(0, v);
  }
};

// PairList: pairs of 32-bit values.
class PairList : public MarkedArray<parray_detail::Pair, parray_detail::PairMarker, 10> {
 public:
  using Pair = parray_detail::Pair;
  PairList() : MarkedArray(1) {}
  Pair GetAt(int n) const { return (n >= 0 && n < capacity_) ? slots_[n] : Pair(); }
  std::int32_t Add(std::int32_t first, std::int32_t second) {
    Put(MakeRoomAt(count_) - 1, Pair{first, second});
    return second;
  }
  std::int32_t AddFirst(std::int32_t first, std::int32_t second) {
    MakeRoomAt(0);
    Put(0, Pair{first, second});
    return second;
  }
};

// StringArray: strings of the system's string class; grows by a third.
class StringArray : public MarkedArray<MyCString, parray_detail::StringMarker, 3> {
 public:
  explicit StringArray(int room = 0) : MarkedArray(room) {}
  // A copy of string n; empty outside the block.
  MyCString GetAt(int n) const { return (n >= 0 && n < capacity_) ? slots_[n] : MyCString(); }
  void Add(const MyCString& s) { Put(MakeRoomAt(count_) - 1, s); }
  void InsertAt(int n, const MyCString& s) {
    if (n < 0) n = 0;
    if (n > count_) n = count_;
    MakeRoomAt(n);
    Put(n, s);
  }
  // Stable sort: c(a, b) non-zero when a must stand before b.
  template <class Less>
  void Sort(Less c) {
    parray_detail::StableSort(slots_, count_,
                              [&c](const MyCString& a, const MyCString& b) { return c(a, b) != 0; });
  }
};

// IntArray: a zero-filled set of 32-bit integers addressed by index, grown on demand.
class IntArray {
 public:
  IntArray();
  IntArray(const IntArray& other);
  IntArray& operator=(const IntArray& other);
  ~IntArray();

  int GetSize() const { return size_; }
  int GetAt(int n) const { return (n >= 0 && n < size_) ? slots_[n] : 0; }
  void SetAt(int n, int v);
  void Clear();
  void Grow(int n);
  void EnsureSize(int n) {
    if (size_ < n) Grow(n);
  }
  void Merge(const IntArray& other);
  void InsertAt(int n, int v);
  void RemoveAt(int n);
  int GetLastNonZeroIndex() const;

 private:
  int* slots_;
  int size_;
};
