// Filling list boxes from string lists and keeping rectangles on the screen.
#include "base_ui/list_box_fill.h"

#include <gtest/gtest.h>

#include "base/text_width.h"
#include "ui/gui_test.h"

namespace {

class ListBoxFillTest : public ui_test::GuiTest {
 protected:
  // The base class is set up first, and the parent window must exist before the child list box. A
  // failed ASSERT here keeps the test body from running.
  void SetUp() override {
    GuiTest::SetUp();
    ASSERT_TRUE(parent_.CreateEx(0, "Parent", "Parent", WS_POPUP, CRect(0, 0, 300, 200), nullptr, 0));
    // Extended selection lets several rows be selected at once, which SetSel and GetSelCount rely
    // on. The style has no LBS_SORT, so any sorting seen in a test comes from the code under test.
    ASSERT_TRUE(box_.Create("Control", "", WS_CHILD | LBS_EXTENDEDSEL, CRect(0, 0, 200, 100), &parent_, 1));
  }
  CString Row(int i) {
    CString text;
    box_.GetText(i, text);
    return text;
  }
  CWnd parent_;
  CListBox box_;
};

TEST_F(ListBoxFillTest, SortedWithoutCaseDuplicatesDropped) {
  box_.AddString("old row");
  CStringList list;
  for (const char* s : {"b", "A", "a"}) list.AddTail(s);
  FillListBoxFromStringList(list, box_);
  // The old row is gone, so filling replaces the content. "A" and "a" count as the same entry, and
  // the first in the list stays.
  ASSERT_EQ(box_.GetCount(), 2);
  EXPECT_EQ(Row(0), CString("A"));
  EXPECT_EQ(Row(1), CString("b"));
  // The duplicate is dropped from the caller's list too, not just from the box.
  EXPECT_EQ(list.GetCount(), 2);
}

TEST_F(ListBoxFillTest, ExtentMeasuresTheColumnAfterItsTab) {
  CStringList list;
  for (const char* s : {"x\tshort", "y\ta much longer column text", "no tab at all"}) list.AddTail(s);
  const int tabs[] = {40, 80};
  FillListBoxWithExtent(box_, &list, tabs, 1);
  EXPECT_EQ(box_.GetCount(), 3);
  // A row without a tab counts with its whole text.
  const int widest = std::max(GetTextWidth("a much longer column text"), GetTextWidth("no tab at all"));
  EXPECT_EQ(box_.GetHorizontalExtent(), widest + 60 + 5);
  box_.ResetContent();
  // Without tab stops the whole row is measured, including the part before the tab.
  FillListBoxWithExtent(box_, &list, nullptr, 0);
  EXPECT_EQ(box_.GetHorizontalExtent(), GetTextWidth("y\ta much longer column text") + 10 + 5);
  // A null list leaves the three rows of the previous call in place.
  FillListBoxWithExtent(box_, nullptr, nullptr, 0);
  EXPECT_EQ(box_.GetCount(), 3);
}

TEST_F(ListBoxFillTest, SelectOnlyOneItem) {
  for (const char* s : {"a", "b", "c"}) box_.AddString(s);
  box_.SetSel(0);
  box_.SetSel(2);
  SelectOnlyListBoxItem(box_, 1);
  // The count shows that rows 0 and 2 lost their selection; GetSel(1) alone would not.
  EXPECT_EQ(box_.GetSelCount(), 1);
  EXPECT_TRUE(box_.GetSel(1));
}

TEST(FitRectToScreen, KeepsTheRectangleOnTheScreen) {
  const CRect screen(0, 0, 1024, 768);
  struct Row {
    CRect in, want;
  } rows[] = {
      {CRect(900, 700, 1100, 800), CRect(824, 648, 1024, 748)},
      {CRect(10, 10, 210, 110), CRect(10, 10, 210, 110)},
      // Larger than the screen: the left and top stop at 0, the far edges are cut.
      {CRect(100, 50, 1300, 900), CRect(0, 0, 1024, 758)},
  };
  for (const Row& r : rows) {
    // The function moves the rectangle in place, so a copy keeps r.in for the message. In the
    // first row a width of 200 puts the left edge at 1024 - 200 = 824.
    CRect rect = r.in;
    FitRectToScreen(rect, screen);
    EXPECT_EQ(CRect(rect), r.want) << r.in.left << "," << r.in.top;
  }
}

}  // namespace
