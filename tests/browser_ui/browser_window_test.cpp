/*
 * Drives a whole browser window offscreen, from its stored settings through the supervision of
 * long work to keys, mouse and layout. The first two tests call plain functions; the others use
 * the fixture, whose Open makes the window, waits for its first scan and runs the finishing step.
 * Values that a window should find in the registry are written before Open. Timers run only when a
 * test fires them, so a supervision test sets the state a worker would leave, fires one tick and
 * looks at what that tick did.
 */
#include <QTest>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

#include "browser_ui/browser_list_controls.h"
#include "browser_ui/browser_settings.h"
#include "settings/browser_values.h"
#include "browser_window_fixture.h"
#include "settings/registry_access.h"
#include "ui/screenshot.h"

namespace {

using browser_test::BrowserWindowTest;

TEST(BrowserSettings, StoredValuesAreCorrected) {
  // The left limit is the fixed 34. The right limit follows the second argument and stays 55 below
  // it: 900 with 700 gives 700 - 55 = 645.
  EXPECT_EQ(ClampSeparatorLeft(10, 700), 34);
  EXPECT_EQ(ClampSeparatorLeft(900, 700), 645);
  EXPECT_EQ(ClampSeparatorLeft(200, 700), 200);
  struct Case {
    int time, size, left, right, wantTime, wantSize;
  };
  // The last row leaves a list of 500 - 200 = 300 pixels. There the size ends at 20, below the 25
  // that the first row is raised to, so the lower limit does not hold in a narrow list.
  const Case cases[] = {
      {5, 0, 200, 700, 15, 25},      // too small: raised
      {110, 60, 200, 700, 110, 60},  // kept
      {400, 60, 200, 500, 220, 20},  // too narrow a list: the upper limits win
  };
  for (const Case& c : cases) {
    // The clamp corrects both widths in place through pointers, so it gets copies and the constant
    // row stays as written.
    int time = c.time, size = c.size;
    ClampFileColumns(c.left, c.right, &time, &size);
    EXPECT_EQ(time, c.wantTime);
    EXPECT_EQ(size, c.wantSize);
  }
}

TEST(BrowserSettings, LastCopyTimeIsReadAtFixedPlaces) {
  EXPECT_EQ(ParseLastCopyTime("2026-03-04 05:06:07"), TimeValue(2026, 3, 4, 5, 6, 7, -1));
  EXPECT_EQ(ParseLastCopyTime("2099-01-01 00:00:00"), TimeValue(2069, 1, 1, 0, 0, 0, -1));  // year clamped
  // A text that cannot be read gives a very old time instead of an error, so it never looks newer
  // than a scan. Only the first two are too short; the other three have the full 19 characters and
  // fail on a separator, on letters, or on the x in the month.
  for (const char* bad : {"2026-03-04 05:06", "", "2026/03/04 05:06:07", "garbage text here!!", "2026-0x-04 05:06:07"})
    EXPECT_LE(ParseLastCopyTime(bad), TimeValue(1980, 1, 1, 0, 0, 0, -1)) << bad;
}

TEST_F(BrowserWindowTest, DisplayIntervalIsCorrectedAndStored) {
  struct Case {
    int stored;  // -2: missing
    int shown;
  };
  // 92 is replaced by 183 although 91 and 93 are kept, so it is a single value treated like a
  // missing one and not the end of a range.
  for (const Case& c : {Case{-2, 183}, Case{-1, 183}, Case{92, 183}, Case{91, 91}, Case{93, 93}}) {
    // Each round leaves its corrected value in the registry, so a missing value has to be made by
    // deleting it.
    if (c.stored == -2)
      DeleteAppRegistryValue("Settings", "DisplayIntervall", FALSE);
    else
      WriteAppProfileInt("Settings", "DisplayIntervall", c.stored, FALSE);
    Open();
    EXPECT_EQ(window->Options().DisplayInterval(), c.shown) << c.stored;
    // The corrected interval also sets the span of the shown days: with 91 stored, the filter's
    // end lies 91 after its start.
    EXPECT_EQ(window->Model().Filter.To - window->Model().Filter.From, c.shown);
    EXPECT_EQ(GetAppRegistryInt("Settings", "DisplayIntervall", 0), c.shown);
    // Open builds the new window before it lets go of the old one; the reset here makes sure that
    // two browsers never exist together.
    window.reset();
  }
}

TEST_F(BrowserWindowTest, SeparatorAndWidthsAreClampedAndWrittenBackOnClose) {
  WriteAppProfileInt("DynData", "SepLeftPos", 10, FALSE);
  WriteAppProfileInt("DynData", "FileTimeWidth", 5, FALSE);
  WriteAppProfileInt("DynData", "FileSizeWidth", 0, FALSE);
  Open();
  EXPECT_EQ(window->Panes().SepLeft, 34);
  EXPECT_GE(window->Panes().TimeWidth, 15);
  EXPECT_GE(window->Panes().SizeWidth, 25);
  // The fixture's frame says that the configuration is shown, so closing only stores the layout
  // and hides the browser, without a question about quitting.
  window->OnCloseBrowser();
  EXPECT_EQ(GetAppRegistryInt("DynData", "SepLeftPos", 0), 34);
  EXPECT_EQ(GetAppRegistryInt("DynData", "FileTimeWidth", 0), window->Panes().TimeWidth);
  EXPECT_FALSE(GetAppRegistryString("Format", "BrowseViewPos", "").IsEmpty());
  EXPECT_FALSE(window->IsWindowVisible());
}

TEST_F(BrowserWindowTest, ClosingWithTheConfigurationHiddenAsksToQuit) {
  Open();
  // With the configuration hidden, closing the browser means ending the program, so the frame is
  // asked first. A refusal must leave the browser visible; only the second close, with the answer
  // yes, reaches CloseProgram.
  frame.configurationShown = false;
  frame.answerQuit = false;
  window->ShowBrowser();
  window->OnCloseBrowser();
  EXPECT_EQ(frame.quitAsked, 1);
  EXPECT_TRUE(window->IsWindowVisible());
  frame.answerQuit = true;
  window->OnCloseBrowser();
  EXPECT_EQ(frame.closed, 1);
}

TEST_F(BrowserWindowTest, LastCopyTimeInTheFutureIsResetAndRescans) {
  Open();
  struct Case {
    const char* stored;
    bool rescan, rewritten;
  };
  // The year 2099 is read as 2069, which still lies in the future, so the index is read again and
  // the stored time replaced. The other two texts count as 1980 or earlier: no copy run since the
  // last scan, and the text is left as it is.
  const Case cases[] = {{"2099-01-01 00:00:00", true, true}, {"2026-03-04 05:06", false, false}, {"garbage", false, false}};
  for (const Case& c : cases) {
    WriteAppProfileString("DynData", "LastCopyTime", c.stored, FALSE);
    // One window serves all rows and its counter runs on, so each row compares with the count
    // before its own check.
    const int before = window->Commands().scans.Rescans();
    window->Commands().scans.CheckLastCopyTime();
    // A rescan has to end before the next row, or that row would meet a running scan. Where none
    // was started the wait returns at once.
    WaitForScan();
    EXPECT_EQ(window->Commands().scans.Rescans() - before, c.rescan ? 1 : 0) << c.stored;
    EXPECT_EQ(GetAppRegistryString("DynData", "LastCopyTime", "") != MyCString(c.stored), c.rewritten) << c.stored;
  }
}

TEST_F(BrowserWindowTest, MachinePolicyRemovesManualDeletions) {
  // The value lies under the machine's key, not the user's, and is written before the window
  // exists. It switches on its own option only; the deletion of whole backups stays allowed.
  WriteRegistryInt(HKEY_LOCAL_MACHINE, "Software\\Talvo\\Chronoarchive\\Settings\\NoManualFileDelete", 1);
  Open();
  EXPECT_TRUE(window->Options().NoManualFileDelete());
  EXPECT_FALSE(window->Options().NoManualBackupDelete());
}

// ---- Supervision (timer 2, fired by the test)

TEST_F(BrowserWindowTest, AWorkerDoneWithinTheFirstTickShowsNoDialogAndFinishes) {
  Open();
  window->InUse = true;
  window->Work().Operations().Start(kOpRepair);
  // The controls are disabled as they would be during the work, so that the last check proves that
  // the finishing tick enables them again.
  window->Work().Ui().EnableControls(false);
  // The work is over before the first tick. That one tick therefore has to do the whole finish: no
  // dialog, no operation left, the timer stopped.
  window->Work().State().OperationRunning = false;
  Fire(kTimerSupervision);
  EXPECT_EQ(window->Progress(), nullptr);
  EXPECT_EQ(window->Work().Operations().Type(), kOpNone);
  EXPECT_FALSE(Armed(kTimerSupervision));
  EXPECT_TRUE(window->Controls().Button(kIdRecover).IsEnabledByRecord());
}

TEST_F(BrowserWindowTest, DialogWaitsForTheUserAndForAWorkerDialog) {
  Open();
  window->Work().Operations().Start(kOpRepair);
  // The operation keeps running through the next three ticks. The dialog appears only on the
  // third, when the browser is in use and no dialog of the worker is open; either condition alone
  // holds it back.
  window->InUse = false;  // the user works in the configuration window
  Fire(kTimerSupervision);
  EXPECT_EQ(window->Progress(), nullptr);
  window->InUse = true;
  window->Work().Operations().WorkerDialogOpen = true;
  Fire(kTimerSupervision);
  EXPECT_EQ(window->Progress(), nullptr);
  window->Work().Operations().WorkerDialogOpen = false;
  Fire(kTimerSupervision);
  ASSERT_NE(window->Progress(), nullptr);
  EXPECT_EQ(window->Progress()->TextLine(), MyCString("Reconstructing the Data Base."));
  // A repair ends with OperationRunning, whereas a recovery is watched through RecoveryRunning.
  window->Work().State().OperationRunning = false;
  Fire(kTimerSupervision);
  EXPECT_EQ(window->Progress(), nullptr);
}

TEST_F(BrowserWindowTest, RecoveryProgressFollowsTheBytesAndCancelStops) {
  Open();
  window->InUse = true;
  window->Work().Operations().Start(kOpRecovery);
  Fire(kTimerSupervision);
  ASSERT_NE(window->Progress(), nullptr);
  window->Work().Operations().SelectionTotalBytes = 4000;
  // 1000 of 4000 bytes are shown as 25 percent.
  window->Work().Operations().BytesDone = 1000;
  Fire(kTimerSupervision);
  EXPECT_EQ(window->Progress()->ShownPercent(), 25);
  // All bytes are done, which would be 100 percent, but the display stops at 98 at most while the
  // run has not ended.
  window->Work().Operations().BytesDone = 4000;
  Fire(kTimerSupervision);
  EXPECT_LE(window->Progress()->ShownPercent(), 98);
  ui_test::SaveScreenshot(window->Progress()->GetWidget(), "browser_restore_progress");
  // Cancelling asks the run to stop and does not end it: after the tick UserStop is set while the
  // dialog stays open. Only the cleared RecoveryRunning lets the next tick close it.
  window->Progress()->OnCancelAction();
  Fire(kTimerSupervision);
  EXPECT_TRUE(window->Work().State().UserStop);
  ASSERT_NE(window->Progress(), nullptr);  // the run's own end closes it
  window->Work().Operations().RecoveryRunning = false;
  Fire(kTimerSupervision);
  EXPECT_EQ(window->Progress(), nullptr);
}

TEST_F(BrowserWindowTest, ScanProgressDialogAndItsFinishingStep) {
  Open();
  window->ShowBrowser();
  window->InUse = true;
  window->Work().Operations().Start(kOpInternalScan);  // a scan that the test ends
  Fire(kTimerSupervision);
  ASSERT_NE(window->Progress(), nullptr);
  EXPECT_EQ(window->Progress()->TextLine(), MyCString("Loading the backup information from the data base."));
  ui_test::SaveScreenshot(window->Progress()->GetWidget(), "browser_scan_progress");
  // The cancel needs a tick of its own while the scan still counts as running; the tick after the
  // scan's end then finds a stopped scan and tells the user.
  window->Progress()->OnCancelAction();
  Fire(kTimerSupervision);
  window->Work().State().InternalScanRunning = false;
  Fire(kTimerSupervision);
  // A cancelled scan of a shown browser says that the files are shown only in part.
  ASSERT_FALSE(boxes.texts.empty());
  // Only the opening sentence, 26 characters long, is compared; whatever follows it is left open.
  EXPECT_EQ(boxes.texts.back().substr(0, 26), "The Scan has been aborted.");
}

// A person who opens the browser waits for its first view: the first scan of a shown browser
// reads at once instead of leaving the start of the session its pause, and the tree shows the
// job's folders when it ends. The pause is made far longer than the wait for the scan: only a
// show that ends it lets the scan end. Twice: the second browser of the session likewise.
TEST_F(BrowserWindowTest, AShownBrowsersFirstScanDoesNotWaitOutTheStartUpPause) {
  SourcePathRecord job;
  UseWrittenBackups(job);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    window.reset();
    // The window is made by hand because the pause must be set between construction and Create,
    // and because Open would itself wait for the scan.
    window = std::make_unique<BackupBrowserWindow>(host, frame);
    // The pause is 24 hours against a wait of 120000 ms, two minutes, so a scan that ends in time
    // cannot have sat it out.
    window->Work().Engines().Scanner().SetStartUpPause(24 * 3600 * 1000);
    ASSERT_TRUE(window->Create());
    window->ShowBrowser();
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return !window->Work().State().InternalScanRunning; }, 120000))
        << "the first scan waited out its pause";
    ui_test::ProcessEvents();
    Fire(kTimerSupervision);
    // No lists view was handed in, so the window uses its own list controls, and the cast gives
    // access to their tree.
    auto* lists = dynamic_cast<BrowserListControls*>(&window->Lists());
    ASSERT_NE(lists, nullptr);
    EXPECT_THAT(lists->Tree().ShownPaths(), ::testing::Contains(std::string(rectest::kSource) + "\\"));
  }
  // The host holds a pointer to the local job, so the window goes before the job does; TearDown
  // would come too late for that.
  window.reset();
  SetClockSource(nullptr);
}

// Bringing a shown browser to the front again leaves its background scan one: a request that
// stops background scans (Scan External Media, a restart) still stops it, where a promoted scan
// would keep running at the idle class and hold the request off.
TEST_F(BrowserWindowTest, ShowingAShownBrowserAgainLeavesItsBackgroundScanStoppable) {
  SourcePathRecord job;
  UseWrittenBackups(job);
  Open(nullptr, true);
  IndexScanner& scanner = window->Work().Engines().Scanner();
  // A first part above the last makes the covered range empty. Open had marked every part as
  // covered, and with that no background scan would start.
  window->Work().State().ScannedFirstPart = 9999;
  window->Work().State().ScannedLastPart = -1;
  ASSERT_TRUE(scanner.StartBackgroundScanIfStale(window->Model().Filter.From));
  window->ShowBrowser();
  ui_test::ProcessEvents();
  EXPECT_TRUE(scanner.BackgroundScan);
  scanner.StopBackgroundScan();
  ASSERT_TRUE(platform::ui::PumpUntil([&] { return !window->Work().State().InternalScanRunning; }, 120000));
  EXPECT_FALSE(scanner.BackgroundScan);
  window.reset();
  SetClockSource(nullptr);
}

// ---- Keys, mouse and layout

TEST_F(BrowserWindowTest, KeysOfTheFrame) {
  Open();
  window->ShowBrowser();
  QWidget* w = Widget();
  // Alt + a button's letter: the menu bar's shortcut or the button's timer runs the command.
  const auto altKey = [&](Qt::Key key, UINT timer) {  // Alt+C and Alt+S take the same way
    window->SetFocus();
    QTest::keyClick(w, key, Qt::AltModifier);
    CMyMenuWnd& bar = window->Controls().menu.BarWindow();
    // Either the menu bar or the frame may have taken the key. The armed timer tells which, and
    // only that one is fired.
    if (platform::ui::IsTimerArmed(bar.GetSafeHwnd(), kSendCommandTimer))
      platform::ui::FireTimer(&bar, kSendCommandTimer);
    else
      Fire(timer);
    window->Controls().menu.ClosePopup(TRUE);
  };
  altKey(Qt::Key_R, kTimerRecoverKey);
  ASSERT_FALSE(boxes.texts.empty());
  EXPECT_EQ(boxes.texts.back(), "No recoverable files are existing.");

  // F5 reads the index again; while archiving runs, the restart waits on its timer.
  host.archiving = true;
  const int before = window->Commands().scans.Rescans();
  QTest::keyClick(w, Qt::Key_F5);
  // The restart is counted when it is asked for, although no scan runs yet: archiving holds it
  // back on its timer.
  EXPECT_EQ(window->Commands().scans.Rescans(), before + 1);
  EXPECT_TRUE(Armed(kTimerRestartScan));
  EXPECT_FALSE(window->Work().State().InternalScanRunning);
  QTest::keyClick(w, Qt::Key_F1);
  QTest::keyClick(w, Qt::Key_F1);
  EXPECT_EQ(frame.helpOpened, 1);  // the second within 300 ms is ignored
  // The guard ends only with its timer, which the test fires, so the 300 ms never run out by
  // themselves between the key presses.
  Fire(kTimerHelpGuard);
  QTest::keyClick(w, Qt::Key_F1);
  EXPECT_EQ(frame.helpOpened, 2);

  window->SetFocus();
  EXPECT_EQ(window->FocusPane(), 0);
  QTest::keyClick(w, Qt::Key_Tab);
  EXPECT_EQ(window->FocusPane(), 1);
  QTest::keyClick(w, Qt::Key_Backtab, Qt::ShiftModifier);
  // The first step back returns from pane 1 to pane 0, the second wraps round to pane 2.
  QTest::keyClick(w, Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(window->FocusPane(), 2);
}

TEST_F(BrowserWindowTest, SeparatorAndColumnDragsStopAtTheirClamps) {
  Open();
  window->ShowBrowser();
  SetClientSize(800, 600);
  ui_test::ProcessEvents();
  QWidget* w = Widget();
  const auto drag = [&](int from, int to, int y) {
    QTest::mouseMove(w, QPoint(from, y));
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, QPoint(from, y));
    QTest::mouseMove(w, QPoint(to, y));
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, QPoint(to, y));
  };
  drag(window->Panes().SepLeft, 0, 300);
  EXPECT_EQ(window->Panes().SepLeft, 34);
  // The target lies far outside the 800 pixel client area, so the clamp decides: 55 left of the
  // right separator, the same distance as for the stored value.
  drag(window->Panes().SepLeft, 2000, 300);
  EXPECT_EQ(window->Panes().SepLeft, window->Panes().SepRight - 55);
  // The separator goes back to the left to give the columns room for the next drag.
  drag(window->Panes().SepLeft, 200, 300);
  // The edge of the size column stops 30 pixels before the separator (4 of them are the edge's).
  const int edge = window->Panes().SepRight - window->Panes().SizeWidth - 4;
  // Dragging the edge between the two columns only shifts width from one to the other, so their
  // sum must stay the same. The size column ends at 30 - 4 = 26.
  const int sizeAndTime = window->Panes().SizeWidth + window->Panes().TimeWidth;
  drag(edge, window->Panes().SepRight, 105);
  EXPECT_EQ(window->Panes().SizeWidth, 26);
  EXPECT_EQ(window->Panes().SizeWidth + window->Panes().TimeWidth, sizeAndTime);
}

TEST_F(BrowserWindowTest, HeadingsSortAndReverse) {
  Open();
  window->ShowBrowser();
  SetClientSize(800, 600);
  ui_test::ProcessEvents();
  QWidget* w = Widget();
  // A null point means release where the button was pressed. QPoint(0, 0) is null too, so it
  // cannot serve as a release point outside.
  const auto click = [&](int heading, QPoint releaseAt = {}) {
    const CRect r = window->Commands().headings.Rect(heading);
    const QPoint at((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    QTest::mouseMove(w, at);
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, releaseAt.isNull() ? at : releaseAt);
  };
  ASSERT_GT(window->Commands().headings.Rect(2).Width(), 0);
  click(2);
  EXPECT_TRUE(window->Commands().headings.SortAscending(2));
  EXPECT_FALSE(window->Commands().headings.SortAscending(1));
  click(2);
  EXPECT_TRUE(window->Commands().headings.SortDescending(2));
  click(3, QPoint(5, 300));  // released outside: nothing
  EXPECT_FALSE(window->Commands().headings.SortAscending(3));
  // Heading 5 is already descending before any click, so its first click turns it to ascending,
  // while heading 2 started with ascending.
  EXPECT_TRUE(window->Commands().headings.SortDescending(5));
  click(5);
  EXPECT_TRUE(window->Commands().headings.SortAscending(5));
  EXPECT_TRUE(window->Commands().headings.SortDescending(2));  // the date list keeps its own order
  click(0);
  EXPECT_FALSE(window->Commands().headings.SortAscending(0) || window->Commands().headings.SortDescending(0));
}

TEST_F(BrowserWindowTest, ButtonsAndRowsFollowTheSize) {
  Open();
  struct Case {
    int width, height;
    int helpX, scanX;
    bool buttons, filter;
  };
  // The heights sit on both sides of each limit: the buttons go between 144 and 143, the filter
  // row between 70 and 69. The button positions depend on the width alone and are kept even while
  // the buttons are hidden.
  const Case cases[] = {{400, 144, 50, 134, true, true}, {700, 300, 70, 221, true, true},
                        {400, 143, 50, 134, false, true}, {400, 70, 50, 134, false, true},
                        {400, 69, 50, 134, false, false}};
  window->ShowBrowser();
  for (const Case& c : cases) {
    SetClientSize(c.width, c.height);
    ui_test::ProcessEvents();
    CRect r;
    window->Controls().Button(kIdHelp).GetWindowRect(&r);
    // The rectangle comes in screen coordinates, while the expected positions count from the
    // client area's left edge.
    window->ScreenToClient(&r);
    EXPECT_EQ(r.left, c.helpX) << c.width << "x" << c.height;
    window->Controls().Button(kIdScan).GetWindowRect(&r);
    window->ScreenToClient(&r);
    EXPECT_EQ(r.left, c.scanX);
    EXPECT_EQ(window->Controls().buttonsShown, c.buttons);
    EXPECT_EQ(window->Controls().filterRowShown, c.filter);
  }
}

TEST_F(BrowserWindowTest, FramePictures) {
  Open();
  window->ShowBrowser();
  SetClientSize(800, 600);
  ui_test::ProcessEvents();
  ui_test::SaveScreenshot(Widget(), "browser_frame_800x600");
  // 143 is the greatest height at which the button row is hidden, so this picture shows the frame
  // with its filter row only.
  SetClientSize(400, 143);
  ui_test::ProcessEvents();
  ui_test::SaveScreenshot(Widget(), "browser_frame_400x143");
  SetClientSize(800, 600);
  window->Controls().menu.OpenPopup(0);
  ui_test::ProcessEvents();
  ASSERT_NE(window->Controls().menu.Popup(), nullptr);
  ui_test::SaveScreenshot(window->Controls().menu.Popup()->GetWidget(), "browser_menu_file");
  window->Controls().menu.ClosePopup(TRUE);
}

}  // namespace
