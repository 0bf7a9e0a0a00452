// The database stage of a job's run on its own: the busy mark and the maintenance program's hold,
// the database found in its place and opened, and the part a retry reads.
#include <gtest/gtest.h>

#include <filesystem>

#include "catalog/database_names.h"
#include "interop/window_messages.h"
#include "platform/ipc/ipc.h"
#include "copyrun/job_runner.h"
#include "job_run_stage_fixture.h"
#include "pipeline/job_run_database.h"

namespace fs = std::filesystem;

namespace {

using JobRunDatabaseTest = JobRunStageTest;

// The maintenance program's window: it is open while the program runs.
struct MaintenanceWindow {
  MaintenanceWindow() { EXPECT_TRUE(endpoint.Create(GetMaintenanceWindowTitle(0).str(), [](UINT, WPARAM, LPARAM) -> LRESULT { return 0; })); }
  platform::ipc::Endpoint endpoint;
};

TEST_F(JobRunDatabaseTest, TheMaintenanceProgramsHoldMakesTheWholeJobWaitAndTheMarkComesOffOnce) {
  MaintenanceWindow running;
  App().WriteProfileInt(MakePathName(0), "AppBusy", kBusyMaintenance);
  JobRunDatabase database(*run_);
  database.MarkBusy();
  EXPECT_EQ(database.BusyAtStart(), kBusyMaintenance);
  EXPECT_EQ(Busy(), kBusyMaintenance | kBusyRunning);
  EXPECT_FALSE(database.WaitForMaintenance());
  EXPECT_TRUE(database.HeldByMaintenance());
  EXPECT_EQ(state_.retryState, 0u) << "the stage returns the hold; the run makes it the job's";
  EXPECT_FALSE(state_.heldByMaintenance);
  EXPECT_NE(LogText().find("The maintenance program works on this job: the job is done later"), std::string::npos)
      << LogText();
  database.ClearBusyMark();
  EXPECT_EQ(Busy(), kBusyMaintenance);
  // A second clear leaves a mark set meanwhile by someone else alone.
  App().WriteProfileInt(MakePathName(0), "AppBusy", kBusyRunning);
  database.ClearBusyMark();
  EXPECT_EQ(Busy(), kBusyRunning);
  // The job's run makes the hold the job's: the whole job waits for a later pass.
  App().WriteProfileInt(MakePathName(0), "AppBusy", kBusyMaintenance);
  EarlierWork();
  EXPECT_EQ(state_.retryState, static_cast<DWORD>(kRetryWholeJob));
  EXPECT_TRUE(state_.heldByMaintenance);
  EXPECT_EQ(state_.lastError, 0u);
}

// A hold whose program is gone (killed while it held the job) would keep the job from every
// later run: the run takes the job, and the next maintenance start cleans what may be left.
TEST_F(JobRunDatabaseTest, AHoldNoRunningMaintenanceProgramKeepsIsTakenOff) {
  App().WriteProfileInt(MakePathName(0), "AppBusy", kBusyMaintenance);
  JobRunDatabase database(*run_);
  database.MarkBusy();
  EXPECT_TRUE(database.WaitForMaintenance());
  EXPECT_FALSE(database.HeldByMaintenance());
  EXPECT_EQ(Busy(), kBusyRunning);
  EXPECT_EQ(App().GetProfileInt(MakePathName(0), "MaintenanceWorkLeft", 0), 1u);
  EXPECT_NE(LogText().find("The maintenance program ended while it held this job"), std::string::npos) << LogText();
  database.ClearBusyMark();
  EXPECT_EQ(Busy(), 0);
}

TEST_F(JobRunDatabaseTest, AnEmptyDestinationGivesANewDatabase) {
  JobRunDatabase database(*run_);
  ASSERT_TRUE(database.PlaceDatabase());
  EXPECT_EQ(database.Placed().dbDir, place_.dest + "\\");
  ASSERT_TRUE(database.OpenDatabase());
  const PlacedDatabase& placed = database.Placed();
  EXPECT_TRUE(placed.newDatabase);
  EXPECT_EQ(placed.partRead, -1);
  EXPECT_TRUE(placed.fileName.IsEmpty());
  EXPECT_TRUE(placed.RegistersOnly(false));
  EXPECT_FALSE(placed.RegistersOnly(true));
  EXPECT_EQ(db_.Dates().Count(), 0);
}

TEST_F(JobRunDatabaseTest, ThePartOfAnEarlierRunIsOpenedWithItsDatesAndReadForARetry) {
  dir_.WriteFile("src/a.txt", "alpha");
  EarlierWork();
  ASSERT_EQ(state_.lastError, 0u) << LogText();
  JobRunDatabase database(*run_);
  ASSERT_TRUE(database.PlaceDatabase());
  ASSERT_TRUE(database.OpenDatabase());
  const PlacedDatabase& placed = database.Placed();
  EXPECT_FALSE(placed.newDatabase);
  ASSERT_GE(placed.partRead, 0);
  EXPECT_EQ(placed.fileName, placed.dbDir + MakeDataBaseFileName(placed.partRead));
  EXPECT_EQ(db_.Dates().Count(), 1);
  db_.Reader().File().Close();

  CopyRunDatabase again;
  JobRunContext retry(*app_, job_, state_, settings_, again, place_);
  JobRunDatabase retried(retry);
  ASSERT_TRUE(retried.PlaceDatabase());
  ASSERT_TRUE(retried.ReadDatabaseForRetry());
  EXPECT_EQ(retried.Placed().partRead, placed.partRead);
  EXPECT_EQ(retried.Error(), 0);
  EXPECT_EQ(again.Files().Count(), 1);
}

}  // namespace
