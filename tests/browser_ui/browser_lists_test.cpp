// The browser's list controls on their own: the file list's orders, selection rules and keys,
// the version list's rows and kinds, the tree's fill with its thread.
#include <QTest>
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "browser/index_test_support.h"
#include "browser/presence_passes.h"
#include "browser/reader_support.h"
#include "browser_ui/browser_list_controls.h"
#include "platform/ui/input.h"
#include "platform/ui/window_messages.h"
#include "ui/gui_test.h"
#include "ui/screenshot.h"

using idxtest::Day;
using idxtest::Min;

namespace {

constexpr DWORD kFrame = 0x80CF0000;

// Gives the control under test a real, visible parent window. A derived fixture calls this SetUp
// first and creates its control in the frame afterwards; in TearDown it lets go of what must not
// outlive the frame before calling the base.
class ListsTest : public ui_test::GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    platform::ui::ResetKeyState();
    // A row is 17 pixels high, so the frame has the height of 20 rows plus 60 pixels to spare for
    // the file list that fills its upper part.
    ASSERT_TRUE(frame.Create(nullptr, "lists", kFrame, CRect(0, 0, 700, 17 * 20 + 60), nullptr, 0));
    frame.ShowWindow(SW_SHOW);
  }
  void TearDown() override {
    // TearDown runs even when an assertion in SetUp failed, so the window may not exist here.
    if (frame.GetSafeHwnd()) frame.DestroyWindow();
    GuiTest::TearDown();
  }
  CWnd frame;
};

// ---- File list

class FileListTest : public ListsTest {
 protected:
  void SetUp() override {
    ListsTest::SetUp();
    // Room for exactly 20 rows.
    ASSERT_TRUE(list.Create(&frame, CRect(0, 0, 400, 17 * 20), 53));
    // Counts the reports to the owner. Filling may add to the count too, so a test that needs
    // exact numbers sets it to 0 after the fill or compares with an earlier value.
    list.onSelectionChanged = [this] { ++changes; };
  }
  void FillNumbered(int n) {
    std::vector<FileRow> rows;
    // The leading zero makes the order by name equal the order by number for up to 100 rows (f05
    // before f10), so a row's index is also the number in its name.
    for (int i = 0; i < n; ++i) rows.push_back({"f" + std::string(i < 10 ? "0" : "") + std::to_string(i), false});
    list.Fill(rows, std::vector<bool>(rows.size(), false));
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    for (const FileRow& r : list.Rows()) out.push_back(r.Name);
    return out;
  }
  // Sends a mouse message straight to the list, at a point 5 pixels below the top edge of the row.
  // The row is counted from the top of the view, so it equals the row's index only while the list
  // is not scrolled.
  void Press(UINT message, int row, UINT flags = 0) {
    list.SendMessage(message, flags, MAKELPARAM(40, row * 17 + 5));
  }
  BrowserFileList list;
  int changes = 0;
};

// Directories come first in both directions and are ordered among themselves. Turning the
// direction reverses ties by time (b.txt, c becomes c, b.txt), but ties by size stay in ascending
// name order: a.doc comes before b.txt in both size orders. A name without an extension, such as
// c, counts as the lowest type.
TEST_F(FileListTest, EightOrdersKeepDirectoriesFirst) {
  const std::vector<FileRow> rows = {
      {"b.txt", false, Min(2026, 3, 1), 300}, {"A.doc", false, Min(2026, 1, 1), 100}, {"a.doc", false, Min(2026, 2, 1), 300},
      {"c", false, Min(2026, 3, 1), 50},      {"zdir", true, Min(2026, 1, 5), 0},     {"Adir", true, Min(2026, 4, 5), 0},
  };
  const struct {
    int mode;
    std::vector<std::string> order;
  } cases[] = {
      {kSortNameUp, {"Adir", "zdir", "A.doc", "a.doc", "b.txt", "c"}},
      {kSortNameDown, {"zdir", "Adir", "c", "b.txt", "a.doc", "A.doc"}},
      {kSortTypeUp, {"Adir", "zdir", "c", "A.doc", "a.doc", "b.txt"}},
      {kSortTypeDown, {"zdir", "Adir", "b.txt", "a.doc", "A.doc", "c"}},
      {kSortTimeUp, {"zdir", "Adir", "A.doc", "a.doc", "b.txt", "c"}},
      {kSortTimeDown, {"Adir", "zdir", "c", "b.txt", "a.doc", "A.doc"}},
      // Directories have no size: they go by name. Equal sizes go by name.
      {kSortSizeUp, {"Adir", "zdir", "c", "A.doc", "a.doc", "b.txt"}},
      {kSortSizeDown, {"Adir", "zdir", "a.doc", "b.txt", "A.doc", "c"}},
  };
  for (const auto& c : cases) {
    list.SetSortMode(c.mode);
    // The same unsorted rows go in for each mode, so the order read back comes from this mode
    // alone and not from the sort before it.
    list.Fill(rows, std::vector<bool>(rows.size(), false));
    EXPECT_EQ(Names(), c.order) << "mode " << c.mode;
  }
  // Re-sorting keeps each row's selection and mark.
  list.SetSortMode(kSortNameUp);
  list.Fill(rows, {true, false, false, false, false, false});
  // States are given in display order, not in the order of the rows passed to Fill. Of the values
  // used here only 2 counts as selected, which is why b.txt alone is expected below although A.doc
  // has 3.
  list.SetStates({0, 0, 3, 1, 2, 1});  // Adir zdir A.doc a.doc b.txt c
  list.SetSortMode(kSortSizeDown);
  EXPECT_EQ(list.SelectedRows().size(), 1u);
  EXPECT_EQ(list.SelectedRows().front().Name, "b.txt");
  // In the new order Adir, zdir, a.doc, b.txt, A.doc, c the states must have moved along with
  // their rows: a.doc went from index 3 to 2 and A.doc from 2 to 4.
  EXPECT_EQ(list.State(2), 1);  // a.doc
  EXPECT_EQ(list.State(4), 3);  // A.doc
}

// The distance decides before the direction. With rows 1 and 8 selected and a click on 5 the
// distances are 4 and 3, so 5 to 8 are joined and row 1 merely stays selected. With nothing
// selected the clicked row is not selected either, yet it still becomes the focus row.
TEST_F(FileListTest, ShiftClickJoinsTheNearestSelectedRowAboveFirst) {
  const struct {
    std::vector<int> selected;
    int clicked;
    std::vector<int> after;
  } cases[] = {
      {{1, 8}, 5, {1, 5, 6, 7, 8}},       // the one below is nearer
      {{2, 8}, 5, {2, 3, 4, 5, 8}},       // equal distance: the row above wins
      {{9}, 3, {3, 4, 5, 6, 7, 8, 9}},    // only below
      {{}, 4, {}},                        // nothing to join
  };
  for (const auto& c : cases) {
    // The refill must also clear the selection: rows 1, 6 and 7 left from the first case would
    // show up in the result of the second.
    FillNumbered(12);
    for (int r : c.selected) list.SetSel(r, TRUE);
    Press(WM_LBUTTONDOWN, c.clicked, MK_SHIFT);
    Press(WM_LBUTTONUP, c.clicked, MK_SHIFT);
    EXPECT_EQ(list.SelectedIndexes(), c.after) << "clicked " << c.clicked;
    EXPECT_EQ(list.FocusRow(), c.clicked);
  }
}

TEST_F(FileListTest, DragSelectsAndCtrlDragDeselects) {
  FillNumbered(10);
  // Drops whatever the fill reported, so that the drag is counted alone.
  changes = 0;
  Press(WM_LBUTTONDOWN, 2);
  // The mouse jumps from row 2 to row 5 without a message for the rows between, as a fast drag
  // does; rows 3 and 4 must be selected all the same.
  list.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(40, 5 * 17 + 5));
  Press(WM_LBUTTONUP, 5);
  EXPECT_EQ(list.SelectedIndexes(), (std::vector<int>{2, 3, 4, 5}));
  // One drag over four rows is a single change for the owner, not one per row.
  EXPECT_EQ(changes, 1);
  // The Ctrl drag begins on a selected row and runs upwards, taking 4 and 3 out of 2 to 5 and
  // leaving the two outer rows.
  Press(WM_LBUTTONDOWN, 4, MK_CONTROL);
  list.SendMessage(WM_MOUSEMOVE, MK_LBUTTON | MK_CONTROL, MAKELPARAM(40, 3 * 17 + 5));
  Press(WM_LBUTTONUP, 3, MK_CONTROL);
  EXPECT_EQ(list.SelectedIndexes(), (std::vector<int>{2, 5}));
  // A click on the same row again changes nothing the owner must hear of.
  Press(WM_LBUTTONDOWN, 7);
  Press(WM_LBUTTONUP, 7);
  // Read after the first click on row 7, because that click does change the selection, from 2 and
  // 5 to 7.
  const int before = changes;
  Press(WM_LBUTTONDOWN, 7);
  Press(WM_LBUTTONUP, 7);
  EXPECT_EQ(changes, before);
}

// A page is the 20 rows of the view: from 10 Page Down goes to 30, while from 95 it would pass the
// end and stops at 99. In a list shorter than a page it goes straight to the first or last row.
TEST_F(FileListTest, KeysMoveTheFocusRowAndStopAtTheEnds) {
  const struct {
    int rows;
    int from;
    Qt::Key key;
    int to;
  } cases[] = {
      {5, 0, Qt::Key_PageDown, 4},  {5, 4, Qt::Key_PageUp, 0},    {5, 0, Qt::Key_Up, 0},
      {5, 4, Qt::Key_Down, 4},      {100, 95, Qt::Key_PageDown, 99}, {100, 3, Qt::Key_PageUp, 0},
      {100, 10, Qt::Key_PageDown, 30}, {100, 50, Qt::Key_End, 99}, {100, 50, Qt::Key_Home, 0},
  };
  for (const auto& c : cases) {
    FillNumbered(c.rows);
    // The click puts the focus on row 0 as the known start. It relies on the fill having scrolled
    // back to the top; after a case that ended far down, the check of the starting row below would
    // otherwise fail.
    Press(WM_LBUTTONDOWN, 0);
    Press(WM_LBUTTONUP, 0);
    // The focus row by keys from row 0.
    for (int i = 0; i < c.from; ++i) QTest::keyClick(list.GetWidget(), Qt::Key_Down);
    ASSERT_EQ(list.FocusRow(), c.from);
    QTest::keyClick(list.GetWidget(), c.key);
    EXPECT_EQ(list.FocusRow(), c.to) << c.rows << " rows from " << c.from;
    // A key without Shift takes the selection along, so the new focus row is the single selected
    // one.
    EXPECT_EQ(list.SelectedIndexes(), std::vector<int>{c.to});
    // The focus row is in view.
    EXPECT_GE(c.to, list.GetTopIndex());
    EXPECT_LT(c.to, list.GetTopIndex() + 20);
  }
  // Shift extends from the old focus row.
  FillNumbered(10);
  Press(WM_LBUTTONDOWN, 2);
  Press(WM_LBUTTONUP, 2);
  // Both presses extend from row 2, where the click was. If the second started a new range at row
  // 3, row 2 would be lost.
  QTest::keyClick(list.GetWidget(), Qt::Key_Down, Qt::ShiftModifier);
  QTest::keyClick(list.GetWidget(), Qt::Key_Down, Qt::ShiftModifier);
  EXPECT_EQ(list.SelectedIndexes(), (std::vector<int>{2, 3, 4}));
}

TEST_F(FileListTest, DoubleClickOpensADirectoryOrRecoversTheFileAlone) {
  std::string opened;
  int recovered = 0;
  list.onOpenDirectory = [&](const std::string& name) { opened = name; };
  list.onRecover = [&] { ++recovered; };
  list.Fill({{"sub", true}, {"a.txt", false}, {"b.txt", false}}, {false, true, true});
  // The double-click message is sent without the button messages that normally come before it, so
  // the handler has to find the row by itself. The owner receives the directory's bare name, not a
  // path.
  Press(WM_LBUTTONDBLCLK, 0);
  EXPECT_EQ(opened, "sub");
  EXPECT_EQ(recovered, 0);
  Press(WM_LBUTTONDBLCLK, 2);
  EXPECT_EQ(recovered, 1);
  // Recovery works on the selection, so the row double-clicked must be the one selected row,
  // without the other file.
  EXPECT_EQ(list.SelectedIndexes(), std::vector<int>{2});
}

TEST_F(FileListTest, SelectingByNameIsExact) {
  list.Fill({{"A.txt", false}, {"a.txt", false}, {"b.txt", false}}, {false, false, true});
  EXPECT_TRUE(list.SelectRowByName("a.txt"));
  ASSERT_EQ(list.SelectedRows().size(), 1u);
  EXPECT_EQ(list.SelectedRows().front().Name, "a.txt");
  // Differs from b.txt in case only. A failed search must leave the earlier selection as it was,
  // which the next line checks.
  EXPECT_FALSE(list.SelectRowByName("B.TXT"));
  EXPECT_EQ(list.SelectedRows().front().Name, "a.txt");
}

TEST_F(FileListTest, AHundredThousandRowsPaintOnlyThoseInView) {
  std::vector<FileRow> rows;
  // Sizes grow with the number, so no two are equal and descending order puts file0.dat last. The
  // cast is needed because braces do not accept an int variable for an unsigned 64-bit field.
  for (int i = 0; i < 100000; ++i) rows.push_back({"file" + std::to_string(i) + ".dat", false, Min(2026, 1, 1) + i, static_cast<uint64_t>(i) * 1000});
  list.SetSortMode(kSortSizeDown);
  list.SetColumnWidths(200, 110, 80);
  list.Fill(rows, std::vector<bool>(rows.size(), false));
  list.SetFocus();
  QTest::keyClick(list.GetWidget(), Qt::Key_End);
  EXPECT_EQ(list.FocusRow(), 99999);
  EXPECT_EQ(list.Rows().back().Name, "file0.dat");
  // Paints at once instead of queueing the paint, so the count read next belongs to the view at
  // the end of the list.
  list.GetWidget()->repaint();
  // 20 whole rows fit; one more is allowed for a row that is partly in view.
  EXPECT_LE(list.RowsPaintedLastTime(), 21);
  ui_test::SaveScreenshot(list.GetWidget(), "browser_file_list_100000_rows_at_its_end");
}

// ---- Version list

class VersionListTest : public ListsTest {
 protected:
  void SetUp() override {
    ListsTest::SetUp();
    ASSERT_TRUE(list.Create(&frame, CRect(0, 0, 150, 300), 54));
  }
  BrowserVersionList list;
};

// The kinds of a date are bits: 1 for primary, 2 for external, 4 for a full backup. In the first
// case d1 begins as 1 + 4 and gains 2, giving 7; d2 is in the incremental set passed to Reset and
// stays at 2. Adding a date again changes its row instead of making a second one.
TEST_F(VersionListTest, DatesAreOrderedAndKindsOredWithoutALaterFullMark) {
  const DayNumber d1 = Day(2026, 1, 1), d2 = Day(2026, 2, 1), d3 = Day(2026, 3, 1);
  const struct {
    bool ascending;
    bool haveSource;
    std::vector<std::pair<DayNumber, bool>> added;
    std::vector<DayNumber> dates;
    std::vector<int> kinds;
  } cases[] = {
      // d2 is incremental: no full-backup mark.
      {false, true, {{d1, false}, {d3, false}, {d2, true}, {d1, true}}, {d3, d2, d1}, {5, 2, 7}},
      {true, true, {{d3, true}, {d1, false}, {d2, false}, {d2, false}}, {d1, d2, d3}, {5, 1, 6}},
      // Without a source path a row has no kinds; a later addition adds its medium only.
      {false, false, {{d1, false}, {d1, true}, {d2, true}}, {d2, d1}, {0, 2}},
  };
  for (const auto& c : cases) {
    list.SetAscending(c.ascending);
    list.Reset(c.haveSource, {d2});
    for (const auto& [date, external] : c.added) list.AddDate(date, external);
    std::vector<DayNumber> dates;
    std::vector<int> kinds;
    for (int i = 0; i < list.Count(); ++i) {
      dates.push_back(list.Date(i));
      kinds.push_back(list.Kinds(i));
    }
    EXPECT_EQ(dates, c.dates);
    EXPECT_EQ(kinds, c.kinds);
    // The rows of the control and the list's own records must stay equal in number, since both are
    // addressed by the same index.
    EXPECT_EQ(list.GetCount(), list.Count());
  }
  list.Reset(false, {});
  list.AddDate(d1, false);
  list.Reset(false, {});  // the row of a date without kinds
  list.AddDate(d1, false);
  // Were the row from before the second Reset still there, this addition would count as a later
  // one and give 1 instead of 0.
  EXPECT_EQ(list.Kinds(0), 0);
  list.Reset(true, {});
  list.AddDate(d1, false);
  list.AddDate(d1, true);
  EXPECT_EQ(list.Kinds(0), 7);
  EXPECT_EQ(BrowserVersionList::KindPicture(7), 1302u);
  EXPECT_EQ(BrowserVersionList::KindPicture(3), 1303u);
  // The full-backup bit without a medium has no picture, and 0 stands for none.
  EXPECT_EQ(BrowserVersionList::KindPicture(4), 0u);
}

// The newest date is the first row in descending order and the last in ascending order, so the
// default has to be found by date and not by position.
TEST_F(VersionListTest, DefaultIsTheNewestDateAndSelectionByTextIsExact) {
  const DayNumber d1 = Day(2026, 1, 1), d2 = Day(2026, 2, 1);
  for (bool ascending : {false, true}) {
    list.SetAscending(ascending);
    list.Reset(true, {});
    list.SelectDefault();
    // An empty list has nothing to choose. On the second pass this also shows that Reset dropped
    // the selection left by the first.
    EXPECT_EQ(list.Selected(), -1);
    list.AddDate(d1, false);
    list.AddDate(d2, false);
    list.SelectDefault();
    // Starts as a date that is not in the list, so a call that fails to fill it in cannot pass by
    // chance.
    DayNumber chosen = kDay1980;
    ASSERT_TRUE(list.SelectedDate(&chosen));
    EXPECT_EQ(chosen, d2) << ascending;
    // A date not shown leaves the selection as it is.
    EXPECT_FALSE(list.SelectByText("2026-03-01"));
    EXPECT_TRUE(list.SelectedDate(&chosen));
    EXPECT_EQ(chosen, d2);
    EXPECT_TRUE(list.SelectByText("2026-01-01"));
    EXPECT_TRUE(list.SelectedDate(&chosen));
    EXPECT_EQ(chosen, d1);
    // A selection stays when asked for the default.
    list.SelectDefault();
    EXPECT_TRUE(list.SelectedDate(&chosen));
    EXPECT_EQ(chosen, d1);
  }
}

// ---- Directory tree

class TreeTest : public ListsTest {
 protected:
  void SetUp() override {
    ListsTest::SetUp();
    filter.From = Day(2026, 1, 1);
    filter.To = Day(2026, 12, 31);
  }
  void TearDown() override {
    // The tree goes first: its thread works on the index and the state, and its window is a child
    // of the frame that the base destroys next.
    tree.reset();
    ListsTest::TearDown();
  }
  // A source path with `wide` subdirectories below "wide" and `narrow` below "narrow", each
  // holding one file and a subdirectory of its own with a file.
  void Build(int wide, int narrow) {
    // The editor is held until Build returns, and a reader on another thread waits for that long.
    // Build therefore has to finish before a fill is started.
    auto ed = index->Edit();
    const DirId root = ed.FindOrCreateRoot("C:\\src\\");
    const auto file = [&](DirId dir) {
      const FileId f = ed.FindOrCreateFileNode(dir, "f.txt");
      ed.File(f).PresenceRanges = {{Day(2026, 3, 1), kLastDay}};
      ed.InsertVersion(f, idxtest::Add(ed, f, 0, Day(2026, 3, 1), Min(2026, 2, 28)));
    };
    file(root);
    for (const auto& [name, n] : {std::pair<const char*, int>{"wide", wide}, {"narrow", narrow}}) {
      const DirId parent = ed.FindOrCreateDirNode(root, name);
      for (int i = 0; i < n; ++i) {
        // Counting from 100 gives names of equal length, so they sort in order of number; d105 is
        // the sixth.
        const DirId d = ed.FindOrCreateDirNode(parent, "d" + std::to_string(100 + i));
        file(d);
        // Every numbered directory thus adds two items to the tree, itself and its inner one,
        // which is where the factor 2 in the expected counts comes from.
        file(ed.FindOrCreateDirNode(d, "inner"));
      }
    }
    ed.Presence().RecomputeAllPresenceRanges();
  }
  // Binds the tree to the index that exists at this moment, so Build and any replacement of the
  // index come before it.
  void Make() {
    tree = std::make_unique<BrowserDirTree>(*index, state);
    ASSERT_TRUE(tree->Create(&frame, CRect(0, 0, 300, 300), 52));
  }
  size_t Shown() const { return tree->ShownPaths().size(); }
  void WaitForThread() {
    // Both conditions are needed: the thread may have ended while its batches still wait for the
    // window. Messages are pumped meanwhile, because the inserts happen on this thread. A timeout
    // ends this helper but not the test that called it.
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return !tree->FillRunning() && !tree->InsertsPending(); }, 60000));
  }

  std::unique_ptr<VersionIndex> index = std::make_unique<VersionIndex>();
  BrowserHost host;
  BrowserState state{host};
  DisplayFilter filter;
  std::unique_ptr<BrowserDirTree> tree;
};

// The limit applies to one directory's subdirectories. With 20 below wide, 7 items are there at
// once: root, wide, narrow and the 4 below narrow; the thread adds the other 40, making 47. When
// the current path leads through wide, all its subdirectories are inserted at once, not just d105.
TEST_F(TreeTest, NineteenSubdirectoriesAtOnceTwentyByTheThreadUnlessOnTheCurrentPath) {
  const struct {
    int wide;
    std::string current;
    size_t atOnce;  // items before the thread ran
  } cases[] = {
      {19, "", 3 + 19 * 2 + 2 * 2},                      // root, wide, narrow, 19 x 2, 2 x 2
      {20, "", 3 + 2 * 2},                               // the 20 are queued
      {20, "C:\\src\\wide\\d105\\inner\\", 3 + 20 * 2 + 2 * 2},  // on the current path: at once
  };
  for (const auto& c : cases) {
    index = std::make_unique<VersionIndex>();
    Build(c.wide, 2);
    Make();
    state.InternalScanRunning = true;  // the thread waits for the scan's end
    tree->FillTree(filter, 0, c.current);
    EXPECT_EQ(Shown(), c.atOnce) << c.wide << " " << c.current;
    if (!c.current.empty()) {
      EXPECT_EQ(tree->SelectedPath(), c.current);
    }
    // Cleared before the wake, so that the thread finds the scan over when it looks again.
    state.InternalScanRunning = false;
    state.Wake();
    WaitForThread();
    EXPECT_EQ(Shown(), 3u + c.wide * 2u + 4u);
    // The next case replaces the index, which this tree still refers to.
    tree.reset();
  }
}

TEST_F(TreeTest, ARefreshWhileTheThreadWaitsStartsANewOne) {
  Build(25, 0);
  Make();
  state.InternalScanRunning = true;
  tree->FillTree(filter, 0, "");
  EXPECT_TRUE(tree->FillRunning());
  const int first = tree->Generation();
  tree->FillTree(filter, 0, "");  // stops the waiting thread at once
  EXPECT_FALSE(tree->Stuck());
  // The generation tells the fills apart; a batch that carries an older one no longer belongs to
  // the tree shown.
  EXPECT_EQ(tree->Generation(), first + 1);
  EXPECT_TRUE(tree->FillRunning());
  state.InternalScanRunning = false;
  state.Wake();
  WaitForThread();
  // Narrow is empty here and does not appear, so the 2 stands for the root and wide.
  EXPECT_EQ(Shown(), 2u + 25u * 2u);
  EXPECT_EQ(tree->DroppedBatches(), 0);
  // Batches that wait for the window while a refill comes are dropped; the new thread's count.
  tree->FillTree(filter, 0, "");
  while (tree->FillRunning()) std::this_thread::yield();
  // The loop above pumps no messages, so the finished thread's batch still waits and is not in
  // this number. The next fill makes it outdated: it is counted as dropped, and the new thread's
  // batch is the one delivered.
  const int delivered = tree->DeliveredBatches();
  tree->FillTree(filter, 0, "");
  WaitForThread();
  EXPECT_EQ(tree->DroppedBatches(), 1);
  EXPECT_EQ(tree->DeliveredBatches(), delivered + 1);
  EXPECT_EQ(Shown(), 2u + 25u * 2u);
}

TEST_F(TreeTest, AThreadBusyOverFiveSecondsNeverWritesIntoTheNewerTree) {
  Build(30, 0);
  Make();
  state.InternalScanRunning = true;
  tree->FillTree(filter, 0, "");
  // An editor holds the index: the thread, once it reads, stays blocked until the tree gave up
  // waiting for it.
  std::promise<void> locked;
  // Keeps the editor until the tree has given up on its thread. The fill below needs the index
  // too, so it must report being stuck before it reads, or both would wait for each other.
  std::thread holder([&] {
    auto ed = index->Edit();
    locked.set_value();
    while (!tree->Stuck()) std::this_thread::yield();
  });
  // The scan may end only after the editor is held; otherwise the thread could read the whole
  // index before it is blocked.
  locked.get_future().wait();
  state.InternalScanRunning = false;
  state.Wake();
  while (tree->ReadsStarted() == 0) std::this_thread::yield();
  tree->FillTree(filter, 0, "");  // waits 5 s for the thread, then fills alone
  holder.join();
  EXPECT_TRUE(tree->Stuck());
  const size_t whole = 2u + 30u * 2u;
  EXPECT_EQ(Shown(), whole);
  // The old thread ends without touching the newer tree; later fills need no thread.
  ASSERT_TRUE(platform::ui::PumpUntil([&] { return !tree->FillRunning(); }, 60000));
  // Gives a batch posted by the old thread the chance to arrive, so that the checks below would
  // notice it.
  ui_test::ProcessEvents();
  EXPECT_EQ(Shown(), whole);
  EXPECT_EQ(tree->DeliveredBatches(), 0);
  tree->FillTree(filter, 0, "");
  // Once stuck, the tree fills on the calling thread, so even the 30 subdirectories are there when
  // the call returns.
  EXPECT_FALSE(tree->FillRunning());
  EXPECT_EQ(Shown(), whole);
}

TEST(SortNodes, EqualUpperCaseNamesEndReversed) {
  std::vector<std::pair<std::string, int>> nodes = {{"b", 1}, {"A", 2}, {"a", 3}, {"B", 4}, {"_x", 5}, {"c", 6}};
  // The underscore shows which case is compared: its byte lies above the capital letters but below
  // the small ones, so with lower-cased names _x would come first instead of last.
  SortNodesByName(nodes);
  std::vector<int> order;
  for (const auto& n : nodes) order.push_back(n.second);
  // Upper-cased bytes: A(2,3) B(1,4) C _X; equal ones in reverse of their first order.
  EXPECT_EQ(order, (std::vector<int>{3, 2, 4, 1, 6, 5}));
}

TEST_F(TreeTest, BubbleOfASourcePathNamesItsJobs) {
  Build(1, 0);
  Make();
  // Answers for whatever path it is asked about, so the empty bubble of the child below comes from
  // the tree and not from a lack of names. The first two jobs get a line each and the rest share
  // the third.
  tree->jobNamesOf = [](const std::string&) { return std::vector<std::string>{"one", "two", "three", "four", "five"}; };
  tree->FillTree(filter, 0, "");
  const HTREEITEM root = tree->GetRootItem();
  EXPECT_EQ(tree->BubbleLines(root), (std::vector<std::string>{"\"one\"", "\"two\"", "\"three\", \"four\", \"five\""}));
  EXPECT_TRUE(tree->BubbleLines(tree->GetChildItem(root)).empty());
}

}  // namespace
