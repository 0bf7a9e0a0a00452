// The copy loop with the deletion of old backups connected as the job run connects it.
#include <gtest/gtest.h>

#include "copyrun/display_writer.h"
#include "copyrun/job_runner.h"
#include "deletion_fixture.h"
#include "pipeline/copy_loop.h"
#include "pipeline/disk_full_recovery.h"
#include "pipeline/job_run_events.h"
#include "platform/ipc/event_loop.h"

namespace {

using deltest::D;
using deltest::T;

// Runs the copy loop for the backup date 2004-06-30 with old-backup deletion hooked in through the
// database's events. A test sets up dates, files and versions first, then calls Prepare and
// RunLoop where it needs them, and checks the folders and records left behind.
class CopyLoopDeletionTest : public deltest::DeletionTest {
 protected:
  void SetUp() override {
    DeletionTest::SetUp();
    freeBytes = LONGLONG(1) << 40;
    space_.Set(Dest(), freeBytes);
    db_.Run().backupDate = D(2004, 6, 30);
    loopRun_.dateDirectory = Dest() + "\\2004-06-30";
    loopRun_.relativeBase = 7;  // "C:\Data"
    loopRun_.destPath = Dest();
  }
  // The size given to the record, 3, is the length of the content "new". The write time is set
  // only on the record, not on the file.
  FileRecord* Changed(const std::string& name) {
    dir_.WriteFile("home/Data/" + name, "new");
    FileRecord* f = AddFile(name, FR_FOUND | FR_TO_COPY, 3);
    f->lastWrite = T(2004, 6, 30, 9, 0, 0);
    return f;
  }
  int RunLoop() {
    CopyLoop loop(*app_, db_, jobState_.retryList, space_, loopRun_);
    bool gaveUp = false;
    // The recovery retries a copy through the loop's own CopyChecked. The lambda holds the loop by
    // reference, so the loop must be declared first and outlive the recovery.
    DiskFullRecovery recovery(*run_, *processor_, gaveUp,
                              [&loop](const MyCString& s, const MyCString& t) { return loop.CopyChecked(s, t); });
    // Without a test's own function, the recovery keeps the makeRoom it was built with.
    if (makeRoom_) recovery.makeRoom = makeRoom_;
    JobRunEvents events(*app_);
    events.ConnectDeletion(*processor_, recovery);
    db_.SetEvents(&events);
    int error = 0;
    loop.CopyFiles(&error);
    // The events object is local while the database lives on in the fixture, so the pointer is
    // cleared before returning.
    db_.SetEvents(nullptr);
    return error;
  }

  JobRunState jobState_;
  CopyLoopRun loopRun_;
  std::function<void(LONGLONG)> makeRoom_;
};

TEST_F(CopyLoopDeletionTest, AStoredCopyLetsItsVersionsInSelectedDatesGo) {
  BackupDateRecord* old = AddDate(D(2004, 6, 1));
  AddDate(D(2004, 6, 15));
  FileRecord* f = Changed("a.txt");
  AddVersion(f, D(2004, 6, 1));
  AddVersion(f, D(2004, 6, 15));
  Prepare();
  old->deleteSel[1] = 1;  // the end-of-run selection takes the oldest date
  EXPECT_EQ(RunLoop(), 0);
  EXPECT_FALSE(CopyExists(D(2004, 6, 1), "a.txt"));
  EXPECT_TRUE(CopyExists(D(2004, 6, 15), "a.txt"));
  EXPECT_TRUE(CopyExists(D(2004, 6, 30), "a.txt"));
  EXPECT_EQ(Versions(f), "0@0615 0@0630");
}

TEST_F(CopyLoopDeletionTest, AFullDiskMakesRoomAndTheCopyIsTriedAgain) {
  job_.DeleteFlag9 = 1;
  FileRecord* f = Changed("b.txt");
  // 2^60 bytes promised against 2^40 recorded as free: the first try is refused. makeRoom_ then
  // drops the promise to 0, so the second try fits and one call is enough.
  space_.SetReservedBytes(LONGLONG(1) << 60);  // no disk has room for this
  int rooms = 0;
  makeRoom_ = [&](LONGLONG) {
    ++rooms;
    space_.SetReservedBytes(0);
  };
  EXPECT_EQ(RunLoop(), 0);
  EXPECT_EQ(rooms, 1);
  EXPECT_TRUE(f->flags & FR_COPIED);
  EXPECT_TRUE(CopyExists(D(2004, 6, 30), "b.txt"));
}

TEST_F(CopyLoopDeletionTest, ABackupDeletedWhileCopyingGivesTheDisplayLineBackToTheCopy) {
  platform::ipc::EventLoop loop;
  app_->SetDisplayWriter(std::make_unique<DisplayWriterDialog>(*app_, loop));
  DisplayWriterDialog& writer = *app_->DisplayWriter();
  writer.OnInitDialog();
  app_->Flags().SetRunActive(true);
  app_->Activity().SetPhase(RunPhase::Copy);
  for (int day : {1, 2, 3}) AddDate(D(2004, 6, day));
  job_.DeleteOverCount = 1;
  job_.Del_AfterBackups = 1;
  AddVersion(AddFile("a.txt", 0), D(2004, 6, 1));  // gone from the source: nothing keeps the date
  JobRunEvents events(*app_);
  db_.SetEvents(&events);
  Prepare();
  processor_->Run(1, 0);
  db_.SetEvents(nullptr);
  EXPECT_NE(LogText().find("== Backup 2004-06-01 finally deleted"), std::string::npos);
  // The timer is called by hand because the event loop is never run here.
  writer.OnTimer(kSupervisorTimer);
  EXPECT_EQ(app_->Mailbox().GetTextLine(1), LoadStr(1349));
  // The writer was built on the local event loop, so it has to go before that loop does.
  app_->SetDisplayWriter(nullptr);
}

}  // namespace
