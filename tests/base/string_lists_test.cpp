// The string-list helpers: sorted and unique insertion, the sorts (also against inserting one
// by one on random lists, so the fast sorts keep the one-by-one result), lookups and removal.
#include "base/string_lists.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

// Empties the list first and appends in the given order, duplicates included, so a test controls
// exactly what the helper finds.
void Fill(CStringList& list, const Strings& items) {
  list.RemoveAll();
  for (const auto& s : items) list.AddTail(s.c_str());
}

// GetNext returns the string at pos and moves pos on; pos is null after the last string, and at
// once for an empty list.
Strings Items(const CStringList& list) {
  Strings out;
  for (POSITION pos = list.GetHeadPosition(); pos;) out.emplace_back(static_cast<LPCTSTR>(list.GetNext(pos)));
  return out;
}

// Each value selects one helper in the switch of GivesTheList. That switch has no default, so a
// new value without a case there would only compare the untouched list.
enum class Op { AddSorted, InsertSorted, AddPrefix2, AddUnique, MoveToEnd, Merge, SortNoCase, SortNoCaseUnique, SortExact };

// One row of the table below. The rows fill the fields by position, so a field added or moved here
// shifts the values in all rows.
struct Case {
  // Becomes part of the test's name, so it must be unique and hold only letters, digits or
  // underscores.
  const char* name;
  Op op;
  Strings list;
  Strings arg;  // the string(s) the operation takes
  Strings want;
  // FALSE is 0 and is therefore still checked; only the -1 left by default skips the check.
  int wantResult = -1;  // BOOL result where the operation has one
};

class StringListCases : public ::testing::TestWithParam<Case> {};

TEST_P(StringListCases, GivesTheList) {
  const Case& c = GetParam();
  CStringList list;
  Fill(list, c.list);
  int result = -1;
  // The sorts take no string and leave arg empty, so arg[0] may be read only after this test. Only
  // Merge uses more than the first string.
  const CString arg = c.arg.empty() ? CString() : CString(c.arg[0].c_str());
  switch (c.op) {
    case Op::AddSorted: AddStringSorted(list, arg); break;
    case Op::InsertSorted: InsertStringSorted(list, arg); break;
    case Op::AddPrefix2: AddStringSortedPrefix(list, arg, 2); break;
    case Op::AddUnique: result = AddStringUnique(list, arg); break;
    case Op::MoveToEnd: result = MoveStringToEnd(list, arg); break;
    case Op::Merge: {
      // Merging X, x, Y into y appends X, then refuses x as equal to X and Y as equal to y, which
      // leaves y, X.
      CStringList source;
      Fill(source, c.arg);
      MergeStringList(list, source);
      break;
    }
    case Op::SortNoCase: SortStringListNoCase(list, FALSE); break;
    case Op::SortNoCaseUnique: SortStringListNoCase(list, TRUE); break;
    case Op::SortExact: SortStringList(list); break;
  }
  EXPECT_EQ(Items(list), c.want);
  if (c.wantResult >= 0) {
    EXPECT_EQ(result, c.wantResult);
  }
}

// The rows also fix which of several equal strings survives and where it stands. Sorting b, A, a
// without case keeps A before a, as they came; the unique sort keeps only A, the first. Moving "b"
// in a, B, c, b removes both spellings, appends the given one and returns FALSE, whereas TRUE
// means nothing was removed. The exact sort goes by character code, so B comes before a.
INSTANTIATE_TEST_SUITE_P(
    Helpers, StringListCases,
    ::testing::Values(
        Case{"SortedBetween", Op::AddSorted, {"a", "C"}, {"b"}, {"a", "b", "C"}},
        Case{"SortedEqualNoChange", Op::AddSorted, {"a", "C"}, {"A"}, {"a", "C"}},
        Case{"SortedIntoEmpty", Op::AddSorted, {}, {"b"}, {"b"}},
        Case{"SortedAtHead", Op::AddSorted, {"b", "c"}, {"a"}, {"a", "b", "c"}},
        Case{"InsertKeepsEquals", Op::InsertSorted, {"a", "C"}, {"A"}, {"a", "A", "C"}},
        Case{"PrefixEqualNotAdded", Op::AddPrefix2, {"ab1", "cd"}, {"AB2"}, {"ab1", "cd"}},
        Case{"PrefixOtherAdded", Op::AddPrefix2, {"ab1", "cd"}, {"ac"}, {"ab1", "ac", "cd"}},
        Case{"UniqueRefusesEqual", Op::AddUnique, {"Path"}, {"PATH"}, {"Path"}, FALSE},
        Case{"UniqueRefusesEmpty", Op::AddUnique, {"x"}, {""}, {"x"}, FALSE},
        Case{"UniqueAppends", Op::AddUnique, {"x"}, {"y"}, {"x", "y"}, TRUE},
        Case{"MoveRemovesEvery", Op::MoveToEnd, {"a", "B", "c", "b"}, {"b"}, {"a", "c", "b"}, FALSE},
        Case{"MoveNoneRemoved", Op::MoveToEnd, {"a"}, {"b"}, {"a", "b"}, TRUE},
        Case{"MergeNoCase", Op::Merge, {"y"}, {"X", "x", "Y"}, {"y", "X"}},
        Case{"SortNoCase", Op::SortNoCase, {"b", "A", "a"}, {}, {"A", "a", "b"}},
        Case{"SortNoCaseUnique", Op::SortNoCaseUnique, {"b", "A", "a"}, {}, {"A", "b"}},
        Case{"AscendingUntouched", Op::SortNoCaseUnique, {"a", "B", "c"}, {}, {"a", "B", "c"}},
        Case{"SortExact", Op::SortExact, {"b", "B", "a"}, {}, {"B", "a", "b"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The sorts must give exactly what inserting the strings one by one gives (which is how the
// lists were sorted before), on lists with many near-equal strings.
TEST(StringListSort, EqualsInsertingOneByOne) {
  // The fixed seed gives the same lists on every run, so a failing round can be repeated.
  std::mt19937 random(7);
  const char* pool[] = {"a", "A", "b", "B", "ab", "Ab", "aB", "c", "C", "ca"};
  for (int round = 0; round < 200; ++round) {
    Strings items;
    // Gives 0 to 11 strings, so empty and single-string lists occur too, and with ten strings in
    // the pool duplicates are frequent.
    const int n = static_cast<int>(random() % 12);
    for (int i = 0; i < n; ++i) items.emplace_back(pool[random() % 10]);
    for (BOOL unique : {FALSE, TRUE}) {
      CStringList sorted, byInsertion;
      Fill(sorted, items);
      SortStringListNoCase(sorted, unique);
      for (const auto& s : items) {
        // The two inserting helpers differ on equals: from b, A, a the first gives A, b and the
        // second A, a, b. Each must therefore be paired with the matching unique flag of the sort.
        if (unique) AddStringSorted(byInsertion, s.c_str());
        else InsertStringSorted(byInsertion, s.c_str());
      }
      // A list already strictly ascending is left as it is; that is the same list then.
      EXPECT_EQ(Items(sorted), Items(byInsertion)) << "round " << round << " unique " << unique;
    }
  }
}

TEST(StringListLookup, ExactPrefixAndRemoval) {
  CStringList list;
  Fill(list, {"alpha", "Beta", "beta", "alphabet"});
  EXPECT_EQ(list.GetAt(FindStringExact(list, "beta")), CString("beta"));
  EXPECT_EQ(FindStringExact(list, "BETA"), nullptr);
  // Only the first 5 characters of "alphaX" count. "alphabet" starts with them too, but "alpha"
  // comes earlier in the list.
  EXPECT_EQ(list.GetAt(FindStringPrefix(list, "alphaX", 5)), CString("alpha"));
  EXPECT_EQ(FindStringPrefix(list, "Alpha", 5), nullptr);
  EXPECT_TRUE(RemoveStringExact(list, "Beta"));
  // The "beta" still in the list does not count, since removal is case-sensitive.
  EXPECT_FALSE(RemoveStringExact(list, "Beta"));
  CStringList gone;
  Fill(gone, {"alpha", "nothing"});
  // "nothing" is not in the list and must simply be passed over.
  RemoveStringList(list, gone);
  EXPECT_EQ(Items(list), (Strings{"beta", "alphabet"}));
  const int values[] = {3, 9, 4};
  EXPECT_TRUE(ContainsInt(9, values, 3));
  // The last argument is how many values to look at: 4 stands third, so a count of 2 does not
  // reach it.
  EXPECT_FALSE(ContainsInt(4, values, 2));
}

}  // namespace
