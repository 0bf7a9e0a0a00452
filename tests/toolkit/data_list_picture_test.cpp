// Pictures of a data list: check boxes, marks, a sorted and a hidden column; a header drag.
#include <gtest/gtest.h>

#include "list_support.h"
#include "support/temp_dir.h"
#include "toolkit/column_header.h"
#include "ui/screenshot.h"

namespace {

// Fills a list with one row for each look: a checked one, a marked one, and one that is dimmed
// with its check box disabled. The rows are fixed text, so the picture does not depend on the day
// or the machine's files.
class DataListPictureTest : public list_test::ListTest {
 protected:
  void SetUp() override {
    IsolateEnvironment(dir_);
    ListTest::SetUp();
    for (int id : {1060, 1064, 1063, 1061, 1062, 1239, 1}) {
      if (CWnd* control = dialog.GetDlgItem(id)) control->ShowWindow(SW_HIDE);
    }
    dialog.MoveWindow(0, 0, 440, 280);
    list.AlternateShading = TRUE;
    CreateList(list, 40);
    list.SetColumnTitles("Name\tSize\tKind\tDate");
    list.SetColumnWidth(0, 130);
    list.SetColumnWidth(1, 60);
    const char* rows[] = {"report.txt\t1200\ttext\t2026-12-01", "a much longer file name that is cut.doc\t35\tword\t2026-11-30",
                          "photo.jpg\t880000\timage\t2026-10-02", "notes.md\t7\ttext\t2026-12-13",
                          "backup.zip\t120000\tarchive\t2026-09-09"};
    for (const char* row : rows) list.AddRow(row, FALSE);
    list.SetColumnRightAlign(1, TRUE);
    list.Init(&dialog);
    // Still in adding order here: row 2 is photo.jpg and row 4 is backup.zip.
    list.SetCheck(0, TRUE);
    list.SetItemMark(2, TRUE);
    list.SetCheckDisabled(4, TRUE);
    list.SetItemDimmed(4, TRUE);
  }
  TempDir dir_;
  WDataListBox list;
};

TEST_F(DataListPictureTest, CheckBoxesMarksSortedAndHiddenColumns) {
  list.ShowColumn(2, FALSE);
  list.SortByColumn(1);
  // Selects by item number, which counts from 0 in adding order and survives the sort. Number 3 is
  // notes.md, whose size of 7 puts it on the first line.
  list.SelectNumber(3);
  ui_test::ProcessEvents();
  const ui_test::ScreenshotResult shot = ui_test::SaveScreenshot(dialog.GetWidget(), "toolkit_data_list");
  EXPECT_NE(shot.check, ui_test::PictureCheck::kDiffers) << shot.details;
}

TEST_F(DataListPictureTest, HeaderDragShowsTheOutlineAndTheDropPlace) {
  QWidget* w = list.Header()->GetWidget();
  QTest::mouseMove(w, QPoint(60, 10));
  QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, QPoint(60, 10));
  QTest::mouseMove(w, QPoint(80, 10));
  QTest::mouseMove(w, QPoint(170, 10));
  ui_test::ProcessEvents();
  // Column 1 covers 152 to 212, so a mouse at 170 is inside it and the drop place is the boundary
  // after it.
  EXPECT_EQ(list.Header()->insertionPosition, 2);
  const ui_test::ScreenshotResult shot = ui_test::SaveScreenshot(dialog.GetWidget(), "toolkit_header_drag");
  EXPECT_NE(shot.check, ui_test::PictureCheck::kDiffers) << shot.details;
  // The picture is taken with the button still down; the release then ends the drag before the
  // windows go.
  QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, QPoint(170, 10));
}

}  // namespace
