/*
 * Three pointer containers over plain arrays, each holding the caller's pointers without freeing
 * them. The slot table keeps values and links in parallel blocks: storing a pointer splices its
 * slot into an ascending chain, and searching, clearing and walking follow that chain. The sorted
 * map routes its keyed calls through one binary search, whose index addresses both the key and the
 * value array, so every insertion or removal must touch the two alike. The queue wraps its
 * positions around a ring and straightens it when it grows.
 */
#include "base/containers.h"

#include <cstring>

// ---------------------------------------------------------------------------------- SlotArray

SlotArray::SlotArray()
    : values_(new void*[1]()), links_(new int[1]), capacity_(1), count_(0), first_(-1), last_(-1) {
  links_[0] = -1;
}

SlotArray::~SlotArray() {
  delete[] values_;
  delete[] links_;
}

// Takes at least 5 spare slots, or a tenth when that is more: n = 2 gives 7 slots, n = 200 gives
// 220. A refused request leaves the capacity as it was, which callers must check.
void SlotArray::Grow(int n) {
  if (capacity_ >= n || n > kMaxSlots) return;
  const int scaled = static_cast<int>(n * 1.1);
  const int size = scaled > n + 5 ? scaled : n + 5;
  void** values = new void*[static_cast<size_t>(size)]();
  int* links = new int[static_cast<size_t>(size)];
  std::memcpy(values, values_, sizeof(void*) * static_cast<size_t>(capacity_));
  std::memcpy(links, links_, sizeof(int) * static_cast<size_t>(capacity_));
  // Free slots must carry link -1, because SetAt reads the link of a newly used slot.
  for (int i = capacity_; i < size; ++i) links[i] = -1;
  delete[] values_;
  delete[] links_;
  values_ = values;
  links_ = links;
  capacity_ = size;
}

int SlotArray::UsedBelow(int n) const {
  if (n > capacity_) n = capacity_;
  // Nothing below first_ is used, so the scan can stop there.
  for (int s = n - 1; s >= first_ && s >= 0; --s)
    if (values_[s]) return s;
  return -1;
}

void SlotArray::SetAt(int n, void* p) {
  if (n < 0) return;
  if (!p) {
    RemoveAt(n);
    return;
  }
  Grow(n + 1);
  if (n >= capacity_) return;  // growth refused
  if (!values_[n]) {
    const int oldFirst = first_;
    ++count_;
    if (first_ < 0 || n < first_) first_ = n;
    if (last_ < 0 || n > last_) last_ = n;
    // The old first slot decides: a slot above it has a used predecessor, while one below it
    // becomes the new head. With 2 and 7 used, storing at 4 finds 2, so the links become 2 to 4
    // and 4 to 7.
    const int pred = (oldFirst >= 0 && n > oldFirst) ? UsedBelow(n) : -1;
    if (pred >= 0 && links_[pred] != n) {
      links_[n] = links_[pred];
      links_[pred] = n;
    }
    if (links_[n] == -1 && oldFirst >= 0 && n < oldFirst) links_[n] = oldFirst;
  }
  values_[n] = p;
}

void SlotArray::RemoveAt(int n) {
  if (n < 0 || n >= capacity_ || !values_[n]) return;
  // Neighbours are looked up before anything changes, since UsedBelow depends on first_ and the
  // slot's link is reset below.
  const int pred = UsedBelow(n);
  const int next = links_[n];
  if (pred >= 0) links_[pred] = next;
  if (n == first_) first_ = next;
  if (n == last_) last_ = pred;
  values_[n] = nullptr;
  links_[n] = -1;
  if (--count_ == 0) first_ = last_ = -1;
}

int SlotArray::Find(void* p) const {
  for (int s = first_; s >= 0; s = links_[s])
    if (values_[s] == p) return s;
  return -1;
}

BOOL SlotArray::Remove(void* p) {
  if (!p) return FALSE;
  const int s = Find(p);
  if (s < 0) return FALSE;
  RemoveAt(s);
  return TRUE;
}

SlotArray& SlotArray::RemoveAll() {
  for (int s = first_; s >= 0;) {
    // The link is saved first because the slot's own link is wiped before moving on.
    const int next = links_[s];
    values_[s] = nullptr;
    links_[s] = -1;
    s = next;
  }
  count_ = 0;
  first_ = last_ = -1;
  return *this;
}

void SlotArray::FreeExtra() {
  const int size = last_ >= 0 ? last_ + 1 : 1;
  if (size == capacity_) return;
  void** values = new void*[static_cast<size_t>(size)]();
  int* links = new int[static_cast<size_t>(size)];
  const int keep = size < capacity_ ? size : capacity_;
  std::memcpy(values, values_, sizeof(void*) * static_cast<size_t>(keep));
  std::memcpy(links, links_, sizeof(int) * static_cast<size_t>(keep));
  for (int i = keep; i < size; ++i) links[i] = -1;
  delete[] values_;
  delete[] links_;
  values_ = values;
  links_ = links;
  capacity_ = size;
}

// On a used slot, returns its value and moves pos along the chain. On a free slot, returns null
// but moves pos to the next used one, so a walk can go on after the slot at pos was removed. A
// negative pos restarts at the first slot.
void* SlotArray::GetNext(int& pos) const {
  if (pos < 0) {
    pos = first_;
    return nullptr;
  }
  if (pos >= capacity_) {
    pos = -1;
    return nullptr;
  }
  if (values_[pos]) {
    void* p = values_[pos];
    pos = links_[pos];
    return p;
  }
  int s = pos + 1;
  while (s < capacity_ && !values_[s]) ++s;
  pos = s < capacity_ ? s : -1;
  return nullptr;
}

// ------------------------------------------------------------------------------ CSortedPtrMap

CSortedPtrMap::CSortedPtrMap(int room) : keys_(1), values_(1) {
  keys_.GrowTo(room);
  values_.GrowTo(room);
}

// Halves the range [low, high) until it is empty. With keys 10, 20, 30, looking for 25 probes 20,
// then 30, and ends at index 2. Among equal keys, pos may be any of them.
BOOL CSortedPtrMap::Search(Key key, int& pos) const {
  const int count = keys_.GetCount();
  if (count == 0) {
    pos = 0;
    return FALSE;
  }
  int low = 0, high = count;
  for (;;) {
    const int middle = (low + high) / 2;
    pos = middle;
    const Key k = KeyAt(middle);
    if (key == k) return TRUE;
    if (key < k)
      high = middle;
    else
      low = middle + 1;
    if (low >= high) {
      pos = high;
      return FALSE;
    }
  }
}

void CSortedPtrMap::InsertEntry(int pos, Key key, void* value) {
  if (pos >= keys_.GetCount()) {
    keys_.Add(Slot(key));
    values_.Add(value);
  } else {
    keys_.InsertAt(pos, Slot(key));
    values_.InsertAt(pos, value);
  }
}

BOOL CSortedPtrMap::Add(Key key, void* value) {
  int pos;
  if (Search(key, pos)) return FALSE;
  InsertEntry(pos, key, value);
  return TRUE;
}

// TRUE means a new entry was made; FALSE means an existing key had its value replaced.
BOOL CSortedPtrMap::SetAt(Key key, void* value) {
  int pos;
  if (Search(key, pos)) {
    values_.SetAt(pos, value);
    return FALSE;
  }
  InsertEntry(pos, key, value);
  return TRUE;
}

// The new entry goes in front of whichever equal key the search hit, so duplicates do not keep
// their insertion order.
BOOL CSortedPtrMap::AddDuplicate(Key key, void* value) {
  int pos;
  const BOOL present = Search(key, pos);
  InsertEntry(pos, key, value);
  return present;
}

// Widens the search hit both ways into the half-open range [first, end). For an absent key in a
// non-empty map the result is still TRUE, with first == end at the insertion place.
BOOL CSortedPtrMap::FindRange(Key key, int& first, int& end) const {
  if (keys_.GetCount() == 0) {
    first = end = 0;
    return FALSE;
  }
  int pos;
  Search(key, pos);
  first = pos;
  while (first > 0 && KeyAt(first - 1) == key) --first;
  end = pos;
  while (end < keys_.GetCount() && KeyAt(end) == key) ++end;
  return TRUE;
}

BOOL CSortedPtrMap::RemoveKey(Key key) {
  int pos;
  if (!Search(key, pos)) return FALSE;
  return RemoveAt(pos);
}

BOOL CSortedPtrMap::Lookup(Key key, void*& value) const {
  int pos;
  if (!Search(key, pos)) return FALSE;
  value = values_.GetAt(pos);
  return TRUE;
}

void* CSortedPtrMap::GetValue(Key key) const {
  int pos;
  return Search(key, pos) ? values_.GetAt(pos) : default_;
}

void* CSortedPtrMap::GetLastValue() const {
  return keys_.GetCount() > 0 ? values_.GetLast() : default_;
}

void* CSortedPtrMap::GetValueAt(int index) const {
  return (index >= 0 && index < keys_.GetCount()) ? values_.GetAt(index) : default_;
}

void* CSortedPtrMap::GetAt(int index, Key& key) const {
  if (index < 0 || index >= keys_.GetCount()) {
    key = KeyOf(default_);
    return default_;
  }
  key = KeyAt(index);
  return values_.GetAt(index);
}

BOOL CSortedPtrMap::RemoveAt(int index) {
  if (index < 0 || index >= keys_.GetCount()) return FALSE;
  keys_.RemoveAt(index);
  values_.RemoveAt(index);
  return TRUE;
}

namespace {
void* Shifted(void* v, std::intptr_t by) {
  return reinterpret_cast<void*>(reinterpret_cast<std::intptr_t>(v) + by);
}
}  // namespace

BOOL CSortedPtrMap::InsertShifting(Key key, void* value) {
  int pos;
  if (Search(key, pos)) return FALSE;
  // Lengthens both arrays by one, so the loop can move entries up from the back without
  // overwriting any.
  keys_.Add(nullptr);
  values_.Add(nullptr);
  int i = keys_.GetCount() - 2;
  // With keys 10, 30 and values 0, 1, inserting 20 with value 1 moves 30 up with value 2, giving
  // values 0, 1, 2.
  for (; i >= 0 && !(KeyAt(i) < key); --i) {
    keys_.SetAt(i + 1, keys_.GetAt(i));
    values_.SetAt(i + 1, Shifted(values_.GetAt(i), 1));
  }
  keys_.SetAt(i + 1, Slot(key));
  values_.SetAt(i + 1, value);
  return TRUE;
}

BOOL CSortedPtrMap::RemoveValue(void* value) {
  const int n = values_.Find(value);
  if (n < 0) return FALSE;
  RemoveAt(n);
  for (int i = n; i < values_.GetCount(); ++i) values_.SetAt(i, Shifted(values_.GetAt(i), -1));
  return TRUE;
}

// ---------------------------------------------------------------------------------- CPtrQueue

CPtrQueue::CPtrQueue() : slots_(new void*[10]()), capacity_(10), count_(0), head_(0) {}

CPtrQueue::~CPtrQueue() { delete[] slots_; }

void CPtrQueue::Push(void* p) {
  // Growth must come before the store, as the slot index depends on capacity_ and head_.
  // Capacities run 10, 20, 40, 80, 160, 240.
  if (count_ >= capacity_) Resize(capacity_ < 100 ? capacity_ * 2 : capacity_ * 3 / 2);
  slots_[(head_ + count_) % capacity_] = p;
  ++count_;
}

// A stored null looks the same as an empty queue; IsEmpty tells them apart.
void* CPtrQueue::Pop() {
  if (count_ == 0) return nullptr;
  void* p = slots_[head_];
  head_ = (head_ + 1) % capacity_;
  --count_;
  return p;
}

CPtrQueue& CPtrQueue::Clear() {
  count_ = 0;
  head_ = 0;
  std::memset(slots_, 0, sizeof(void*) * static_cast<size_t>(capacity_));
  return *this;
}

void CPtrQueue::Resize(int n) {
  if (n <= capacity_ || n < count_) return;
  void** block = new void*[static_cast<size_t>(n)]();
  // Copies in queue order, not slot order: with capacity 10 and head 8, the third element comes
  // from slot 0. The oldest then stands at 0, hence the head reset.
  for (int i = 0; i < count_; ++i) block[i] = slots_[(head_ + i) % capacity_];
  delete[] slots_;
  slots_ = block;
  capacity_ = n;
  head_ = 0;
}
