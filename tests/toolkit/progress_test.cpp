/*
 * Checks the progress dialog by calling SetProgress as a working job would and reading back
 * segments, percentage, text line and the returned cancel request. SetProgress is the meeting
 * point: it moves the bar, applies the wanted state of the cancel button, switches the text and
 * reports a cancellation once. The tests therefore call it again after changing a flag or pressing
 * a key, before they look at the effect.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "toolkit/progress_dialog.h"
#include "ui/gui_test.h"
#include "ui/screenshot.h"

namespace {

class ProgressTest : public ui_test::GuiTest {
 protected:
  // The data-transferred flag belongs to no single dialog and would lift the zero position in
  // later tests.
  void TearDown() override {
    SetProgressDataTransferred(FALSE);
    GuiTest::TearDown();
  }
  static std::unique_ptr<ProgressDialog> Open(int cancelText = 0, BOOL breakMode = FALSE,
                                              const char* alternative = "") {
    auto dialog = std::make_unique<ProgressDialog>(nullptr, cancelText);
    dialog->breakMode = breakMode;
    EXPECT_TRUE(dialog->Create(nullptr, "Scanning the backups.", "", alternative));
    return dialog;
  }
  static BOOL Key(ProgressDialog& dialog, UINT message, UINT vk) {
    MSG msg;
    msg.hwnd = dialog.GetSafeHwnd();
    msg.message = message;
    msg.wParam = vk;
    return dialog.PreTranslateMessage(&msg);
  }
  // Counts the lit segments one by one, so the tests compare the bar's state without reading
  // pixels.
  static int LitSegments(const ProgressDialog& dialog) {
    int lit = 0;
    for (int i = 0; i < kProgressSegments; ++i) lit += dialog.SegmentLit(i) ? 1 : 0;
    return lit;
  }
};

TEST_F(ProgressTest, FractionsLightSegmentsAndPercent) {
  struct Case {
    double fraction;
    int segments, percent;
  };
  // The first segment lights between 0.002 and 0.003 and the last between 0.99 and 0.992, so the
  // bar is full while the number still says 99. As soon as one segment is lit the percentage is at
  // least 1, as 0.003 shows. Fractions above 1 are held at 35 segments and 100 percent.
  const Case cases[] = {{0, 0, 0},        {0.002, 0, 0},    {0.003, 1, 1},  {0.5, 18, 50},
                        {0.99, 34, 99},   {0.992, 35, 99},  {1.0, 35, 100}, {1.7, 35, 100}};
  for (const Case& c : cases) {
    auto dialog = Open();
    EXPECT_FALSE(dialog->SetProgress(c.fraction));
    EXPECT_EQ(LitSegments(*dialog), c.segments) << c.fraction;
    EXPECT_EQ(dialog->ShownPercent(), c.percent) << c.fraction;
    dialog->DestroyWindow();
  }
}

TEST_F(ProgressTest, AFallingFractionLowersTheBarOnlyWhenForced) {
  auto dialog = Open();
  dialog->SetProgress(0.6);
  dialog->SetProgress(0.3);
  EXPECT_EQ(LitSegments(*dialog), 21);
  EXPECT_EQ(dialog->ShownPercent(), 60);
  // Lets one call lower the bar, from 21 segments to 11, and is cleared by that call.
  dialog->forceRedraw = TRUE;
  dialog->SetProgress(0.3);
  EXPECT_EQ(LitSegments(*dialog), 11);
  EXPECT_EQ(dialog->ShownPercent(), 30);
  EXPECT_FALSE(dialog->forceRedraw);
  dialog->Reset();
  EXPECT_EQ(LitSegments(*dialog), 0);
  // Once data has moved, a fraction of 0 still shows one segment and 1 percent. The Reset before
  // it matters: the bar would otherwise keep its higher value.
  SetProgressDataTransferred(TRUE);
  dialog->SetProgress(0);
  EXPECT_EQ(LitSegments(*dialog), 1);
  EXPECT_EQ(dialog->ShownPercent(), 1);
  dialog->DestroyWindow();
}

TEST_F(ProgressTest, PicturesAtZeroHalfAndFull) {
  for (double f : {0.0, 0.5, 1.0}) {
    auto dialog = Open();
    dialog->SetProgress(f);
    // The fraction becomes a whole percentage in the picture name, so 0.5 is stored under
    // toolkit_progress_50.
    const std::string name = "toolkit_progress_" + std::to_string(static_cast<int>(f * 100));
    const ui_test::ScreenshotResult shot = ui_test::SaveScreenshot(dialog->GetWidget(), name);
    EXPECT_NE(shot.check, ui_test::PictureCheck::kDiffers) << shot.details;
    dialog->DestroyWindow();
  }
}

TEST_F(ProgressTest, CancellingIsAnsweredOnceWithItsText) {
  struct Case {
    const char* name;
    int cancelText;
    BOOL breakMode;
    UINT message, vk;
    const char* line;
  };
  // With a text number of 0 the break mode picks between aborted and suspended; a number such as
  // 2119 replaces that with the owner's own text. The hot key changes with the mode too, C for
  // cancel and B for break.
  const Case cases[] = {
      {"escape", 0, FALSE, WM_KEYDOWN, VK_ESCAPE, "Process aborted."},
      {"escape in break mode", 0, TRUE, WM_KEYDOWN, VK_ESCAPE, "Process suspended."},
      {"owner's text", 2119, FALSE, WM_KEYDOWN, VK_ESCAPE, "... Copying."},
      {"hot key", 0, FALSE, WM_SYSKEYDOWN, 'C', "Process aborted."},
      {"hot key of break", 0, TRUE, WM_SYSKEYDOWN, 'B', "Process suspended."},
  };
  for (const Case& c : cases) {
    auto dialog = Open(c.cancelText, c.breakMode);
    EXPECT_TRUE(Key(*dialog, c.message, c.vk)) << c.name;
    EXPECT_EQ(dialog->TextLine().str(), c.line) << c.name;
    EXPECT_FALSE(dialog->CancelButton().IsWindowEnabled()) << c.name;
    // The request is handed over by the first call after the key and used up by it, so a job has
    // to act on that one TRUE.
    EXPECT_TRUE(dialog->SetProgress(0.1)) << c.name;
    Key(*dialog, c.message, c.vk);  // the button is disabled now: no second request
    EXPECT_FALSE(dialog->SetProgress(0.2)) << c.name;
    dialog->DestroyWindow();
  }
}

TEST_F(ProgressTest, OnlyAnEnabledCancelCancels) {
  auto dialog = Open();
  // Enter is consumed without pressing the cancel button, so it cannot stop a job by accident.
  EXPECT_TRUE(Key(*dialog, WM_KEYDOWN, VK_RETURN));  // swallowed, nothing else
  EXPECT_TRUE(Key(*dialog, WM_KEYDOWN, 'X'));
  EXPECT_FALSE(dialog->SetProgress(0.1));
  // A wish, not the button's state: it takes effect at the next SetProgress, which is why that
  // call stands between the flag and each check or click.
  dialog->cancelEnabledWanted = FALSE;
  dialog->SetProgress(0.1);
  EXPECT_FALSE(dialog->CancelButton().IsWindowEnabled());
  Key(*dialog, WM_KEYDOWN, VK_ESCAPE);
  Key(*dialog, WM_SYSKEYDOWN, 'C');
  dialog->CancelButton().Click();
  EXPECT_FALSE(dialog->SetProgress(0.2));
  EXPECT_EQ(dialog->TextLine().str(), "Scanning the backups.");
  dialog->cancelEnabledWanted = TRUE;
  dialog->SetProgress(0.2);
  dialog->CancelButton().Click();
  EXPECT_TRUE(dialog->SetProgress(0.3));
  dialog->DestroyWindow();
}

TEST_F(ProgressTest, TheAlternativeTextTakesOverAndGivesBack) {
  auto dialog = Open(0, FALSE, "Reading the index.");
  dialog->SetProgress(0);
  // At fraction 0 the first text stays; the alternative appears once there is progress, and the
  // TRUE argument below brings the first one back.
  EXPECT_EQ(dialog->TextLine().str(), "Scanning the backups.");
  dialog->SetProgress(0.1);
  EXPECT_EQ(dialog->TextLine().str(), "Reading the index.");
  dialog->SetProgress(0.2, TRUE);
  EXPECT_EQ(dialog->TextLine().str(), "Scanning the backups.");
  ProgressDialog::SetText(dialog.get(), "Another step.");
  // Goes back to the text given at creation, not to the one shown just before.
  ProgressDialog::RestoreText(dialog.get());
  EXPECT_EQ(dialog->TextLine().str(), "Scanning the backups.");
  // A null dialog is accepted and ignored, so callers may pass one when no progress window is
  // open.
  ProgressDialog::SetText(nullptr, "nothing happens");
  dialog->DestroyWindow();
}

}  // namespace
