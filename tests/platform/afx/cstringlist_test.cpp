/*
 * Checks CStringList as an ordered list walked and edited through POSITION handles, where a null
 * handle means the end or no match. Join flattens a list to comma-separated text so that its order
 * can be compared at once.
 */
#include "platform/afx/cstringlist.h"

#include <gtest/gtest.h>

#include <string>

namespace {
std::string Join(const CStringList& list) {
  std::string out;
  for (POSITION pos = list.GetHeadPosition(); pos;) {
    if (!out.empty()) out += ',';
    out += list.GetNext(pos).str();
  }
  return out;
}
}  // namespace

TEST(CStringList, AddInsertRemoveKeepTheOrder) {
  CStringList list;
  EXPECT_TRUE(list.IsEmpty());
  // On an empty list, reading or removing an end yields an empty string instead of failing.
  EXPECT_EQ(list.GetHead(), "");
  EXPECT_EQ(list.RemoveTail(), "");
  list.AddTail("b");
  list.AddHead("a");
  POSITION d = list.AddTail("d");
  // The handle d stays usable while neighbours are added on both sides.
  list.InsertBefore(d, "c");
  list.InsertAfter(d, "e");
  EXPECT_EQ(Join(list), "a,b,c,d,e");
  EXPECT_EQ(list.GetCount(), 5);
  list.RemoveAt(d);
  EXPECT_EQ(list.RemoveHead(), "a");
  EXPECT_EQ(list.RemoveTail(), "e");
  EXPECT_EQ(Join(list), "b,c");
  EXPECT_EQ(list.GetTail(), "c");
  list.RemoveAll();
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_EQ(list.GetHeadPosition(), nullptr);
}

TEST(CStringList, FindAndWalkBackwards) {
  CStringList list;
  for (const char* s : {"x", "Y", "x", "z"}) list.AddTail(s);
  POSITION first = list.Find("x");
  ASSERT_NE(first, nullptr);
  // The search begins after the given position, so it finds the second "x".
  POSITION second = list.Find("x", first);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  EXPECT_EQ(list.Find("x", second), nullptr);
  EXPECT_EQ(list.Find("y"), nullptr) << "Find is exact";
  EXPECT_EQ(list.FindIndex(1), list.Find("Y"));
  EXPECT_EQ(list.FindIndex(4), nullptr);
  EXPECT_EQ(list.FindIndex(-1), nullptr);
  std::string back;
  for (POSITION pos = list.GetTailPosition(); pos;) back += list.GetPrev(pos).str();
  EXPECT_EQ(back, "zxYx");
  list.SetAt(second, "w");
  CStringList other;
  other.AddTail("0");
  // The list is inserted as a block, keeping its own order.
  other.AddHead(&list);
  other.AddTail(&list);
  EXPECT_EQ(Join(other), "x,Y,w,z,0,x,Y,w,z");
}
