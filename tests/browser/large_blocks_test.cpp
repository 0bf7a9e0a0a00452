#include "browser/large_blocks.h"
#include "browser/small_lists.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace {

constexpr size_t kMB = size_t{1} << 20;

void Fill(char* p, size_t bytes, char value) { std::memset(p, value, bytes); }

bool Holds(const char* p, size_t bytes, char value) {
  for (size_t i = 0; i < bytes; ++i)
    if (p[i] != value) return false;
  return true;
}

bool Overlap(const char* a, size_t an, const char* b, size_t bn) { return a < b + bn && b < a + an; }

// A freed block serves later ones (whole, or moved into a larger one) without ever handing out
// memory that a live block still uses; only the pages it had written are kept.
TEST(LargeBlocksTest, FreedBlocksServeLaterOnesWithoutSharingMemory) {
  large_blocks::ReleaseKept();
  ASSERT_EQ(large_blocks::KeptBytes(), 0u);
  char* live = static_cast<char*>(large_blocks::Allocate(3 * kMB));
  Fill(live, 3 * kMB, 'L');

  char* a = static_cast<char*>(large_blocks::Allocate(8 * kMB));
  Fill(a, 6 * kMB, 'a');  // the last 2 MB stay untouched
  large_blocks::Free(a, 8 * kMB);
  EXPECT_EQ(large_blocks::KeptBytes(), 6 * kMB);

  char* b = static_cast<char*>(large_blocks::Allocate(4 * kMB, true));
  EXPECT_EQ(large_blocks::KeptBytes(), 2 * kMB);
  char* c = static_cast<char*>(large_blocks::Allocate(10 * kMB));  // larger than anything kept
  EXPECT_EQ(large_blocks::KeptBytes(), 0u);
  Fill(b, 4 * kMB, 'b');
  Fill(c, 10 * kMB, 'c');
  EXPECT_FALSE(Overlap(b, 4 * kMB, c, 10 * kMB));
  EXPECT_FALSE(Overlap(live, 3 * kMB, b, 4 * kMB));
  EXPECT_FALSE(Overlap(live, 3 * kMB, c, 10 * kMB));
  EXPECT_TRUE(Holds(live, 3 * kMB, 'L'));
  EXPECT_TRUE(Holds(b, 4 * kMB, 'b'));
  EXPECT_TRUE(Holds(c, 10 * kMB, 'c'));

  // A vector that grows through kept blocks keeps its elements.
  large_blocks::Free(c, 10 * kMB);
  {
    std::vector<uint32_t, LargeBlockAllocator<uint32_t>> v;
    for (uint32_t i = 0; i < 6 * kMB; ++i) v.push_back(i * 7u);
    bool same = true;
    for (uint32_t i = 0; i < v.size(); ++i) same = same && v[i] == i * 7u;
    EXPECT_TRUE(same);
    EXPECT_TRUE(Holds(b, 4 * kMB, 'b'));
  }
  large_blocks::Free(b, 4 * kMB);
  large_blocks::Free(live, 3 * kMB);
  EXPECT_GT(large_blocks::KeptBytes(), 0u);
  large_blocks::ReleaseKept();
  EXPECT_EQ(large_blocks::KeptBytes(), 0u);
}

// Blocks asked for while pages are made in reserve on another thread: whether a block comes from
// the reserve, from freed blocks or fresh, no two live blocks share memory, and the reserve's
// pages go back with the kept ones.
TEST(LargeBlocksTest, BlocksTakenWhilePagesAreMadeInReserveShareNoMemory) {
  large_blocks::ReleaseKept();
  std::vector<std::pair<char*, size_t>> live;
  {
    large_blocks::PagesInReserve reserve(24 * kMB);
    for (size_t i = 0; i < 40; ++i) {
      const size_t bytes = (2 + i % 5) * kMB + i * 4096;
      char* p = static_cast<char*>(large_blocks::Allocate(bytes, i % 2 == 0));
      Fill(p, bytes, static_cast<char>('a' + i % 26));
      live.emplace_back(p, bytes);
      if (i % 4 == 3) {  // a freed block joins the kept pages beside the reserve
        large_blocks::Free(live.front().first, live.front().second);
        live.erase(live.begin());
      }
    }
    for (size_t i = 0; i < live.size(); ++i)
      for (size_t k = i + 1; k < live.size(); ++k)
        EXPECT_FALSE(Overlap(live[i].first, live[i].second, live[k].first, live[k].second)) << i << " " << k;
    for (const auto& [p, bytes] : live) {
      const char value = p[0];
      EXPECT_TRUE(Holds(p, bytes, value));
    }
  }
  for (const auto& [p, bytes] : live) large_blocks::Free(p, bytes);
  large_blocks::ReleaseKept();
  EXPECT_EQ(large_blocks::KeptBytes(), 0u);
}

// Small lists of every size share blocks and free lists: none ever holds another's memory, a
// list that grows keeps its elements, and a freed chunk serves the next list of its size.
TEST(SmallListsTest, ListsOfEverySizeKeepTheirOwnElements) {
  using List = std::vector<uint32_t, SmallListAllocator<uint32_t>>;
  std::vector<List> lists(3000);
  for (size_t round = 0; round < 3; ++round) {
    for (size_t i = 0; i < lists.size(); ++i) {
      const size_t n = 1 + (i * 7 + round * 13) % 600;  // up to 2400 bytes: the largest go to the heap
      if (round == 1 && i % 3 == 0) List().swap(lists[i]);  // given back: its chunks serve others
      for (size_t k = lists[i].size(); k < n; ++k) lists[i].push_back(static_cast<uint32_t>(i * 1000 + k));
    }
    bool same = true;
    for (size_t i = 0; i < lists.size(); ++i)
      for (size_t k = 0; k < lists[i].size(); ++k) same = same && lists[i][k] == i * 1000 + k;
    EXPECT_TRUE(same) << "round " << round;
  }
  void* a = small_lists::Allocate(24);
  small_lists::Free(a, 24);
  EXPECT_EQ(small_lists::Allocate(20), a);  // the same size: the freed chunk
  small_lists::Free(a, 20);
}

}  // namespace
