// Owner-drawn lists: check-box click zones, ranges, marks, the link flag, pictures and numbering.
#include <gtest/gtest.h>

#include "list_support.h"
#include "toolkit/indexed_list_box.h"

namespace {

using list_test::ListTest;
using list_test::Notice;

class OwnerListTest : public ListTest {
 protected:
  // The mode is set before the window is created, and the lines are added unchecked. Calling it
  // with no lines leaves an empty list for tests that insert their own.
  void Fill(int mode, int lines = 5) {
    list.mode = mode;
    CreateList(list);
    for (int i = 0; i < lines; ++i) list.AddString(("line " + std::to_string(i)).c_str(), FALSE);
  }
  CIndexedListBox list;
};

// Without the strip flag a click anywhere on the line toggles the first box, even at 150. With it
// the position counts: 5 hits the first box, 30 hits the second in mode 2 but nothing in mode 1,
// and 50 is past both.
TEST_F(OwnerListTest, ClickZonesByModeAndStripFlag) {
  struct Case {
    int mode;
    BOOL stripOnly;
    int x;
    BOOL first, second;  // the check boxes of line 1 afterwards
  } cases[] = {
      {1, FALSE, 5, TRUE, FALSE},  {1, FALSE, 150, TRUE, FALSE}, {1, TRUE, 5, TRUE, FALSE},
      {1, TRUE, 30, FALSE, FALSE}, {2, TRUE, 30, FALSE, TRUE},   {2, TRUE, 50, FALSE, FALSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " strip " << c.stripOnly << " x " << c.x);
    if (list.GetSafeHwnd()) list.DestroyWindow();
    // The same list object serves every row, so its old lines are cleared before Fill adds new
    // ones.
    list.RemoveAllItems();
    Fill(c.mode);
    list.stripOnly = c.stripOnly;
    Click(list, 1, c.x);
    EXPECT_EQ(list.GetCheck(1), c.first);
    EXPECT_EQ(list.GetSecondCheck(1), c.second);
    EXPECT_FALSE(list.GetCheck(0));
  }
}

// A click counts when press and release fall on the same line. Here they are two lines apart, so
// neither end changes and no notice goes out.
TEST_F(OwnerListTest, ReleaseOverAnotherLineChangesNothing) {
  Fill(1);
  list.stripOnly = TRUE;
  QTest::mouseMove(Viewport(list), At(list, 0, 5));
  QTest::mousePress(Viewport(list), Qt::LeftButton, Qt::NoModifier, At(list, 0, 5));
  QTest::mouseMove(Viewport(list), At(list, 2, 5));
  QTest::mouseRelease(Viewport(list), Qt::LeftButton, Qt::NoModifier, At(list, 2, 5));
  ui_test::ProcessEvents();
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(list.GetCheck(i)) << i;
  EXPECT_TRUE(Checks().empty());
}

TEST_F(OwnerListTest, ShiftSelectionGivesTheAnchorsStateOneNoticePerLine) {
  Fill(1, 6);
  list.stripOnly = TRUE;
  list.SetCheck(1, TRUE);
  Click(list, 1, 100);  // the anchor
  listNotices.clear();
  Click(list, 4, 100, Qt::ShiftModifier);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(list.GetCheck(i), i >= 1 && i <= 4) << i;
  // The anchor gets its notice too, although it was checked already.
  EXPECT_EQ(Checks(), (std::vector<Notice>{{1035, 1, 1}, {1035, 2, 1}, {1035, 3, 1}, {1035, 4, 1}}));
}

TEST_F(OwnerListTest, ShiftClickOnACheckBoxSpansFromTheAnchor) {
  Fill(1, 6);
  list.stripOnly = TRUE;
  Click(list, 1, 5);  // checks line 1, which becomes the anchor
  listNotices.clear();
  Click(list, 3, 5, Qt::ShiftModifier);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(list.GetCheck(i), i >= 1 && i <= 3) << i;
  EXPECT_EQ(Checks().size(), 3u);
}

TEST_F(OwnerListTest, MarkCycleByClickAndSpaceBar) {
  Fill(1);
  list.stripOnly = TRUE;
  // Setting the mark, even to FALSE, is what gives the line its three-step cycle; elsewhere in
  // these tests a line never given a mark goes straight from clear to checked.
  list.SetItemMark(2, FALSE);
  struct Step {
    BOOL marked, checked;
  } const cycle[] = {{TRUE, FALSE}, {FALSE, TRUE}, {FALSE, FALSE}, {TRUE, FALSE}};
  for (const bool bySpace : {false, true}) {
    for (const Step& s : cycle) {
      if (bySpace) {
        Space(list);
      } else {
        Click(list, 2, 5);
      }
      EXPECT_EQ(list.GetItemMark(2), s.marked) << bySpace;
      EXPECT_EQ(list.GetCheck(2), s.checked) << bySpace;
    }
    // The fourth step ends on marked, so the line is cleared for the second pass to start from the
    // same state.
    list.SetItemMark(2, FALSE);
    list.SetCheck(2, FALSE);
  }
  // A Shift range clears the marks and takes the anchor's state.
  list.SetItemMark(3, TRUE);
  list.SetCheck(2, TRUE);
  Click(list, 2, 100);
  Click(list, 3, 100, Qt::ShiftModifier);
  EXPECT_FALSE(list.GetItemMark(3));
  EXPECT_TRUE(list.GetCheck(3));
}

// A line added without a check box ignores SetCheck, which is why the space bar then reports 1 and
// not 0. That state stays hidden, GetCheck giving FALSE, until the line is given a box.
TEST_F(OwnerListTest, SetCheckNeedsTheBoxButTheSpaceBarDoesNot) {
  list.mode = 1;
  CreateList(list);
  list.AddString("plain");
  list.SetCheck(0, TRUE);
  EXPECT_FALSE(list.GetCheck(0));
  list.SetCurSel(0);
  list.SetFocus();
  Space(list);
  EXPECT_EQ(Checks(), (std::vector<Notice>{{1035, 0, 1}}));
  list.SetHasCheckBox(0, TRUE);
  EXPECT_TRUE(list.GetCheck(0));
}

// Clearing the first box disables the second but keeps its value, so the second still reads TRUE
// at the end. Had the last click counted, it would have turned it off.
TEST_F(OwnerListTest, LinkFlagDisablesTheSecondBoxWhileTheFirstIsClear) {
  list.linkChecks = TRUE;
  Fill(2, 3);
  list.stripOnly = TRUE;
  EXPECT_TRUE(list.IsSecondCheckDisabled(0));
  Click(list, 0, 5);
  EXPECT_FALSE(list.IsSecondCheckDisabled(0));
  Click(list, 0, 30);
  EXPECT_TRUE(list.GetSecondCheck(0));
  Click(list, 0, 5);
  EXPECT_TRUE(list.IsSecondCheckDisabled(0));
  Click(list, 0, 30);  // a disabled box ignores clicks
  EXPECT_TRUE(list.GetSecondCheck(0));
}

// The picture depends on check, mark, selection, hover, press and disabling together, so the steps
// build on each other and their order matters. Pressing also selects the line, which is why the
// pressed picture belongs to a selected one.
TEST_F(OwnerListTest, PicturesFollowTheStates) {
  Fill(1, 3);
  list.SetCheck(0, TRUE);
  list.SetCurSel(0);
  EXPECT_EQ(list.CheckPictureId(0), 6213u);  // selected, checked
  EXPECT_EQ(list.CheckPictureId(1), 6199u);
  list.SetItemMark(1, TRUE);
  EXPECT_EQ(list.CheckPictureId(1), 6207u);
  QTest::mouseMove(Viewport(list), At(list, 1, 5));
  EXPECT_EQ(list.CheckPictureId(1), 6208u);  // marked, hovered
  QTest::mousePress(Viewport(list), Qt::LeftButton, Qt::NoModifier, At(list, 1, 5));
  EXPECT_EQ(list.CheckPictureId(1), 6211u);  // pressed shows the check state, selected now
  QTest::mouseRelease(Viewport(list), Qt::LeftButton, Qt::NoModifier, At(list, 1, 5));
  list.SetCheckDisabled(2, TRUE);
  QTest::mouseMove(Viewport(list), At(list, 2, 5));
  EXPECT_EQ(list.CheckPictureId(2), 6202u);  // disabled stays disabled under the mouse
}

TEST_F(OwnerListTest, TabStopsTakeAtMostThirty) {
  Fill(0, 0);
  // Holds 31 entries so that the refused call still points at as many values as it claims.
  const int stops[31] = {40, 80};
  EXPECT_FALSE(list.SetTabStops(31, stops));
  EXPECT_FALSE(list.SetTabStops(-1, stops));
  EXPECT_TRUE(list.SetTabStops(2, stops));
}

TEST_F(OwnerListTest, StatesMoveWithInsertedAndRemovedLines) {
  Fill(1, 3);
  list.SetCheck(1, TRUE);
  list.InsertNumbered(0, 7, "new", FALSE);
  EXPECT_TRUE(list.GetCheck(2));
  EXPECT_EQ(list.GetItemNumber(0), 7);
  list.RemoveString(1);
  EXPECT_TRUE(list.GetCheck(1));
  EXPECT_EQ(list.FindItemNumber(1), 1);
}

// The order ignores case, so "beta" lands behind "Beta" at 2. Its number is the count of lines
// before the insertion, 3, and not its position. "a" then goes to the front, which leaves five
// lines and puts "zulu" at 5.
TEST_F(OwnerListTest, InsertSortedGoesAfterItsEqualsNumberedByCount) {
  Fill(1, 0);
  list.InsertSorted("alpha", FALSE);
  list.InsertSorted("Beta", FALSE);
  list.InsertSorted("gamma", FALSE);
  EXPECT_EQ(list.InsertSorted("beta", TRUE), 2);
  EXPECT_EQ(list.GetItemNumber(2), 3);
  EXPECT_TRUE(list.GetCheck(2));
  EXPECT_EQ(list.InsertSorted("a", FALSE), 0);
  EXPECT_EQ(list.InsertSorted("zulu", FALSE), 5);
}

}  // namespace
