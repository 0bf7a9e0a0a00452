// The column header: edge drags, the press that sorts or moves, drops, the menu and the arrows.
#include <gtest/gtest.h>

#include <QScrollBar>

#include "list_support.h"
#include "support/temp_dir.h"
#include "toolkit/column_header.h"

namespace {

using list_test::ListTest;

// Gives each test a list with a header over three columns of 100 pixels. The first starts at 22,
// so the right edges lie at 122, 222 and 322, and the pixel positions in the tests follow from
// these.
class HeaderTest : public ListTest {
 protected:
  void SetUp() override {
    IsolateEnvironment(dir_);
    ListTest::SetUp();
    CreateList(list, 40);
    list.SetColumnTitles("Name\tSize\tDate");
    for (const char* row : {"b\t2\tx", "a\t1\ty"}) list.AddRow(row, FALSE);
    // The titles and rows are set before Init; the header is asked for only after it.
    list.Init(&dialog);
    header = list.Header();
    ASSERT_NE(header, nullptr);
    ui_test::ProcessEvents();
  }
  // A press at x, moves to each of `path`, the release at the last; x in header pixels.
  void Drag(int x, std::initializer_list<int> path) {
    QWidget* w = header->GetWidget();
    QTest::mouseMove(w, QPoint(x, 10));
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, QPoint(x, 10));
    int last = x;
    for (int to : path) {
      QTest::mouseMove(w, QPoint(to, 10));
      last = to;
    }
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, QPoint(last, 10));
    ui_test::ProcessEvents();
  }
  // Column ids from left to right. An id stays with its column when it moves, so {1, 0, 2} means
  // the first two have changed places.
  std::vector<int> Order() const {
    std::vector<int> ids;
    for (int p = 0; p < list.ColumnCount(); ++p) ids.push_back(list.Column(p)->id);
    return ids;
  }
  // Declared before the list, so the folder outlives it when the members are destroyed in reverse
  // order.
  TempDir dir_;
  WDataListBox list;
  // Borrowed from the list; the fixture does not delete it.
  CColumnHeader* header = nullptr;
};

TEST_F(HeaderTest, SitsOnTopOfTheList) {
  CRect h, l;
  header->GetWindowRect(&h);
  list.GetWindowRect(&l);
  EXPECT_EQ(h.bottom, l.top);
  EXPECT_EQ(h.Height(), 22);
  EXPECT_EQ(h.Width(), l.Width() - 1);
}

TEST_F(HeaderTest, EdgeDragsStopAtTheMinimumButANarrowColumnCanGrow) {
  // The right edge of column 0 lies at 22 + 100.
  Drag(120, {60, 30});
  EXPECT_EQ(list.Column(0)->width, 15);
  EXPECT_EQ(list.Column(1)->x, 37);
  list.SetColumnWidthAndLayout(0, 10);
  // The width of 10 was set without a limit, so the edge is at 32. Moving from 30 to 33 adds 3 and
  // gives 13, although that is still below the minimum for shrinking.
  Drag(30, {31, 33});
  EXPECT_EQ(list.Column(0)->width, 13);
  EXPECT_EQ(list.Column(1)->x, 35);
}

TEST_F(HeaderTest, WhileScrolledAWidthReachesTheListAtTheRelease) {
  // The wide last column makes the list scroll sideways.
  list.SetColumnWidthAndLayout(2, 600);
  auto* area = static_cast<QAbstractScrollArea*>(list.GetWidget());
  area->horizontalScrollBar()->setValue(30);
  list.GetWidget()->grab();  // painting the lines hands the scroll position to the header
  ui_test::ProcessEvents();
  // Column 1's right edge lies at 222 - 30 in the header.
  QWidget* w = header->GetWidget();
  QTest::mouseMove(w, QPoint(190, 10));
  QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, QPoint(190, 10));
  QTest::mouseMove(w, QPoint(210, 10));
  ui_test::ProcessEvents();
  // The move of 20 pixels shows in the column at once, and the next one starts at 222 + 20 = 242,
  // counted without the scrolling. The list's own extent grows only at the release.
  EXPECT_EQ(list.Column(1)->width, 120);
  EXPECT_EQ(list.Column(2)->x, 242);  // the header's own layout
  const int extentBefore = list.GetHorizontalExtent();
  QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, QPoint(210, 10));
  ui_test::ProcessEvents();
  EXPECT_EQ(list.GetHorizontalExtent(), extentBefore + 20);
}

TEST_F(HeaderTest, EightPixelsSortNinePixelsMove) {
  struct Case {
    int to;
    int sortState;
    // The cases build on each other. The press is at 60: 68 is 8 pixels away and sorts ascending,
    // 52 is 8 the other way and turns the same column to descending, and 69 is 9 away and starts a
    // move. A sortState of -1 means the state must stay as it was.
    int moving;  // the column moving while the button is still down
  } cases[] = {{68, 1, -1}, {52, 2, -1}, {69, -1, 0}};
  for (const Case& c : cases) {
    QWidget* w = header->GetWidget();
    QTest::mouseMove(w, QPoint(60, 10));
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, QPoint(60, 10));
    QTest::mouseMove(w, QPoint(c.to, 10));
    EXPECT_EQ(header->movingColumn, c.moving) << c.to;
    const int before = list.Column(0)->sortState;
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, QPoint(c.to, 10));
    ui_test::ProcessEvents();
    EXPECT_EQ(list.Column(0)->sortState, c.sortState < 0 ? before : c.sortState) << c.to;
  }
  EXPECT_EQ(Order(), (std::vector<int>{0, 1, 2}));  // a drop on its own edges moves nothing
}

TEST_F(HeaderTest, DropOneBoundaryRightMovesOnePositionRight) {
  // The first step of 10 pixels is past the 8 that still count as a click, so the move begins
  // there; the second step picks the drop place. The way back starts at 160 because the moved
  // column now covers 122 to 222.
  Drag(60, {70, 160});
  EXPECT_EQ(Order(), (std::vector<int>{1, 0, 2}));
  Drag(160, {150, 60});  // and back onto the first boundary
  EXPECT_EQ(Order(), (std::vector<int>{0, 1, 2}));
}

TEST_F(HeaderTest, MenuStatesFollowTheColumns) {
  struct Case {
    BOOL hideSize, noWidthCommand;
    BOOL showAllEnabled, hasAdjust;
  } cases[] = {{FALSE, FALSE, FALSE, TRUE}, {TRUE, FALSE, TRUE, TRUE}, {FALSE, TRUE, FALSE, FALSE}};
  // The menu is built anew for each case, as its entries follow the list's present state. "Show
  // all" is enabled only while a column is hidden, and the width command is left out entirely, not
  // greyed, when the list does not want it.
  for (const Case& c : cases) {
    list.ShowColumn(1, !c.hideSize);
    list.NoWidthCommand = c.noWidthCommand;
    CMenu menu;
    ASSERT_TRUE(header->BuildMenu(menu));
    CMenu* popup = menu.GetSubMenu(0);
    EXPECT_EQ((popup->GetMenuState(kShowAllColumnsCommand, MF_BYCOMMAND) & MF_GRAYED) == 0, c.showAllEnabled);
    EXPECT_EQ(popup->GetMenuState(kAdjustWidthsCommand, MF_BYCOMMAND) != kMenuItemNotFound, c.hasAdjust);
    // A column's command is 3000 plus its id, so 3001 is Size and 3002 is Date.
    EXPECT_EQ((popup->GetMenuState(3001, MF_BYCOMMAND) & MF_CHECKED) != 0, !c.hideSize);
    CString text;
    popup->GetMenuString(3002, text, MF_BYCOMMAND);
    EXPECT_STREQ(text, "Date");
  }
  header->SendMessage(WM_COMMAND, kShowAllColumnsCommand, 0);
  EXPECT_TRUE(list.Column(1)->visible);
  // Choosing a visible column's entry hides it.
  header->SendMessage(WM_COMMAND, 3000, 0);
  EXPECT_FALSE(list.Column(0)->visible);
}

TEST(SortArrows, RowsOfATwentyTwoPixelHeader) {
  const std::vector<ArrowRow> up = SortArrowRows(22, 50, TRUE);
  const std::vector<ArrowRow> down = SortArrowRows(22, 50, FALSE);
  // Row 0 is the wide base in both directions. The upward arrow runs from y 5 to its tip at 2, the
  // downward one from 3 to its tip at 6.
  const int widths[4] = {7, 5, 3, 1};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(up[i].y, 5 - i);
    EXPECT_EQ(down[i].y, 3 + i);
    EXPECT_EQ(up[i].right - up[i].left, widths[i]);
    EXPECT_EQ(down[i].right - down[i].left, widths[i]);
  }
}

}  // namespace
