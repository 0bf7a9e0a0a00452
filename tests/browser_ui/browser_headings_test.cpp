// The browser's column headings and separators without windows: which column sorts which way
// after clicks, what a drag of a separator or a column edge does to the panes, and what the
// mouse over a heading shows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browser_ui/browser_headings.h"

namespace {

struct RecordedHeadingsView : BrowserHeadingsView {
  std::vector<std::string> calls;
  std::vector<int> help;
  int captured = 0, layouts = 0;
  bool sizing = false;
  void InvalidateHeading(const CRect&) override { calls.push_back("heading"); }
  void InvalidateFrame(bool erase) override { calls.push_back(erase ? "frame erased" : "frame"); }
  void CaptureMouse() override { ++captured; }
  void ReleaseMouse() override { --captured; }
  void SetSizingCursor(bool on) override { sizing = on; }
  void LayoutLists() override { ++layouts; }
  void ShowElementHelp(int id) override { help.push_back(id); }
  void SortFiles(int column, bool ascending) override {
    calls.push_back("files " + std::to_string(column) + (ascending ? " up" : " down"));
  }
  void SortVersions(bool ascending) override { calls.push_back(ascending ? "versions up" : "versions down"); }
};

class HeadingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    panes.SepLeft = 200;
    panes.SepRight = 700;
    headings.Resize(800, 600);
    headings.Layout();
  }
  CPoint Centre(int i) const {
    const CRect& r = headings.Rect(i);
    return CPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  }
  void Click(int i) {
    headings.HoverHeadings(Centre(i));
    headings.PressHeading(Centre(i));
    headings.ReleaseHeading(Centre(i));
  }
  // Grabs whatever lies at `x` on the headings' row and drags it to `to`.
  void Drag(int x, int to) {
    headings.DragSeparators(CPoint(x, 100));
    ASSERT_TRUE(headings.StartDrag(x));
    headings.DragSeparators(CPoint(to, 100));
    headings.EndDrag();
  }
  BrowserPanes panes;
  RecordedHeadingsView view;
  BrowserHeadings headings{panes, view};
};

TEST_F(HeadingsTest, ClicksTurnTheOrderOfOneFileColumnAtATimeAndTheVersionListsOwn) {
  EXPECT_TRUE(headings.SortAscending(1));
  EXPECT_TRUE(headings.SortDescending(5));
  struct Case {
    int heading;
    const char* sorted;
    std::vector<int> ascending, descending;  // the headings with arrows afterwards
  } cases[] = {
      {2, "files 2 up", {2}, {5}},
      {2, "files 2 down", {}, {2, 5}},
      {4, "files 4 up", {4}, {5}},
      {5, "versions up", {4, 5}, {}},
  };
  for (const Case& c : cases) {
    view.calls.clear();
    Click(c.heading);
    ASSERT_FALSE(view.calls.empty());
    EXPECT_EQ(view.calls[view.calls.size() - 2], c.sorted) << c.heading;
    EXPECT_EQ(view.calls.back(), "frame");
    std::vector<int> ascending, descending;
    for (int i = 0; i < BrowserHeadings::kCount; ++i) {
      if (headings.SortAscending(i)) ascending.push_back(i);
      if (headings.SortDescending(i)) descending.push_back(i);
    }
    EXPECT_EQ(ascending, c.ascending) << c.heading;
    EXPECT_EQ(descending, c.descending) << c.heading;
    EXPECT_EQ(view.captured, 0);
  }
}

TEST_F(HeadingsTest, APressedHeadingReleasedElsewhereDoesNotSort) {
  headings.PressHeading(Centre(3));
  EXPECT_EQ(view.captured, 1);
  headings.HoverHeadings(CPoint(5, 300));  // left while pressed: let go
  EXPECT_EQ(view.captured, 0);
  headings.ReleaseHeading(CPoint(5, 300));
  EXPECT_FALSE(headings.SortAscending(3) || headings.SortDescending(3));
  // The tree's heading sorts nothing when clicked.
  headings.PressHeading(Centre(0));
  EXPECT_EQ(view.captured, 0);
}

TEST_F(HeadingsTest, TheMouseOverAHeadingNamesItInTheHelpLine) {
  for (int i = 1; i < BrowserHeadings::kCount; ++i) {
    view.help.clear();
    headings.HoverHeadings(Centre(i));
    EXPECT_EQ(view.help, std::vector<int>({2320 + i}));
    EXPECT_TRUE(headings.Hover(i));
  }
  view.help.clear();
  headings.HoverHeadings(Centre(0));
  EXPECT_TRUE(view.help.empty());
}

TEST_F(HeadingsTest, SeparatorDragsStayWithinTheirRoom) {
  // Away from every separator: nothing is grabbed, the arrow cursor stays.
  headings.DragSeparators(CPoint(400, 300));
  EXPECT_FALSE(view.sizing);
  EXPECT_FALSE(headings.StartDrag(400));

  Drag(panes.SepLeft, 0);
  EXPECT_EQ(panes.SepLeft, 34);
  EXPECT_GT(view.layouts, 0);
  Drag(panes.SepLeft, 2000);
  EXPECT_EQ(panes.SepLeft, panes.SepRight - 55);
  Drag(panes.SepLeft, 200);
  EXPECT_EQ(panes.SepLeft, 200);

  // The size column's edge stops 30 pixels before the separator; the time column takes what
  // the size column gives.
  const int sizeAndTime = panes.SizeWidth + panes.TimeWidth;
  Drag(panes.SepRight - panes.SizeWidth - 4, panes.SepRight);
  EXPECT_EQ(panes.SizeWidth, 26);
  EXPECT_EQ(panes.SizeWidth + panes.TimeWidth, sizeAndTime);
  // The time column's edge stops 40 pixels after the left separator.
  Drag(panes.SepRight - panes.SizeWidth - panes.TimeWidth - 4, 0);
  EXPECT_EQ(panes.SepRight - panes.SizeWidth - panes.TimeWidth - 4, panes.SepLeft + 40);
  EXPECT_EQ(view.captured, 0);
  EXPECT_EQ(headings.Rect(3).left, panes.SepRight - panes.SizeWidth - panes.TimeWidth - 2);
}

}  // namespace
