#include "browser/large_blocks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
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

}  // namespace
