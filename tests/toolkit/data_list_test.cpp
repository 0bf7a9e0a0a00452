// Data lists: stored column layouts, sorting, hidden columns, cut cells and the helpers that
// fill a data list from a string list.
#include <gtest/gtest.h>

#include "list_support.h"
#include "platform/afx/cstringlist.h"
#include "settings/registry_access.h"
#include "support/temp_dir.h"
#include "toolkit/column_header.h"
#include "toolkit/data_list_format.h"

namespace {

using list_test::ListTest;

// Gives each test a list whose settings go to a folder of its own. The tests call Make and then
// Init themselves, so they can set options or rows in between.
class DataListTest : public ListTest {
 protected:
  void SetUp() override {
    IsolateEnvironment(dir_);
    ListTest::SetUp();
  }
  // Three columns 0..2 titled A, B, C; the stored value is written first when given.
  void Make(const char* stored = nullptr) { Make(list, stored); }
  // Stores the layout under the name that belongs to FormatId 12. This must come before Init,
  // which takes the layout over. Without a stored text the FormatId is left alone.
  void Make(WDataListBox& target, const char* stored) {
    target.mode = 1;
    CreateList(target, 40);
    target.SetColumnTitles("A\tB\tC");
    if (stored) {
      target.FormatId = 12;
      WriteParSetRegistryString(0, "Format", "WDataListBox_0012", stored, FALSE);
    }
  }
  // Column ids from left to right; ids stay with their columns when these move.
  static std::vector<int> Order(const WDataListBox& of) {
    std::vector<int> ids;
    for (int p = 0; p < of.ColumnCount(); ++p) ids.push_back(of.Column(p)->id);
    return ids;
  }
  std::vector<int> Order() const { return Order(list); }
  std::vector<std::string> Column0() const {
    std::vector<std::string> cells;
    for (int i = 0; i < list.GetCount(); ++i) cells.emplace_back(list.CellText(i, 0));
    return cells;
  }
  TempDir dir_;
  WDataListBox list;
};

TEST(DataListFormat, ValueNameHasFourDigits) {
  EXPECT_STREQ(ListFormatValueName(12), "WDataListBox_0012");
  EXPECT_STREQ(ListFormatValueName(12345), "WDataListBox_12345");
}

// Columns that the text does not name follow in their usual order, and widths are held between 15
// and 500. A minus hides a column. An unknown column ends the reading and drops the stored order,
// but keeps widths read before it: "+1,40;+2,60;-9,10" still gives 40 and 60, while "-7,50;+1,20"
// changes nothing. Empty items are skipped, and an item without a width keeps 100.
TEST_F(DataListTest, StoredFormatsGiveOrderWidthsAndVisibility) {
  struct Case {
    const char* stored;
    std::vector<int> order;
    std::vector<int> widthsById;
    std::vector<BOOL> visibleById;
  } cases[] = {
      {"+2,80;+0,300", {2, 0, 1}, {300, 100, 80}, {TRUE, TRUE, TRUE}},
      {"-7,50;+1,20", {0, 1, 2}, {100, 100, 100}, {TRUE, TRUE, TRUE}},
      {"+0,900;-1,3", {0, 1, 2}, {500, 15, 100}, {TRUE, FALSE, TRUE}},
      {"+1,40;+2,60;-9,10", {0, 1, 2}, {100, 40, 60}, {TRUE, TRUE, TRUE}},
      // A column named twice keeps its first place.
      {"+1,50;+1,70;+0,60", {1, 0, 2}, {60, 50, 100}, {TRUE, TRUE, TRUE}},
      {";;+2;", {2, 0, 1}, {100, 100, 100}, {TRUE, TRUE, TRUE}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    // Each case needs a new list, and Make overwrites the stored value, so nothing carries over
    // from the case before.
    WDataListBox fresh;
    Make(fresh, c.stored);
    fresh.Init(&dialog);
    EXPECT_EQ(Order(fresh), c.order);
    for (int p = 0; p < 3; ++p) {
      // Column takes a position, while the expected widths and visibility are listed by id, hence
      // the lookup through col.id.
      const CDataColumn& col = *fresh.Column(p);
      EXPECT_EQ(col.width, c.widthsById[static_cast<size_t>(col.id)]) << col.id;
      EXPECT_EQ(col.visible, c.visibleById[static_cast<size_t>(col.id)]) << col.id;
    }
  }
}

// The size counts only ahead of the column items. "D800" has no comma and is passed over, so the
// "D800,600" after it still counts; of two complete sizes the first wins. Without withSize the
// item is ignored.
TEST(DataListFormat, SizeItemOnlyFirstAndWithAComma) {
  struct Case {
    const char* text;
    BOOL withSize, hasSize;
    int w, h;
  } cases[] = {
      {"+0,100;D800,600", TRUE, FALSE, 0, 0},
      {"D800;D800,600", TRUE, TRUE, 800, 600},
      {"D812,430;+0,70", TRUE, TRUE, 812, 430},
      {"D812,430;+0,70", FALSE, FALSE, 0, 0},
      {"D1,2;D3,4", TRUE, TRUE, 1, 2},
  };
  for (const Case& c : cases) {
    const StoredListFormat f = ParseListFormat(c.text, 3, c.withSize);
    EXPECT_EQ(f.hasSize, c.hasSize) << c.text;
    EXPECT_EQ(f.width, c.w) << c.text;
    EXPECT_EQ(f.height, c.h) << c.text;
  }
}

TEST_F(DataListTest, SizeItemResizesTheDialogAndSavingWritesTheLayout) {
  Make("D800;D330,250;+1,40;-0,60");
  list.Init(&dialog);
  CRect r;
  dialog.GetWindowRect(&r);
  EXPECT_EQ(r.Width(), 330);
  EXPECT_EQ(r.Height(), 250);
  // Destroying the window saves the layout. The incomplete "D800" is gone from the text, and
  // column 2, which was not named, is added with its width of 100.
  list.DestroyWindow();
  EXPECT_STREQ(GetParSetRegistryString(0, "Format", "WDataListBox_0012", ""), "D330,250;+1,40;-0,60;+2,100");
}

TEST_F(DataListTest, HidingTheLastVisibleColumnIsRefused) {
  Make();
  list.Init(&dialog);
  list.ShowColumn(0, FALSE);
  // The header's message carries the column in wParam and 0 for hide in lParam. Column 1 is then
  // the only one left, so the next call must not hide it.
  list.SendMessage(kHeaderShowColumn, 2, 0);
  list.ShowColumn(1, FALSE);
  EXPECT_TRUE(list.Column(1)->visible);
  EXPECT_EQ(list.LastVisiblePosition(), 1);
  list.ShowColumn(2, TRUE);
  EXPECT_EQ(list.LastVisiblePosition(), 2);
}

TEST_F(DataListTest, HeaderClicksSortAscendingDescendingAscending) {
  Make();
  for (const char* row : {"b\t2", "C\t10", "a\t9", "b\t1"}) list.AddRow(row, FALSE);
  list.Init(&dialog);
  list.SetCheck(2, TRUE);  // "a"
  list.SetCurSel(0);       // "b 2"
  // Kept as an item number, because the row's index changes with every sort.
  const int selected = list.GetSelectedNumber();
  // Letter case does not count: "C" sorts after "b".
  const std::vector<std::vector<std::string>> expected = {
      {"a", "b", "b", "C"}, {"C", "b", "b", "a"}, {"a", "b", "b", "C"}};
  for (const auto& want : expected) {
    list.SendMessage(kHeaderTitleClicked, 0, 0);
    EXPECT_EQ(Column0(), want);
  }
  EXPECT_EQ(list.CellText(1, 1), "2");  // ties keep the adding order
  EXPECT_TRUE(list.GetCheck(list.FindItemNumber(2)));
  EXPECT_EQ(list.GetSelectedNumber(), selected);
  // Number 3 is "b 1", the fourth row added, wherever it stands now.
  list.SelectNumber(3);
  EXPECT_EQ(list.GetCurSel(), list.FindItemNumber(3));
  EXPECT_TRUE(list.IsSorted());
  // Sorting by another column clears the first one's state and starts ascending.
  list.SendMessage(kHeaderTitleClicked, 1, 0);
  EXPECT_EQ(list.Column(0)->sortState, 0);
  EXPECT_EQ(list.Column(1)->sortState, 1);
  // Brings back the adding order and leaves the list unsorted.
  list.SortByColumn(-2);
  EXPECT_EQ(Column0(), (std::vector<std::string>{"b", "C", "a", "b"}));
  EXPECT_FALSE(list.IsSorted());
  const auto& messages = dialog.messages;
  // Three clicks on column 0, one on column 1 and the return to the adding order: each tells the
  // owner once.
  EXPECT_EQ(std::count_if(messages.begin(), messages.end(), [](auto& m) { return m.first == kDataListSorted; }), 5);
}

// With digits alone, 9 comes before 10. A single "9a" turns the whole column to text order, which
// gives 10, 100, 9, 9a. An empty cell comes first.
TEST_F(DataListTest, DigitColumnsSortByValueUntilOneCellIsText) {
  struct Case {
    std::vector<const char*> cells;
    std::vector<std::string> sorted;
  } cases[] = {
      {{"10", "9", "100"}, {"9", "10", "100"}},
      {{"10", "9", "100", "9a"}, {"10", "100", "9", "9a"}},
      {{"007", "", "70"}, {"", "007", "70"}},
  };
  Make();
  list.Init(&dialog);
  for (const Case& c : cases) {
    list.RemoveAllRows();
    for (const char* cell : c.cells) list.AddRow(cell, FALSE);
    // Without this reset the next sort of the same column would turn to descending.
    list.Column(0)->sortState = 0;
    list.SortByColumn(0);
    EXPECT_EQ(Column0(), c.sorted);
  }
}

TEST_F(DataListTest, FixedLastLineStaysLastWithoutCheckBox) {
  list.LastLineFixed = TRUE;
  Make();
  for (const char* row : {"b", "a", "c", "Total"}) list.AddRow(row, TRUE);
  list.Init(&dialog);
  EXPECT_FALSE(list.HasCheckBox(3));
  EXPECT_TRUE(list.HasCheckBox(2));
  // The second sort below reverses the other rows, but "Total" stays last, and row 3 still has no
  // check box.
  list.SortByColumn(0);
  EXPECT_EQ(Column0(), (std::vector<std::string>{"a", "b", "c", "Total"}));
  list.SortByColumn(0);
  EXPECT_EQ(Column0(), (std::vector<std::string>{"c", "b", "a", "Total"}));
  EXPECT_FALSE(list.HasCheckBox(3));
}

TEST_F(DataListTest, CutCellShowsDotsAndItsWholeTextInTheBubble) {
  Make();
  list.SetColumnWidth(0, 40);
  const char* wide = "a rather long cell text that cannot fit";
  list.AddRow((std::string(wide) + "\tshort").c_str(), FALSE);
  list.Init(&dialog);
  // The fitted text is what is drawn in place of a cell that is too wide; it is empty when the
  // cell fits as it is.
  const std::string fitted(list.FittedText(0, 0));
  EXPECT_NE(fitted.find("..."), std::string::npos);
  EXPECT_TRUE(list.FittedText(0, 1).IsEmpty());
  QTest::mouseMove(Viewport(list), At(list, 0, list.Column(0)->x + 10));
  EXPECT_STREQ(list.directText, wide);
  QTest::mouseMove(Viewport(list), At(list, 0, list.Column(1)->x + 10));
  // Over a cell that fits, the bubble text is a single blank, not an empty string.
  EXPECT_STREQ(list.directText, " ");
}

TEST_F(DataListTest, WidthsAreClampedOnlyBySetColumnWidth) {
  Make();
  list.AddRow("x\ty\tz", FALSE);
  list.Init(&dialog);
  list.SetColumnWidth(0, 900);
  EXPECT_EQ(list.Column(0)->width, 500);
  // This call takes 700 although SetColumnWidth stops at 500, and it moves the following columns
  // at once.
  list.SetColumnWidthAndLayout(0, 700);
  EXPECT_EQ(list.Column(0)->width, 700);
  EXPECT_EQ(list.Column(1)->x, list.Column(0)->x + 700);
  // There is no tab in this text, so it is one long title for column 0. The automatic width may
  // pass 500 too.
  list.SetColumnTitles("A title far wider than five hundred pixels, A title far wider than five hundred pixels, "
                       "A title far wider than five hundred pixels");
  list.AutoSizeColumns();
  EXPECT_GT(list.Column(0)->width, 500);
}

TEST_F(DataListTest, MovedColumnsKeepTheirCells) {
  Make();
  list.AddRow("x\ty\tz", FALSE);
  list.Init(&dialog);
  // Moves the column at position 0 to position 2. The starts are worked out again, 22 and then
  // steps of 100, so the last one is at 222.
  list.SendMessage(kHeaderColumnMoved, 0, 2);
  EXPECT_EQ(Order(), (std::vector<int>{1, 2, 0}));
  EXPECT_EQ(list.Column(0)->x, 22);
  EXPECT_EQ(list.Column(2)->x, 222);
  // Cells are asked for by column id, not by position, so "x" is still found through the moved
  // column.
  EXPECT_EQ(list.CellText(0, list.Column(2)->id), "x");
}

TEST_F(DataListTest, OwnerHearsEachSelectionChangeOnce) {
  Make();
  for (const char* row : {"a", "b", "c", "d"}) list.AddRow(row, TRUE);
  list.Init(&dialog);
  list.stripOnly = TRUE;  // clicks on the text select
  // Counts the notices the dialog has recorded so far; the total grows through the test and is not
  // reset.
  auto selectionNotices = [this] {
    return std::count_if(dialog.messages.begin(), dialog.messages.end(),
                         [](auto& m) { return m.first == kDataListSelectionChanged; });
  };
  Click(list, 1, 100);
  // A second click on the selected row changes nothing, so it must send no further notice.
  Click(list, 1, 100);
  EXPECT_EQ(selectionNotices(), 1);
  // The data list's own selection handling takes no check states along a Shift range.
  Click(list, 3, 100, Qt::ShiftModifier);
  EXPECT_EQ(selectionNotices(), 2);
  EXPECT_TRUE(Checks().empty());
}

TEST_F(DataListTest, StringListBecomesOneRowPerString) {
  Make();
  CStringList strings;
  for (const char* s : {"one\t1", "two\t2", "three\t3"}) strings.AddTail(s);
  // Tabs split each string into cells, as with AddRow. The rows keep the order of the strings, are
  // unchecked, and get their place in the list, from 0, as item number.
  AddStringListToDataListBox(list, strings);
  list.Init(&dialog);
  EXPECT_EQ(list.GetCount(), 3);
  EXPECT_EQ(list.CellText(2, 1), "3");
  EXPECT_FALSE(list.GetCheck(0));
  EXPECT_EQ(list.GetItemNumber(2), 2);
}

}  // namespace
