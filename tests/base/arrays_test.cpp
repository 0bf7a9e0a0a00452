/*
 * Exercises the growable arrays of base/arrays.h: pointers, counted pointers, times, ints, pairs
 * and strings. A common theme is the end marker, a null, zero or minimum value kept behind the
 * last element, so capacities count one slot more than the elements need. The tests change one
 * array step by step, so an expected count or index depends on the calls above it. The sort tests
 * share Rec, whose pointers go into the arrays while the records stay in a vector owned by the
 * test.
 */
#include "base/arrays.h"
#include "fake_pointers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "support/date_test_support.h"

namespace {
// In the sort tests seq is the record's creation index, so after a stable sort records with equal
// keys must still show rising seq values.
struct Rec {
  int key;
  int seq;
};

// A less-than test, not a three-way compare: non-zero means a goes before b, and equal keys give 0
// in both directions. Swapping the arguments gives descending order.
int ByKey(const void* a, const void* b) {
  return static_cast<const Rec*>(a)->key < static_cast<const Rec*>(b)->key;
}

// Search comparator: 0 on a match, < 0 when the key belongs before the element.
int SearchByKey(const void* element, const void* key) {
  // The two arguments differ in type: the element is a Rec, the key a bare int. A caller that
  // searches with a whole Rec has to pass the address of its key field.
  const int e = static_cast<const Rec*>(element)->key, k = *static_cast<const int*>(key);
  return k < e ? -1 : (k > e ? 1 : 0);
}

std::vector<int> Keys(const PointerArray& a) {
  std::vector<int> out;
  for (int i = 0; i < a.GetCount(); ++i) out.push_back(static_cast<Rec*>(a.GetAt(i))->key);
  return out;
}

// Walking until the first null visits exactly the elements.
int WalkToMarker(const PointerArray& a) {
  // The loop has no bound and relies on the marker alone. It equals the count only while no null
  // is stored as an element, because a stored null would end the walk early.
  int n = 0;
  while (a.GetData()[n]) ++n;
  return n;
}

using base_test::P;
}  // namespace

// Capacity includes the marker slot: 6 holds five elements plus the null, so the sixth Add grows
// the array to 11.
TEST(PointerArray, GrowthAndEndMarker) {
  PointerArray a(0);
  EXPECT_EQ(a.GetCapacity(), 1);
  a.Add(P(1));
  EXPECT_EQ(a.GetCapacity(), 6);
  for (int i = 2; i <= 5; ++i) a.Add(P(i));
  EXPECT_EQ(a.GetCapacity(), 6);
  a.Add(P(6));
  EXPECT_EQ(a.GetCapacity(), 11);
  EXPECT_EQ(WalkToMarker(a), 6);

  // P(0) has to be a non-null pointer, or the walk would stop at the first slot. The array is now
  // 0, 1, 2, 99, 3, 4, 5, 6.
  a.AddFirst(P(0));
  a.InsertAt(3, P(99));
  EXPECT_EQ(a.GetCount(), 8);
  EXPECT_EQ(a.GetAt(0), P(0));
  EXPECT_EQ(a.GetAt(3), P(99));
  EXPECT_EQ(a.GetAt(4), P(3));
  EXPECT_EQ(WalkToMarker(a), 8);
  a.RemoveFirst();
  EXPECT_EQ(WalkToMarker(a), 7);
  a.RemoveLast();
  EXPECT_EQ(WalkToMarker(a), 6);
  // Takes out the 99, which slid from index 3 to 2 when the first element went. That leaves 1 to
  // 5, so P(5) is the last.
  EXPECT_TRUE(a.RemoveAt(2));
  EXPECT_EQ(WalkToMarker(a), 5);
  // Indexes outside the elements are refused and leave the count alone; GetAt answers them with
  // null.
  EXPECT_FALSE(a.RemoveAt(-1));
  EXPECT_FALSE(a.RemoveAt(a.GetCount()));
  EXPECT_EQ(a.GetCount(), 5);
  EXPECT_EQ(a.GetAt(5), nullptr);
  EXPECT_EQ(a.GetAt(-1), nullptr);
  EXPECT_EQ(a.GetLast(), P(5));
  a.RemoveAll();
  EXPECT_EQ(a.GetFirst(), nullptr);
  EXPECT_EQ(a.GetLast(), nullptr);
  a.FreeExtra();
  EXPECT_EQ(a.GetCapacity(), 2);
}

TEST(PointerArray, SetAtGrowFindAndUnique) {
  PointerArray a(0);
  // Storing null past the end does not grow the array, whereas a real pointer at index 5 makes six
  // elements with nulls in slots 0 to 4.
  a.SetAtGrow(5, nullptr);
  EXPECT_EQ(a.GetCount(), 0);
  a.SetAtGrow(5, P(5));
  EXPECT_EQ(a.GetCount(), 6);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(a.GetAt(i), nullptr);
  EXPECT_EQ(a.GetData()[6], nullptr);
  EXPECT_EQ(a.GetFirstNonNull(), P(5));
  EXPECT_TRUE(a.HasNonNull());
  // A negative index adds nothing: the count is still 6 here and reaches 7 only through
  // AddUnique(P(7)).
  a.SetAtGrow(-1, P(1));
  a.SetAtGrow(2, P(2));
  EXPECT_EQ(a.Find(P(2)), 2);
  EXPECT_EQ(a.Find(P(7)), -1);
  EXPECT_FALSE(a.AddUnique(P(2)));
  EXPECT_TRUE(a.AddUnique(P(7)));
  EXPECT_EQ(a.GetCount(), 7);
  Rec r1{41, 0}, r2{42, 1}, r3{42, 2};
  PointerArray recs(0);
  for (Rec* r : {&r1, &r2, &r3}) recs.Add(r);
  auto key = [](void* e) { return static_cast<Rec*>(e)->key; };
  // Two records have key 42; the one added first is returned.
  EXPECT_EQ(recs.FindByKey(42, key), &r2);
  EXPECT_EQ(recs.FindByKey(43, key), nullptr);
}

TEST(PointerArray, CopyAppendAndAddMissing) {
  PointerArray big(0);
  for (int i = 0; i < 300; ++i) big.Add(P(i));
  PointerArray copy(0);
  copy = big;
  ASSERT_EQ(copy.GetCount(), 300);
  for (int i = 0; i < 300; ++i) EXPECT_EQ(copy.GetAt(i), P(i));
  EXPECT_EQ(WalkToMarker(copy), 300);

  PointerArray a(0), b(0);
  a.Add(P(1));
  a.Add(P(2));
  b.Add(P(2));
  b.Add(P(3));
  b.Add(P(3));
  b.Add(P(4));
  // Elements are left out only if the target held them beforehand. P(2) is skipped, but P(3),
  // which occurs twice in b, arrives twice.
  a.AddMissing(b);
  std::vector<void*> got(a.GetData(), a.GetData() + a.GetCount());
  EXPECT_EQ(got, (std::vector<void*>{P(1), P(2), P(3), P(3), P(4)}));
  EXPECT_EQ(a.Append(b), 9);
  EXPECT_EQ(a.GetAt(8), P(4));
  EXPECT_EQ(WalkToMarker(a), 9);
  // Appending an array to itself doubles it, 9 to 18, so the source must be read correctly even if
  // the storage grows during the call.
  EXPECT_EQ(a.Append(a), 18);
  EXPECT_EQ(a.GetAt(17), P(4));
  // Many elements take the same path as few.
  PointerArray many(0);
  for (int i = 0; i < 200; i += 2) many.Add(P(i));
  many.AddMissing(big);
  // The 100 even pointers were there already; the other 200 of big's 300 are added.
  EXPECT_EQ(many.GetCount(), 300);
}

TEST(PointerArray, Rotate) {
  PointerArray a(0);
  for (int i = 0; i < 4; ++i) a.Add(P(i));
  // Rotating by 0 or by the full count changes nothing. Rotating by 1 moves the first element to
  // the end and leaves the marker in place.
  a.Rotate(0);
  a.Rotate(4);
  EXPECT_EQ(a.GetAt(0), P(0));
  a.Rotate(1);
  std::vector<void*> got(a.GetData(), a.GetData() + 5);
  EXPECT_EQ(got, (std::vector<void*>{P(1), P(2), P(3), P(0), nullptr}));
  PointerArray::FreeRotateBuffer();
}

// Sizes run from empty to 20000, and few distinct keys force long runs of equal ones. The
// generator is seeded from the shape, so a failure repeats with the same data.
TEST(PointerArray, SortIsStableWithManyEqualKeys) {
  struct Shape {
    int n, keys;
  } shapes[] = {{0, 4}, {1, 4}, {2, 4}, {10, 4}, {11, 4}, {1000, 4}, {5000, 2}, {5000, 40},
                {5000, 5000}, {20000, 700}};
  for (const Shape& shape : shapes) {
    const int n = shape.n;
    std::vector<Rec> recs;
    std::mt19937 rng(n + shape.keys);
    for (int i = 0; i < n; ++i) recs.push_back(Rec{static_cast<int>(rng() % static_cast<unsigned>(shape.keys)), i});
    PointerArray a(0);
    // Pointers are taken only once recs is complete, since a push_back that reallocates would
    // leave the earlier ones dangling.
    for (Rec& r : recs) a.Add(&r);
    a.Sort(ByKey);
    ASSERT_EQ(a.GetCount(), n);
    for (int i = 1; i < n; ++i) {
      const Rec* p = static_cast<Rec*>(a.GetAt(i - 1));
      const Rec* q = static_cast<Rec*>(a.GetAt(i));
      // Equal keys need strictly rising seq, which proves stability and also rules out a pointer
      // that appears twice.
      ASSERT_TRUE(p->key < q->key || (p->key == q->key && p->seq < q->seq)) << n << " at " << i;
    }
    EXPECT_EQ(WalkToMarker(a), n);
    PointerArray b(0);
    for (Rec& r : recs) b.Add(&r);
    b.InsertionSort(ByKey);
    EXPECT_EQ(Keys(a), Keys(b));
  }
}

TEST(PointerArray, SortOfSortedAndReversedInput) {
  std::vector<Rec> recs;
  for (int i = 0; i < 100000; ++i) recs.push_back(Rec{i, i});
  PointerArray a(0);
  for (Rec& r : recs) a.Add(&r);
  a.Sort(ByKey);
  const std::vector<int> keys = Keys(a);
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
  // The array is ascending at this point, so the descending sort gets fully reversed input.
  a.Sort([](const void* x, const void* y) { return ByKey(y, x); });
  EXPECT_EQ(static_cast<Rec*>(a.GetFirst())->key, 99999);
}

TEST(PointerArray, SortByKeyAscendingAndStable) {
  std::vector<Rec> recs;
  for (int i = 0; i < 50; ++i) recs.push_back(Rec{(i * 7) % 5, i});
  PointerArray a(0);
  for (Rec& r : recs) a.Add(&r);
  a.SortByKey([](const void* e) { return static_cast<double>(static_cast<const Rec*>(e)->key); });
  for (int i = 1; i < a.GetCount(); ++i) {
    const Rec* p = static_cast<Rec*>(a.GetAt(i - 1));
    const Rec* q = static_cast<Rec*>(a.GetAt(i));
    EXPECT_TRUE(p->key < q->key || (p->key == q->key && p->seq < q->seq));
  }
  // Negating the key sorts descending; the keys are 0 to 4, so a 4 comes first.
  a.InsertionSortByKey([](const void* e) { return -static_cast<const Rec*>(e)->key; });
  EXPECT_EQ(static_cast<Rec*>(a.GetFirst())->key, 4);
}

TEST(PointerArray, SortedPositionSearch) {
  PointerArray a(0);
  // Starts at an impossible position to show that the search sets it even for an empty array.
  int pos = -5;
  int key = 7;
  EXPECT_EQ(a.GetAddStringSortedPos(pos, &key, SearchByKey), 1);
  EXPECT_EQ(pos, 0);

  std::vector<Rec> recs;
  for (int i = 0; i < 100; ++i) recs.push_back(Rec{i * 2, i});  // even keys 0..198
  for (Rec& r : recs) a.Add(&r);
  for (int k = -1; k <= 200; ++k) {
    // Returns 0 with the index of the match, or 1 with the index where the key would have to be
    // inserted.
    const int result = a.GetAddStringSortedPos(pos, &k, SearchByKey);
    if (k >= 0 && k % 2 == 0 && k <= 198) {
      EXPECT_EQ(result, 0) << k;
      EXPECT_EQ(pos, k / 2) << k;
    } else {
      EXPECT_EQ(result, 1) << k;
      // For k = 7 this gives 7 / 2 + 1 = 4, the slot of key 8. Negative k needs its own case
      // because -1 / 2 is 0 in C++, and the cap of 100 is needed for k = 200.
      EXPECT_EQ(pos, k < 0 ? 0 : std::min(k / 2 + 1, 100)) << k;
    }
  }
  // The secondary comparator decides among equal primary keys.
  std::vector<Rec> dup = {{1, 0}, {1, 1}, {1, 2}, {1, 3}};
  PointerArray d(0);
  for (Rec& r : dup) d.Add(&r);
  Rec probe{1, 2};
  // Both comparators receive the same probe, a Rec, so this one hands its key field on to
  // SearchByKey.
  auto primary = [](const void* e, const void* k) {
    return SearchByKey(e, &static_cast<const Rec*>(k)->key);
  };
  auto secondary = [](const void* e, const void* k) {
    const int s = static_cast<const Rec*>(e)->seq, t = static_cast<const Rec*>(k)->seq;
    return t < s ? -1 : (t > s ? 1 : 0);
  };
  EXPECT_EQ(d.GetAddStringSortedPos(pos, &probe, primary, secondary), 0);
  EXPECT_EQ(pos, 2);
  probe.seq = 9;
  EXPECT_EQ(d.GetAddStringSortedPos(pos, &probe, primary, secondary), 1);
  EXPECT_EQ(pos, 4);
  int (*none)(const void*, const void*) = nullptr;
  // With a null secondary comparator the primary match is enough: the result is 0 although no
  // element has seq 9.
  EXPECT_EQ(d.GetAddStringSortedPos(pos, &probe, primary, none), 0);
}

TEST(CountedPointerArray, CountsNonNullElements) {
  CountedPointerArray a(0);
  a.Add(P(1));
  a.Add(nullptr);
  a.AddFirst(P(0));
  // The array is now 0, 9, 1, null: four elements, three of them non-null.
  a.InsertAt(1, P(9));
  EXPECT_EQ(a.GetNonNullCount(), 3);
  EXPECT_FALSE(a.AddUnique(P(9)));
  EXPECT_TRUE(a.AddUnique(P(2)));
  EXPECT_EQ(a.GetNonNullCount(), 4);
  a.SetAt(3, P(3));  // replaces the null
  EXPECT_EQ(a.GetNonNullCount(), 5);
  a.SetAt(3, nullptr);
  EXPECT_EQ(a.GetNonNullCount(), 4);
  // The count of non-null elements rises by one only, although the array grows over several empty
  // slots.
  a.SetAtGrow(10, P(10));
  EXPECT_EQ(a.GetNonNullCount(), 5);
  a.SetAtGrow(10, nullptr);
  EXPECT_EQ(a.GetNonNullCount(), 4);
  EXPECT_TRUE(a.Remove(P(9)));
  EXPECT_EQ(a.GetNonNullCount(), 3);
  EXPECT_FALSE(a.Remove(P(77)));
  const int before = a.GetCount();
  // The last element is a null, so the non-null count stays 3 until RemoveFirst takes P(0) away.
  a.RemoveLast();
  EXPECT_EQ(a.GetCount(), before - 1);
  EXPECT_EQ(a.GetFirst(), P(0));
  a.RemoveFirst();
  EXPECT_EQ(a.GetNonNullCount(), 2);
  CountedPointerArray b(0);
  b = a;
  EXPECT_EQ(b.GetNonNullCount(), 2);
  EXPECT_FALSE(b.RemoveAt(50));
}

using TimeArrayTest = BerlinDateTest;

TEST_F(TimeArrayTest, SortedInsertionSearchAndMarker) {
  TimeArray a;
  EXPECT_TRUE(a.IsEmpty());
  EXPECT_EQ(a.GetCapacity(), 2);
  EXPECT_EQ(a.GetAt(0), MinimumTime);
  // Days arrive out of order and end up as 1, 3, 5, 7, 9. A time already present is refused with
  // FALSE.
  for (int d : {5, 1, 9, 3, 7}) EXPECT_TRUE(a.InsertSorted(Local(2024, 5, d)));
  EXPECT_FALSE(a.InsertSorted(Local(2024, 5, 3)));
  ASSERT_EQ(a.GetCount(), 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(a.GetAt(i), Local(2024, 5, 1 + 2 * i));
  EXPECT_EQ(a.GetAt(5), MinimumTime);
  EXPECT_EQ(a.GetAt(-1), MinimumTime);
  EXPECT_EQ(a.GetAt(6), MinimumTime);
  EXPECT_EQ(a.FindSorted(Local(2024, 5, 7)), 3);
  EXPECT_EQ(a.FindSorted(Local(2024, 5, 8)), -1);
  EXPECT_EQ(a.Find(Local(2024, 5, 9)), 4);
  a.RemoveAt(0);
  EXPECT_EQ(a.GetAt(0), Local(2024, 5, 3));
  EXPECT_EQ(a.GetAt(4), MinimumTime);
  // Four elements are left, yet the result is 5. The marker must stay behind the last element and
  // not be reversed to the front.
  EXPECT_EQ(a.Reverse(), 5);
  EXPECT_EQ(a.GetAt(0), Local(2024, 5, 9));
  EXPECT_EQ(a.GetAt(4), MinimumTime);
  // AddFirst and Add do not keep the order, so the sorted search no longer applies from here on.
  a.AddFirst(Local(2030, 1, 1));
  a.Add(Local(1999, 1, 1));
  EXPECT_EQ(a.GetAt(0), Local(2030, 1, 1));
  EXPECT_EQ(a.GetAt(5), Local(1999, 1, 1));
  a.RemoveAll();
  EXPECT_TRUE(a.IsEmpty());
  EXPECT_EQ(a.GetAt(0), MinimumTime);

  TimeArray big, copy;
  for (int i = 0; i < 300; ++i) big.Add(Local(2024, 1, 1) + CTimeSpan(i * 86400LL));
  copy = big;
  ASSERT_EQ(copy.GetCount(), 300);
  EXPECT_EQ(copy.GetAt(299), big.GetAt(299));
  EXPECT_EQ(copy.GetAt(300), MinimumTime);
  copy.FreeExtra();
  // 300 elements plus the marker.
  EXPECT_EQ(copy.GetCapacity(), 301);
}

TEST(IntListAndPairList, AddAndCopy) {
  IntList l;
  // Add returns the value stored, not an index or a count; PairList returns the second number of
  // the pair.
  EXPECT_EQ(l.Add(5), 5);
  l.AddFirst(4);
  EXPECT_EQ(l.GetAt(0), 4);
  EXPECT_EQ(l.GetAt(1), 5);
  EXPECT_EQ(l.GetAt(2), 0);  // end marker
  IntList big, copy;
  // Starts at 1 because 0 is the end marker's value.
  for (int i = 1; i <= 300; ++i) big.Add(i);
  copy = big;
  ASSERT_EQ(copy.GetCount(), 300);
  EXPECT_EQ(copy.GetAt(299), 300);
  EXPECT_EQ(copy.GetAt(300), 0);
  copy.RemoveAll();
  EXPECT_EQ(copy.GetAt(0), 0);

  PairList p;
  EXPECT_EQ(p.Add(1, 2), 2);
  EXPECT_EQ(p.AddFirst(3, 4), 4);
  EXPECT_EQ(p.GetAt(0), (PairList::Pair{3, 4}));
  EXPECT_EQ(p.GetAt(2), (PairList::Pair{0, 0}));
  PairList pbig, pcopy;
  // The first pair is {0, 0}, equal to the marker, so a copy that stopped at the marker would come
  // out empty.
  for (int i = 0; i < 300; ++i) pbig.Add(i, -i);
  pcopy = pbig;
  ASSERT_EQ(pcopy.GetCount(), 300);
  EXPECT_EQ(pcopy.GetAt(299), (PairList::Pair{299, -299}));
}

TEST(StringArray, GrowsByAThirdAndSortsStably) {
  StringArray s(0);
  EXPECT_EQ(s.GetCapacity(), 1);
  s.Add("b");
  EXPECT_EQ(s.GetCapacity(), 6);
  for (const char* t : {"B", "a", "c", "A"}) s.Add(t);
  s.Add("C");
  EXPECT_EQ(s.GetCapacity(), 11);
  s.InsertAt(0, "z");
  EXPECT_EQ(s.GetAt(0), "z");
  EXPECT_EQ(s.GetAt(s.GetCount()), "");
  // Upper and lower case compare equal, so stability decides: "b" was added before "B" and stays
  // in front of it.
  s.Sort([](const MyCString& a, const MyCString& b) { return a.CompareNoCase(b) < 0; });
  std::vector<std::string> got;
  for (int i = 0; i < s.GetCount(); ++i) got.push_back(s.GetAt(i).str());
  EXPECT_EQ(got, (std::vector<std::string>{"a", "A", "b", "B", "c", "C", "z"}));
  StringArray t(3);
  EXPECT_EQ(t.GetCapacity(), 4);
  EXPECT_TRUE(t.IsEmpty());
}

TEST(IntArray, GrowsOnDemand) {
  IntArray a;
  EXPECT_EQ(a.GetSize(), 1);
  // Slots never written read as 0, so storing 0 past the end needs no growth; only the 7 enlarges
  // the array.
  a.SetAt(100, 0);
  EXPECT_EQ(a.GetSize(), 1);
  a.SetAt(100, 7);
  EXPECT_EQ(a.GetSize(), 132);
  EXPECT_EQ(a.GetAt(100), 7);
  EXPECT_EQ(a.GetAt(99), 0);
  EXPECT_EQ(a.GetAt(-1), 0);
  EXPECT_EQ(a.GetAt(500), 0);
  EXPECT_EQ(a.GetLastNonZeroIndex(), 100);
  // A negative index is ignored. The insertion then shifts the 7 from index 100 to 101, and
  // RemoveAt(0) brings it back.
  a.SetAt(-3, 1);
  a.InsertAt(0, 9);
  EXPECT_EQ(a.GetAt(0), 9);
  EXPECT_EQ(a.GetAt(101), 7);
  a.RemoveAt(0);
  EXPECT_EQ(a.GetAt(100), 7);
  EXPECT_EQ(a.GetAt(131), 0);
  // Inserting never pushes a non-zero value off the end.
  IntArray full;
  full.SetAt(0, 1);
  // The one-slot array is already full, so the insertion has to grow it to keep the 1.
  full.InsertAt(0, 2);
  EXPECT_EQ(full.GetAt(0), 2);
  EXPECT_EQ(full.GetAt(1), 1);
  IntArray other;
  other.SetAt(3, 5);
  other.SetAt(200, -1);
  // Merge sets 1 wherever the other array is non-zero instead of copying the value: both 5 and -1
  // become 1.
  a.Merge(other);
  EXPECT_EQ(a.GetAt(3), 1);
  EXPECT_EQ(a.GetAt(200), 1);
  a.Clear();
  EXPECT_EQ(a.GetLastNonZeroIndex(), -1);
  IntArray c(other);
  EXPECT_EQ(c.GetAt(200), -1);
}
