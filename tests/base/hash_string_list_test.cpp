/*
 * Exercises two lookup containers: a bucketed list of strings and a table from names to ids. The
 * list picks a bucket by a hash that ignores case, then tells entries apart with or without case
 * as its constructor was told, and walks them by a bucket and index position. The table hands out
 * ids itself or takes them from the caller, keeping the highest one for the next name. Both answer
 * -1 when an Add is refused.
 */
#include "base/hash_string_list.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {
std::vector<std::string> WalkAll(const CHashStringList& l) {
  std::vector<std::string> out;
  // GetNext returns the entry at pos and moves pos on; a negative x ends the walk, which also
  // covers an empty list.
  for (HashListPosition pos = l.GetStartPosition(); pos.x >= 0;) out.push_back(l.GetNext(pos).str());
  return out;
}
}  // namespace

TEST(CHashStringList, HashSamplesSignedBytes) {
  EXPECT_EQ(CHashStringList::Hash(""), 0);
  // Small letters are folded to capitals first, then weighted by position: 65 + 132 + 33 = 230, as
  // 67 / 2 is cut to 33.
  EXPECT_EQ(CHashStringList::Hash("abc"), 65 + 2 * 66 + 67 / 2);
  EXPECT_EQ(CHashStringList::Hash("abc"), CHashStringList::Hash("ABC"));
  // 200 characters: only positions 0, 4, 8, ... 196 count.
  std::string s(200, 'A');
  // Fills the positions that are not sampled with another letter; the hash must stay that of 200
  // times 'A'.
  for (int i = 1; i < 200; ++i)
    if (i % 4 != 0) s[static_cast<size_t>(i)] = 'x';
  EXPECT_EQ(CHashStringList::Hash(s.c_str()), CHashStringList::Hash(std::string(200, 'A').c_str()));
  // UTF-8: high bytes count as negative numbers; ä ö ü fold onto Ä Ö Ü.
  EXPECT_LT(CHashStringList::Hash("\xC3\xA9\xC3\xA9\xC3\xA9"), 0);
  EXPECT_EQ(CHashStringList::Hash("C:\\M\xC3\xBCller\\\xC3\xA4\xC3\xB6"),
            CHashStringList::Hash("C:\\M\xC3\x9CLLER\\\xC3\x84\xC3\x96"));
  EXPECT_NE(CHashStringList::Hash("\xE4"), CHashStringList::Hash("\xC4"));  // lone bytes: no fold
}

TEST(CHashStringList, PathsDifferingInCaseAreTwoEntries) {
  CHashStringList l(100);
  // Add answers the new number of entries, or -1 for one already there. The two spellings share a
  // hash, so only the exact comparison keeps them apart.
  EXPECT_EQ(l.Add("C:\\Data\\Report.txt"), 1);
  EXPECT_EQ(l.Add("C:\\Data\\REPORT.txt"), 2);
  EXPECT_EQ(l.Add("C:\\Data\\Report.txt"), -1);
  EXPECT_TRUE(l.Exists("C:\\Data\\REPORT.txt"));
  EXPECT_FALSE(l.Exists("c:\\data\\report.txt"));
  EXPECT_EQ(l.GetCount(), 2);
}

TEST(CHashStringList, CaseBlindListFindsEitherForm) {
  CHashStringList l(20, TRUE);
  EXPECT_EQ(l.Add("C:\\Data\\Report.txt"), 1);
  EXPECT_EQ(l.Add("c:\\DATA\\report.TXT"), -1);
  EXPECT_EQ(l.GetCount(), 1);
  EXPECT_TRUE(l.Exists("C:\\DATA\\REPORT.TXT"));
  EXPECT_TRUE(l.Exists("c:\\data\\report.txt"));
}

TEST(CHashStringList, OneBucketWalksAscendingWithoutCase) {
  // With one bucket the walk shows the order within it. Case decides only between equal words, so
  // "ALPHA" precedes "alpha" although it was added later.
  CHashStringList l(1);
  for (const char* s : {"delta", "Bravo", "alpha", "Charlie", "bravo", "ALPHA"}) l.Add(s);
  EXPECT_EQ(WalkAll(l), (std::vector<std::string>{"ALPHA", "alpha", "Bravo", "bravo", "Charlie", "delta"}));
  CHashStringList empty(5);
  EXPECT_TRUE(empty.IsEmpty());
  HashListPosition start = empty.GetStartPosition();
  EXPECT_EQ(start.x, -1);
  EXPECT_EQ(start.y, -1);
  EXPECT_TRUE(WalkAll(empty).empty());
}

TEST(CHashStringList, BadPositionsGiveEmptyText) {
  CHashStringList l(3);
  l.Add("x");
  // A bucket past the end, the end mark itself and an index past the bucket's entries; each leaves
  // pos unmoved.
  for (HashListPosition bad : {HashListPosition{7, 0}, HashListPosition{-1, -1}, HashListPosition{0, 5}}) {
    HashListPosition pos = bad;
    EXPECT_EQ(l.GetNext(pos), "");
    EXPECT_EQ(pos.x, bad.x);
    EXPECT_EQ(pos.y, bad.y);
  }
}

TEST(CHashStringList, ManyEntries) {
  const int kCount = 50000;
  // 50000 / 500 makes 100 buckets, about 500 entries each, so searching within a bucket matters
  // here.
  CHashStringList l(static_cast<int>(kCount / 500));
  std::set<std::string> expected;
  for (int i = 0; i < kCount; ++i) {
    std::string path = "C:\\Users\\Anna\\Documents\\Project " + std::to_string(i % 977) +
                       "\\Sub\\" + std::to_string(i) + (i % 3 ? "\xC3\xA4.txt" : ".TXT");
    // Sampling skips characters of these long paths, so different ones can share a hash and must
    // still be told apart.
    if (i % 10 == 0) path = std::string(120, 'p') + path;  // long paths are sampled
    ASSERT_EQ(l.Add(path), static_cast<int>(expected.size()) + 1) << path;
    expected.insert(path);
  }
  EXPECT_EQ(l.GetCount(), kCount);
  for (const std::string& p : expected) ASSERT_TRUE(l.Exists(p)) << p;
  EXPECT_FALSE(l.Exists("C:\\Users\\Anna\\Documents\\missing"));
  const std::vector<std::string> walked = WalkAll(l);
  EXPECT_EQ(std::set<std::string>(walked.begin(), walked.end()), expected);
  EXPECT_EQ(walked.size(), expected.size());
  // Every bucket is in use and sorted.
  for (int b = 0; b < l.GetBucketCount(); ++b) EXPECT_EQ(l.FindInBucket(b, ""), 0) << b;
}

TEST(CNameIdTable, AddAndLookup) {
  CNameIdTable t;
  EXPECT_TRUE(t.IsEmpty());
  EXPECT_EQ(t.Add("Report1"), 0);
  EXPECT_EQ(t.GetBucketCount(1), 1);
  EXPECT_EQ(t.Lookup("Report1"), 0);
  EXPECT_EQ(t.Lookup("Report2"), -1);
  EXPECT_EQ(t.Lookup("report1"), -1);  // case matters
  EXPECT_EQ(t.Add("Summary"), 1);
  EXPECT_EQ(t.Add("Other", 1), -1);  // id in use: nothing stored
  EXPECT_EQ(t.Lookup("Other"), -1);
  // The answer -1 does not mean that nothing happened: the name moves from id 0 to id 7, and 7
  // becomes the highest id.
  EXPECT_EQ(t.Add("Report1", 7), -1);  // present: -1, but the new id counts
  EXPECT_EQ(t.Lookup("Report1"), 7);
  EXPECT_EQ(t.GetHighestId(), 7);
  // The next free id is the highest plus one, 7 + 1 = 8; the gap from 2 to 6 is not filled.
  EXPECT_EQ(t.Add("x"), 8);  // a one-character name
  EXPECT_EQ(t.LookupText("x", 1), 8);
  EXPECT_EQ(t.LookupText("Summary", 7), 1);
  EXPECT_EQ(t.LookupText("Summary", 0), -1);
  EXPECT_EQ(t.Add(""), -1);
  EXPECT_TRUE(t.ContainsId(7));
  EXPECT_FALSE(t.ContainsId(5));
  t.RecomputeMaxId();
  EXPECT_EQ(t.GetHighestId(), 8);
  EXPECT_EQ(CNameIdTable::BucketOf('0'), 0);
  EXPECT_EQ(CNameIdTable::BucketOf('z'), 35);
  EXPECT_EQ(CNameIdTable::BucketOf('A'), 36);
  // Bucket 62 takes what is neither digit nor letter, including a high byte that is negative as a
  // signed char.
  EXPECT_EQ(CNameIdTable::BucketOf('_'), 62);
  EXPECT_EQ(CNameIdTable::BucketOf('\xC3'), 62);
  t.RemoveAll();
  EXPECT_TRUE(t.IsEmpty());
  EXPECT_EQ(t.GetHighestId(), -1);
  EXPECT_EQ(t.Add("again"), 0);
}
