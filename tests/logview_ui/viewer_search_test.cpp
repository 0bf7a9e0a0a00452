/*
 * Drives the viewer's search as a user would and checks what ends up selected, what the dialog
 * shows and which message boxes appear. OnFind does not return while its dialog is open, so the
 * tests hand Find a callback that a zero timer runs inside the dialog's event loop. Search text,
 * case flag and direction live in the view: the dialog starts from them, and OnFindNext searches
 * with them without a dialog. The last test photographs the program's own boxes with the same
 * timer technique.
 */
#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>
#include <functional>

#include "logview_ui/viewer_find_dialog.h"
#include "platform/ui/window_messages.h"
#include "toolkit/help_topics.h"
#include "toolkit/message_box_dialog.h"
#include "toolkit/program_message_box.h"
#include "ui/screenshot.h"
#include "viewer_fixture.h"

namespace {

using viewer_test::ViewerTest;

class ViewerSearchTest : public ViewerTest {
 protected:
  // Runs Find; `inDialog` acts on the open dialog, which it must end.
  void Find(std::function<void(CViewerFindDlg*)> inDialog) {
    // The timer must be queued before OnFind, because that call blocks until the dialog has ended;
    // the same blocking keeps the locals captured by reference alive. A failed ASSERT_NE leaves
    // only the lambda, so `seen` stays false and is reported again after OnFind.
    bool seen = false;
    QTimer::singleShot(0, [&] {
      CViewerFindDlg* dialog = ActiveFindDialog();
      ASSERT_NE(dialog, nullptr);
      seen = true;
      inDialog(dialog);
    });
    View().OnFind();
    EXPECT_TRUE(seen);
  }
  static void Type(CViewerFindDlg* dialog, const char* text) {
    dialog->TextEdit().SetWindowText(text);
    // The change notification is sent by hand, so the dialog's handler runs whether or not
    // SetWindowText raises one.
    dialog->SendMessage(WM_COMMAND, MAKEWPARAM(1100, EN_CHANGE), reinterpret_cast<LPARAM>(dialog->TextEdit().m_hWnd));
  }
  QString Selected() {
    long start = 0, end = 0;
    View().GetSel(start, end);
    return View().Text().mid(start, end - start);
  }
  long SelStart() {
    long start = 0, end = 0;
    View().GetSel(start, end);
    return start;
  }
};

// Errors on lines 7, 14, 21 and 28 of the sample.
TEST_F(ViewerSearchTest, FindWithTheDefaultsFindsTheLastMatchThenWalksOn) {
  ASSERT_TRUE(Open(dir_.WriteFile("copy.log", viewer_test::SampleLog(30))));
  const long last = View().Text().lastIndexOf("Error");
  int helpInDialog = 0;
  Find([&](CViewerFindDlg* dialog) {
    EXPECT_TRUE(dialog->Upwards().checked) << "upwards at first";
    EXPECT_FALSE(dialog->CaseBox().checked);
    EXPECT_FALSE(dialog->FindButton().IsWindowEnabled()) << "no search text yet";
    // Typed keys reach the search field (the view's keyboard filter is not the dialog's).
    QTest::keyClicks(dialog->TextEdit().GetWidget(), "error 5");
    EXPECT_EQ(dialog->searchText, "error 5");
    EXPECT_TRUE(dialog->FindButton().IsWindowEnabled());
    helpInDialog = AppHelpContexts().HelpDialogId;
    // Centred over the view, 150 pixels above it.
    CRect view, placed;
    View().GetWindowRect(&view);
    dialog->GetWindowRect(&placed);
    EXPECT_EQ(placed.top, std::max(0, static_cast<int>(view.top) - 150));
    EXPECT_EQ(placed.left, view.left + (view.Width() - placed.Width()) / 2);
    const ui_test::ScreenshotResult shot = ui_test::SaveScreenshot(dialog->GetWidget(), "logview_find_dialog");
    EXPECT_NE(shot.check, ui_test::PictureCheck::kDiffers) << shot.details;
    QTest::keyClick(dialog->TextEdit().GetWidget(), Qt::Key_Return);
  });
  EXPECT_EQ(helpInDialog, 273);
  EXPECT_EQ(AppHelpContexts().HelpDialogId, 1268) << "the frame's topic is back";
  EXPECT_EQ(SelStart(), last);
  EXPECT_EQ(Selected(), "Error 5");
  View().OnFindNext();
  EXPECT_EQ(SelStart(), View().Text().lastIndexOf("Error", last - 1));
  EXPECT_TRUE(boxes_.texts.empty());

  // Downwards from the caret: a match at the caret is found, the next one after it.
  const long first = View().Text().indexOf("Error");
  View().SetSel(first, first);
  View().searchUpwards = FALSE;
  View().OnFindNext();
  EXPECT_EQ(SelStart(), first);
  View().OnFindNext();
  // The second search must leave the match it has already selected, so the expected position is
  // looked up from first + 1.
  EXPECT_EQ(SelStart(), View().Text().indexOf("Error", first + 1));

  // Upwards from position 0: the box at once, the selection stays.
  View().SetSel(0, 0);
  View().searchUpwards = TRUE;
  View().OnFindNext();
  ASSERT_EQ(boxes_.texts.size(), 1u);
  EXPECT_EQ(boxes_.texts[0], "No (further) match found.");
  EXPECT_EQ(boxes_.types[0], static_cast<UINT>(MB_ICONINFORMATION));
  EXPECT_EQ(SelStart(), 0);
}

TEST_F(ViewerSearchTest, TheSelectionBecomesTheSearchTextAndCancelKeepsTheFlags) {
  ASSERT_TRUE(Open(dir_.WriteFile("copy.log", viewer_test::SampleLog(30))));
  // Both flags are set to the opposite of the defaults, so the dialog can only show them if it
  // takes them from the view.
  View().matchCase = TRUE;
  View().searchUpwards = FALSE;
  const long at = View().Text().indexOf("access");
  View().SetSel(at, at + 6);
  QString shown;
  Find([&](CViewerFindDlg* dialog) {
    shown = dialog->searchText;
    EXPECT_TRUE(dialog->CaseBox().checked);
    EXPECT_TRUE(dialog->Downwards().checked);
    EXPECT_TRUE(dialog->FindButton().IsWindowEnabled());
    // A click on the label of upwards acts on its radio button.
    dialog->SendMessage(WM_COMMAND, MAKEWPARAM(1011, BN_CLICKED), 0);
    EXPECT_TRUE(dialog->Upwards().checked);
    EXPECT_FALSE(dialog->Downwards().checked);
    dialog->SendMessage(WM_COMMAND, IDCANCEL);
  });
  EXPECT_EQ(shown, "access");
  // The selected word stays as the view's search text although the dialog is cancelled, unlike the
  // direction changed in the dialog.
  EXPECT_EQ(View().searchText, "access");
  EXPECT_TRUE(View().matchCase);
  EXPECT_FALSE(View().searchUpwards) << "cancel keeps the direction";

  // An empty search text: Find stays disabled and OK does nothing.
  View().searchText.clear();
  View().SetSel(0, 0);
  Find([&](CViewerFindDlg* dialog) {
    EXPECT_FALSE(dialog->FindButton().IsWindowEnabled());
    // Typing and clearing again checks that the change handler disables the button, not just the
    // initial state.
    Type(dialog, "x");
    Type(dialog, "");
    EXPECT_FALSE(dialog->FindButton().IsWindowEnabled());
    dialog->SendMessage(WM_COMMAND, IDOK);
    EXPECT_EQ(ActiveFindDialog(), dialog) << "still open";
    dialog->SendMessage(WM_COMMAND, IDCANCEL);
  });
}

TEST_F(ViewerSearchTest, ASelectionOverTheLimitIsCut) {
  std::string text(600000, 'a');
  text += "\r\n";
  ASSERT_TRUE(Open(dir_.WriteFile("long.log", text)));
  View().SetSel(0, Size());
  qsizetype length = 0;
  Find([&](CViewerFindDlg* dialog) {
    length = dialog->searchText.size();
    dialog->SendMessage(WM_COMMAND, IDCANCEL);
  });
  EXPECT_EQ(length, 524288);
}

TEST_F(ViewerSearchTest, UmlautsFoldAccentsDoNot) {
  // The literal is split before "cole" because a hex escape takes in all hex digits that follow,
  // and c is one.
  ASSERT_TRUE(Open(dir_.WriteFile("umlauts.log", "\xC3\x84rger\r\n\xC3\xA4pfel \xC3\x89" "cole \xC3\xA9t\xC3\xA9\r\n")));
  View().searchUpwards = FALSE;
  View().SetSel(0, 0);
  View().searchText = QString::fromUtf8("\xC3\xA4");
  View().OnFindNext();
  EXPECT_EQ(SelStart(), 0) << "a small a with diaeresis finds the capital";
  View().SetSel(0, 0);
  View().searchText = QString::fromUtf8("\xC3\xA9" "cole");
  View().OnFindNext();
  // Only the capital form stands before "cole" in the file, so nothing matches; a count of one
  // also shows that the search before raised no box.
  EXPECT_EQ(boxes_.texts.size(), 1u) << "e with acute does not find the capital";
}

TEST_F(ViewerSearchTest, PlacementKeepsTheDialogOnTheDesktop) {
  const CRect desktop(0, 0, 1024, 768);
  const CRect size(0, 0, 434, 173);
  // Left is the parent's left plus half the spare width: 100 + (600 - 434) / 2 = 183. In the third
  // case 883 would end at 1317, so left becomes 1024 - 434 = 590. In the last case the wanted top
  // 740 - 150 = 590 would end at 763, still on the desktop but less than 20 above its bottom, so
  // top becomes 768 - 20 - 173 = 575.
  const struct {
    const char* what;
    CRect parent;
    CRect placed;
  } cases[] = {
      {"centred, 150 above", CRect(100, 300, 700, 700), CRect(183, 150, 617, 323)},
      {"not above the top", CRect(100, 100, 700, 600), CRect(183, 0, 617, 173)},
      {"moved left off the right edge", CRect(800, 300, 1400, 700), CRect(590, 150, 1024, 323)},
      {"moved up from the bottom, 20 above it", CRect(100, 740, 700, 900), CRect(183, 575, 617, 748)},
  };
  for (const auto& c : cases) EXPECT_EQ(PlaceFindDialog(size, c.parent, desktop), c.placed) << c.what;
}

// The program's own boxes, as the viewer shows them.
class ViewerBoxesTest : public ViewerSearchTest {
 protected:
  void SetUp() override {
    ViewerSearchTest::SetUp();
    InstallProgramMessageBoxes();
  }
  void TearDown() override {
    // Cleared first, because the application's pointer may refer to the frame that the fixture
    // owns and would outlive it.
    ui_test::TestApp().m_pMainWnd = nullptr;
    ViewerSearchTest::TearDown();
  }
  // Shows `show` and takes a picture of the program's box it opens.
  void Picture(const std::string& name, const std::function<void()>& show) {
    bool seen = false;
    QTimer::singleShot(0, [&] {
      CMessageBoxDialog* box = ActiveMessageBox();
      ASSERT_NE(box, nullptr);
      seen = true;
      const ui_test::ScreenshotResult shot = ui_test::SaveScreenshot(box->GetWidget(), name);
      EXPECT_NE(shot.check, ui_test::PictureCheck::kDiffers) << shot.details;
      box->SendMessage(kCloseBoxRequest);
    });
    show();
    EXPECT_TRUE(seen) << name;
  }
};

TEST_F(ViewerBoxesTest, NotFoundAndAbout) {
  ASSERT_TRUE(Open(dir_.WriteFile("copy.log", viewer_test::SampleLog(10))));
  ui_test::TestApp().m_pMainWnd = frame_.get();
  View().searchText = "no such text";
  Picture("logview_not_found", [&] { View().OnFindNext(); });
  Picture("logview_about", [&] { frame_->SendMessage(WM_COMMAND, ID_VIEWER_ABOUT); });
}

}  // namespace
