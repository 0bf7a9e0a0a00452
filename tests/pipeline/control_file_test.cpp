#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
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

namespace {

// The run of the 15th that copied new.txt, or a run of `day` after it that copies nothing: same.txt
// unchanged since February, new.txt stored on the 15th.
void FillDay(CopyRunDatabase& db, int day) {
  const bool copying = day == 15;
  db.Job().sourcePath = "C:\\Data";
  db.Run().runStart = T(2004, 3, day, 21, 30, 5);
  db.Run().backupDate = D(2004, 3, day);
  db.Job().lastCopyDoneDate = D(2004, 3, 15);
  db.Counts().filesToCopy = copying ? 1 : 0;
  db.Run().newestLastWrite = T(2004, 3, 15, 20, 0);
  AddBackupDate(db, D(2004, 3, 1), true, 2048, 0, true);
  AddBackupDate(db, D(2004, 3, 15), false, 7, 0, true);
  FileRecord* same = AddFile(db, "C:\\Data\\same.txt", 0, 1, 0, FR_FOUND, "");
  same->lastWrite = T(2004, 2, 1, 10, 0);
  FileRecord* copied = AddFile(db, "C:\\Data\\new.txt", 0, 1, 0, copying ? FR_FOUND | FR_TO_COPY : FR_FOUND, "");
  copied->lastWrite = T(2004, 3, 15, 20, 0);
  if (!copying) AddVersion(copied, VS_STORED, T(2004, 3, 15, 20, 0), D(2004, 3, 15), -1);
}

// Writes a run's control file in `dir` the whole way, the run's end included.
void RunControlFile(CopyRunDatabase& db, const std::string& dir) {
  db.WriteControlFile(DriveForm(dir));
  ASSERT_TRUE(db.Control().IsOpen());
  if (db.Counts().filesToCopy > 0) {
    for (int n = 0; n < db.Files().Count(); ++n) {
      FileRecord* r = db.Files().At(n);
      if (!(r->flags & FR_TO_COPY)) continue;
      r->flags |= FR_COPIED;
      db.WriteControlFileLine(r);
    }
  }
  const BackupDateRecord* date = db.Dates().Find(db.Run().backupDate);
  ASSERT_TRUE(db.Control().Patch(-1, date ? date->volume : 0));
  ASSERT_TRUE(db.Control().Close());
  EXPECT_TRUE(db.Messages().empty());
}

struct FileStamp {
  ino_t inode = 0;
  long long modifiedNs = 0;
  std::string bytes;
  bool operator==(const FileStamp&) const = default;
};

FileStamp StampOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  return {st.st_ino, st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec, TempDir::ReadFile(path)};
}

void Replace(std::string& text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  text.replace(at, from.size(), to);
}

}  // namespace

// A run that copies nothing leaves the file of the day before when that lists the same, the
// head's time and newest change and the marks of the copies it stored aside; anything else
// makes it write its own, as it would into an empty folder.
TEST_F(ControlFileTest, ARunThatCopiesNothingKeepsTheFileOfTheDayThatCopied) {
  struct Case {
    const char* what;
    void (*edit)(std::string& old);  // what differs in the file of the 15th
    bool kept;
  } cases[] = {
      {"only the marks and the head differ", [](std::string&) {}, true},
      {"a copy that failed is no copy stored", [](std::string& t) { Replace(t, "X 2004-03-15", "E 2004-03-15"); },
       false},
      {"a file the source no more holds", [](std::string& t) { t += "  2004-01-01 10:00  C:\\Data\\gone.txt\r\n"; },
       false},
      {"another time of a file", [](std::string& t) { Replace(t, "2004-02-01 10:00", "2004-02-01 10:01"); }, false},
      {"another volume of a backup", [](std::string& t) { Replace(t, "        7 kBytes", "        8 kBytes"); }, false},
      {"a line ending without its CR", [](std::string& t) { Replace(t, "C:\\Data\r\n", "C:\\Data\n"); }, false},
  };
  // What a run of the 16th writes into a folder without a file.
  {
    CopyRunDatabase fresh;
    FillDay(fresh, 16);
    RunControlFile(fresh, dir_ / "fresh");
  }
  const std::string own = TempDir::ReadFile(dir_ / "fresh/Chronoarchive.txt");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = dir_ / "case";
    std::filesystem::remove_all(folder);
    {
      CopyRunDatabase day15;
      FillDay(day15, 15);
      RunControlFile(day15, folder);
    }
    const std::string path = folder + "/Chronoarchive.txt";
    std::string old = TempDir::ReadFile(path);
    ASSERT_NE(old.find("\r\nX 2004-03-15 20:00  C:\\Data\\new.txt\r\n"), std::string::npos) << old;
    c.edit(old);
    {
      std::ofstream(path, std::ios::binary | std::ios::trunc) << old;
    }
    const FileStamp before = StampOf(path);
    // The day after, and once more: the second run finds what the first left.
    for (int day : {16, 17}) {
      SCOPED_TRACE(day);
      CopyRunDatabase later;
      FillDay(later, day);
      RunControlFile(later, folder);
      if (c.kept) {
        EXPECT_EQ(StampOf(path), before);
      } else if (day == 16) {
        EXPECT_EQ(TempDir::ReadFile(path), own);
      }
      // Where a line begins, for a mark put on it later.
      const FileRecord* copied = nullptr;
      for (int n = 0; n < later.Files().Count(); ++n)
        if (later.Files().At(n)->GetName() == "C:\\Data\\new.txt") copied = later.Files().At(n);
      ASSERT_NE(copied, nullptr);
      EXPECT_EQ(TempDir::ReadFile(path).substr(static_cast<size_t>(copied->controlLinePos), 20),
                c.kept ? "X 2004-03-15 20:00  " : "  2004-03-15 20:00  ");
    }
  }
}

// The lines of thousands of files are made side by side in stretches of the list: each file's
// line still lies where its record says, in the list's order, when the file is written, when it
// is only compared with the old one and kept, and when a change late in the list makes it
// written after all.
TEST_F(ControlFileTest, ThousandsOfFilesEachFindTheirLineWhereTheirRecordSays) {
  auto fill = [](CopyRunDatabase& db, int lateMinute) {
    Fill(db, false);
    db.Counts().filesToCopy = 0;
    char name[64];
    for (int i = 0; i < 6000; ++i) {
      std::snprintf(name, sizeof name, "C:\\Data\\d%d\\f%05d.txt", i / 900, i);
      FileRecord* r = AddFile(db, name, 0, 1, 0, i % 13 == 0 ? DWORD{0} : DWORD{FR_FOUND}, "");
      r->lastWrite = T(2004, 2, 1 + i % 28, 10, i == 5500 ? lateMinute : i % 60);
      if (i % 7 == 0) AddVersion(r, i % 14 == 0 ? VS_STORED : VS_FAILED, r->lastWrite, D(2004, 3, 15), -1);
    }
  };
  auto expectLines = [](const CopyRunDatabase& db, const std::string& text, int lateMinute) {
    LONGLONG previous = -1;
    int lines = 0;
    for (int n = 0; n < db.Files().Count(); ++n) {
      const FileRecord* r = db.Files().At(n);
      const std::string name = r->GetName().str();
      if (!(r->flags & FR_FOUND) || name.find("\\d") == std::string::npos) continue;
      ASSERT_GT(r->controlLinePos, previous) << name;
      previous = r->controlLinePos;
      const int i = std::stoi(name.substr(name.size() - 9, 5));
      char line[96];
      std::snprintf(line, sizeof line, "%s 2004-02-%02d 10:%02d  %s\r\n", i % 7 ? " " : i % 14 ? "E" : "x", 1 + i % 28,
                    i == 5500 ? lateMinute : i % 60, name.c_str());
      const std::string wanted(line);
      ASSERT_EQ(text.substr(static_cast<size_t>(r->controlLinePos), wanted.size()), wanted);
      ++lines;
    }
    EXPECT_EQ(lines, 6000 - 6000 / 13 - 1);
  };
  struct Step {
    int lateMinute;
    bool kept;
  } steps[] = {{1, false}, {1, true}, {2, false}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.lateMinute);
    const FileStamp before = StampOf(dir_ / "Chronoarchive.txt");
    CopyRunDatabase db;
    fill(db, step.lateMinute);
    RunControlFile(db, dir_.path());
    EXPECT_EQ(StampOf(dir_ / "Chronoarchive.txt") == before, step.kept);
    expectLines(db, TempDir::ReadFile(dir_ / "Chronoarchive.txt"), step.lateMinute);
  }
}
