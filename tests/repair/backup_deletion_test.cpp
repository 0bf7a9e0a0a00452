// Deleting a backup date: over plain, ZIP and FTP destinations, the newest backup's deletion moves
// the control file and the dates back; a failure keeps that job's versions; kill -9 during the
// worker leaves whole databases and a semaphore the next operation takes over.
#include <gtest/gtest.h>
#include <signal.h>

#include "repair/backup_deletion.h"
#include "repair_fixture.h"
#include "support/spawn_child.h"
#include "zipfile/zip_archive_interface.h"
#include "catalog/database_part_search.h"

namespace repairtest {
namespace {

// Plain keeps the database in destA beside the date directories, while Zip and Ftp keep it in the
// separate folder db. Zip packs only the older day's control file into an archive; its newer day
// stays plain files.
enum class Kind { Plain, Zip, Ftp };

// Job 0 (C:\Docs) with backups of 2008-11-10 and 2008-11-12; x.txt in both, y.txt only in the
// newer one, and a copy of x.txt of the newer day on medium 1. Destination `dest` (a local folder
// below the world, or an FTP path), database folder `db`.
void BuildTwoBackups(RepairWorld& w, Kind kind, const std::string& destRoot) {
  // The third argument is the job's slot, and the registry section Path000 written further down
  // belongs to it.
  SourcePathRecord* job = w.AddJob("C:\\Docs", "destA", 0);
  if (kind == Kind::Ftp) {
    // The job sees only the FTP path. The files themselves are put straight into the folder the
    // test server serves, which the caller passes as destRoot.
    job->DestPath = "FTP01:\\destA\\";
    job->LocalDBPath = DriveForm(w.dir_ / "db") + "\\";
    fs::create_directories(w.dir_ / "db");
  } else if (kind == Kind::Zip) {
    job->LocalDBPath = DriveForm(w.dir_ / "db") + "\\";
    fs::create_directories(w.dir_ / "db");
  }
  const uint16_t node = w.AddNode(job);
  {
    IndexEditor ed = w.index_.Edit();
    SourcePathIndexRecord* n = ed.DataBaseNode(node);
    n->DestPath = job->DestPath;
    // The node must name the folder the job really uses for its database: with an empty
    // LocalDBPath that is the destination itself, as in the Plain case.
    n->DataBaseDir = RepairWorld::GetWithoutTrailing(job->LocalDBPath.IsEmpty() ? job->DestPath : job->LocalDBPath);
    n->PrimaryBackupLines.AddTail("2008-11-10 F 100 0 A");
    n->PrimaryBackupLines.AddTail("2008-11-12 I 50 0 A");
  }
  // The third value of a version is its medium, 0 when left out. The medium 1 copy of the 12th
  // comes before the primary version of the same day, so a deletion that took the first version
  // with a matching date would remove the wrong one.
  w.AddFile("C:\\Docs", "sub\\x.txt", node, {{Day(2008, 11, 10)}, {Day(2008, 11, 12), -1, 1}, {Day(2008, 11, 12)}});
  w.AddFile("C:\\Docs", "y.txt", node, {{Day(2008, 11, 12)}});
  // Writes in binary mode, so the \r\n of the control files reaches the disk unchanged and can be
  // compared byte for byte later.
  const auto put = [&](const std::string& rel, const std::string& text) {
    const std::string full = destRoot + "/" + rel;
    fs::create_directories(fs::path(full).parent_path());
    FILE* f = std::fopen(full.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  };
  // Only the control file goes into the archive. The index still lists x.txt for the 10th, but no
  // test here needs its stored content in the Zip case.
  if (kind == Kind::Zip) {
    const std::string control = w.dir_.WriteFile("zipsrc/Chronoarchive.txt", "old control\r\n");
    fs::create_directories(destRoot + "/2008-11-10");
    CZipArchiveInterface zip;
    ASSERT_EQ(zip.OpenForUpdate(DriveForm(destRoot + "/2008-11-10/ChronoarchiveData_000.Zip")), 0);
    ASSERT_TRUE(zip.AddFile(DriveForm(control), "Chronoarchive.txt"));
    zip.Close();
  } else {
    put("2008-11-10/Chronoarchive.txt", "old control\r\n");
    put("2008-11-10/sub/x.txt", "x1");
  }
  put("2008-11-12/Chronoarchive.txt", "new control\r\n");
  put("2008-11-12/sub/x.txt", "x2");
  put("2008-11-12/y.txt", "y");
  // The month has one digit, so the name does not have the form YYYY-MM-DD. Deleting 2008-11-12
  // must leave this directory in place.
  put("2008-1-12/keep.txt", "not a date directory");
  // The database folder holds its own copy of the newest backup's control file. Deleting that
  // backup has to replace this copy with the one of the 10th, in the Zip case by reading it out of
  // the archive.
  w.dir_.WriteFile((kind == Kind::Plain ? "destA" : "db") + std::string("/Chronoarchive.txt"), "new control\r\n");
  // Both registry values name the newest backup. They have to move back when it goes and stay as
  // they are when only the older one goes.
  WriteParSetRegistryString(0, "Path000", "LastCopyDate", "2008-11-12", FALSE);
  WriteParSetRegistryString(0, "DynData", "LatestSaveDate", "2008-11-12 10:00", FALSE);
  w.ScannedWindow(Day(2008, 7, 1), Day(2008, 12, 31));
}

// The tests run once for each Kind. destRoot_ is the real folder on disk in all three cases, so
// the checks on files need no case of their own.
class BackupDeletionTest : public RepairTest, public ::testing::WithParamInterface<Kind> {
 protected:
  void SetUp() override {
    destRoot_ = dir_ / "destA";
    if (GetParam() == Kind::Ftp) {
      // The server is created here and not in a constructor, so a derived fixture can fill drop_
      // in its constructor before the server receives it.
      ftp_ = std::make_unique<FtpDestination>(dir_ / "ftp", drop_);
      ASSERT_TRUE(ftp_->Started()) << ftp_->Error();
      destRoot_ = dir_ / "ftp/destA";
    }
  }
  // Must agree with the folders BuildTwoBackups chooses; the result is relative to the test
  // directory.
  std::string DbFolder() const { return GetParam() == Kind::Plain ? "destA" : "db"; }

  std::string destRoot_;
  std::string drop_;  // commands on paths holding this text break off
  // Stays null except for Ftp. Being declared after drop_, it is destroyed before it.
  std::unique_ptr<FtpDestination> ftp_;
};

TEST_P(BackupDeletionTest, NewestBackupGoesAndTheOlderOneTakesItsPlace) {
  BuildTwoBackups(*this, GetParam(), destRoot_);
  // Without a scripted answer question 2401 counts as No and the command would change nothing.
  prompts_.answers[2401] = OperationPrompts::kYes;
  OnDeleteBackup(ctx_, Day(2008, 11, 12), "2008-11-12");

  EXPECT_FALSE(fs::exists(destRoot_ + "/2008-11-12"));
  EXPECT_TRUE(fs::exists(destRoot_ + "/2008-11-10"));
  EXPECT_TRUE(fs::exists(destRoot_ + "/2008-1-12/keep.txt"));
  EXPECT_EQ(Read(DbFolder() + "/Chronoarchive.txt"), "old control\r\n");
  // The new value is the 11th, a day without any backup: it lies after the remaining backup of the
  // 10th and before the deleted one of the 12th.
  EXPECT_EQ(GetParSetRegistryString(0, "Path000", "LastCopyDate", ""), MyCString("2008-11-11"));
  // Only the date part moves; the time 10:00 is kept.
  EXPECT_EQ(GetParSetRegistryString(0, "DynData", "LatestSaveDate", ""), MyCString("2008-11-11 10:00"));
  // y.txt had its only version on the 12th and leaves the index. x.txt loses the primary version
  // of that day but keeps the copy on medium 1, and its presence ranges still include the 12th.
  EXPECT_EQ(Dump(), "C:\\Docs\\sub\\x.txt [081110:1000>081110 m0 | 081112:1000>081112 m1] ?081110-081110?081112-081112\n");
  // The change has to reach the database file on disk too, not just the index in memory.
  const std::string part = Read(DbFolder() + "/" + MakeDataBaseFileName(PartOfDay(Day(2008, 11, 12))).str());
  EXPECT_NE(part.find("2008-11-10 F 100"), std::string::npos) << part << ::testing::PrintToString(state_.ScanMessagesCopy());
  EXPECT_EQ(part.find("2008-11-12 I"), std::string::npos) << part;
  EXPECT_EQ(part.find("y.txt"), std::string::npos) << part;
  // Guards the fixed positions read below; without it a short log would be indexed past its end.
  ASSERT_GE(host_.log.size(), 3u);
  EXPECT_NE(host_.log[1].find("   Manual Backup delete: 2008-11-12"), std::string::npos);
  EXPECT_EQ(host_.log[2], std::string(26, ' ') + "All Paths");
  // One message in the whole run: 2407 reports success, where a failed directory gives 2408 and an
  // early stop 2409.
  EXPECT_EQ(prompts_.ToldIds(), std::vector<int>{2407});
  EXPECT_EQ(ctx_.Semaphore.Value(), 0);
}

// Control file and dates describe the backup of the 12th, which is still the newest after this
// deletion, so neither may move.
TEST_P(BackupDeletionTest, OlderBackupLeavesControlFileAndDatesAlone) {
  BuildTwoBackups(*this, GetParam(), destRoot_);
  prompts_.answers[2401] = OperationPrompts::kYes;
  OnDeleteBackup(ctx_, Day(2008, 11, 10), "2008-11-10");
  EXPECT_FALSE(fs::exists(destRoot_ + "/2008-11-10"));
  EXPECT_EQ(Read(DbFolder() + "/Chronoarchive.txt"), "new control\r\n");
  EXPECT_EQ(GetParSetRegistryString(0, "Path000", "LastCopyDate", ""), MyCString("2008-11-12"));
  EXPECT_EQ(GetParSetRegistryString(0, "DynData", "LatestSaveDate", ""), MyCString("2008-11-12 10:00"));
}

// A job whose date directory cannot be deleted keeps its versions, entries and dates.
class BackupDeletionFailureTest : public BackupDeletionTest {
 protected:
  // Runs before SetUp, so the server starts with this text. FTP commands on paths of the 12th then
  // break off, while those for the 10th work.
  BackupDeletionFailureTest() { drop_ = "2008-11-12"; }
};

TEST_P(BackupDeletionFailureTest, DirectoryThatResistsKeepsItsVersionsAndIsReported) {
  BuildTwoBackups(*this, GetParam(), destRoot_);
  prompts_.answers[2401] = OperationPrompts::kYes;
  OnDeleteBackup(ctx_, Day(2008, 11, 12), "2008-11-12");
  EXPECT_TRUE(fs::exists(destRoot_ + "/2008-11-12/y.txt"));
  EXPECT_NE(Dump().find("y.txt [081112"), std::string::npos);  // still shown
  // The backup of the 12th is still there and still the newest, so the date must not move back.
  EXPECT_EQ(GetParSetRegistryString(0, "Path000", "LastCopyDate", ""), MyCString("2008-11-12"));
  EXPECT_EQ(prompts_.ToldIds(), std::vector<int>{2408});
  EXPECT_NE(prompts_.Log().back().find("C:\\Docs"), std::string::npos) << prompts_.Log().back();
}

// Only the FTP server acts on drop_; with a local destination the deletion would succeed and these
// expectations would not hold.
INSTANTIATE_TEST_SUITE_P(Ftp, BackupDeletionFailureTest, ::testing::Values(Kind::Ftp));

INSTANTIATE_TEST_SUITE_P(Destinations, BackupDeletionTest, ::testing::Values(Kind::Plain, Kind::Zip, Kind::Ftp),
                         [](const auto& info) {
                           return info.param == Kind::Plain ? "Plain" : info.param == Kind::Zip ? "Zip" : "Ftp";
                         });

class BackupDeletionRulesTest : public RepairTest {};

TEST_F(BackupDeletionRulesTest, SafeAnswerAndCopyRunChangeNothing) {
  BuildTwoBackups(*this, Kind::Plain, dir_ / "destA");
  OnDeleteBackup(ctx_, Day(2008, 11, 12), "2008-11-12");  // headless: the question is answered No
  // This time the question would be answered Yes, so only the running copy can hold the deletion
  // back. The single message 5075 also shows that the call before told the user nothing.
  host_.copyRunning = true;
  prompts_.answers[2401] = OperationPrompts::kYes;
  OnDeleteBackup(ctx_, Day(2008, 11, 12), "2008-11-12");
  EXPECT_TRUE(Exists("destA/2008-11-12/y.txt"));
  EXPECT_EQ(prompts_.ToldIds(), std::vector<int>{5075});
}

TEST_F(BackupDeletionRulesTest, DateWithOnlyExternalVersionsIsReported) {
  SourcePathRecord* job = AddJob("C:\\Docs", "destA", 0);
  const uint16_t node = AddNode(job);
  // The only version lies on medium 2, so there is no primary backup of this date to delete.
  AddFile("C:\\Docs", "x.txt", node, {{Day(2008, 11, 12), -1, 2}});
  ScannedWindow(Day(2008, 7, 1), Day(2009, 6, 1));
  prompts_.answers[2401] = OperationPrompts::kYes;
  OnDeleteBackup(ctx_, Day(2008, 11, 12), "2008-11-12");
  EXPECT_EQ(prompts_.ToldIds(), std::vector<int>{2405});
  EXPECT_TRUE(host_.log.empty());
}

TEST_F(BackupDeletionRulesTest, StopBeforeTheFirstDeletionDeletesNothing) {
  BuildTwoBackups(*this, Kind::Plain, dir_ / "destA");
  // OnDeleteBackup is bypassed here, so the test takes the semaphore the worker expects to hold.
  // The worker gives it back even when it stops early, as the value 0 at the end shows.
  ASSERT_TRUE(AcquireOperationSemaphore(ctx_));
  state_.UserStop = true;
  DeleteBackupWorker(ctx_, Day(2008, 11, 12), "2008-11-12");
  EXPECT_TRUE(Exists("destA/2008-11-12/y.txt"));
  EXPECT_EQ(prompts_.ToldIds(), std::vector<int>{2409});
  EXPECT_EQ(ctx_.Semaphore.Value(), 0);
}

TEST_F(BackupDeletionRulesTest, StopAfterTheFirstDeletionRunsToTheEnd) {
  BuildTwoBackups(*this, Kind::Plain, dir_ / "destA");
  ASSERT_TRUE(AcquireOperationSemaphore(ctx_));
  ctx_.StepHook = [&](const char* step) {
    // Once directories are being deleted, a stop request no longer ends the run. Index and
    // databases would otherwise go on listing versions whose files are gone.
    if (std::string(step) == "delete-directory") state_.UserStop = true;
  };
  DeleteBackupWorker(ctx_, Day(2008, 11, 12), "2008-11-12");
  EXPECT_FALSE(Exists("destA/2008-11-12"));
  EXPECT_EQ(prompts_.ToldIds(), std::vector<int>{2407});
  EXPECT_EQ(Dump().find("y.txt"), std::string::npos);
}

// ---- kill -9 during the worker --------------------------------------------------------------

TALVO_CHILD_MAIN(DeleteBackupChild) {
  // The first argument is the parent's test directory, so child and parent work on the same files;
  // the second is the step at which the child is to be killed.
  RepairWorld w(args.at(0));
  BuildTwoBackups(w, Kind::Plain, w.dir_ / "destA");
  w.ctx_.StepHook = [&](const char* step) {
    if (std::string(step) == args.at(1)) {
      w.dir_.WriteFile("ready", "");
      // At write-databases the hook returns, so the kill can land before, during or after a write.
      // At delete-directory the child waits below and dies in the middle of the worker.
      if (args.at(1) == "write-databases") return;  // killed while the writer works
      for (;;) ::pause();
    }
  };
  // Ends without writing the ready file, so the parent does not take a refused semaphore for a
  // step that was reached.
  if (!AcquireOperationSemaphore(w.ctx_)) return 3;
  DeleteBackupWorker(w.ctx_, Day(2008, 11, 12), "2008-11-12");
  // Keeps the process alive after the worker has finished, so it always ends by the signal and
  // never through a normal exit.
  for (;;) ::pause();
}

class BackupDeletionKillTest : public RepairTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(BackupDeletionKillTest, DatabasesStayWholeAndTheSemaphoreIsTakenOver) {
  BuildTwoBackups(*this, Kind::Plain, dir_ / "destA");
  // The parent writes the database once, as the child finds it.
  ASSERT_TRUE(writer_.WriteDatabaseFile(index_.Read().DataBaseNode(1), 0, 9999, 0));
  const std::string part = "destA/" + MakeDataBaseFileName(PartOfDay(Day(2008, 11, 12))).str();
  const std::string before = Read(part);
  const pid_t child = StartChild("DeleteBackupChild", {dir_.path(), GetParam()});
  // Must stop the test here: kill with pid 0 or -1 would signal the test's own process group or
  // every process it may reach.
  ASSERT_GT(child, 0);
  ASSERT_TRUE(WaitForFile(dir_ / "ready"));
  ::kill(child, SIGKILL);
  // The signal takes effect asynchronously. Only after this wait is it certain that the child
  // writes no more and the file can be read.
  WaitForChild(child);
  // Every part is the old one or a complete new one; nothing half-written is left beside it.
  const std::string after = Read(part);
  EXPECT_TRUE(after == before || IsDataBaseFileComplete(DriveForm(dir_ / part))) << after;
  EXPECT_TRUE(IsDataBaseFileComplete(DriveForm(dir_ / part)));
  // A child paused in the deletion dies holding the semaphore, so its count remains. In the
  // writing case the worker may already have finished and released it, so nothing can be expected.
  if (std::string(GetParam()) != "write-databases") {
    EXPECT_NE(ctx_.Semaphore.Value(), 0);
  }
  // The count left by the dead process must not lock out the next operation.
  EXPECT_TRUE(AcquireOperationSemaphore(ctx_));
  ctx_.Semaphore.Release();
}

INSTANTIATE_TEST_SUITE_P(Steps, BackupDeletionKillTest, ::testing::Values("delete-directory", "write-databases"),
                         [](const auto& info) { return std::string(info.param) == "delete-directory" ? "Deleting" : "Writing"; });

}  // namespace
}  // namespace repairtest
