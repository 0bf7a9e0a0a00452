/*
 * Runs the viewer's frame on files written to a temporary directory and checks text, caret, mark,
 * scroll position, clipboard, title and messages. Open builds the window, keys and mouse events go
 * to the text view or its viewport, and the tests read the result back through View() and Edit().
 * Some tests change the file on disk after Open and then update, to see what a re-read does to
 * text and mark. Positions are offsets into the shown text, where a line end counts as one
 * character; Lines() turns them into rows and back.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPrinter>
#include <QScrollBar>
#include <QTest>
#include <cstdio>
#include <fstream>

#include "support/run_tool.h"
#include "toolkit/help_topics.h"
#include "ui/screenshot.h"
#include "viewer_fixture.h"

namespace {

using viewer_test::SampleLog;
using viewer_test::ViewerTest;

// The temporary stream is closed at the end of the statement, so the text is in the file before
// the viewer re-reads it.
void Append(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::app) << text; }

TEST_F(ViewerTest, OpensALogAtItsEndInAFixedFont) {
  const std::string path = dir_.WriteFile("Copy Log.txt", SampleLog(200));
  ASSERT_TRUE(Open(path));
  CString title;
  frame_->GetWindowText(title);
  EXPECT_EQ(std::string(title), "Copy Log.txt - Chronoarchive File Viewer (ParSet 2)");
  EXPECT_EQ(frame_->HelpTopic(), 1268);
  EXPECT_EQ(AppHelpContexts().HelpDialogId, 1268);
  long start = -1, end = -1;
  View().GetSel(start, end);
  EXPECT_EQ(start, Size());
  EXPECT_EQ(end, Size());
  EXPECT_EQ(Edit()->font().family().toStdString(), "Liberation Mono");
  EXPECT_TRUE(Shown().endsWith("line 200\n"));
  EXPECT_EQ(Edit()->Lines().RowCount(), 201) << "200 lines and the empty one after the last line end";
  EXPECT_EQ(Edit()->FirstVisibleRow() + Edit()->VisibleRows(), 201) << "the end is in view";
  const ui_test::ScreenshotResult shot = ui_test::SaveScreenshot(frame_->GetWidget(), "logview_at_end");
  EXPECT_NE(shot.check, ui_test::PictureCheck::kDiffers) << shot.details;

  // Without a topic the frame takes the default one, without a set the title has none.
  frame_->DestroyWindow();
  ASSERT_TRUE(Open(path, {"0"}));
  frame_->GetWindowText(title);
  EXPECT_EQ(std::string(title), "Copy Log.txt - Chronoarchive File Viewer");
  EXPECT_EQ(frame_->HelpTopic(), 3841);
}

TEST_F(ViewerTest, KeysMoveMarkAndCopyButNeverChangeTheText) {
  const std::string path = dir_.WriteFile("copy.log", SampleLog(40));
  ASSERT_TRUE(Open(path));
  const QString before = Shown();
  LogTextView* edit = Edit();
  // Serves two checks: the paste keys must not bring this text into the view, and Ctrl+X must not
  // replace it on the clipboard.
  QApplication::clipboard()->setText("pasted");
  View().SetSel(0, 0);
  QTest::keyClicks(edit, "typed");
  QTest::keyClick(edit, Qt::Key_Backspace);
  QTest::keyClick(edit, Qt::Key_Delete);
  QTest::keyClick(edit, Qt::Key_Delete, Qt::ShiftModifier);
  QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
  QTest::keyClick(edit, Qt::Key_Insert, Qt::ShiftModifier);
  QTest::keyClick(edit, Qt::Key_Return);
  QTest::keyClick(edit, Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(Shown(), before);
  EXPECT_EQ(QApplication::clipboard()->text(), "pasted");

  // Down to line 3, then three lines marked and copied.
  QTest::keyClick(edit, Qt::Key_Down);
  QTest::keyClick(edit, Qt::Key_Down);
  for (int i = 0; i < 3; ++i) QTest::keyClick(edit, Qt::Key_Down, Qt::ShiftModifier);
  QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier);
  const QStringList lines = before.split('\n');
  // Two Down keys put the caret at the start of row 2, counted from 0, and three Shift+Down move
  // it to the start of row 5, so the mark takes in the line end of the third line as well.
  EXPECT_EQ(QApplication::clipboard()->text(), lines[2] + "\n" + lines[3] + "\n" + lines[4] + "\n");
  const ui_test::ScreenshotResult shot = ui_test::SaveScreenshot(frame_->GetWidget(), "logview_marked");
  EXPECT_NE(shot.check, ui_test::PictureCheck::kDiffers) << shot.details;

  // Ctrl+Insert copies too; F5 re-reads the grown file and keeps the mark.
  QApplication::clipboard()->clear();
  QTest::keyClick(edit, Qt::Key_Insert, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text().count('\n'), 3);
  long start = 0, end = 0;
  View().GetSel(start, end);
  Append(path, "appended line\r\n");
  QTest::keyClick(edit, Qt::Key_F5);
  EXPECT_TRUE(Shown().endsWith("appended line\n"));
  long start2 = 0, end2 = 0;
  View().GetSel(start2, end2);
  EXPECT_EQ(start2, start);
  EXPECT_EQ(end2, end);
}

// Where row `row`, column `column` of the view lies (a fixed-pitch font, no tabs before it).
QPoint CellPoint(LogTextView* view, long row, double column) {
  // The top margin of 4 pixels scrolls away with the text, so it counts only while row 0 is the
  // first one shown.
  const int top = view->FirstVisibleRow() == 0 ? 4 : 0;
  const double width = QFontMetricsF(view->font()).horizontalAdvance(u'0');
  const long shown = row - view->FirstVisibleRow();
  // Adding half a row aims at the middle of the row. With the view at the top and not scrolled
  // sideways, row 2 and column 5.3 give x = 4 + 5.3 * width and y = 4 + 2.5 * RowHeight().
  return QPoint(static_cast<int>(4 + column * width - view->horizontalScrollBar()->value()),
                static_cast<int>(top + (shown + 0.5) * view->RowHeight()));
}

void Drag(QWidget* viewport, QPoint to) {
  // A move has no causing button, hence NoButton, while LeftButton among the held ones makes it a
  // drag. sendEvent delivers it before returning, so the event can live on the stack.
  QMouseEvent move(QEvent::MouseMove, to, viewport->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(viewport, &move);
}

TEST_F(ViewerTest, TheMouseMarksAndTheViewScrollsToTheCaret) {
  ASSERT_TRUE(Open(dir_.WriteFile("copy.log", SampleLog(300))));
  LogTextView* edit = Edit();
  QWidget* viewport = edit->viewport();
  EXPECT_EQ(edit->FirstVisibleRow(), 301 - edit->VisibleRows()) << "opened at the end";
  const ViewerLineIndex& lines = edit->Lines();

  QTest::keyClick(edit, Qt::Key_Home, Qt::ControlModifier);
  EXPECT_EQ(edit->FirstVisibleRow(), 0);
  QTest::mouseClick(viewport, Qt::LeftButton, {}, CellPoint(edit, 2, 5.3));
  // Column 5.3 is in the left part of its cell, so the caret goes before that character, at offset
  // 5 of the row.
  EXPECT_EQ(edit->SelectionStart(), lines.RowStart(2) + 5);
  EXPECT_EQ(edit->SelectionEnd(), lines.RowStart(2) + 5);
  QTest::mouseClick(viewport, Qt::LeftButton, Qt::ShiftModifier, CellPoint(edit, 4, 10.2));
  EXPECT_EQ(Shown().mid(edit->SelectionStart(), edit->SelectionEnd() - edit->SelectionStart()),
            Shown().mid(lines.RowStart(2) + 5, lines.RowStart(4) + 10 - lines.RowStart(2) - 5));

  // Pressed on row 1 and dragged to row 3; beyond the last column the row's end is taken.
  QTest::mousePress(viewport, Qt::LeftButton, {}, CellPoint(edit, 1, 0.2));
  Drag(viewport, CellPoint(edit, 3, 400));
  QTest::mouseRelease(viewport, Qt::LeftButton, {}, CellPoint(edit, 3, 400));
  EXPECT_EQ(edit->SelectionStart(), lines.RowStart(1));
  EXPECT_EQ(edit->SelectionEnd(), lines.RowEnd(3));
  View().OnEditCopy();
  EXPECT_EQ(QApplication::clipboard()->text(), Shown().mid(lines.RowStart(1), lines.RowEnd(3) - lines.RowStart(1)));

  // A double click marks a word ("line" of the first row).
  QTest::mouseDClick(viewport, Qt::LeftButton, {}, CellPoint(edit, 0, 18.5));
  // The time stamp and the blank after it take columns 0 to 16, so column 18.5 falls inside "line"
  // at 17 to 20.
  EXPECT_EQ(edit->SelectedText(), "line");

  // Page Down shows the next page, the caret one page further down.
  QTest::keyClick(edit, Qt::Key_PageDown);
  // Before the key both the view's top and the caret were on row 0, so one page on both stand at
  // row VisibleRows().
  EXPECT_EQ(edit->FirstVisibleRow(), edit->VisibleRows());
  EXPECT_EQ(lines.RowOf(edit->Caret()), edit->VisibleRows());
  // Dragged below the view, the view follows the caret.
  QTest::mousePress(viewport, Qt::LeftButton, {}, CellPoint(edit, edit->FirstVisibleRow(), 0));
  Drag(viewport, QPoint(10, viewport->height() + 3 * edit->RowHeight()));
  QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(10, viewport->height() + 3 * edit->RowHeight()));
  const long caretRow = lines.RowOf(edit->Caret());
  EXPECT_GE(caretRow, edit->FirstVisibleRow());
  EXPECT_LT(caretRow, edit->FirstVisibleRow() + edit->VisibleRows());
  // Page Down had put the first row at VisibleRows(), so a larger value proves that the drag
  // scrolled the view.
  EXPECT_GT(edit->FirstVisibleRow(), edit->VisibleRows());
}

TEST_F(ViewerTest, LongLinesScrollSidewaysAndTabsKeepTheirColumns) {
  ASSERT_TRUE(Open(dir_.WriteFile("wide.log", "a\tb\r\nstart\t" + std::string(400, 'x') + " tail\r\n")));
  LogTextView* edit = Edit();
  QScrollBar* sideways = edit->horizontalScrollBar();
  EXPECT_EQ(sideways->value(), 0) << "the caret at the end of the text: column 0";
  // The caret starts on the empty row 2, so Up leads to the long row 1.
  QTest::keyClick(edit, Qt::Key_Up);
  QTest::keyClick(edit, Qt::Key_End);
  EXPECT_EQ(edit->Caret(), edit->Lines().RowEnd(1));
  EXPECT_GT(sideways->value(), 0) << "the end of the long line is shown";
  EXPECT_EQ(sideways->value(), sideways->maximum());
  QTest::keyClick(edit, Qt::Key_Home);
  EXPECT_EQ(sideways->value(), 0);

  // "b" stands after the tab at column 8: a click there takes the position of "b".
  QTest::mouseClick(edit->viewport(), Qt::LeftButton, {}, CellPoint(edit, 0, 8.2));
  EXPECT_EQ(edit->Caret(), 2);
  QTest::keyClick(edit, Qt::Key_Down);
  // "start" fills columns 0 to 4 and the tab at offset 5 runs on to column 8, so the column of "b"
  // is reached at offset 6.
  EXPECT_EQ(edit->Caret(), edit->Lines().RowStart(1) + 6) << "the column is kept: after the tab of row 1";
}

TEST_F(ViewerTest, UpdateKeepsTheMarkOrFollowsTheEnd) {
  const std::string path = dir_.WriteFile("copy.log", SampleLog(30));
  ASSERT_TRUE(Open(path));
  View().SetSel(10, 25);
  Append(path, SampleLog(5));
  View().OnUpdate();
  long start = 0, end = 0;
  View().GetSel(start, end);
  EXPECT_EQ(start, 10);
  EXPECT_EQ(end, 25);

  // Without a mark the caret follows the end of the longer file, also when the copy program
  // renamed a new file over the log.
  View().SetSel(40, 40);
  const std::string fresh = dir_.WriteFile("copy.new", SampleLog(60));
  // The rename puts a different file under the same path, so the update has to open the path again
  // instead of reading on from the old file.
  ASSERT_EQ(std::rename(fresh.c_str(), path.c_str()), 0);
  View().OnUpdate();
  View().GetSel(start, end);
  EXPECT_EQ(start, Size());
  EXPECT_EQ(end, Size());
  EXPECT_TRUE(Shown().endsWith("line 60\n"));

  // A file that vanished: the old text stays and a message says why.
  const QString shown = Shown();
  ASSERT_EQ(std::remove(path.c_str()), 0);
  View().OnUpdate();
  EXPECT_EQ(Shown(), shown);
  // One box in total: the two updates before must not have raised any.
  ASSERT_EQ(boxes_.texts.size(), 1u);
  EXPECT_NE(boxes_.texts[0].find(path), std::string::npos) << boxes_.texts[0];
  EXPECT_NE(boxes_.texts[0].find("cannot be read"), std::string::npos) << boxes_.texts[0];
}

TEST_F(ViewerTest, BadInputsGiveTheirMessageAndNoWindow) {
  const std::string fifo = dir_ / "pipe.log";
  // Opening a FIFO for reading normally blocks until a writer comes, and there is none here; the
  // viewer has to refuse it without hanging.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string big = dir_ / "big.log";
  { std::ofstream(big).close(); }
  // Extends the empty file without writing its content, so the test need not produce 120 MB of
  // data.
  ASSERT_EQ(::truncate(big.c_str(), 120000001), 0);
  const struct {
    const char* what;
    std::string path;
    const char* message;
  } cases[] = {
      {"missing file", dir_ / "missing.log", "cannot be read"},
      {"a folder", dir_.path(), "cannot be read"},
      {"a FIFO", fifo, "cannot be read"},
      {"too large", big, "too large"},
  };
  for (const auto& c : cases) {
    // The list keeps the boxes of earlier cases, so it is emptied for the count of one to hold per
    // case.
    boxes_.texts.clear();
    EXPECT_FALSE(Open(c.path)) << c.what;
    EXPECT_EQ(frame_->m_hWnd, nullptr) << c.what;
    ASSERT_EQ(boxes_.texts.size(), 1u) << c.what;
    EXPECT_NE(boxes_.texts[0].find(c.message), std::string::npos) << c.what << ": " << boxes_.texts[0];
  }
  // A file that has become too large on Update keeps the old text.
  const std::string path = dir_.WriteFile("copy.log", SampleLog(3));
  ASSERT_TRUE(Open(path));
  ASSERT_EQ(::truncate(path.c_str(), 120000001), 0);
  boxes_.texts.clear();
  View().OnUpdate();
  EXPECT_TRUE(Shown().endsWith("line 3\n"));
  ASSERT_EQ(boxes_.texts.size(), 1u);
  EXPECT_EQ(boxes_.texts[0], "The file is too large to be opened.");
}

TEST_F(ViewerTest, NotUtf8AndNulBytesShowAsCharacters) {
  // The explicit length 17 keeps the text behind the NUL byte, where a conversion from the plain
  // literal would stop.
  const std::string path = dir_.WriteFile("old.log", std::string("M\xFCller\0ok\r\n\xE4\xF6\xFC \xC3\xA4", 17));
  ASSERT_TRUE(Open(path));
  // Decoding falls back byte by byte: FC alone becomes ü and E4 F6 FC become äöü, while the valid
  // pair C3 A4 on the same line is still read as one ä. The NUL is shown as a blank.
  EXPECT_EQ(Shown(), QString::fromUtf8("M\xC3\xBCller ok\n\xC3\xA4\xC3\xB6\xC3\xBC \xC3\xA4"));
}

TEST_F(ViewerTest, PrintsToAPdfFileWithTheFirstAndLastLines) {
  if (!HasTool("pdftotext")) GTEST_SKIP() << "pdftotext (poppler-utils, scripts/install-deps) is missing";
  const std::string path = dir_.WriteFile("copy.log", SampleLog(150));
  ASSERT_TRUE(Open(path));
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  const std::string pdf = dir_ / "copy.pdf";
  printer.setOutputFileName(QString::fromStdString(pdf));
  frame_->PrintText(&printer);
  std::string text;
  ASSERT_EQ(RunTool({"pdftotext", "-layout", pdf, "-"}, "", &text), 0) << text;
  EXPECT_NE(text.find("2026-12-14 10:11 line 1\n"), std::string::npos);
  EXPECT_NE(text.find("line 150"), std::string::npos);
  EXPECT_NE(text.find("\f"), std::string::npos) << "150 lines take more than one page";
}

}  // namespace
