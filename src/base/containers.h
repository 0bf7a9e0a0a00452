#pragma once
// SlotArray (pointers addressed by a small slot number, used slots chained in ascending order),
// CSortedPtrMap (64-bit keys to pointers through two sorted PointerArrays) and CPtrQueue (a
// first-in first-out ring of pointers). None of them owns what it points to or locks anything.
#include <cstdint>

#include "base/arrays.h"
#include "platform/afx/object.h"
#include "platform/errors/wintypes.h"

// ---------------------------------------------------------------------------------------------
class SlotArray {
 public:
  static constexpr int kMaxSlots = 100000;

  SlotArray();
  ~SlotArray();
  SlotArray(const SlotArray&) = delete;
  SlotArray& operator=(const SlotArray&) = delete;

  int GetCount() const { return count_; }
  int GetCapacity() const { return capacity_; }
  int GetFirstIndex() const { return first_; }
  int GetLastIndex() const { return last_; }
  // The value of slot n; null for a free slot and outside 0..capacity - 1.
  void* GetAt(int n) const { return (n >= 0 && n < capacity_) ? values_[n] : nullptr; }
  // The chain link of slot n (-1 for the last used slot, a free slot and outside the array).
  int GetLinkAt(int n) const { return (n >= 0 && n < capacity_) ? links_[n] : -1; }

  // Room for n slots; requests above kMaxSlots are refused.
  void Grow(int n);
  // Stores p in slot n. A slot the capacity cannot cover is ignored; a null p frees the slot.
  void SetAt(int n, void* p);
  void RemoveAt(int n);
  BOOL Remove(void* p);
  int Find(void* p) const;
  SlotArray& RemoveAll();
  void FreeExtra();

  // Walk in slot order: pos = GetFirstIndex(); while (pos >= 0) p = GetNext(pos);
  void* GetNext(int& pos) const;

  // Walk in key order (equal keys in slot order): pos = FindMinByKey(k); while (pos >= 0)
  // p = GetNextByKey(pos, k). Keys compare with '<'; return unsigned numbers for unsigned order.
  template <class Key>
  int FindMinByKey(Key k) const {
    return FindMin([&](void* a, void* b) { return k(a) < k(b); });
  }
  template <class Key1, class Key2>
  int FindMinByKeys(Key1 k1, Key2 k2) const {
    return FindMin([&](void* a, void* b) { return Lexically(k1, k2, a, b); });
  }
  template <class Key>
  void* GetNextByKey(int& pos, Key k) const {
    return NextInOrder(pos, [&](void* a, void* b) { return k(a) < k(b); });
  }
  template <class Key1, class Key2>
  void* GetNextByKeys(int& pos, Key1 k1, Key2 k2) const {
    return NextInOrder(pos, [&](void* a, void* b) { return Lexically(k1, k2, a, b); });
  }

 private:
  template <class Key1, class Key2>
  static bool Lexically(Key1& k1, Key2& k2, void* a, void* b) {
    const auto a1 = k1(a), b1 = k1(b);
    if (a1 != b1) return a1 < b1;
    return k2(a) < k2(b);
  }

  // The used slot with the smallest key, the first in chain order among equal keys.
  template <class Less>
  int FindMin(Less less) const {
    if (count_ <= 1) return first_;
    int best = first_;
    for (int s = links_[first_]; s >= 0; s = links_[s])
      if (less(values_[s], values_[best])) best = s;
    return best;
  }

  template <class Less>
  void* NextInOrder(int& pos, Less less) const {
    if (pos < 0 || pos >= capacity_ || !values_[pos]) return nullptr;
    void* current = values_[pos];
    // An equal key later in the chain comes next.
    for (int s = links_[pos]; s >= 0; s = links_[s]) {
      if (!less(current, values_[s]) && !less(values_[s], current)) {
        pos = s;
        return current;
      }
    }
    // Else the smallest key above the current one.
    int next = -1;
    for (int s = first_; s >= 0; s = links_[s]) {
      if (less(current, values_[s]) && (next < 0 || less(values_[s], values_[next]))) next = s;
    }
    pos = next;
    return current;
  }

  // The nearest used slot below n, -1 when none.
  int UsedBelow(int n) const;

  void** values_;
  int* links_;
  int capacity_;
  int count_;
  int first_;
  int last_;
};

// ---------------------------------------------------------------------------------------------
// Keys are 64 bits wide: thread ids, handles and pointers all fit.
class CSortedPtrMap : public CObject {
 public:
  using Key = std::uint64_t;

  explicit CSortedPtrMap(int room = 10);
  ~CSortedPtrMap() override = default;

  int GetCount() const { return keys_.GetCount(); }
  void* GetDefaultValue() const { return default_; }
  void SetDefaultValue(void* v) { default_ = v; }

  // TRUE and the key's index; or FALSE and the index where the key would be inserted.
  BOOL Search(Key key, int& pos) const;
  BOOL Add(Key key, void* value);
  BOOL SetAt(Key key, void* value);
  BOOL AddDuplicate(Key key, void* value);
  BOOL FindRange(Key key, int& first, int& end) const;
  BOOL RemoveKey(Key key);
  BOOL Lookup(Key key, void*& value) const;
  void* GetValue(Key key) const;
  void* GetLastValue() const;
  void* GetValueAt(int index) const;
  void* GetAt(int index, Key& key) const;
  BOOL RemoveAt(int index);
  // For maps whose values are positions: entries behind the inserted or removed one have their
  // value raised or lowered by one.
  BOOL InsertShifting(Key key, void* value);
  BOOL RemoveValue(void* value);

 private:
  static_assert(sizeof(void*) == sizeof(Key), "keys are kept in pointer slots");
  static void* Slot(Key k) { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(k)); }
  static Key KeyOf(void* slot) { return static_cast<Key>(reinterpret_cast<std::uintptr_t>(slot)); }
  Key KeyAt(int i) const { return KeyOf(keys_.GetAt(i)); }
  void InsertEntry(int pos, Key key, void* value);

  PointerArray keys_;
  PointerArray values_;
  void* default_ = nullptr;
};

// ---------------------------------------------------------------------------------------------
class CPtrQueue : public CObject {
 public:
  CPtrQueue();
  ~CPtrQueue() override;
  CPtrQueue(const CPtrQueue&) = delete;
  CPtrQueue& operator=(const CPtrQueue&) = delete;

  int GetCount() const { return count_; }
  int GetCapacity() const { return capacity_; }
  BOOL IsEmpty() const { return count_ == 0; }

  void Push(void* p);
  // The oldest pointer; null when empty.
  void* Pop();
  CPtrQueue& Clear();
  void Resize(int n);

 private:
  void** slots_;
  int capacity_;
  int count_;
  int head_;
};
