#include "pipeline/crash_recovery.h"

#include <gtest/gtest.h>
#include <sys/time.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "catalog/database_names.h"
#include "copyrun/copy_run_fixture.h"
#include "database_test_support.h"
#include "settings/app_context.h"

using namespace dbtest;

namespace {

// Relative path -> content of the files below `root`.
std::map<std::string, std::string> Tree(const std::filesystem::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root))
    if (e.is_regular_file())
      files[std::filesystem::relative(e.path(), root).string()] = TempDir::ReadFile(e.path().string());
  return files;
}

// The records of a job run over source "<tmp>/src" after its database was read, the control
// file of a run that broke off on 2024-05-17, and that run's date directory.
class CrashRecoveryTest : public CopyRunTest {
 protected:
  void SetUp() override {
    CopyRunTest::SetUp();
    source_ = DriveForm(dir_ / "src");
    root_ = std::make_unique<PathNodeRecord>(nullptr);
    root_->path = source_ + "\\";
    db_.Job().sourcePath = source_;
    db_.Roots().Add(source_, root_.get());
    db_.Job().jobNumber = 2;
    args_.databaseDir = DriveForm(dir_ / "db");
    args_.destPath = DriveForm(dir_ / "dest");
    args_.relativeBase = source_.GetLength();
    App().WriteProfileInt("Path002", "AppBusy", 0x3);
    AddBackupDate(db_, D(2024, 5, 10), true, 100, 0, true);
  }

  // A record the scan found (in the tree), with its current size and write time.
  FileRecord* Found(const std::string& name, LONGLONG size, const TimeValue& written, DWORD flags = FR_FOUND) {
    const MyCString full = source_ + "\\" + MyCString(name);
    FileRecord* r = db_.Files().NewRecord(full, 0, size);  // names below folders are not used here
    r->lastWrite = written;
    r->flags |= flags;
    if (flags & FR_TO_COPY) ++db_.Counts().filesToCopy;
    int position = 0;
    root_->FindFile(full, position);
    root_->InsertFile(position, r);
    return r;
  }
  // A copy the broken run left in its date directory.
  void Stored(const std::string& name, const std::string& content, const TimeValue& written) {
    const std::string path = dir_.WriteFile("dest/2024-05-17/" + name, content);
    struct timeval times[2] = {{static_cast<time_t>(written.GetTime()), 0}, {static_cast<time_t>(written.GetTime()), 0}};
    ::utimes(path.c_str(), times);
  }
  void ControlFile(const std::string& files, bool zip = false) {
    std::string text = "Chronoarchive-Run -- Processing Time: 2024-05-17 21:30\r\nLatest File Change: 2024-05-17 20:00\r\n" +
                       std::string(source_.str()) + "\r\n";
    if (zip) text += "Z     2024-05-17 21:30:00\r\n";
    text += "# ===== Saved Backups:\r\n2024-05-10 F       100 kBytes\r\n2024-05-17 I         0 kBytes\r\n# ===== Files:\r\n";
    text += files;
    dir_.WriteFile("db/Chronoarchive.txt", text);
  }
  std::string Line(char mark, const std::string& time, const std::string& name, const std::string& zip = "") {
    return std::string(1, mark) + " " + time + "  " + zip + source_.str() + "\\" + name + "\r\n";
  }
  CrashRecoveryResult Recover() { return InsertCrashResult(*app_, db_, args_); }
  int AppBusy() { return static_cast<int>(App().GetProfileInt("Path002", "AppBusy", 0)); }
  std::string Messages() {
    std::string s;
    for (const MyCString& m : db_.Messages()) s += m.str() + "\n";
    return s;
  }

  MyCString source_;
  std::unique_ptr<PathNodeRecord> root_;
  CopyRunDatabase db_;
  CrashRecoveryArgs args_;
};

// The bit goes with the database part the run writes, not before: a run that ends earlier
// leaves the repair to the next.
TEST_F(CrashRecoveryTest, WithoutControlFileTheCrashBitGoesWithTheDatabase) {
  CrashRecoveryResult r = Recover();
  EXPECT_EQ(r.inserted, 0);
  EXPECT_EQ(AppBusy(), 0x3);
  EXPECT_NE(Messages().find("Inserting Crash Result: File >"), std::string::npos) << Messages();
  EXPECT_NE(Messages().find("< not found"), std::string::npos);
  EXPECT_FALSE(db_.Run().destinationIncomplete);
  db_.CopiesListed();
  EXPECT_EQ(AppBusy(), 0x1);
}

TEST_F(CrashRecoveryTest, ControlFileEndingBeforeItsFileListIsNoContent) {
  dir_.WriteFile("db/Chronoarchive.txt", "Chronoarchive-Run -- Processing Time: 2024-05-17 21:30\r\n# ===== Saved Backups:\r\n2024-05-17 I 0 kBytes\r\n");
  Recover();
  EXPECT_EQ(AppBusy(), 0x3);
  EXPECT_NE(Messages().find("Chronoarchive.txt without valid content"), std::string::npos) << Messages();
  db_.CopiesListed();
  EXPECT_EQ(AppBusy(), 0x1);
}

// A control file that is there and cannot be read is no control file "not found": the bit
// stays past this run's database, for a run that can read it.
TEST_F(CrashRecoveryTest, AControlFileThatCannotBeReadKeepsTheCrashBit) {
  std::filesystem::create_directories(dir_ / "db/Chronoarchive.txt");
  CrashRecoveryResult r = Recover();
  EXPECT_EQ(r.inserted, 0);
  EXPECT_EQ(Messages().find("< not found"), std::string::npos) << Messages();
  EXPECT_NE(Messages().find("could not be read"), std::string::npos) << Messages();
  EXPECT_TRUE(db_.Run().destinationIncomplete);
  EXPECT_EQ(AppBusy(), 0x3);
}

TEST_F(CrashRecoveryTest, StoredCopiesBecomeVersionsOnceEach) {
  FileRecord* known = Found("known.txt", 3, T(2024, 5, 17, 9, 0));
  AddVersion(known, VS_STORED, T(2024, 5, 17, 9, 0), D(2024, 5, 17));
  FileRecord* referenced = Found("ref.txt", 4, T(2024, 5, 16, 8, 0));
  AddVersion(referenced, VS_REFERENCE, T(2024, 5, 9, 8, 0), D(2024, 5, 10));
  Stored("sub/new.txt", "fresh", T(2024, 5, 17, 20, 0));
  Stored("ref.txt", "four", T(2024, 5, 16, 8, 0));
  Stored("gone.txt", "old", T(2024, 5, 15, 7, 0));
  ControlFile(Line('x', "2024-05-17 09:00", "known.txt") +
              Line('X', "2024-05-17 20:00", "sub\\new.txt") +
              Line('X', "2024-05-16 08:00", "ref.txt") +
              Line('X', "2024-05-15 07:00", "gone.txt") +           // left the source since
              Line('X', "2024-05-17 10:00", "never-written.txt") +  // no copy in the directory
              Line('E', "2024-05-17 11:00", "failed.txt") +
              Line('X', "2024-05-17 11:00", "..\\outside.txt") +
              "X 2024-05-17 11:00  C:\\elsewhere\\file.txt\r\n" +
              "X 1  " + source_.str() + "\\short.txt\r\n");
  CrashRecoveryResult r = Recover();
  EXPECT_EQ(r.inserted, 3);
  EXPECT_TRUE(r.crashDate == D(2024, 5, 17));
  const std::string src = source_.str();
  EXPECT_EQ(Dump(db_),
            src + "\\known.txt root=0 size=3 crc=0 known=0 [0 2024-05-17 09:00 2024-05-17 z-1] h=\n" +
            src + "\\ref.txt root=0 size=4 crc=0 known=0 [0 2024-05-16 08:00 2024-05-17 z-1] h=?240517-240517\n" +
            src + "\\sub\\new.txt root=0 size=5 crc=0 known=0 [0 2024-05-17 20:00 2024-05-17 z-1] h=?240517-240517\n" +
            src + "\\gone.txt root=0 size=3 crc=0 known=0 [0 2024-05-15 07:00 2024-05-17 z-1] h=?240517-240517\n");
  // The new file is in the tree under its folder.
  ASSERT_EQ(root_->subdirs.GetCount(), 1);
  EXPECT_EQ(static_cast<PathNodeRecord*>(root_->subdirs.GetAt(0))->files.GetCount(), 1);
  // The backup date, the broken run's line and the date of the last copy; the bit stays until
  // the database is written.
  EXPECT_EQ(DumpDates(db_), "2024-05-10 1 100 0 1\n2024-05-17 0 0 0 1\n");
  ASSERT_EQ(db_.Reader().CopyRunLines().size(), 1u);
  EXPECT_EQ(db_.Reader().CopyRunLines()[0].str(), "2024-05-17 21:30:00");
  EXPECT_TRUE(db_.Job().lastCopyDoneDate == D(2024, 5, 17));
  EXPECT_EQ(AppBusy(), 0x3);
  EXPECT_NE(Messages().find("3 versions inserted from file "), std::string::npos) << Messages();
}

TEST_F(CrashRecoveryTest, PresenceHistoryOfTheLastBackupIsExtended) {
  FileRecord* f = Found("a.txt", 1, T(2024, 5, 9, 8, 0));
  f->SetPresenceHistory(MyCString("?240501-240510"));
  // A file that shares the history (as equal histories read in a row do) but has no line of the
  // broken run keeps it as it was.
  FileRecord* other = Found("b.txt", 1, T(2024, 5, 9, 8, 0));
  ASSERT_TRUE(other->TakePresenceHistory(*f));
  ASSERT_EQ(other->PresenceHistory().GetData(), f->PresenceHistory().GetData());
  Stored("a.txt", "1", T(2024, 5, 9, 8, 0));
  ControlFile(Line('X', "2024-05-09 08:00", "a.txt"));
  Recover();
  EXPECT_EQ(f->PresenceHistory().GetCString().str(), "?240501-240517");
  EXPECT_EQ(other->PresenceHistory().GetCString().str(), "?240501-240510");
}

// The lines of the last copies may be lost with the broken run: the files it found (its other
// lines) and those it was to copy that were there at the last backup are present on its date.
TEST_F(CrashRecoveryTest, TheFilesTheBrokenRunFoundArePresentOnItsDate) {
  FileRecord* unchanged = Found("unchanged.txt", 1, T(2024, 5, 1, 8, 0));
  FileRecord* lost = Found("lost.txt", 1, T(2024, 5, 16, 8, 0), FR_FOUND | FR_TO_COPY);
  FileRecord* fresh = Found("fresh.txt", 1, T(2024, 5, 16, 8, 0), FR_FOUND | FR_TO_COPY);
  for (FileRecord* r : {unchanged, lost}) r->SetPresenceHistory(MyCString("?240501-240510"));
  Stored("a.txt", "1", T(2024, 5, 9, 8, 0));
  Stored("b.txt", "2", T(2024, 5, 9, 8, 0));
  ControlFile(Line(' ', "2024-05-01 08:00", "unchanged.txt") + Line('X', "2024-05-09 08:00", "a.txt") +
              Line('x', "2024-05-09 08:00", "b.txt"));
  EXPECT_EQ(Recover().inserted, 2);
  EXPECT_EQ(unchanged->PresenceHistory().GetCString().str(), "?240501-240517");
  EXPECT_EQ(lost->PresenceHistory().GetCString().str(), "?240501-240517");
  EXPECT_EQ(fresh->PresenceHistory().GetCString().str(), "");
}

// What the broken run left that no line names and the records do not list goes; what they list
// and the date directory's own files stay. A directory listing nothing goes whole, unless the
// part read is newer than its date (what that date's part lists is not known).
TEST_F(CrashRecoveryTest, CopiesListedNowhereAreRemoved) {
  FileRecord* earlier = Found("earlier.txt", 3, T(2024, 5, 17, 9, 0));
  AddVersion(earlier, VS_STORED, T(2024, 5, 17, 9, 0), D(2024, 5, 17));
  Stored("earlier.txt", "abc", T(2024, 5, 17, 9, 0));
  Stored("lined.txt", "1", T(2024, 5, 17, 9, 0));
  Stored("sub/deep/unlisted.txt", "1", T(2024, 5, 17, 9, 0));
  Stored("sub/unlisted.txt", "1", T(2024, 5, 17, 9, 0));
  Stored("Chronoarchive.txt", "own", T(2024, 5, 17, 9, 0));
  Stored("ChronarkData-24-2.dat", "own", T(2024, 5, 17, 9, 0));
  // ZIP part 000 takes the database copy; a part no line or version names goes.
  for (const char* part : {"ChronoarchiveData_000.Zip", "ChronoarchiveData_001.Zip", "ChronoarchiveData_002.Zip"})
    Stored(part, "zip", T(2024, 5, 17, 9, 0));
  ControlFile(Line('X', "2024-05-17 09:00", "lined.txt") + Line('X', "2024-05-17 09:00", "zipped.txt", "Z001  "));
  CrashRecoveryResult r = Recover();
  EXPECT_EQ(r.inserted, 2);
  EXPECT_EQ(r.removed, 3);
  EXPECT_EQ(Tree(dir_ / "dest/2024-05-17"),
            (std::map<std::string, std::string>{{"ChronarkData-24-2.dat", "own"}, {"Chronoarchive.txt", "own"},
                                                {"ChronoarchiveData_000.Zip", "zip"},
                                                {"ChronoarchiveData_001.Zip", "zip"},
                                                {"earlier.txt", "abc"}, {"lined.txt", "1"}}));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "dest/2024-05-17/sub"));
  EXPECT_NE(Messages().find("3 copies listed in no database removed from >"), std::string::npos) << Messages();
}

TEST_F(CrashRecoveryTest, ADateDirectoryListingNothingGoesWhole) {
  Stored("unlisted.txt", "1", T(2024, 5, 17, 9, 0));
  Stored("Chronoarchive.txt", "own", T(2024, 5, 17, 9, 0));
  ControlFile("");
  args_.partRead = GetDataBasePartIndex(D(2024, 8, 1));
  Recover();
  EXPECT_TRUE(std::filesystem::exists(dir_ / "dest/2024-05-17/unlisted.txt"));
  args_.partRead = -1;
  args_.databaseUnread = true;
  App().WriteProfileInt("Path002", "AppBusy", 0x3);
  Recover();
  EXPECT_TRUE(std::filesystem::exists(dir_ / "dest/2024-05-17/unlisted.txt"));
  args_.databaseUnread = false;
  args_.partRead = GetDataBasePartIndex(D(2024, 5, 17));
  App().WriteProfileInt("Path002", "AppBusy", 0x3);
  EXPECT_EQ(Recover().inserted, 0);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "dest/2024-05-17"));
  EXPECT_NE(Messages().find("Date directory listed in no database removed >"), std::string::npos) << Messages();
}

TEST_F(CrashRecoveryTest, ZipLinesNeedTheirPartInTheDateDirectory) {
  dir_.WriteFile("dest/2024-05-17/ChronoarchiveData_001.Zip", "zip");
  ControlFile(Line('X', "2024-05-17 08:00", "in.txt", "Z001  ") + Line('X', "2024-05-17 08:00", "lost.txt", "Z003  "), true);
  db_.Run().lastZipPart = -1;
  CrashRecoveryResult r = Recover();
  EXPECT_EQ(r.inserted, 1);
  ASSERT_EQ(db_.Files().Count(), 1);
  auto* f = db_.Files().At(0);
  EXPECT_EQ(f->GetName().str(), source_.str() + "\\in.txt");
  EXPECT_EQ(f->GetVersion(0)->zipPart, 1);
  EXPECT_EQ(db_.Run().lastZipPart, 1);
  ASSERT_EQ(db_.Reader().CopyRunLines().size(), 1u);
  EXPECT_EQ(db_.Reader().CopyRunLines()[0].str(), "2024-05-17 21:30:00  Z001");
}

TEST_F(CrashRecoveryTest, NothingInsertedLeavesTheCrashBitToTheDatabase) {
  FileRecord* known = Found("known.txt", 3, T(2024, 5, 17, 9, 0));
  AddVersion(known, VS_STORED, T(2024, 5, 17, 9, 0), D(2024, 5, 17));
  Stored("known.txt", "abc", T(2024, 5, 17, 9, 0));
  ControlFile(Line('X', "2024-05-17 09:00", "known.txt"));
  EXPECT_EQ(Recover().inserted, 0);
  EXPECT_EQ(known->GetVersionCount(), 1);
  EXPECT_EQ(AppBusy(), 0x3);
  EXPECT_FALSE(db_.Run().destinationIncomplete);
  EXPECT_TRUE(db_.Reader().CopyRunLines().empty());
}

TEST_F(CrashRecoveryTest, AStopKeepsTheCrashStateForTheNextRun) {
  Stored("a.txt", "1", T(2024, 5, 9, 8, 0));
  ControlFile(Line('X', "2024-05-09 08:00", "a.txt"));
  app_->Flags().SetStopRequest(true);
  CrashRecoveryResult r = Recover();
  EXPECT_TRUE(r.stopped);
  EXPECT_EQ(r.inserted, 0);
  EXPECT_TRUE(db_.Run().destinationIncomplete);
  EXPECT_EQ(AppBusy(), 0x3);
}

// A file still marked to copy is left out only when the recovered copy is that very file.
TEST_F(CrashRecoveryTest, AFileToCopyIsDroppedOnlyWhenTheCopyIsTheSameFile) {
  struct Case {
    const char* name;
    long long shiftSeconds;  // current write time minus the copy's
    int sizeDelta;
    bool stillCopied;
  } cases[] = {
      {"same.txt", 0, 0, false},
      {"two-seconds.txt", 2, 0, false},
      {"one-hour.txt", 3600, 0, false},
      {"two-hours.txt", -7200, 0, false},
      {"half-minute.txt", 30, 0, true},
      {"hour-and-more.txt", 3700, 0, true},
      {"other-size.txt", 0, 1, true},
  };
  const TimeValue stored = T(2024, 5, 17, 20, 0, 17);
  std::string lines;
  for (const Case& c : cases) {
    Stored(c.name, "12345", stored);
    Found(c.name, 5 + c.sizeDelta, TimeValue(stored.GetTime() + c.shiftSeconds), FR_FOUND | FR_TO_COPY);
    lines += Line('X', "2024-05-17 20:00", c.name);
  }
  args_.rules.crcRule = true;
  args_.rules.crcPatterns = {"*.crc"};
  Stored("content.crc", "12345", stored);
  FileRecord* byContent = Found("content.crc", 5, stored, FR_FOUND | FR_TO_COPY);
  lines += Line('X', "2024-05-17 20:00", "content.crc");
  ControlFile(lines);
  Recover();
  for (const Case& c : cases) {
    MyCString full = source_ + "\\" + MyCString(c.name);
    int position = 0;
    FileRecord* r = root_->FindFile(full, position);
    ASSERT_NE(r, nullptr) << c.name;
    EXPECT_EQ((r->flags & FR_TO_COPY) != 0, c.stillCopied) << c.name;
  }
  EXPECT_TRUE(byContent->flags & FR_TO_COPY);  // its content test decides, in the copy
  EXPECT_EQ(db_.Counts().filesToCopy, 4);
}

}  // namespace

namespace {

TEST_F(CrashRecoveryTest, HalfWrittenTemporaryFilesOfTheBrokenRunAreRemoved) {
  ControlFile("");
  const std::vector<std::string> stale = {"db/.ChronarkData-24-2.dat.AbCdEf.tmp", "dest/2024-05-17/.Chronoarchive.txt.x1Y2z3.tmp",
                                          "dest/2024-05-17/.ChronarkData-24-2.dat.AbCdEf.tmp.GhIjKl.tmp",
                                          "db/.CXMaintenanceBatch.dat.Zz9Yy8.cxtmp", "dest/2024-05-17/.notes.txt.AbCdEf.cxtmp",
                                          "dest/2024-05-17/sub/deep/.a b.txt.q1W2e3.cxtmp",
                                          "dest/2024-05-18/sub/.c.txt.000000.cxtmp"};
  const std::vector<std::string> kept = {"dest/2024-05-17/.notes.txt.AbCdEf.tmp", "dest/2024-05-10/.Chronoarchive.txt.x1Y2z3.tmp",
                                         "dest/2024-05-17/ChronarkData-24-2.dat", "dest/2024-05-17/sub/notes.cxtmp",
                                         "dest/2024-05-17/sub/.x.ABCDE.cxtmp", "dest/2024-05-10/sub/.c.txt.000000.cxtmp"};
  for (const std::string& f : stale) dir_.WriteFile(f, "half");
  for (const std::string& f : kept) dir_.WriteFile(f, "kept");
  dir_.WriteFile("dest/2024-05-18/ChronarkData-24-2.dat.Mn0pQr.tmp", "half");
  RemoveStaleTemporaryFiles(args_.databaseDir, args_.destPath, DriveForm(dir_ / "dest/2024-05-18"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "dest/2024-05-18/ChronarkData-24-2.dat.Mn0pQr.tmp"));
  for (const std::string& f : stale) EXPECT_FALSE(std::filesystem::exists(dir_ / f)) << f;
  for (const std::string& f : kept) EXPECT_TRUE(std::filesystem::exists(dir_ / f)) << f;
}

}  // namespace

namespace {

// A run's control file lies in its place with its head from the start: a run ended by force
// right after writing it leaves a file that the next run reads.
TEST_F(CrashRecoveryTest, TheBrokenRunsControlFileHeadIsReadable) {
  CopyRunDatabase broken;
  broken.Job().sourcePath = source_;
  broken.Run().runStart = T(2024, 5, 18, 21, 0);
  broken.Run().backupDate = D(2024, 5, 18);
  AddBackupDate(broken, D(2024, 5, 18), false, 0, 0, true);
  broken.WriteControlFile(args_.databaseDir);
  ASSERT_TRUE(broken.Control().IsOpen());
  CrashRecoveryResult r = Recover();  // while the broken run's writer is still open
  EXPECT_TRUE(r.crashDate == D(2024, 5, 18));
  EXPECT_EQ(r.inserted, 0);
  EXPECT_FALSE(db_.Run().destinationIncomplete);
}

}  // namespace
