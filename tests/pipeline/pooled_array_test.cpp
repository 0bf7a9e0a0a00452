/*
 * Checks the search that keeps a PointerArray of file records in name order, and how such an array
 * behaves when its storage comes from a BlockPool. The search returns 0 for a key that is present
 * and 1 for one that is not; either way it sets a position, which InsertAt takes to keep the list
 * sorted. The search tests build their lists in a pool, and the storage tests watch the pool's
 * used bytes and ownership to see where each block came from.
 */
#include "pipeline/pooled_array.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "pipeline/records.h"

namespace {

// Appends in the order given and does not sort, so the names must already ascend by byte value for
// a search to work. The list and its records live in the pool, so the pool must outlast them.
PointerArray* MakeList(BlockPool& pool, std::initializer_list<const char*> names) {
  auto* list = pool.New<PointerArray>(1, &pool);
  for (const char* n : names) {
    FileRecord* r = NewFileRecord(&pool);
    r->SetName(n);
    list->Add(r);
  }
  return list;
}

}  // namespace

TEST(FindSortedByKey, EmptyArray) {
  BlockPool pool(1000);
  PointerArray* list = MakeList(pool, {});
  int pos = -1;
  EXPECT_EQ(FindSortedByKey(*list, pos, "x", FileRecord::CompareNameKey), 1);
  EXPECT_EQ(pos, 0);
}

TEST(FindSortedByKey, PositionsInThreeKeys) {
  BlockPool pool(10000);
  PointerArray* list = MakeList(pool, {"A", "C", "E"});
  struct Case {
    const char* name;
    int result;
    // For a missing key the position is where it would be inserted: "D" falls between "C" at 1 and
    // "E" at 2, so it gets 2, and "F" gets 3, one past the end.
    int pos;
  } cases[] = {{"C", 0, 1}, {"D", 1, 2}, {"F", 1, 3}, {"0", 1, 0}, {"A", 0, 0}, {"E", 0, 2},
               {"c", 1, 3}};  // exact: lower-case c sorts after every upper-case letter
  for (const auto& c : cases) {
    int pos = -1;
    EXPECT_EQ(FindSortedByKey(*list, pos, c.name, FileRecord::CompareNameKey), c.result) << c.name;
    EXPECT_EQ(pos, c.pos) << c.name;
  }
}

TEST(FindSortedByKey, InsertionInAnyOrderGivesTheSortedList) {
  std::vector<std::string> names;
  // 5003 is prime and i stays below it, so the 2000 numbers are distinct, and every search before
  // an insertion must report a missing name.
  for (int i = 0; i < 2000; ++i) names.push_back("C:\\D\\" + std::to_string(i * 7919 % 5003));
  std::mt19937 rng(42);
  std::shuffle(names.begin(), names.end(), rng);
  BlockPool pool(1 << 16);
  PointerArray* list = MakeList(pool, {});
  for (const auto& n : names) {
    int pos = -1;
    ASSERT_EQ(FindSortedByKey(*list, pos, n.c_str(), static_cast<int>(n.size()), FileRecord::CompareNameKey), 1);
    FileRecord* r = NewFileRecord(&pool);
    r->SetName(n.c_str());
    list->InsertAt(pos, r);
  }
  std::sort(names.begin(), names.end(), SourceNameLess);
  ASSERT_EQ(list->GetCount(), static_cast<int>(names.size()));
  for (int i = 0; i < list->GetCount(); ++i)
    ASSERT_EQ(static_cast<FileRecord*>(list->GetAt(i))->GetName().str(), names[static_cast<size_t>(i)]);
  for (int i = 0; i < list->GetCount(); i += 97) {
    int pos = -1;
    EXPECT_EQ(FindSortedByKey(*list, pos, names[static_cast<size_t>(i)].c_str(), FileRecord::CompareNameKey), 0);
    EXPECT_EQ(pos, i);
  }
}

TEST(PooledPointerArray, StorageAndGrowthComeFromThePool) {
  BlockPool pool(4096);
  int a = 0, b = 0;
  auto* list = pool.New<PointerArray>(1, &pool);
  // One place more than requested: 1 gives 2 here, and 99 gives 100 below.
  EXPECT_EQ(list->GetCapacity(), 2);
  EXPECT_TRUE(pool.Owns(list->GetData()));
  list->Add(&a);
  // Taken after the first Add, which fits. The second one grows the array although a slot is free,
  // because one is kept spare.
  const int used = pool.GetUsed();
  list->Add(&b);  // 2 + max(5, 0)
  EXPECT_EQ(list->GetCapacity(), 7);
  EXPECT_TRUE(pool.Owns(list->GetData()));
  // Seven pointers of 8 bytes take 56 bytes, which assumes a 64-bit build.
  EXPECT_EQ(pool.GetUsed(), used + 7 * 8);  // the old block stays in the pool
  EXPECT_EQ(list->GetAt(0), &a);
  EXPECT_EQ(list->GetAt(1), &b);
  EXPECT_EQ(list->GetData()[2], nullptr);

  auto* big = pool.New<PointerArray>(99, &pool);
  for (int i = 0; i < 99; ++i) big->Add(&a);
  EXPECT_EQ(big->GetCapacity(), 100);
  big->Add(&b);
  // At this size the step is 10 instead of the minimum of 5, so 100 becomes 110.
  EXPECT_EQ(big->GetCapacity(), 110);
  EXPECT_TRUE(pool.Owns(big->GetData()));

  EXPECT_FALSE(list->RemoveAt(-1));
  EXPECT_FALSE(list->RemoveAt(list->GetCount()));
  EXPECT_EQ(list->GetCount(), 2);
}

TEST(PooledPointerArray, AnArrayOnTheStackWithAPoolFreesNothingItDoesNotOwn) {
  BlockPool pool(4096);
  int a = 0;
  {
    PointerArray list(0, &pool);
    for (int i = 0; i < 50; ++i) list.Add(&a);
    PointerArray copy;
    copy = list;  // a heap array copied from a pooled one keeps heap storage
    EXPECT_FALSE(pool.Owns(copy.GetData()));
    EXPECT_EQ(copy.GetCount(), 50);
  }  // the pooled storage is released with the pool, the copy's with the copy
  EXPECT_GT(pool.GetUsed(), 0);
}

// A directory's listing sorted once and then entered gives the same list as entering it in the
// order it arrived, also when the list already holds names (from the database).
TEST(FindSortedByKey, SortedListingGivesTheSameListAsArrivalOrder) {
  std::vector<std::string> listing;
  for (int i = 0; i < 500; ++i) listing.push_back("C:\\D\\f" + std::to_string(i * 31 % 997));
  // These two differ from "f1" only in case or by a trailing blank, and must stay separate
  // entries.
  listing.push_back("C:\\D\\F1");
  listing.push_back("C:\\D\\f1 ");
  std::mt19937 rng(7);
  std::shuffle(listing.begin(), listing.end(), rng);
  // "f1" is also in the listing, since 193 * 31 = 5983 and 5983 % 997 = 1, so the duplicate branch
  // runs. "f500" and "zz" occur only here.
  const std::vector<std::string> existing = {"C:\\D\\f1", "C:\\D\\f500", "C:\\D\\zz"};

  auto build = [&](BlockPool& pool, const std::vector<std::string>& order) {
    PointerArray* list = MakeList(pool, {});
    for (const auto* names : {&existing, &order}) {
      for (const auto& n : *names) {
        int pos = -1;
        if (FindSortedByKey(*list, pos, n.c_str(), static_cast<int>(n.size()), FileRecord::CompareNameKey) == 0)
          continue;
        FileRecord* r = NewFileRecord(&pool);
        r->SetName(n.c_str());
        list->InsertAt(pos, r);
      }
    }
    std::vector<std::string> out;
    for (int i = 0; i < list->GetCount(); ++i)
      out.push_back(static_cast<FileRecord*>(list->GetAt(i))->GetName().str());
    return out;
  };
  BlockPool a(1 << 16), b(1 << 16);
  std::vector<std::string> sorted = listing;
  std::sort(sorted.begin(), sorted.end(), SourceNameLess);
  const auto fromArrival = build(a, listing);
  EXPECT_EQ(build(b, sorted), fromArrival);
  // The set sorts by bytes and drops duplicates, which gives an expected list that does not depend
  // on FindSortedByKey.
  std::set<std::string> all(listing.begin(), listing.end());
  all.insert(existing.begin(), existing.end());
  EXPECT_EQ(fromArrival, std::vector<std::string>(all.begin(), all.end()));
}
