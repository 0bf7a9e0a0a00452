/*
 * Checks a memory pool that hands out pieces of a block and chains further pools when a request
 * does not fit, and a string that keeps its text in such a pool or on the heap. Memory of a pool
 * is not given back piece by piece but goes with the first pool, so a string that outgrows its
 * buffer leaves the old one behind. The tests compare addresses and used byte counts to see where
 * each piece came from. The last ones cover the string's length limit and its order of comparison.
 */
#include "pipeline/block_pool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/errors/errors.h"

namespace {

bool Aligned(const void* p) { return reinterpret_cast<std::uintptr_t>(p) % BlockPool::kAlignment == 0; }

}  // namespace

// Each size is rounded up to a multiple of 8, which keeps the next address aligned: 8 + 8 + 16 =
// 32 bytes used.
TEST(BlockPool, RequestsLieBackToBackAndAligned) {
  BlockPool pool(1000);
  char* a = static_cast<char*>(pool.Alloc(8));
  char* b = static_cast<char*>(pool.Alloc(3));
  char* c = static_cast<char*>(pool.Alloc(16));
  EXPECT_EQ(a, pool.GetBlock());
  EXPECT_EQ(b, a + 8);
  EXPECT_EQ(c, b + 8);  // 3 bytes rounded up to 8
  EXPECT_TRUE(Aligned(a) && Aligned(b) && Aligned(c));
  EXPECT_EQ(pool.GetUsed(), 32);
  EXPECT_EQ(pool.GetNextPool(), nullptr);
}

// 400000 bytes cannot fit a block of 300000, so a pool of just that size is chained. The first
// block stays in service: 100 bytes took 104, and the next request starts there.
TEST(BlockPool, OversizedRequestGetsItsOwnPoolAndTheFirstBlockKeepsServing) {
  BlockPool pool(300000);
  void* small = pool.Alloc(100);
  void* big = pool.Alloc(400000);
  ASSERT_NE(big, nullptr);
  ASSERT_NE(pool.GetNextPool(), nullptr);
  EXPECT_EQ(pool.GetNextPool()->GetBlockSize(), 400000);
  EXPECT_EQ(big, pool.GetNextPool()->GetBlock());
  void* again = pool.Alloc(200);
  EXPECT_EQ(static_cast<char*>(again), static_cast<char*>(small) + 104);
  EXPECT_EQ(pool.GetUsed(), 104 + 200);
}

// Eight requests of 8 bytes fill the 64 exactly without opening a second pool; the ninth one does.
TEST(BlockPool, FullBlockMovesOnToANewPoolOfTheBlockSize) {
  BlockPool pool(64);
  for (int i = 0; i < 8; ++i) ASSERT_NE(pool.Alloc(8), nullptr);
  EXPECT_EQ(pool.GetUsed(), 64);
  void* p = pool.Alloc(8);
  ASSERT_NE(pool.GetNextPool(), nullptr);
  EXPECT_EQ(pool.GetNextPool()->GetBlockSize(), 64);
  EXPECT_EQ(p, pool.GetNextPool()->GetBlock());
  // Later requests go on in the new block, not back through the chain.
  void* q = pool.Alloc(8);
  EXPECT_EQ(static_cast<char*>(q), static_cast<char*>(p) + 8);
  EXPECT_TRUE(pool.Owns(q));
}

TEST(BlockPool, ManyBlocksAreReleasedWithTheFirstPool) {
  auto* pool = new BlockPool(100);
  // 96 bytes leave 4 of the 100 free, too few for the next request, so every request ends up in a
  // pool of its own and the chain grows to 100000.
  for (int i = 0; i < 100000; ++i) ASSERT_NE(pool->Alloc(96), nullptr);
  int chain = 0;
  for (BlockPool* p = pool; p; p = p->GetNextPool()) ++chain;
  EXPECT_EQ(chain, 100000);
  delete pool;  // a leak or a deep recursion shows up under the sanitizer
}

TEST(BlockPool, NegativeRequestIsRefused) {
  BlockPool pool(100);
  // The last error is cleared first, so the code read below can only come from the refused
  // request.
  SetLastError(0);
  EXPECT_EQ(pool.Alloc(-1), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
  EXPECT_EQ(pool.GetUsed(), 0);
}

TEST(PooledString, BufferIsReusedWhenTheTextFitsAndRenewedFromThePoolWhenNot) {
  BlockPool pool(1000);
  auto* s = pool.New<PooledString>(&pool);
  ASSERT_TRUE(MakePooledString("01234567890123456789", s, &pool));
  const char* first = s->GetData();
  EXPECT_TRUE(pool.Owns(first));
  // The capacity counts the closing zero: 20 characters need 21 bytes. Ten characters later fit
  // into the same buffer, while 30 need 31 and so a new one.
  EXPECT_EQ(s->GetCapacity(), 21);
  const int used = pool.GetUsed();

  ASSERT_TRUE(MakePooledString("abcdefghij", s, &pool));
  EXPECT_EQ(s->GetData(), first);
  EXPECT_EQ(s->GetCString(), "abcdefghij");
  EXPECT_EQ(s->GetCapacity(), 21);
  EXPECT_EQ(pool.GetUsed(), used);

  ASSERT_TRUE(MakePooledString(std::string(30, 'x').c_str(), s, &pool));
  EXPECT_NE(s->GetData(), first);
  EXPECT_TRUE(pool.Owns(s->GetData()));
  EXPECT_EQ(s->GetCapacity(), 31);
  EXPECT_EQ(pool.GetUsed(), used + 31);  // texts are not padded; the old buffer stays in the pool
}

TEST(PooledString, AssignCopiesAndEmptyTextOnlyEmpties) {
  PooledString a;  // heap
  PooledString b;
  ASSERT_TRUE(MakePooledString("C:\\Data\\a.txt", &a, nullptr));
  ASSERT_TRUE(b.Assign(a));
  EXPECT_EQ(b.GetCString(), "C:\\Data\\a.txt");
  EXPECT_NE(b.GetData(), a.GetData());
  const char* buf = b.GetData();
  // A string that never held a text has no buffer at all. Assigning it sets the length of the
  // target to 0 and writes a zero at the start, but keeps the target's buffer for later texts.
  PooledString empty;
  ASSERT_TRUE(b.Assign(empty));
  EXPECT_EQ(b.GetLength(), 0);
  EXPECT_EQ(b.GetData(), buf);
  EXPECT_EQ(buf[0], 0);
  EXPECT_EQ(b.GetCString(), "");
  EXPECT_EQ(empty.GetData(), nullptr);
}

// 65534 characters and the closing zero make 65535, the largest value of 16 bits. A longer text
// must be refused rather than cut or wrapped round to a small length.
TEST(PooledString, SixteenBitLengthLimit) {
  BlockPool pool(1 << 20);
  auto* s = pool.New<PooledString>(&pool);
  const std::string longest(PooledString::kMaxLength, 'a');
  ASSERT_TRUE(MakePooledString(longest.c_str(), s, &pool));
  EXPECT_EQ(s->GetLength(), 65534);
  EXPECT_EQ(s->GetCapacity(), 65535);

  // One character more does not fit the 16-bit length: refused, the text kept.
  const std::string tooLong(PooledString::kMaxLength + 1, 'b');
  SetLastError(0);
  EXPECT_FALSE(MakePooledString(tooLong.c_str(), s, &pool));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
  EXPECT_EQ(s->GetLength(), 65534);
  EXPECT_EQ(s->GetCString().str(), longest);

  // The limit holds for a string on the heap too, and a refused first text leaves it empty.
  PooledString h;
  EXPECT_FALSE(MakePooledString(std::string(100000, 'c').c_str(), &h, nullptr));
  EXPECT_EQ(h.GetLength(), 0);
}

TEST(PooledString, MidReverseFindDiffers) {
  PooledString s;
  ASSERT_TRUE(MakePooledString("C:\\Data\\Report.doc", &s, nullptr));
  EXPECT_EQ(s.ReverseFind('\\'), 7);
  EXPECT_EQ(s.ReverseFind('?'), -1);
  // Mid cuts the count at the end of the text, which is 18 characters long. A start at or past the
  // end gives an empty text.
  EXPECT_EQ(s.Mid(8, 100), "Report.doc");
  EXPECT_EQ(s.Mid(8, 6), "Report");
  EXPECT_EQ(s.Mid(18, 5), "");
  EXPECT_EQ(s.Mid(30, 5), "");
  PooledString t;
  ASSERT_TRUE(MakePooledString("C:\\Data\\report.doc", &t, nullptr));
  // The two paths differ only in the case of one letter, so Differs tells case apart.
  EXPECT_TRUE(s.Differs(t));
  ASSERT_TRUE(t.Assign(s));
  EXPECT_FALSE(s.Differs(t));
  PooledString e1, e2;
  EXPECT_FALSE(e1.Differs(e2));
}

// The expected results have the opposite sign to strcmp: 1 means that a sorts before b, -1 that it
// sorts after.
struct CompareCase {
  const char* a;
  const char* b;
  int noCase;
  int exact;
};

TEST(PooledString, Comparisons) {
  const CompareCase cases[] = {
      {"Report.doc", "REPORT.DOC", 0, -1},  // 'e' > 'E' exactly, so Report.doc sorts after
      {"abc", "abd", 1, 1},
      {"abc", "ab", -1, -1},
      {"ab", "abc", 1, 1},
      {"a{", "A[", 0, -1},
      {"same", "same", 0, 0},
      {"\xE9", "A", 1, -1},  // byte 233 is -23 folded, but above 'A' exactly
      {"", "", 0, 0},
      {"", "x", 1, 1},
  };
  for (const auto& c : cases) {
    PooledString a;
    ASSERT_TRUE(MakePooledString(c.a, &a, nullptr));
    EXPECT_EQ(a.CompareNoCase(CString(c.b)), c.noCase) << c.a << " / " << c.b;
    EXPECT_EQ(a.Compare(CString(c.b)), c.exact) << c.a << " / " << c.b;
  }
}

// Folding takes 32 off the characters from 'a' up to 127, not only off letters: '{' is 123 and
// becomes 91, '[', and 127 becomes 95, '_'.
TEST(PooledString, CharacterFolding) {
  EXPECT_EQ(CompareCharFolded('a', 'A'), 0);
  EXPECT_EQ(CompareCharFolded('{', '['), 0);
  EXPECT_EQ(CompareCharFolded('\x7f', '_'), 0);
  EXPECT_EQ(CompareCharFolded('A', 'b'), 1);
  EXPECT_EQ(CompareCharFolded('z', 'B'), -1);
  EXPECT_EQ(CompareCharFolded('\xE9', 'A'), 1);  // signed: -23 before 65
}
