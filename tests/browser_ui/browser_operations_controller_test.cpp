// The supervision of the browser's operations without windows: when the progress dialog
// appears, what it shows, how Cancel and the end of the worker reach the browser, and which
// operations keep the program waiting.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browser_ui/browser_operations_controller.h"
#include "browser_ui/recorded_work_views.h"

namespace {

class OperationsControllerTest : public ::testing::Test {
 protected:
  BrowserHost host;
  BrowserState state{host};
  RecordedOperationsView view;
  BrowserOperationsController operations{state, view};
};

TEST_F(OperationsControllerTest, TheDialogWaitsForTheUserAndForAWorkersOwnDialog) {
  operations.Start(kOpRecovery);
  EXPECT_TRUE(operations.RecoveryRunning);
  EXPECT_EQ(view.armed, 1);
  operations.Supervise(false);  // the user works elsewhere
  EXPECT_EQ(view.opened, 0);
  operations.WorkerDialogOpen = true;
  operations.Supervise(true);
  EXPECT_EQ(view.opened, 0);
  operations.WorkerDialogOpen = false;
  operations.SetStatus(MyCString("Reading the media list"));
  operations.Supervise(true);
  ASSERT_EQ(view.opened, 1);
  // The restore's own cancel text and caption; the status given before is its first line.
  EXPECT_EQ(view.cancelText, 2309u);
  EXPECT_EQ(view.captionText, 2311u);
  EXPECT_EQ(view.line, "Reading the media list");
  EXPECT_EQ(view.second, LoadStr(2310).str());
  // A later status replaces the line; a title set before the dialog names its second line.
  operations.SetStatus(MyCString("Copying"));
  operations.Supervise(true);
  EXPECT_EQ(view.text, "Copying");
  EXPECT_EQ(view.opened, 1);

  operations.Finish(kOpRecovery);
  operations.Start(kOpRepair);
  operations.SetTitle(MyCString("Repairing the data base of drive D"));
  operations.Supervise(true);
  EXPECT_EQ(view.second, "Repairing the data base of drive D");
}

TEST_F(OperationsControllerTest, ProgressFollowsTheBytesOrCreepsTowardsTheTarget) {
  operations.Start(kOpRecovery);
  operations.SelectionTotalBytes = 1000;
  operations.Supervise(true);
  operations.BytesDone = 500;
  operations.Supervise(true);
  ASSERT_EQ(view.fractions.size(), 1u);
  EXPECT_DOUBLE_EQ(view.fractions.back(), 0.5);
  // Everything written: the bar stops short of its end until the run has ended.
  operations.BytesDone = 1000;
  operations.Supervise(true);
  EXPECT_DOUBLE_EQ(view.fractions.back(), 0.98);

  // Without a size the bar creeps towards the worker's target, never past the ceiling.
  operations.Finish(kOpRecovery);
  operations.Start(kOpStatistics);
  EXPECT_EQ(operations.SelectionTotalBytes, 0);
  operations.Supervise(true);
  operations.ProgressTarget = 1.0;
  state.ProgressCeiling = 0.5;
  double last = 0;
  for (int i = 0; i < 400; ++i) {
    operations.Supervise(true);
    EXPECT_GE(view.fractions.back(), last);
    last = view.fractions.back();
  }
  EXPECT_GT(last, 0.5 * 0.5);
  EXPECT_LE(last, 0.5);
}

TEST_F(OperationsControllerTest, CancelStopsTheWorkerAndTheFallenFlagEndsTheOperation) {
  std::atomic<bool> cancelAllowed{false};
  operations.SetCancelSource(&cancelAllowed);
  operations.Start(kOpFileDelete);
  EXPECT_TRUE(state.OperationRunning);
  operations.Supervise(true);
  operations.Supervise(true);
  EXPECT_EQ(view.cancelEnabled, std::vector<bool>({false}));
  view.cancelPressed = true;
  operations.Supervise(true);
  EXPECT_TRUE(state.UserStop);
  EXPECT_TRUE(operations.Busy());

  // The worker ends: the dialog goes and the window finishes the operation once.
  state.OperationRunning = false;
  operations.Supervise(true);
  EXPECT_EQ(view.closed, 1);
  EXPECT_EQ(view.stopped, 1);
  EXPECT_EQ(view.finished, std::vector<int>({kOpFileDelete}));
  EXPECT_EQ(operations.Type(), kOpNone);
  operations.Supervise(true);
  EXPECT_EQ(view.finished.size(), 1u);
  // A new operation starts without the old stop.
  operations.Start(kOpRepair);
  EXPECT_FALSE(state.UserStop);
}

TEST_F(OperationsControllerTest, AScanStartedByTheScannerKeepsItsOwnFlag) {
  // The scan has already ended when its supervision starts: the first tick finishes it.
  operations.StartedScan();
  EXPECT_FALSE(state.InternalScanRunning);
  EXPECT_EQ(operations.Type(), kOpInternalScan);
  operations.Supervise(true);
  EXPECT_EQ(view.finished, std::vector<int>({kOpInternalScan}));
  EXPECT_EQ(view.opened, 0);
}

// A restore started while a first view's scan reads on (twice, the second after the first): the
// scan's dialog goes, the restore's Cancel stops the restore and not the scan, the scan's
// progress stays its own, and the scan, supervised again without its dialog, ends with its own
// finishing step, also when it ended while the restore ran.
TEST_F(OperationsControllerTest, ARestoreOverAFirstViewsScanLeavesTheScanItsStopAndItsEnd) {
  state.InternalScanRunning = true;
  operations.StartedScan();
  operations.Supervise(true);
  ASSERT_EQ(view.opened, 1);
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    state.ProgressShown = 0.3;
    state.ProgressCeiling = 0.6;
    operations.Start(kOpPreparation);
    EXPECT_TRUE(operations.ScanBeneath());
    EXPECT_FALSE(view.dialog);
    EXPECT_EQ(state.ProgressShown, 0.3);
    EXPECT_EQ(state.ProgressCeiling, 0.6);
    operations.Supervise(true);
    operations.Supervise(true);
    EXPECT_EQ(view.opened, round + 1);
    EXPECT_EQ(view.fractions.back(), 0.0);  // the restore's, not the scan's
    view.cancelPressed = true;
    operations.Supervise(true);
    view.cancelPressed = false;
    EXPECT_TRUE(state.RestoreStop);
    EXPECT_FALSE(state.UserStop);
    operations.PreparationRunning = false;
    operations.Supervise(true);
    EXPECT_EQ(view.finished.back(), kOpPreparation);
    EXPECT_EQ(operations.Type(), kOpInternalScan);
    EXPECT_FALSE(operations.ScanBeneath());
    // The scan's dialog does not come back over the restore's questions.
    operations.Supervise(true);
    EXPECT_EQ(view.opened, round + 1);
  }
  EXPECT_EQ(view.stopped, 0);
  // The run starts over the scan, which ends meanwhile: its end follows the run's.
  operations.Start(kOpRecovery);
  EXPECT_TRUE(operations.ScanBeneath());
  state.InternalScanRunning = false;
  operations.Supervise(true);
  EXPECT_EQ(view.finished.back(), kOpPreparation);
  operations.RecoveryRunning = false;
  operations.Supervise(true);
  operations.Supervise(true);
  EXPECT_EQ(view.finished, std::vector<int>({kOpPreparation, kOpPreparation, kOpRecovery, kOpInternalScan}));
  EXPECT_EQ(operations.Type(), kOpNone);
  EXPECT_EQ(view.stopped, 1);

  // A scan that ended before a restore's start gets its end first; a stop of everything reaches
  // a restore too.
  view.finished.clear();
  state.InternalScanRunning = true;
  operations.StartedScan();
  state.InternalScanRunning = false;
  operations.Start(kOpPreparation);
  EXPECT_FALSE(operations.ScanBeneath());
  EXPECT_EQ(view.finished, std::vector<int>({kOpInternalScan}));
  state.RequestUserStop();
  EXPECT_TRUE(state.RestoreStop);
}

TEST_F(OperationsControllerTest, OnlyRunsThatChangeDataKeepTheProgramWaiting) {
  const struct {
    int type;
    bool busy;
  } cases[] = {{kOpNone, false},       {kOpInternalScan, false}, {kOpExternalScan, false}, {kOpPreparation, true},
               {kOpRecovery, true},    {kOpRepair, true},        {kOpBackupDelete, true},  {kOpPathDelete, true},
               {kOpStatistics, true}};
  for (const auto& c : cases) {
    if (c.type != kOpNone) operations.Start(c.type);
    EXPECT_EQ(operations.Busy(), c.busy) << c.type;
    if (c.type != kOpNone) operations.Finish(c.type);
    operations.PreparationRunning = false;
    operations.RecoveryRunning = false;
  }
  // A restore's flags count without an operation shown.
  operations.PreparationRunning = true;
  EXPECT_TRUE(operations.Busy());
}

}  // namespace
