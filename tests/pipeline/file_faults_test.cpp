// Failures of the file system in the middle of the writers that replace, patch or remove what is
// already stored: the verified copy over an older copy, the rewrite of a database part, the
// guarded deletion of a date directory, the deletion of a tree, the trim of the copy log and the
// patch of a closed control file; and a failed listing below the question whether a file exists.
// Whatever fails, the old file stays and the caller is told. A whole run whose date directory or
// database folder cannot be made says so and copies nothing; a subfolder of the date directory
// that cannot be made fails the copies below it, and the run names them. A run whose copies
// cannot be made durable before its database part says so and leaves the part before it, which
// the next run reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>

#include "database_test_support.h"
#include "catalog/database_names.h"
#include "copyrun/copy_log.h"
#include "copyrun/run_flags.h"
#include "fileio/file_queries.h"
#include "fileio/crc_copy.h"
#include "fileio/tree_deletion.h"
#include "pipeline/copy_run_database.h"
#include "pipeline/control_file.h"
#include "fileio/job_paths.h"
#include "job_run_fixture.h"
#include "support/faulty_file_system.h"
#include "support/temp_dir.h"
#include "support/stored_versions.h"
#include "support/test_bytes.h"

using namespace dbtest;
namespace fs = std::filesystem;

namespace {

constexpr DWORD kWriteFault = 29;    // ERROR_WRITE_FAULT
constexpr DWORD kAccessDenied = 5;

enum class Writer { kCopy, kDatabase, kDeletion, kTree, kLogTrim, kPatch, kExists };

using Fault = FaultCase<Writer>;

const Fault kCases[] = {
    {"CopyWrite", Writer::kCopy, FaultyFileSystem::kWrite, 2, kWriteFault},
    {"CopyClose", Writer::kCopy, FaultyFileSystem::kClose, 1, kWriteFault},
    {"CopyRename", Writer::kCopy, FaultyFileSystem::kRename, 1, kAccessDenied},
    {"CopyDiskFull", Writer::kCopy, FaultyFileSystem::kOps, 0, FaultyFileSystem::kDiskFull, 150000},
    {"DatabaseWrite", Writer::kDatabase, FaultyFileSystem::kWrite, 1, kWriteFault},
    {"DatabaseClose", Writer::kDatabase, FaultyFileSystem::kClose, 1, kWriteFault},
    {"DatabaseSync", Writer::kDatabase, FaultyFileSystem::kSync, 1, kWriteFault},
    {"DatabaseDiskFull", Writer::kDatabase, FaultyFileSystem::kOps, 0, FaultyFileSystem::kDiskFull, 100},
    {"DeletionFile", Writer::kDeletion, FaultyFileSystem::kDelete, 2, kAccessDenied},
    {"TreeFile", Writer::kTree, FaultyFileSystem::kDelete, 2, kAccessDenied},
    {"LogTrimWrite", Writer::kLogTrim, FaultyFileSystem::kWrite, 1, kWriteFault},
    {"LogTrimClose", Writer::kLogTrim, FaultyFileSystem::kClose, 1, kWriteFault},
    {"LogTrimRename", Writer::kLogTrim, FaultyFileSystem::kRename, 1, kAccessDenied},
    {"ControlFilePatch", Writer::kPatch, FaultyFileSystem::kWrite, 1, kWriteFault},
    {"ExistsListing", Writer::kExists, FaultyFileSystem::kList, 1, kAccessDenied},
};

class FileFaultsTest : public ::testing::TestWithParam<Fault> {
 protected:
  void SetUp() override { IsolateEnvironment(dir_); }
  MyCString P(const std::string& name) const { return DriveForm(dir_ / name); }
  // The names in the folder of the old file, so that no stray temporary file goes unseen.
  static std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  TempDir dir_;
};

TEST_P(FileFaultsTest, OldFileStaysAndTheCodeIsReported) {
  const Fault& c = GetParam();
  FaultyFileSystem faulty;
  c.Arm(faulty);

  switch (c.where) {
    case Writer::kCopy: {
      dir_.WriteFile("c/s.bin", RandomBytes(300000, 1));
      const std::string old = dir_.WriteFile("c/t.bin", "the older copy");
      CopyState state;
      state.crcSwitch = 1;
      CopyStateScope bind(state);
      BOOL ok;
      {
        FileSystemOverride use(faulty);
        ok = CopyFileViaTemp(P("c\\s.bin"), P("c\\t.bin"));
      }
      EXPECT_FALSE(ok);
      EXPECT_EQ(GetLastError(), c.code);
      EXPECT_EQ(TempDir::ReadFile(old), "the older copy");
      EXPECT_EQ(Names(dir_ / "c"), (std::vector<std::string>{"s.bin", "t.bin"}));
      break;
    }
    case Writer::kDatabase: {
      const std::string part = dir_.WriteFile("db/ChronarkData-04-1.dat", "#2 Chronoarchive Database\r\nold\r\n# <EOF>\r\n");
      CopyRunDatabase db;
      db.Job().sourcePath = "C:\\Data";
      db.Run().runStart = T(2004, 3, 15, 21, 30, 5);
      db.Run().backupDate = D(2004, 3, 15);
      db.Run().currentPart = GetDataBasePartIndex(db.Run().backupDate);
      db.Roots().Add(MyCString("C:\\Data"));
      for (int i = 0; i < 200; ++i) AddFile(db, "C:\\Data\\f" + std::to_string(i), 0, i, 0, FR_FOUND, "");
      BOOL ok;
      {
        FileSystemOverride use(faulty);
        ok = db.ReplaceDataBasePart(P("db\\ChronarkData-04-1.dat"), 5);
      }
      EXPECT_FALSE(ok);
      EXPECT_EQ(GetLastError(), c.code);
      EXPECT_EQ(TempDir::ReadFile(part), "#2 Chronoarchive Database\r\nold\r\n# <EOF>\r\n");
      EXPECT_EQ(Names(dir_ / "db"), (std::vector<std::string>{"ChronarkData-04-1.dat"}));
      break;
    }
    case Writer::kDeletion: {
      dir_.WriteFile("dest/2004-03-15/a.txt", "a");
      dir_.WriteFile("dest/2004-03-15/b.txt", "b");
      StringArray messages;
      BOOL ok;
      {
        FileSystemOverride use(faulty);
        ok = LoescheDatDir(P("dest\\2004-03-15"), &messages, nullptr, P("dest"));
      }
      EXPECT_FALSE(ok);
      EXPECT_EQ(Names(dir_ / "dest/2004-03-15").size(), 1u);
      bool reported = false;
      for (int i = 0; i < messages.GetCount(); ++i)
        reported |= messages.GetAt(i).Find(MyCString("could not be deleted (Error 5)")) >= 0;
      EXPECT_TRUE(reported);
      break;
    }
    case Writer::kTree: {
      dir_.WriteFile("tree/x/a.txt", "a");
      dir_.WriteFile("tree/x/b.txt", "b");
      StringArray messages;
      BOOL ok;
      {
        FileSystemOverride use(faulty);
        ok = LoescheDirKomplettForce(P("tree\\x"), &messages, TRUE, nullptr);
      }
      EXPECT_FALSE(ok);
      EXPECT_EQ(Names(dir_ / "tree/x").size(), 1u);
      bool reported = false;
      for (int i = 0; i < messages.GetCount(); ++i)
        reported |= messages.GetAt(i).Find(MyCString("could not be deleted (Error 5)")) >= 0;
      EXPECT_TRUE(reported);
      break;
    }
    case Writer::kLogTrim: {
      std::string lines;
      for (int i = 0; i < 200; ++i) lines += "line " + std::to_string(i) + " of the copy log of an earlier run\r\n";
      const std::string log = dir_.WriteFile("log/Copy.log", lines);
      RunFlags flags;
      CopyLog copyLog(flags);
      copyLog.SetPath(P("log\\Copy.log"));
      copyLog.WriteEntry("this run", FALSE, FALSE);
      const std::string before = TempDir::ReadFile(log);
      BOOL ok;
      {
        FileSystemOverride use(faulty);
        ok = copyLog.LimitSize(1000);
      }
      EXPECT_FALSE(ok);
      EXPECT_EQ(TempDir::ReadFile(log), before);
      EXPECT_EQ(Names(dir_ / "log"), (std::vector<std::string>{"Copy.log"}));
      break;
    }
    case Writer::kPatch: {
      ControlFile control;
      ASSERT_TRUE(control.Open(P("cf")));
      control.WriteLine("#2 Chronoarchive Control File");
      const LONGLONG line = control.Position();
      control.WriteLine("C:\\Data\\a.txt");
      ASSERT_TRUE(control.Close());
      const std::string path = dir_ / (std::string("cf/") + kControlFileName);
      const std::string before = TempDir::ReadFile(path);
      BOOL ok;
      {
        FileSystemOverride use(faulty);
        ok = control.MarkLineFailed(line);
      }
      EXPECT_FALSE(ok);
      EXPECT_EQ(GetLastError(), c.code);
      EXPECT_EQ(TempDir::ReadFile(path), before);
      break;
    }
    case Writer::kExists: {
      dir_.WriteFile("e/f.txt", "f");
      BOOL found;
      {
        FileSystemOverride use(faulty);
        found = ExistsOnDisk(P("e\\f.txt"), FALSE);
      }
      // A listing that failed finds nothing, and the file is left as it is.
      EXPECT_FALSE(found);
      EXPECT_EQ(faulty.Count(FaultyFileSystem::kList), 1);
      EXPECT_EQ(TempDir::ReadFile(dir_ / "e/f.txt"), "f");
      break;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, FileFaultsTest, ::testing::ValuesIn(kCases), Fault::NameOf);

// The folders every run makes for itself, and a folder of the source made below the date directory.
enum class Folder { kDateDirectory, kDatabase, kDateSubfolder };

using FolderFault = FaultCase<Folder>;

const FolderFault kFolderCases[] = {
    {"DateDirectory", Folder::kDateDirectory, FaultyFileSystem::kMakeFolder, 1, kAccessDenied},
    {"DatabaseFolder", Folder::kDatabase, FaultyFileSystem::kMakeFolder, 1, kAccessDenied},
    {"DateDirectorySubfolder", Folder::kDateSubfolder, FaultyFileSystem::kMakeFolder, 1, kAccessDenied},
};

// Fails the creation of the folders below `below` whose path holds `holding` (the run's other
// folders are made); with `always`, every such creation fails with that code, not only the armed one.
class FolderFaults : public FaultyFileSystem {
 public:
  FolderFaults(std::string below, std::string holding, DWORD always)
      : below_(std::move(below)), holding_(std::move(holding)), always_(always) {}
  int MakeDirectories(const MyCString& path) override {
    const std::string p = path.str();
    if (p.rfind(below_, 0) != 0 || p.find(holding_) == std::string::npos) return LocalFileSystem().MakeDirectories(path);
    if (always_ != 0) FailNth(kMakeFolder, 1, always_);
    return FaultyFileSystem::MakeDirectories(path);
  }

 private:
  std::string below_, holding_;
  DWORD always_;
};

class FolderFaultsTest : public JobRunTest, public ::testing::WithParamInterface<FolderFault> {
 protected:
  void SetUp() override {
    JobRunTest::SetUp();
    dir_.WriteFile("src/a.txt", "a");
  }
  // The folders and copies below the destination (its database and control file left out).
  std::vector<std::string> Copies() const {
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(dir_ / "dest")) {
      const std::string name = e.path().filename().string();
      if (name.rfind("ChronarkData-", 0) != 0 && name != "Chronoarchive.txt") names.push_back(e.path().string());
    }
    return names;
  }
};

TEST_P(FolderFaultsTest, TheRunSaysSoAndWritesNothing) {
  const FolderFault& c = GetParam();
  std::string below, holding;
  if (c.where == Folder::kDateDirectory) {
    below = DriveForm(dir_ / "dest") + "\\20";
  } else if (c.where == Folder::kDateSubfolder) {
    dir_.WriteFile("src/unmade/b.txt", "b");
    below = DriveForm(dir_ / "dest") + "\\20";
    holding = "\\unmade";
  } else {
    // A database kept locally, in a folder not made yet.
    App().WriteProfileInt(MakePathName(0), "LocalDataStorage", 1);
    job_.LocalDBPath = GetLocalDataBaseDir(&job_);
    App().WriteProfileString(MakePathName(0), "LocalDBPath", job_.LocalDBPath);
    below = job_.LocalDBPath.str();
  }
  // A subfolder stays unmade however often the copies try it.
  FolderFaults faulty(below, holding, c.where == Folder::kDateSubfolder ? c.code : 0);
  c.Arm(faulty);
  Work(faulty);
  EXPECT_NE(LogText().find("Error " + std::to_string(c.code)), std::string::npos) << LogText();
  if (c.where == Folder::kDateSubfolder) {
    // One file's error: the file below is not stored and the log names it; the rest is stored.
    EXPECT_GE(faulty.Count(c.op), c.nth) << "the fault was reached";
    EXPECT_NE(LogText().find("File Copy Error - " + (dir_ / "src/unmade/b.txt")), std::string::npos) << LogText();
    EXPECT_NE(LogText().find("1 of 2 Files copied"), std::string::npos) << LogText();
    std::vector<std::string> copies = Copies();
    std::sort(copies.begin(), copies.end());
    ASSERT_EQ(copies.size(), 2u) << LogText();
    EXPECT_EQ(fs::path(copies[0]).parent_path(), fs::path(dir_ / "dest")) << copies[0];
    EXPECT_EQ(fs::path(copies[1]).filename(), "a.txt") << copies[1];
    return;
  }
  EXPECT_EQ(faulty.Count(c.op), c.nth) << "the fault was reached";
  EXPECT_EQ(state_.lastError, c.code) << LogText();
  EXPECT_EQ(Copies(), std::vector<std::string>{}) << LogText();
}

INSTANTIATE_TEST_SUITE_P(Faults, FolderFaultsTest, ::testing::ValuesIn(kFolderCases), FolderFault::NameOf);

class DatabaseSyncTest : public JobRunTest {
 protected:
  // The text of the destination's database part ("" when there is none).
  std::string Part() const {
    for (const auto& e : fs::directory_iterator(dir_ / "dest"))
      if (e.path().filename().string().rfind("ChronarkData-", 0) == 0) return TempDir::ReadFile(e.path().string());
    return "";
  }
  // One run of the job on `files`, with a state of its own.
  DWORD RunOn(FileSystem& files) {
    JobRunState state;
    app_->SetCurrentJob(&job_);
    FileSystemOverride use(files);
    runner_.Work(*app_, job_, state);
    return state.lastError;
  }
};

TEST_F(DatabaseSyncTest, TheRunSaysSoAndTheNextRunReadsThePreviousPart) {
  dir_.WriteFile("src/a.txt", "a");
  ASSERT_EQ(RunOn(LocalFileSystem()), 0u) << LogText();
  const std::string before = Part();
  ASSERT_EQ(StoredVersions(before).count("a.txt"), 1u) << before;

  // The copy of b.txt is written; the sync before the part that would list it fails (the run's
  // third: the control file syncs the copies before its first line and at its close).
  dir_.WriteFile("src/b.txt", "b");
  FaultyFileSystem faulty;
  faulty.FailNth(FaultyFileSystem::kSync, 3, kWriteFault);
  EXPECT_EQ(RunOn(faulty), kWriteFault) << LogText();
  EXPECT_EQ(faulty.Count(FaultyFileSystem::kSync), 3);
  EXPECT_NE(LogText().find("Could not sync the copies"), std::string::npos) << LogText();
  EXPECT_EQ(Part(), before);

  // The next run reads the part before and stores b.txt.
  EXPECT_EQ(RunOn(LocalFileSystem()), 0u) << LogText();
  const auto stored = StoredVersions(Part());
  EXPECT_EQ(stored.count("a.txt"), 1u);
  EXPECT_EQ(stored.count("b.txt"), 1u) << Part();
}

// Whichever of a run's syncs fails (the copies' before the control file's first line, at its
// close, before the part, the part's own), the run says it failed, and the next one stores all.
class EverySyncTest : public DatabaseSyncTest, public ::testing::WithParamInterface<int> {};

TEST_P(EverySyncTest, AFailedSyncFailsTheRunAndTheNextRunStoresAll) {
  dir_.WriteFile("src/a.txt", "a");
  ASSERT_EQ(RunOn(LocalFileSystem()), 0u) << LogText();
  dir_.WriteFile("src/b.txt", "b");
  FaultyFileSystem faulty;
  faulty.FailNth(FaultyFileSystem::kSync, GetParam(), kWriteFault);
  EXPECT_EQ(RunOn(faulty), kWriteFault) << LogText();
  ASSERT_GE(faulty.Count(FaultyFileSystem::kSync), GetParam()) << "the fault was reached";
  EXPECT_NE(LogText().find(std::to_string(kWriteFault)), std::string::npos) << LogText();

  EXPECT_EQ(RunOn(LocalFileSystem()), 0u) << LogText();
  const auto stored = StoredVersions(Part());
  EXPECT_EQ(stored.count("a.txt"), 1u) << Part();
  EXPECT_EQ(stored.count("b.txt"), 1u) << Part();
}

INSTANTIATE_TEST_SUITE_P(NthSync, EverySyncTest, ::testing::Values(1, 2, 3, 4, 5));

}  // namespace
