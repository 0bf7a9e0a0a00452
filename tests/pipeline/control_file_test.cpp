#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database_test_support.h"
#include "fileio/crc_copy.h"
#include "pipeline/copy_run_database.h"
#include "platform/files/written_files.h"
#include "support/temp_dir.h"

using namespace dbtest;

namespace {

class ControlFileTest : public ::testing::Test {
 protected:
  void SetUp() override { IsolateEnvironment(dir_); }
  TempDir dir_;
};

void Fill(CopyRunDatabase& db, bool zip) {
  db.Job().sourcePath = "C:\\Data";
  db.Run().runStart = T(2004, 3, 15, 21, 30, 5);
  db.Run().backupDate = D(2004, 3, 15);
  db.Job().lastCopyDoneDate = D(2004, 3, 15);
  db.Counts().filesToCopy = 2;
  db.Run().newestLastWrite = T(2004, 3, 15, 20, 0);
  db.Job().zipJob = zip;
  db.Run().currentZipPart = zip ? 4 : -1;
  db.Reader().SetCopyRunLines({MyCString("2004-03-15 08:00:00  Z002"), MyCString("2004-03-15 12:00:00"),
                               MyCString("2004-03-15 21:30:05  Z009")});
  AddBackupDate(db, D(2004, 3, 1), true, 2048, 0, true);
  AddBackupDate(db, D(2004, 3, 15), false, 0, 0, true);
  FileRecord* same = AddFile(db, "C:\\Data\\same.txt", 0, 1, 0, FR_FOUND, "");
  same->lastWrite = T(2004, 2, 1, 10, 0);
  FileRecord* earlier = AddFile(db, "C:\\Data\\earlier.txt", 0, 1, 0, FR_FOUND, "");
  earlier->lastWrite = T(2004, 3, 15, 7, 0);
  AddVersion(earlier, VS_STORED, T(2004, 3, 15, 7, 0), D(2004, 3, 15), zip ? 2 : -1);
  AddFile(db, "C:\\Data\\gone.txt", 0, 1, 0, 0, "?040301-040314");
}

}  // namespace

TEST_F(ControlFileTest, ZipJobWrittenThenPatchedForTheRunsEnd) {
  CopyRunDatabase db;
  Fill(db, true);
  db.WriteControlFile(DriveForm(dir_.path()));
  ASSERT_TRUE(db.Control().IsOpen());
  FileRecord* copied = AddFile(db, "C:\\Data\\new.txt", 0, 1, 0, FR_FOUND | FR_TO_COPY | FR_COPIED, "");
  copied->lastWrite = T(2004, 3, 15, 20, 0);
  db.WriteControlFileLine(copied);
  FileRecord* failed = AddFile(db, "C:\\Data\\locked.txt", 0, 1, 0, FR_FOUND | FR_TO_COPY | FR_COPY_FAILED, "");
  failed->lastWrite = T(2004, 3, 15, 19, 0);
  db.WriteControlFileLine(failed);
  ASSERT_TRUE(db.Control().Patch(4, 123456789));  // a nine-digit volume fills the field
  ASSERT_TRUE(db.Control().Close());
  ExpectSameAsFile(TempDir::ReadFile(dir_ / "Chronoarchive.txt"), "control_zip.txt");
  // The copy of this call became a version of the backup date.
  ASSERT_EQ(copied->GetVersionCount(), 1);
  EXPECT_EQ(copied->GetVersion(0)->zipPart, 4);
  EXPECT_EQ(failed->GetVersion(0)->state, VS_FAILED);
}

TEST_F(ControlFileTest, PlainJobWithNothingToCopy) {
  CopyRunDatabase db;
  Fill(db, false);
  db.Counts().filesToCopy = 0;
  db.WriteControlFile(DriveForm(dir_.path()));
  ASSERT_TRUE(db.Control().IsOpen());
  EXPECT_EQ(db.Control().RunLineOffset(), -1);
  ASSERT_TRUE(db.Control().Patch(-1, 7));
  ASSERT_TRUE(db.Control().Close());
  ExpectSameAsFile(TempDir::ReadFile(dir_ / "Chronoarchive.txt"), "control_plain.txt");
}

// A copy that the verify finds bad gets "E" on its line, while the file is still being written
// (later lines still go to its end) and after it was closed (patched where it lies).
TEST_F(ControlFileTest, AFailedVerifyMarksTheCopysLine) {
  for (bool closedFirst : {false, true}) {
    SCOPED_TRACE(closedFirst ? "closed" : "open");
    CopyRunDatabase db;
    Fill(db, false);
    db.WriteControlFile(DriveForm(dir_.path()));
    FileRecord* copied = AddFile(db, "C:\\Data\\new.txt", 0, 1, 0, FR_FOUND | FR_TO_COPY | FR_COPIED, "");
    copied->lastWrite = T(2004, 3, 15, 20, 0);
    db.WriteControlFileLine(copied);
    if (closedFirst) {
      ASSERT_TRUE(db.Control().Close());
    }
    ASSERT_TRUE(db.MarkControlLineFailed(*copied));
    if (!closedFirst) {
      db.Control().WriteLine(MyCString("after"));
      ASSERT_TRUE(db.Control().Close());
    }
    const std::string text = TempDir::ReadFile(dir_ / "Chronoarchive.txt");
    EXPECT_NE(text.find("\r\nE 2004-03-15 20:00  C:\\Data\\new.txt\r\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("X 2004-03-15"), std::string::npos);
    EXPECT_TRUE(text.ends_with(closedFirst ? "new.txt\r\n" : "after\r\n")) << text;
  }
}

TEST_F(ControlFileTest, OwnFileCopyNameMapsBack) {
  FileRecord r;
  r.flags = FR_OWN_CONTROL_FILE;
  struct Case { const char* in; const char* out; DWORD flags; } cases[] = {
      {"C:\\Data\\CX_Copy of Chronoarchive.txt", "C:\\Data\\Chronoarchive.txt", FR_OWN_CONTROL_FILE},
      {"C:\\Data\\cx_copy OF Chronoarchive.txt", "C:\\Data\\Chronoarchive.txt", FR_OWN_CONTROL_FILE},
      {"C:\\Data\\A CX_Copy of x.txt", "C:\\Data\\A CX_Copy of x.txt", FR_OWN_CONTROL_FILE},
      {"C:\\Data\\CX_Copy of Chronoarchive.txt", "C:\\Data\\CX_Copy of Chronoarchive.txt", 0},
  };
  for (const auto& c : cases) {
    r.flags = c.flags;
    MyCString path(c.in);
    CopyRunDatabase::StripOwnFileCopyName(r, path);
    EXPECT_EQ(path, c.out) << c.in;
  }
}

// A crash between the copies and their sync must never leave a list on the disk that names a
// copy the disk does not hold: the control file (which crash recovery takes as the run's stored
// copies) and the database part are written only after the copies written in place are synced.
TEST_F(ControlFileTest, ListsOfCopiesAreWrittenOnlyAfterTheCopiesAreDurable) {
  const std::string src = dir_.WriteFile("src/new.txt", std::string(5000, 'n'));
  std::vector<BYTE> buffer(kCopyBlockSize);
  ASSERT_TRUE(LocalFileSystem().SyncWritten());
  CopyRunDatabase db;
  Fill(db, false);

  db.WriteControlFile(DriveForm(dir_.path()));
  ASSERT_TRUE(db.Control().IsOpen());
  ASSERT_TRUE(CopyFileLocal(DriveForm(src), DriveForm(dir_ / "dest/new.txt"), FALSE, buffer.data(), kCopyBlockSize));
  ASSERT_EQ(platform::UnsyncedFileSystems(), 1u);
  FileRecord* copied = AddFile(db, "C:\\Data\\new.txt", 0, 5000, 0, FR_FOUND | FR_TO_COPY | FR_COPIED, "");
  db.WriteControlFileLine(copied);
  ASSERT_TRUE(db.Control().Flush());  // the line goes to the file: the copy went to the disk first
  EXPECT_EQ(platform::UnsyncedFileSystems(), 0u);
  ASSERT_TRUE(db.Control().Close());

  ASSERT_TRUE(CopyFileLocal(DriveForm(src), DriveForm(dir_ / "dest/new2.txt"), FALSE, buffer.data(), kCopyBlockSize));
  ASSERT_EQ(platform::UnsyncedFileSystems(), 1u);
  db.WriteDataBase(DriveForm(dir_ / "ChronarkData-04-1.dat"), 5);
  EXPECT_NE(TempDir::ReadFile(dir_ / "ChronarkData-04-1.dat").find("# <EOF>"), std::string::npos);
  EXPECT_EQ(platform::UnsyncedFileSystems(), 0u);
}
