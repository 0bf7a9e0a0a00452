/*
 * Exercises SlotArray, CSortedPtrMap and CPtrQueue through their public calls, mostly with fake
 * pointers that the tests only compare; real objects are stored where key callbacks have to read
 * them. The SlotArray tests lean on Walk and ExpectConsistent, which hold the array's chain of
 * used slots against a plain scan by index. The map tests build up a few keys step by step, so the
 * positions and values expected at one line depend on the calls before it. The queue tests follow
 * order and capacity through growth.
 */
#include "base/containers.h"
#include "fake_pointers.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <map>
#include <random>
#include <thread>
#include <vector>

namespace {
using base_test::P;

// GetNext returns the item at pos and moves pos to the next used slot, or to -1 after the last, so
// the slot number has to be saved before the call.
std::vector<int> Walk(const SlotArray& a) {
  std::vector<int> slots;
  for (int pos = a.GetFirstIndex(); pos >= 0;) {
    const int here = pos;
    if (a.GetNext(pos)) slots.push_back(here);
  }
  return slots;
}

// The chain visits exactly the used slots in ascending order and ends at the last one.
void ExpectConsistent(const SlotArray& a) {
  // Collected by index without using the chain, so a wrong link shows up as a difference between
  // this list and Walk. A free slot must carry the link -1.
  std::vector<int> used;
  for (int s = 0; s < a.GetCapacity(); ++s) {
    if (a.GetAt(s))
      used.push_back(s);
    else
      EXPECT_EQ(a.GetLinkAt(s), -1) << s;
  }
  EXPECT_EQ(Walk(a), used);
  EXPECT_EQ(a.GetCount(), static_cast<int>(used.size()));
  EXPECT_EQ(a.GetFirstIndex(), used.empty() ? -1 : used.front());
  EXPECT_EQ(a.GetLastIndex(), used.empty() ? -1 : used.back());
}
}  // namespace

TEST(SlotArray, SetRemoveAndWalk) {
  SlotArray a;
  EXPECT_EQ(a.GetCapacity(), 1);
  EXPECT_EQ(a.GetFirstIndex(), -1);
  // Out of order on purpose: 2 has to go in before the current first slot and 9 after the last.
  // SetAt also has to grow the array, which starts with one place.
  for (int s : {5, 2, 9}) a.SetAt(s, P(s));
  EXPECT_EQ(a.GetCount(), 3);
  EXPECT_EQ(a.GetFirstIndex(), 2);
  EXPECT_EQ(a.GetLastIndex(), 9);
  EXPECT_EQ(Walk(a), (std::vector<int>{2, 5, 9}));
  a.SetAt(5, P(55));  // replacing keeps the count
  EXPECT_EQ(a.GetCount(), 3);
  EXPECT_EQ(a.GetAt(5), P(55));
  // Removes the first slot, then the last, then the only one left, since each case changes the
  // stored ends differently.
  a.RemoveAt(2);
  EXPECT_EQ(a.GetFirstIndex(), 5);
  ExpectConsistent(a);
  a.RemoveAt(9);
  EXPECT_EQ(a.GetLastIndex(), 5);
  a.RemoveAt(5);
  EXPECT_EQ(a.GetFirstIndex(), -1);
  EXPECT_EQ(a.GetLastIndex(), -1);
  EXPECT_EQ(a.GetCount(), 0);
  // A slot that is already free, a negative one and one past the capacity are all ignored by
  // RemoveAt, and GetAt answers null outside the array.
  a.RemoveAt(5);
  a.RemoveAt(-1);
  a.RemoveAt(1000);
  EXPECT_EQ(a.GetAt(-1), nullptr);
  EXPECT_EQ(a.GetAt(100000), nullptr);
  // Freed slots are used again.
  a.SetAt(a.GetLastIndex() + 1, P(0));
  // The last index of the empty array was -1, so "last + 1" gave slot 0.
  EXPECT_EQ(a.GetFirstIndex(), 0);
  ExpectConsistent(a);
}

TEST(SlotArray, RandomUseKeepsTheChain) {
  SlotArray a;
  // The fixed seed repeats the same sequence in every run, so a failure can be reproduced.
  std::mt19937 rng(7);
  std::map<int, int*> model;
  for (int i = 0; i < 3000; ++i) {
    // With 3000 steps on only 60 slots, replacing used slots and removing free ones both occur
    // often.
    const int s = static_cast<int>(rng() % 60);
    if (rng() % 3 == 0) {
      a.RemoveAt(s);
      model.erase(s);
    } else {
      a.SetAt(s, P(s + 1));
      model[s] = P(s + 1);
    }
    if (i % 100 == 0) ExpectConsistent(a);
  }
  ExpectConsistent(a);
  EXPECT_EQ(a.GetCount(), static_cast<int>(model.size()));
  for (auto& [s, p] : model) EXPECT_EQ(a.GetAt(s), p);
  // Slot s holds P(s + 1), so this removes the lowest used slot by its pointer. Null must not
  // match a free slot, and P(5000) was never stored.
  EXPECT_TRUE(a.Remove(P(model.begin()->first + 1)));
  EXPECT_FALSE(a.Remove(nullptr));
  EXPECT_FALSE(a.Remove(P(5000)));
  ExpectConsistent(a);
  a.RemoveAll();
  EXPECT_EQ(a.GetCount(), 0);
  ExpectConsistent(a);
}

TEST(SlotArray, GrowthLimitAndFreeExtra) {
  SlotArray a;
  // One more than the limit of 100000 is refused and leaves the capacity alone; the limit itself
  // is granted, with room to spare.
  a.Grow(100001);
  EXPECT_EQ(a.GetCapacity(), 1);
  a.Grow(100000);
  EXPECT_EQ(a.GetCapacity(), 110000);
  a.SetAt(200000, P(1));  // beyond what growth grants: ignored
  EXPECT_EQ(a.GetCount(), 0);

  SlotArray b;
  b.Grow(20);
  b.SetAt(0, P(0));
  b.SetAt(7, P(7));
  // Cuts the capacity to the last used index plus one, here 7 + 1 = 8. An empty array still keeps
  // one place.
  b.FreeExtra();
  EXPECT_EQ(b.GetCapacity(), 8);
  EXPECT_EQ(b.GetAt(0), P(0));
  EXPECT_EQ(b.GetAt(7), P(7));
  ExpectConsistent(b);
  b.RemoveAll();
  b.FreeExtra();
  EXPECT_EQ(b.GetCapacity(), 1);
}

TEST(SlotArray, GetNextFromFreeAndOutsidePositions) {
  SlotArray a;
  a.SetAt(2, P(2));
  a.SetAt(6, P(6));
  int pos = 3;  // free: null, moves to the next used slot above
  EXPECT_EQ(a.GetNext(pos), nullptr);
  EXPECT_EQ(pos, 6);
  // A position below the array leads to the first used slot, one beyond it ends the walk with -1;
  // both return null.
  pos = -4;
  EXPECT_EQ(a.GetNext(pos), nullptr);
  EXPECT_EQ(pos, 2);
  pos = 1000;
  EXPECT_EQ(a.GetNext(pos), nullptr);
  EXPECT_EQ(pos, -1);
}

TEST(SlotArray, WalkInKeyOrder) {
  int keys[] = {3, 1, 3, 2};
  SlotArray a;
  for (int s = 0; s < 4; ++s) a.SetAt(s, &keys[s]);
  auto key = [](void* p) { return static_cast<unsigned>(*static_cast<int*>(p)); };
  std::vector<int> order;
  // Visits slots by ascending key, and equal keys by ascending slot: key 1 is in slot 1, key 2 in
  // slot 3, and key 3 in slots 0 and 2.
  for (int pos = a.FindMinByKey(key); pos >= 0;) {
    const int here = pos;
    a.GetNextByKey(pos, key);
    order.push_back(here);
  }
  EXPECT_EQ(order, (std::vector<int>{1, 3, 0, 2}));

  // Two keys: the second decides among equal first keys.
  struct R {
    unsigned a, b;
  } recs[] = {{1, 9}, {0, 5}, {1, 2}, {0, 5}};
  SlotArray r;
  for (int s = 0; s < 4; ++s) r.SetAt(s, &recs[s]);
  auto ka = [](void* p) { return static_cast<R*>(p)->a; };
  auto kb = [](void* p) { return static_cast<R*>(p)->b; };
  order.clear();
  // Slots 1 and 3 tie on both keys (0, 5) and keep slot order; then slot 2 with (1, 2) comes
  // before slot 0 with (1, 9).
  for (int pos = r.FindMinByKeys(ka, kb); pos >= 0;) {
    const int here = pos;
    r.GetNextByKeys(pos, ka, kb);
    order.push_back(here);
  }
  EXPECT_EQ(order, (std::vector<int>{1, 3, 2, 0}));
  SlotArray one;
  one.SetAt(4, &keys[0]);
  EXPECT_EQ(one.FindMinByKey(key), 4);
}

TEST(CSortedPtrMap, AddSetLookupAndUnsignedOrder) {
  CSortedPtrMap m;
  EXPECT_EQ(m.GetValue(5), nullptr);
  EXPECT_EQ(m.GetLastValue(), nullptr);
  // A failed Lookup must leave the caller's variable as it was.
  void* out = P(99);
  EXPECT_FALSE(m.Lookup(5, out));
  EXPECT_EQ(out, P(99));
  const CSortedPtrMap::Key big = 0xFFFFFFFF00000001ULL;   // top bit set: sorts last
  const CSortedPtrMap::Key mid = 0x00000001000000FFULL;   // above 32 bits
  EXPECT_TRUE(m.Add(big, P(1)));
  EXPECT_TRUE(m.Add(mid, P(2)));
  EXPECT_TRUE(m.Add(7, P(3)));
  // Add refuses an existing key and keeps the old value, while SetAt replaces it. SetAt returns
  // true only when the key is new.
  EXPECT_FALSE(m.Add(7, P(4)));
  EXPECT_EQ(m.GetValue(7), P(3));
  EXPECT_FALSE(m.SetAt(7, P(4)));
  EXPECT_EQ(m.GetValue(7), P(4));
  EXPECT_TRUE(m.SetAt(8, P(5)));
  CSortedPtrMap::Key k = 0;
  EXPECT_EQ(m.GetAt(0, k), P(4));
  EXPECT_EQ(k, 7u);
  EXPECT_EQ(m.GetAt(2, k), P(2));
  EXPECT_EQ(k, mid);
  EXPECT_EQ(m.GetAt(3, k), P(1));
  EXPECT_EQ(k, big);
  EXPECT_EQ(m.GetLastValue(), P(1));
  EXPECT_TRUE(m.Lookup(mid, out));
  EXPECT_EQ(out, P(2));
  EXPECT_EQ(m.GetValue(mid & 0xFFFFFFFF), nullptr);  // the low half alone is another key
  // A position past the end returns null and also resets the key to 0.
  EXPECT_EQ(m.GetAt(9, k), nullptr);
  EXPECT_EQ(k, 0u);
  EXPECT_EQ(m.GetValueAt(-1), nullptr);
  EXPECT_TRUE(m.RemoveKey(mid));
  EXPECT_FALSE(m.RemoveKey(mid));
  EXPECT_FALSE(m.RemoveAt(3));
  EXPECT_TRUE(m.RemoveAt(0));
  EXPECT_EQ(m.GetCount(), 2);
  // From here on a missing key yields this value instead of null.
  m.SetDefaultValue(P(77));
  EXPECT_EQ(m.GetValue(12345), P(77));
}

TEST(CSortedPtrMap, ThreadIdsAsKeys) {
  CSortedPtrMap m;
  std::vector<std::thread> threads;
  std::vector<CSortedPtrMap::Key> ids(4);
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&ids, i] { ids[static_cast<size_t>(i)] = static_cast<CSortedPtrMap::Key>(pthread_self()); });
  // The ids may be read only after the joins. All four threads are started before the first join,
  // so no id can be reused and the keys differ.
  for (auto& t : threads) t.join();
  const CSortedPtrMap::Key self = static_cast<CSortedPtrMap::Key>(pthread_self());
  EXPECT_TRUE(m.Add(self, P(100)));
  for (int i = 0; i < 4; ++i) m.SetAt(ids[static_cast<size_t>(i)], P(i));
  EXPECT_EQ(m.GetValue(self), P(100));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(m.GetValue(ids[static_cast<size_t>(i)]), P(i));
}

TEST(CSortedPtrMap, DuplicatesAndRanges) {
  CSortedPtrMap m;
  int first = -1, end = -1;
  EXPECT_FALSE(m.FindRange(4, first, end));
  EXPECT_EQ(first, 0);
  EXPECT_EQ(end, 0);
  m.Add(10, P(1));
  m.Add(20, P(2));
  EXPECT_FALSE(m.AddDuplicate(5, P(3)));  // new and smaller than all: first
  CSortedPtrMap::Key k;
  EXPECT_EQ(m.GetAt(0, k), P(3));
  EXPECT_TRUE(m.AddDuplicate(10, P(4)));
  EXPECT_TRUE(m.AddDuplicate(10, P(5)));
  // The keys are now 5, 10, 10, 10, 20, so the range is half open: positions 1 to 3, with end 4.
  EXPECT_TRUE(m.FindRange(10, first, end));
  EXPECT_EQ(first, 1);
  EXPECT_EQ(end, 4);
  // The result is true although 15 is absent; first == end marks the empty range, at the place
  // where 15 would go.
  EXPECT_TRUE(m.FindRange(15, first, end));
  EXPECT_EQ(first, end);
  EXPECT_EQ(first, 4);
}

TEST(CSortedPtrMap, PositionValuesShift) {
  CSortedPtrMap m;
  auto V = [](std::intptr_t v) { return reinterpret_cast<void*>(v); };
  EXPECT_TRUE(m.InsertShifting(10, V(0)));
  EXPECT_TRUE(m.InsertShifting(30, V(1)));
  EXPECT_TRUE(m.InsertShifting(20, V(1)));  // 30 moves up to position 2
  // A key that exists is refused, and the values checked below show that nothing was shifted.
  EXPECT_FALSE(m.InsertShifting(20, V(9)));
  EXPECT_EQ(m.GetValue(10), V(0));
  EXPECT_EQ(m.GetValue(20), V(1));
  EXPECT_EQ(m.GetValue(30), V(2));
  // Deletes key 20 and closes the gap in the numbering, so the value of 30 drops from 2 to 1.
  EXPECT_TRUE(m.RemoveValue(V(1)));
  EXPECT_EQ(m.GetCount(), 2);
  EXPECT_EQ(m.GetValue(30), V(1));
  EXPECT_FALSE(m.RemoveValue(V(7)));
}

TEST(CPtrQueue, GrowsAndKeepsOrderAcrossTheWrap) {
  CPtrQueue q;
  EXPECT_EQ(q.GetCapacity(), 10);
  EXPECT_EQ(q.Pop(), nullptr);
  for (int i = 0; i < 11; ++i) q.Push(P(i));
  EXPECT_EQ(q.GetCapacity(), 20);
  for (int i = 0; i < 11; ++i) EXPECT_EQ(q.Pop(), P(i));
  EXPECT_TRUE(q.IsEmpty());

  std::vector<int> capacities;
  CPtrQueue g;
  // Capacity doubles up to 160 and then grows by half: 240, 360, and 540 on the 361st push.
  for (int i = 0; i < 361; ++i) {
    g.Push(P(i));
    if (capacities.empty() || capacities.back() != g.GetCapacity()) capacities.push_back(g.GetCapacity());
  }
  EXPECT_EQ(capacities, (std::vector<int>{10, 20, 40, 80, 160, 240, 360, 540}));

  CPtrQueue w;
  int next = 0, expected = 0;
  // Each round leaves two more items than before, so the queue grows while its read position keeps
  // moving. After 50 rounds, 350 were pushed and 100 are still waiting.
  for (int round = 0; round < 50; ++round) {
    for (int i = 0; i < 7; ++i) w.Push(P(next++));
    for (int i = 0; i < 5; ++i) ASSERT_EQ(w.Pop(), P(expected++));
  }
  while (!w.IsEmpty()) ASSERT_EQ(w.Pop(), P(expected++));
  EXPECT_EQ(expected, next);
  w.Push(P(1));
  w.Clear();
  EXPECT_EQ(w.Pop(), nullptr);
  w.Resize(5);  // never shrinks
  EXPECT_GE(w.GetCapacity(), 10);
}
