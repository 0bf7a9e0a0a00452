#include "pipeline/removable_destination.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "copyrun/copy_messages.h"
#include "copyrun/copy_run_fixture.h"
#include "fileio/drive_queries.h"
#include "pipeline/retry_queue.h"
#include "settings/app_context.h"
#include "settings/job_bit_names.h"
#include "settings/registry_keys.h"
#include "settings/source_path_record.h"
#include "support/stick_source.h"

namespace {

// Job 4 copies to a stick; when the test starts the stick is gone. The run holds the texts and
// failed files a copy onto a vanished drive leaves, of job 4 and of job 1.
class RemovableDestinationTest : public CopyRunTest {
 protected:
  void SetUp() override {
    CopyRunTest::SetUp();
    sticks_ = std::make_shared<StickSource>(dir_ / "home");
    platform::SetVolumeSource(sticks_);
    ResetDriveCaches();
    job_.JobNumber = 4;
    job_.DestPath = "D:\\Backup";
    job_.RestartWhenDriveReady = 1;
    app_->SetCurrentJob(&job_);
    RunResult& r = app_->Result();
    AddCopyMessage(r.failedFiles, "C:\\Data\\a.txt", 4, 0, 3, 2, "D:\\Backup\\2024-05-17\\a.txt", 0);
    AddCopyMessage(r.failedFiles, "C:\\Other\\b.txt", 1, 0, 5, 1, "E:\\Backup\\2024-05-17\\b.txt", 0);
    AddCopyMessage(r.verifyFailed, "C:\\Data\\c.txt", 4, 0, 23, 2, "D:\\Backup\\2024-05-17\\c.txt", 1);
    r.resultText = "Error copying >C:\\Data\\a.txt<\r\nto >D:\\Backup\\2024-05-17\\a.txt<";
    r.errorMessage = "Copying File: C:\\Data\\a.txt";
    pending_ = {MyCString("2024-05-17 21:00:00 120   C:\\Data\\a.txt (DST)")};
    FileRecord record;
    record.SetName("C:\\Data\\a.txt");
    record.flags = FR_TO_COPY;
    QueueForRetry(&record, state_.retryList);
    state_.retryState = kRetryFiles;  // as the job run made it
  }
  void TearDown() override {
    app_->SetCurrentJob(nullptr);
    platform::SetVolumeSource(nullptr);
    ResetDriveCaches();
    CopyRunTest::TearDown();
  }
  bool Check(DWORD error) {
    RemovableCheck check;
    check.error = error;
    check.jobNumber = 4;
    check.pendingCopyTexts = &pending_;
    check.messages = &messages_;
    check.jobTime = state_.jobTime;
    redoTime_ = CheckRemovableDestination(*app_, check);
    return redoTime_.has_value();
  }
  void ExpectUntouched() {
    EXPECT_EQ(state_.retryState, static_cast<DWORD>(kRetryFiles));
    EXPECT_EQ(state_.retryList.GetCount(), 1);
    EXPECT_EQ(app_->Result().failedFiles.GetCount(), 2);
    EXPECT_EQ(pending_.size(), 1u);
    EXPECT_TRUE(messages_.empty());
    EXPECT_EQ(App().GetProfileInt(MakeScheduleName(0), "Target", 0), 0u);
  }

  std::shared_ptr<StickSource> sticks_;
  SourcePathRecord job_;
  JobRunState state_;
  std::vector<MyCString> pending_;
  std::vector<MyCString> messages_;
  std::optional<TimeValue> redoTime_;
};

TEST_F(RemovableDestinationTest, NoErrorOrAnErrorOfAnotherKindLeavesTheJobAlone) {
  EXPECT_FALSE(Check(0));
  EXPECT_FALSE(Check(5));  // access denied says nothing about the drive
  ExpectUntouched();
  EXPECT_FALSE(app_->Job().destinationLost);
}

TEST_F(RemovableDestinationTest, AFullDiskOnAPresentStickKeepsTheRetries) {
  std::filesystem::create_directories(dir_ / "stick");
  sticks_->Set({Stick(dir_ / "stick", "5A5A-0001", 0x5A5A0001)});
  ResetDriveCaches();
  EXPECT_FALSE(Check(112));
  EXPECT_FALSE(Check(3));  // the drive is there: a path of its own is missing
  ExpectUntouched();
}

TEST_F(RemovableDestinationTest, AVanishedStickTakesTheJobOutOfThisRun) {
  ASSERT_TRUE(Check(3));
  // A job without its time yet is entered under now; the job run makes that the job's time.
  EXPECT_NE(redoTime_->GetTime(), 0);
  EXPECT_EQ(state_.jobTime.GetTime(), 0);
  RunResult& r = app_->Result();
  ASSERT_EQ(r.failedFiles.GetCount(), 1);  // job 1's stays
  EXPECT_EQ(static_cast<CopyMessage*>(r.failedFiles.GetAt(0))->number, 1);
  EXPECT_EQ(r.verifyFailed.GetCount(), 0);
  EXPECT_TRUE(r.resultText.IsEmpty());
  EXPECT_TRUE(r.errorMessage.IsEmpty());
  EXPECT_TRUE(pending_.empty());
  // The job's retries are the job run's to withdraw (JobRunRemovableTest pulls a stick).
  EXPECT_EQ(state_.retryState, static_cast<DWORD>(kRetryFiles));
  EXPECT_EQ(state_.retryList.GetCount(), 1);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].str(), "                          Removable Drive not ready. Redo it at next plugin");
  // The job waits in the redo rule for the stick.
  EXPECT_EQ(App().GetProfileInt(MakeScheduleName(0), "TimeSelection", 0), 64u);
  EXPECT_EQ(App().GetProfileInt(MakeScheduleName(0), GetPathBitsNotActiveName(0), 0), ~(1u << 4));
  // The answer holds for the rest of the job's run, whatever the error.
  EXPECT_TRUE(app_->Job().destinationLost);
  EXPECT_TRUE(Check(0));
}

TEST_F(RemovableDestinationTest, TheRunsFirstErrorBecomesDriveNotReadyUnlessItIsAnotherKind) {
  struct Case {
    DWORD before, after;
  } cases[] = {{0, 98}, {3, 98}, {55, 98}, {1006, 98}, {5, 5}, {112, 112}};
  for (const Case& c : cases) {
    app_->Result().firstError = c.before;
    app_->Job().destinationLost = false;
    EXPECT_TRUE(Check(40));
    EXPECT_EQ(app_->Result().firstError, c.after) << c.before;
  }
}

}  // namespace
