// Names of a backup destination: database parts per quarter, the takeover of a new version, the
// completeness test, date directories and their information files, the job's database folder,
// parts restored from the copies in the date directories (plain, from ZIP part 000, from an FTP
// server) and the drive of a removable destination found again by its volume.
#include "catalog/database_names.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "settings/app_context.h"
#include "fileio/program_paths.h"
#include "fileio/temp_directory.h"
#include "fileio/drive_queries.h"
#include "platform/errors/errors.h"
#include "platform/files/written_files.h"
#include "platform/volumes/volumes.h"
#include "fileio/file_queries.h"
#include "fileio/server_sessions.h"
#include "zipfile/zip_archive_interface.h"
#include "support/ftp_connection.h"
#include "support/ftp_server.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

std::string Complete(const std::string& body) {
  return "#2 Chronoarchive Database\r\nSource Path:        C:\\Data\r\n# External Media:\r\n#\r\n#\r\n"
         "# Primary Backups:\r\n# Copy Runs:\r\n# Files:\r\n" +
         body + "\r\n# <EOF>\r\n";
}

std::string Name(int part) { return static_cast<LPCTSTR>(MakeDataBaseFileName(part)); }

class DatabaseNamesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    IsolateEnvironment(dir_);
    platform::SetVolumeSource(nullptr);
    App().parSet = 0;
    fs::create_directories(dir_ / "home/dest");
    fs::create_directories(dir_ / "home/tmp");
    SetAppTempDir(W("tmp\\"));
    ResetDataBaseSearchMemory();
  }
  void TearDown() override {
    SetTestDateSource({});
    SetAppTempDir(MyCString());
    ResetDataBaseSearchMemory();
  }
  std::string L(const std::string& rel) const { return dir_ / ("home/" + rel); }
  static MyCString W(const std::string& rel) { return MyCString(("C:\\" + rel).c_str()); }
  void Write(const std::string& rel, const std::string& content) const { dir_.WriteFile("home/" + rel, content); }
  std::string Read(const std::string& rel) const { return TempDir::ReadFile(L(rel)); }
  // A ZIP part 000 in `dateDir` holding the given files (name, content) under their bare names.
  void WriteZipCopy(const std::string& dateDir, const std::vector<std::pair<std::string, std::string>>& files) {
    fs::create_directories(L(dateDir));
    CZipArchiveInterface zip(W("tmp"));
    ASSERT_EQ(zip.OpenForUpdate(W(dateDir + "\\") + kZipDataBaseCopyName), 0);
    for (const auto& [name, content] : files) {
      Write("stage/" + name, content);
      ASSERT_TRUE(zip.AddFile(W("stage\\" + name), name.c_str()));
    }
    ASSERT_TRUE(zip.Close());
    fs::remove_all(L("stage"));
  }

  TempDir dir_;
};

// ---- part names ----------------------------------------------------------------------------

TEST(DatabasePartNames, EveryQuarterFromOctober2002On) {
  for (int part = 0; part <= 140; ++part) {
    const int month = 3 * part + 9;
    const int year = 2002 + month / 12;
    const int firstMonth = month % 12 + 1;
    char expected[40];
    std::snprintf(expected, sizeof expected, "ChronarkData-%02d-%d.dat", year % 100, (firstMonth - 1) / 3 + 1);
    EXPECT_EQ(MakeDataBaseFileName(part), MyCString(expected)) << part;

    const TimeValue start = GetDataBasePartStart(part);
    EXPECT_EQ(start, TimeValue(year, firstMonth, 1, 0, 0, 0, -1)) << part;
    EXPECT_EQ(GetDataBasePartIndex(start), part) << part;
    EXPECT_EQ(GetDataBasePartIndex(TimeValue(year, firstMonth + 2, 28, 23, 59, 59, -1)), part) << part;
    if (part > 0) {
      EXPECT_EQ(GetDataBasePartIndex(start - CTimeSpan(1)), part - 1) << part;
    }
    EXPECT_EQ(MakeDataBasePartTagOfDate(start), MyCString(expected).Mid(13, 4)) << part;
  }
  EXPECT_EQ(MakeDataBaseFileName(0), MyCString("ChronarkData-02-4.dat"));
  EXPECT_EQ(MakeDataBaseFileName(1), MyCString("ChronarkData-03-1.dat"));
  EXPECT_EQ(MakeDataBaseFileName(5), MyCString("ChronarkData-04-1.dat"));
  EXPECT_EQ(MakeDataBasePartTag(24), MyCString("08-4"));
  EXPECT_EQ(GetDataBasePartIndex(TimeValue(2002, 12, 31, 23, 0, 0, -1)), 0);
  EXPECT_EQ(GetDataBasePartIndex(TimeValue(2003, 1, 1, 0, 0, 0, -1)), 1);
  EXPECT_EQ(GetDataBasePartIndex(TimeValue(2008, 11, 12, 12, 0, 0, -1)), 24);
  EXPECT_EQ(GetDataBasePartIndex(TimeValue(1999, 5, 5, 0, 0, 0, -1)), 0);
  EXPECT_EQ(GetDataBasePartIndex(MinimumTime), -1);
}

TEST(DateDirectories, NamesPatternsAndPaths) {
  for (const char* name : {"2008-11-12", "2999-00-99"}) EXPECT_TRUE(IsDateDirName(name)) << name;
  for (const char* name : {"1999-11-12", "2008-11-1", "2008-11-123", "2008_11-12", "2008-1a-12", "", "20*"})
    EXPECT_FALSE(IsDateDirName(name)) << name;
  const TimeValue d(2008, 3, 5, 14, 0, 0, -1);
  EXPECT_EQ(MakeDateDirName(d), MyCString("2008-03-05"));
  EXPECT_EQ(AppendDateDir("E:\\Backup", d), MyCString("E:\\Backup\\2008-03-05\\"));
  EXPECT_EQ(AppendDateDir("E:\\Backup\\", d), MyCString("E:\\Backup\\2008-03-05\\"));
  EXPECT_EQ(AppendDateDir("FTP01:/backup", d), MyCString("FTP01:/backup/2008-03-05/"));
  EXPECT_EQ(MakeMonthPattern("E:\\Backup", 2008, 3), MyCString("E:\\Backup\\2008-03-*"));
}

TEST_F(DatabaseNamesTest, InformationFilesOfADateDirectory) {
  fs::create_directories(L("dest/2008-11-12"));
  EXPECT_TRUE(GetDateDirInfoFile(W("dest\\2008-11-12")).IsEmpty());
  Write("dest/2008-11-12/AutoBackup.txt", "x");
  EXPECT_EQ(GetDateDirInfoFile(W("dest\\2008-11-12")), MyCString("AutoBackup.txt"));
  Write("dest/2008-11-12/Chronoarchive.txt", "x");
  EXPECT_EQ(GetDateDirInfoFile(W("dest\\2008-11-12\\")), MyCString("Chronoarchive.txt"));
  Write("dest/2008-11-12/ChronoarchiveData_000.Zip", "x");
  BOOL zip = TRUE;
  EXPECT_EQ(GetDateDirInfoFile(W("dest\\2008-11-12"), zip), MyCString("ChronoarchiveData_000.Zip"));
  EXPECT_TRUE(zip);
  zip = FALSE;
  EXPECT_EQ(GetDateDirInfoFile(W("dest\\2008-11-12"), zip), MyCString("Chronoarchive.txt"));
  EXPECT_FALSE(zip);
}

// ---- the job's folders ---------------------------------------------------------------------

TEST_F(DatabaseNamesTest, LocalDatabaseFolderOfAJob) {
  SourcePathRecord job;
  job.DestPath = "E:\\Backups\\Office\\";
  App().parSet = 3;
  const MyCString pattern = MakeLocalDBPathPattern(&job);
  EXPECT_EQ(pattern, GetLocalDataPath() + "Office_XXXXXXXX\\");
  EXPECT_EQ(pattern.Right(27), MyCString("LocalData3\\Office_XXXXXXXX\\"));
  EXPECT_TRUE(MatchesLocalDBPathPattern(pattern, GetLocalDataPath() + "Office_1a2B3c4D\\"));
  EXPECT_FALSE(MatchesLocalDBPathPattern(pattern, GetLocalDataPath() + "Office_123\\"));
  EXPECT_FALSE(MatchesLocalDBPathPattern(pattern, GetLocalDataPath() + "Other_1a2B3c4D\\"));
  App().parSet = 0;
  EXPECT_EQ(MakeLocalDBPathPattern(&job).Right(26), MyCString("LocalData\\Office_XXXXXXXX\\"));
  job.DestPath = "FTP01:/backups/Home";
  EXPECT_EQ(MakeLocalDBPathPattern(&job).Right(24), MyCString("LocalData\\Home_XXXXXXXX\\"));

  EXPECT_TRUE(GetJobDataBaseDir(nullptr).IsEmpty());
  job.DestPath = "E:\\Backups\\Office";
  EXPECT_EQ(GetJobDataBaseDir(&job), MyCString("E:\\Backups\\Office\\"));
  job.LocalDBPath = "C:\\Local\\Office_1a2B3c4D";
  EXPECT_EQ(GetJobDataBaseDir(&job), MyCString("C:\\Local\\Office_1a2B3c4D\\"));
}

// ---- the completeness test and the takeover of a new version --------------------------------

TEST_F(DatabaseNamesTest, CompletenessOfADatabaseFile) {
  struct {
    const char* name;
    std::string content;
    BOOL complete;
    DWORD error;
  } cases[] = {
      {"ok", Complete("0a.txt||,1"), TRUE, 0},
      {"format0", "#0 Chronoarchive Database\r\n# <EOF>\r\n", TRUE, 0},
      {"format1", "#1 Chronoarchive Database\r\nSource Path: x\r\n# <EOF>", TRUE, 0},
      {"format3", "#3 Chronoarchive Database\r\n# <EOF>\r\n", FALSE, 95},
      {"format12", "#12 Chronoarchive Database\r\n# <EOF>\r\n", FALSE, 95},
      {"fourth", "#0 5 Chronoarchive Database\r\n# <EOF>\r\n", FALSE, 95},
      {"header", "#2 Chronoarchive Datenbank file\r\n# <EOF>\r\n", FALSE, 96},
      {"late", "#2 Something else entirely. Chronoarchive Database\r\n# <EOF>\r\n", FALSE, 96},
      {"noend", Complete("0a.txt||,1").substr(0, Complete("0a.txt||,1").size() - 9), FALSE, 97},
      {"endearly", "#2 Chronoarchive Database\r\n# <EOF>\r\n" + std::string(40, 'x') + "\r\n", FALSE, 97},
  };
  for (const auto& c : cases) {
    Write(std::string("check/") + c.name, c.content);
    SetLastError(12345);
    EXPECT_EQ(IsDataBaseFileComplete(W(std::string("check\\") + c.name)), c.complete) << c.name;
    EXPECT_EQ(GetLastError(), c.error) << c.name;
  }
  Write("check/short", "#2 Chronoarchive");
  EXPECT_FALSE(IsDataBaseFileComplete(W("check\\short")));
  EXPECT_NE(GetLastError(), 0u);
  EXPECT_FALSE(IsDataBaseFileComplete(W("check\\missing")));
  EXPECT_EQ(GetLastError(), 2u);
}

TEST_F(DatabaseNamesTest, CompleteNewVersionTakesOverThePart) {
  Write("dest/" + Name(24), Complete("0old.txt||,1"));
  Write("dest/" + Name(24) + "2", Complete("0new.txt||,1"));
  EXPECT_EQ(FindDataBasePartFile(W("dest\\"), 24, TRUE), MyCString("ChronarkData-08-4.dat"));
  EXPECT_EQ(GetLastError(), 0u);
  EXPECT_EQ(Read("dest/" + Name(24)), Complete("0new.txt||,1"));
  EXPECT_FALSE(fs::exists(L("dest/" + Name(24) + "2")));

  // A new version without the end line is an interrupted rewrite: the old part is read.
  Write("dest/" + Name(24) + "2", "#2 Chronoarchive Database\r\n0half.txt||,1\r\n");
  EXPECT_EQ(FindDataBasePartFile(W("dest\\"), 24, TRUE), MyCString("ChronarkData-08-4.dat"));
  EXPECT_EQ(Read("dest/" + Name(24)), Complete("0new.txt||,1"));

  // Only the new version there: it becomes the part.
  fs::remove(L("dest/" + Name(23)));
  Write("dest/" + Name(23) + "2", Complete("0only.txt||,1"));
  EXPECT_EQ(FindDataBasePartFile(W("dest\\"), 23, TRUE), MyCString(Name(23).c_str()));
  EXPECT_EQ(Read("dest/" + Name(23)), Complete("0only.txt||,1"));
}

TEST_F(DatabaseNamesTest, OldPartThatCannotBeDeletedLeavesTheNewVersionToBeRead) {
  // A folder in place of the old part cannot be deleted as a file.
  fs::create_directories(L("dest/" + Name(24) + "/inside"));
  Write("dest/" + Name(24) + "2", Complete("0new.txt||,1"));
  EXPECT_EQ(FindDataBasePartFile(W("dest\\"), 24, TRUE), MyCString("ChronarkData-08-4.dat2"));
  EXPECT_EQ(GetLastError(), 0u);
  EXPECT_TRUE(fs::exists(L("dest/" + Name(24) + "2")));
}

TEST_F(DatabaseNamesTest, NewestPartOfADestination) {
  Write("dest/" + Name(20), Complete(""));
  Write("dest/" + Name(24), Complete(""));
  int part = -1;
  BOOL zip = TRUE;
  EXPECT_EQ(GetDataBaseFilePath(W("dest"), part, zip), MyCString(Name(24).c_str()));
  EXPECT_EQ(part, 24);
  EXPECT_FALSE(zip);
  part = 22;
  zip = FALSE;
  EXPECT_TRUE(GetDataBaseFilePath(W("dest"), part, zip).IsEmpty());
  EXPECT_EQ(GetDataBaseFilePathOfPart(W("dest\\"), 20), MyCString(Name(20).c_str()));
  EXPECT_TRUE(GetDataBaseFilePath("C", part, zip).IsEmpty());

  Write("dest/ChronoarchiveData_000.Zip", "x");
  part = -1;
  zip = TRUE;
  EXPECT_EQ(GetDataBaseFilePath(W("dest"), part, zip), MyCString("ChronoarchiveData_000.Zip"));
  EXPECT_TRUE(zip);
}

// ---- restoring a lost part from the date directories --------------------------------------

TEST_F(DatabaseNamesTest, LostPartComesBackFromZipPart000) {
  SetTestDateSource([] { return MyCString("2009-03-01"); });
  WriteZipCopy("dest\\2008-11-12", {{Name(24), Complete("0zipped.txt||,1")}, {Name(23), Complete("")}});
  EXPECT_EQ(FindDataBasePartFile(W("dest\\"), 24, FALSE), MyCString(Name(24).c_str()));
  EXPECT_EQ(Read("dest/" + Name(24)), Complete("0zipped.txt||,1"));
  EXPECT_FALSE(fs::exists(L("dest/" + Name(23))));  // only the part asked for
}

TEST_F(DatabaseNamesTest, RestoreTakesTheFirstDateOfTheNextQuarterAndSkipsFutureMonths) {
  SetTestDateSource([] { return MyCString("2009-03-01"); });
  Write("dest/2009-01-05/" + Name(24), Complete("0january5.txt||,1"));
  Write("dest/2009-01-20/" + Name(24), Complete("0january20.txt||,1"));
  Write("dest/2008-12-01/" + Name(24), Complete("0december.txt||,1"));
  EXPECT_EQ(RestoreDataBasePartFromDateDirs(W("dest"), 24, FALSE), MyCString(Name(24).c_str()));
  EXPECT_EQ(Read("dest/" + Name(24)), Complete("0january5.txt||,1"));

  // In December the January copies lie in the future: the newest December date is taken.
  fs::remove(L("dest/" + Name(24)));
  Write("dest/2008-12-20/" + Name(24), Complete("0december20.txt||,1"));
  SetTestDateSource([] { return MyCString("2008-12-31"); });
  EXPECT_EQ(RestoreDataBasePartFromDateDirs(W("dest"), 24, FALSE), MyCString(Name(24).c_str()));
  EXPECT_EQ(Read("dest/" + Name(24)), Complete("0december20.txt||,1"));
}

TEST_F(DatabaseNamesTest, RestoreGivesUpAfterTheAllowedFailures) {
  SetTestDateSource([] { return MyCString("2009-03-01"); });
  // Four dates of December without a copy, then one with it.
  for (const char* d : {"2008-12-28", "2008-12-27", "2008-12-26", "2008-12-25"}) fs::create_directories(L(std::string("dest/") + d));
  Write("dest/2008-12-02/" + Name(24), Complete("0kept.txt||,1"));
  EXPECT_TRUE(RestoreDataBasePartFromDateDirs(W("dest"), 24, FALSE).IsEmpty());
  EXPECT_TRUE(RestoreDataBasePartFromDateDirs(W("dest"), 24, TRUE).IsEmpty());
  fs::remove_all(L("dest/2008-12-28"));
  fs::remove_all(L("dest/2008-12-27"));
  EXPECT_EQ(RestoreDataBasePartFromDateDirs(W("dest"), 24, FALSE), MyCString(Name(24).c_str()));
}

TEST_F(DatabaseNamesTest, MissingPartIsRestoredOncePerDirectoryAndPart) {
  SetTestDateSource([] { return MyCString("2009-03-01"); });
  Write("dest/" + Name(20), Complete(""));
  EXPECT_TRUE(FindDataBasePartFile(W("dest\\"), 24, FALSE).IsEmpty());
  // A copy appears; the search that failed a moment ago is not repeated for this part or an
  // earlier one ...
  Write("dest/2008-12-02/" + Name(24), Complete("0late.txt||,1"));
  EXPECT_TRUE(FindDataBasePartFile(W("dest\\"), 24, FALSE).IsEmpty());
  EXPECT_TRUE(FindDataBasePartFile(W("dest\\"), 22, FALSE).IsEmpty());
  // ... until a search finds a file.
  EXPECT_EQ(FindDataBasePartFile(W("dest\\"), 20, FALSE), MyCString(Name(20).c_str()));
  EXPECT_EQ(FindDataBasePartFile(W("dest\\"), 24, FALSE), MyCString(Name(24).c_str()));
  EXPECT_EQ(Read("dest/" + Name(24)), Complete("0late.txt||,1"));
}

TEST_F(DatabaseNamesTest, CopyProgramRepairsADamagedPartAndKeepsLocalDatabasesFromFetching) {
  SetTestDateSource([] { return MyCString("2009-03-01"); });
  Write("dest/" + Name(24), "#2 Chronoarchive Database\r\nSource Path:C:\\x\r\n");  // no end line
  Write("dest/2008-12-02/" + Name(24), Complete("0good.txt||,1"));
  // The shared lookup reads a damaged part as it is.
  EXPECT_EQ(FindDataBasePartFile(W("dest\\"), 24, FALSE), MyCString(Name(24).c_str()));
  EXPECT_NE(Read("dest/" + Name(24)), Complete("0good.txt||,1"));

  bool local = true;
  std::vector<std::string> logged;
  DataBasePartLookupExtras extras;
  extras.localDatabase = [&] { return local; };
  extras.logLine = [&](const MyCString& line) { logged.push_back(line.str()); };
  extras.repairDamaged = true;
  SetDataBasePartLookupExtras(extras);
  ResetDataBaseSearchMemory();
  // A local database never fetches a missing part ...
  EXPECT_TRUE(FindDataBasePartFile(W("dest\\"), 23, FALSE).IsEmpty());
  EXPECT_FALSE(fs::exists(L("dest/" + Name(23))));
  // ... but a damaged one is still repaired from the newest good copy.
  ResetDataBaseSearchMemory();
  EXPECT_EQ(FindDataBasePartFile(W("dest\\"), 24, FALSE), MyCString(Name(24).c_str()));
  EXPECT_EQ(Read("dest/" + Name(24)), Complete("0good.txt||,1"));
  EXPECT_TRUE(logged.empty());
  SetDataBasePartLookupExtras({});
}

// ---- the drive of a removable destination --------------------------------------------------

class FakeVolumes : public platform::VolumeSource {
 public:
  explicit FakeVolumes(std::string home) : home_(std::move(home)) {}
  std::vector<platform::MountEntry> Mounts() override { return mounts; }
  bool MountsChanged() override {
    bool c = changed;
    changed = false;
    return c;
  }
  std::string HomeFolder() override { return home_; }
  std::vector<platform::MountEntry> mounts;
  bool changed = true;

 private:
  std::string home_;
};

platform::MountEntry Volume(const std::string& point, const std::string& source, const std::string& key,
                            DWORD serial, const std::string& label, UINT type = DRIVE_REMOVABLE) {
  platform::MountEntry m;
  m.mountPoint = point;
  m.source = source;
  m.fsType = "vfat";
  m.volumeKey = key;
  m.driveType = type;
  m.volumeKnown = true;
  m.serial = serial;
  m.label = label;
  return m;
}

class DriveOfDestinationTest : public DatabaseNamesTest {
 protected:
  void SetUp() override {
    DatabaseNamesTest::SetUp();
    volumes_ = std::make_shared<FakeVolumes>(dir_ / "home");
    platform::SetVolumeSource(volumes_);
    root_ = Volume("/", "/dev/vda", "src:/dev/vda", 0x11111111, "", DRIVE_FIXED);
  }
  void TearDown() override {
    platform::SetVolumeSource(nullptr);
    ResetDriveCaches();
    DatabaseNamesTest::TearDown();
  }
  void Mount(std::vector<platform::MountEntry> m) {
    m.insert(m.begin(), root_);
    volumes_->mounts = std::move(m);
    volumes_->changed = true;
    platform::RefreshVolumes();
    ResetDriveCaches();
  }
  std::string Linux(const MyCString& path) {
    std::string out;
    EXPECT_TRUE(platform::ToLinuxPath(static_cast<LPCTSTR>(path), &out)) << path;
    return out;
  }
  std::string MakeDir(const std::string& rel) {
    fs::create_directories(dir_ / rel);
    return dir_ / rel;
  }

  std::shared_ptr<FakeVolumes> volumes_;
  platform::MountEntry root_;
};

TEST_F(DriveOfDestinationTest, VolumeFoundAgainAfterItMovedToAnotherMountPoint) {
  const std::string first = MakeDir("media/usb-a");
  const std::string second = MakeDir("run/media/ann/STICK");
  Mount({Volume(first, "/dev/sdb1", "uuid:1A2B-3C4D", 0x1A2B3C4D, "STICK")});

  SourcePathRecord job;
  job.DestPath = "K:\\Backup\\";
  job.LocateBySerial = 1;
  job.DestDriveLocSNr = 0x1A2B3C4D;
  job.DriveLetterHint = ' ';
  MyCString found = GetDestPath(&job, TRUE);
  ASSERT_EQ(found.GetLength(), 9) << found;
  EXPECT_NE(found.GetAt(0), 'K');
  EXPECT_EQ(found.Mid(1), MyCString(":\\Backup"));
  EXPECT_EQ(Linux(found), first + "/Backup");

  // The stick comes back at another mount point.
  Mount({Volume(second, "/dev/sdc1", "uuid:1A2B-3C4D", 0x1A2B3C4D, "STICK")});
  found = GetDestPath(&job, TRUE);
  EXPECT_EQ(found.Mid(1), MyCString(":\\Backup"));
  EXPECT_EQ(Linux(found), second + "/Backup");

  // By its volume name instead of the serial number.
  job.LocateBySerial = 0;
  job.LocateByName = 1;
  job.DestDriveLocName = "STICK";
  EXPECT_EQ(Linux(GetDestPath(&job, FALSE)), second + "/Backup");
  job.DestDriveLocName = "stick";  // names are compared exactly
  EXPECT_EQ(GetDestPath(&job, TRUE), MyCString("-:\\Backup"));
  EXPECT_EQ(GetDestPath(&job, FALSE), MyCString("K:\\Backup\\"));

  // The volume on no drive.
  job.LocateByName = 0;
  job.LocateBySerial = 1;
  Mount({});
  EXPECT_EQ(GetDestPath(&job, TRUE), MyCString("-:\\Backup"));
  EXPECT_EQ(GetDestPath(&job, FALSE), MyCString("K:\\Backup\\"));

  // Neither option: the stored path.
  job.LocateBySerial = 0;
  EXPECT_EQ(GetDestPath(&job, TRUE), MyCString("K:\\Backup\\"));
  EXPECT_TRUE(GetDestPath(nullptr, TRUE).IsEmpty());
}

TEST_F(DriveOfDestinationTest, SameSerialOnTwoDrivesIsDecidedByTheName) {
  Mount({Volume(MakeDir("media/a"), "/dev/sdb1", "uuid:A", 0x77, "OLDCOPY"),
         Volume(MakeDir("media/b"), "/dev/sdc1", "uuid:B", 0x77, "BACKUP")});
  const MyCString found = ResolveDriveOfPath(TRUE, FALSE, 0x77, "BACKUP", ' ', "K:\\Data\\");
  EXPECT_EQ(Linux(found), dir_ / "media/b/Data");

  // Same serial and name on both: the stored letter is kept when it is one of them.
  Mount({Volume(MakeDir("media/a"), "/dev/sdb1", "uuid:A", 0x77, "TWIN"),
         Volume(MakeDir("media/b"), "/dev/sdc1", "uuid:B", 0x77, "TWIN")});
  const MyCString any = ResolveDriveOfPath(TRUE, FALSE, 0x77, "TWIN", ' ', "K:\\Data");
  ASSERT_FALSE(any.IsEmpty());
  const char lowest = any.GetAt(0);
  char other = 0;
  for (char d = 'D'; d <= 'Y'; ++d) {
    if (d == lowest) continue;
    DWORD serial = 0;
    char name[30];
    if (GetVolumeInformationA((std::string(1, d) + ":\\").c_str(), name, sizeof name, &serial, nullptr, nullptr,
                              nullptr, 0) &&
        serial == 0x77)
      other = d;
  }
  ASSERT_NE(other, 0);
  EXPECT_LT(lowest, other);
  const std::string stored = std::string(1, other) + ":\\Data";
  EXPECT_EQ(ResolveDriveOfPath(TRUE, FALSE, 0x77, "TWIN", ' ', stored.c_str()), MyCString(stored.c_str()));
}

TEST_F(DriveOfDestinationTest, PathsThatAreNotResolved) {
  Mount({Volume(MakeDir("media/a"), "/dev/sdb1", "uuid:A", 0x77, "X")});
  EXPECT_TRUE(ResolveDriveOfPath(TRUE, FALSE, 0x77, "", ' ', "").IsEmpty());
  EXPECT_EQ(ResolveDriveOfPath(TRUE, FALSE, 0x77, "", ' ', "\\\\srv\\share\\x"), MyCString("\\\\srv\\share\\x"));
  EXPECT_EQ(ResolveDriveOfPath(TRUE, FALSE, 0x77, "", ' ', "FTP01:/x"), MyCString("FTP01:/x"));
  EXPECT_EQ(ResolveDriveOfPath(TRUE, FALSE, 0x77, "", ' ', "Backup\\x"), MyCString("Backup\\x"));
  EXPECT_EQ(ResolveDriveOfPath(TRUE, FALSE, 0, "", ' ', "K:\\x\\"), MyCString("K:\\x\\"));
  EXPECT_EQ(ResolveDriveOfPath(FALSE, TRUE, 0x77, "", ' ', "K:\\x\\"), MyCString("K:\\x\\"));
  EXPECT_EQ(ResolveDriveOfPath(FALSE, FALSE, 0x77, "X", ' ', "K:\\x\\"), MyCString("K:\\x\\"));
  // A cached letter is used as it is.
  EXPECT_EQ(ResolveDriveOfPath(TRUE, FALSE, 0x77, "", 'M', "K:\\x\\"), MyCString("M:\\x"));
  // "No drive found" is searched again only ten seconds after the program's last search.
  ResolveDriveOfPath(TRUE, FALSE, 0x77, "", '-', "K:\\x\\");
  EXPECT_EQ(ResolveDriveOfPath(TRUE, FALSE, 0x77, "", '-', "K:\\x\\"), MyCString("-:\\x"));
}

// ---- loading the parts of an FTP destination -----------------------------------------------

class FtpDatabaseTest : public DatabaseNamesTest {
 protected:
  void SetUp() override {
    DatabaseNamesTest::SetUp();
    ASSERT_TRUE(server_.Start()) << server_.error();
    InstallFtpFileAccess();
    ClearNoFtpConnections();
    PutTestFtpConnection(1, server_);
  }
  void TearDown() override {
    CloseThreadFTP();
    CloseFTP();
    RemoveTestFtpConnection(1);
    ClearNoFtpConnections();
    DatabaseNamesTest::TearDown();
  }
  void Put(const std::string& rel, const std::string& content) const {
    const std::string path = server_.root() + "/" + rel;
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << content;
  }

  FtpServer server_;
};

TEST_F(FtpDatabaseTest, PartsOfAnFtpDestinationAreLoadedIntoTheLocalFolder) {
  SetTestDateSource([] { return MyCString("2009-02-01"); });
  Put("backup/2008-11-12/" + Name(24), Complete("0november.txt||,1"));
  Put("backup/2008-11-12/" + Name(23), Complete("0third.txt||,1"));
  // The newest date keeps its copy in ZIP part 000 only.
  WriteZipCopy("stage2", {{Name(25), Complete("0january.txt||,1")}, {Name(24), Complete("0fromzip.txt||,1")}});
  Put("backup/2009-01-05/ChronoarchiveData_000.Zip", Read("stage2/ChronoarchiveData_000.Zip"));
  Put("backup/notadate/" + Name(25), "x");

  SourcePathRecord job;
  job.DestPath = "FTP01:\\backup";
  job.LocalDBPath = W("local\\Backup_1a2b3c4d");
  ASSERT_TRUE(LoadFTPDataBaseParts(&job));
  EXPECT_EQ(GetLastError(), 0u);
  // The new parts were written in place and are on the disk before anyone reads them.
  EXPECT_EQ(platform::UnsyncedFileSystems(), 0u);
  EXPECT_EQ(Read("local/Backup_1a2b3c4d/" + Name(25)), Complete("0january.txt||,1"));
  // Part 24 from the newest date of its own quarter (January's date was tried already), and no
  // part older than the oldest date's.
  EXPECT_EQ(Read("local/Backup_1a2b3c4d/" + Name(24)), Complete("0november.txt||,1"));
  EXPECT_FALSE(fs::exists(L("local/Backup_1a2b3c4d/" + Name(23))));
  EXPECT_FALSE(fs::exists(L("tmp/ChronoarchiveData_000.Zip")));
  EXPECT_EQ(job.FtpDataBaseLoadFailed, 0);
}

TEST_F(FtpDatabaseTest, FailedLoadIsNotRepeated) {
  SourcePathRecord job;
  job.DestPath = "FTP01:\\empty";
  job.LocalDBPath = W("local\\Empty_1a2b3c4d");
  Put("empty/readme.txt", "x");
  EXPECT_FALSE(LoadFTPDataBaseParts(&job));
  EXPECT_EQ(GetLastError(), 2u);
  EXPECT_EQ(job.FtpDataBaseLoadFailed, 1);
  Put("empty/2008-11-12/" + Name(24), Complete(""));
  EXPECT_FALSE(LoadFTPDataBaseParts(&job));
  EXPECT_EQ(GetLastError(), 2u);

  SourcePathRecord local;
  local.DestPath = W("dest");
  SetLastError(5);
  EXPECT_FALSE(LoadFTPDataBaseParts(&local));
  EXPECT_EQ(GetLastError(), 0u);
}

}  // namespace
