// Names of a backup destination: database parts per quarter, date directories and their
// information files, the job's database folder and the drive of a removable destination found
// again by its volume.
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

#include "destination_fixture.h"

namespace {

using namespace destination_test;

// Checks how the names in a destination are formed and how its drive is found again. The first
// tests call the name functions directly: quarter numbers to part names and back, dates to
// directories, a job record to its database folder. The later ones replace the platform's volume
// list with a fake one, mount invented volumes on temporary folders and turn the resolved path
// back into a Linux path, so that they need not know which letter a volume got. Letters are cached
// outside the fixture, so a change of mounts has to go through Mount, which refreshes the list and
// drops the caches.
class DatabaseNamesTest : public DestinationFixture {};

// ---- part names ----------------------------------------------------------------------------

TEST(DatabasePartNames, EveryQuarterFromOctober2002On) {
  for (int part = 0; part <= 140; ++part) {
    // Months count from January 2002 as 0, so part 0 starts at month 9, October 2002. Part 24
    // gives 81: 81 / 12 = 6 makes the year 2008, 81 % 12 + 1 = 10 makes October, and the name ends
    // in 08-4. The last part, 140, gives 429 and so October 2037.
    const int month = 3 * part + 9;
    const int year = 2002 + month / 12;
    const int firstMonth = month % 12 + 1;
    char expected[40];
    std::snprintf(expected, sizeof expected, "ChronarkData-%02d-%d.dat", year % 100, (firstMonth - 1) / 3 + 1);
    EXPECT_EQ(MakeDataBaseFileName(part), MyCString(expected)) << part;

    const TimeValue start = GetDataBasePartStart(part);
    EXPECT_EQ(start, TimeValue(year, firstMonth, 1, 0, 0, 0, -1)) << part;
    EXPECT_EQ(GetDataBasePartIndex(start), part) << part;
    // The third month of the quarter still belongs to the part, while one second before the start
    // already belongs to the part before it.
    EXPECT_EQ(GetDataBasePartIndex(TimeValue(year, firstMonth + 2, 28, 23, 59, 59, -1)), part) << part;
    if (part > 0) {
      EXPECT_EQ(GetDataBasePartIndex(start - CTimeSpan(1)), part - 1) << part;
    }
    // The prefix "ChronarkData-" has 13 characters, so the four from index 13 are the tag, such as
    // 08-4.
    EXPECT_EQ(MakeDataBasePartTagOfDate(start), MyCString(expected).Mid(13, 4)) << part;
  }
  EXPECT_EQ(MakeDataBaseFileName(0), MyCString("ChronarkData-02-4.dat"));
  EXPECT_EQ(MakeDataBaseFileName(1), MyCString("ChronarkData-03-1.dat"));
  EXPECT_EQ(MakeDataBaseFileName(5), MyCString("ChronarkData-04-1.dat"));
  EXPECT_EQ(MakeDataBasePartTag(24), MyCString("08-4"));
  EXPECT_EQ(GetDataBasePartIndex(TimeValue(2002, 12, 31, 23, 0, 0, -1)), 0);
  EXPECT_EQ(GetDataBasePartIndex(TimeValue(2003, 1, 1, 0, 0, 0, -1)), 1);
  EXPECT_EQ(GetDataBasePartIndex(TimeValue(2008, 11, 12, 12, 0, 0, -1)), 24);
  // Dates before the first quarter are counted into part 0, whereas MinimumTime gives -1, so a
  // caller has to expect a negative index.
  EXPECT_EQ(GetDataBasePartIndex(TimeValue(1999, 5, 5, 0, 0, 0, -1)), 0);
  EXPECT_EQ(GetDataBasePartIndex(MinimumTime), -1);
}

TEST(DateDirectories, NamesPatternsAndPaths) {
  // The shape is tested, not the calendar: month 00 and day 99 pass.
  for (const char* name : {"2008-11-12", "2999-00-99"}) EXPECT_TRUE(IsDateDirName(name)) << name;
  for (const char* name : {"1999-11-12", "2008-11-1", "2008-11-123", "2008_11-12", "2008-1a-12", "", "20*"})
    EXPECT_FALSE(IsDateDirName(name)) << name;
  const TimeValue d(2008, 3, 5, 14, 0, 0, -1);
  EXPECT_EQ(MakeDateDirName(d), MyCString("2008-03-05"));
  // The result ends in a separator whether or not the destination did, and an FTP path gets
  // forward slashes instead of backslashes.
  EXPECT_EQ(AppendDateDir("E:\\Backup", d), MyCString("E:\\Backup\\2008-03-05\\"));
  EXPECT_EQ(AppendDateDir("E:\\Backup\\", d), MyCString("E:\\Backup\\2008-03-05\\"));
  EXPECT_EQ(AppendDateDir("FTP01:/backup", d), MyCString("FTP01:/backup/2008-03-05/"));
  EXPECT_EQ(MakeMonthPattern("E:\\Backup", 2008, 3), MyCString("E:\\Backup\\2008-03-*"));
}

TEST_F(DatabaseNamesTest, InformationFilesOfADateDirectory) {
  fs::create_directories(L("dest/2008-11-12"));
  EXPECT_TRUE(GetDateDirInfoFile(W("dest\\2008-11-12")).IsEmpty());
  // The files are added in rising order of preference, and each answer must change although the
  // earlier files are still there.
  Write("dest/2008-11-12/AutoBackup.txt", "x");
  EXPECT_EQ(GetDateDirInfoFile(W("dest\\2008-11-12")), MyCString("AutoBackup.txt"));
  Write("dest/2008-11-12/Chronoarchive.txt", "x");
  EXPECT_EQ(GetDateDirInfoFile(W("dest\\2008-11-12\\")), MyCString("Chronoarchive.txt"));
  Write("dest/2008-11-12/ChronoarchiveData_000.Zip", "x");
  // On entry the flag says whether the ZIP part may be the answer. With TRUE it wins over both
  // text files; with FALSE the same directory yields Chronoarchive.txt again.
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
  // The folder is named after the last component of the destination, with or without a trailing
  // separator, and the eight X stand for eight characters that differ from folder to folder.
  // Office_1a2B3c4D therefore matches, while Office_123 is too short.
  EXPECT_EQ(pattern, GetLocalDataPath() + "Office_XXXXXXXX\\");
  EXPECT_EQ(pattern.Right(27), MyCString("LocalData3\\Office_XXXXXXXX\\"));
  EXPECT_TRUE(MatchesLocalDBPathPattern(pattern, GetLocalDataPath() + "Office_1a2B3c4D\\"));
  EXPECT_FALSE(MatchesLocalDBPathPattern(pattern, GetLocalDataPath() + "Office_123\\"));
  EXPECT_FALSE(MatchesLocalDBPathPattern(pattern, GetLocalDataPath() + "Other_1a2B3c4D\\"));
  // Set 0 adds no number to the LocalData folder, where set 3 gave LocalData3.
  App().parSet = 0;
  EXPECT_EQ(MakeLocalDBPathPattern(&job).Right(26), MyCString("LocalData\\Office_XXXXXXXX\\"));
  job.DestPath = "FTP01:/backups/Home";
  EXPECT_EQ(MakeLocalDBPathPattern(&job).Right(24), MyCString("LocalData\\Home_XXXXXXXX\\"));

  EXPECT_TRUE(GetJobDataBaseDir(nullptr).IsEmpty());
  job.DestPath = "E:\\Backups\\Office";
  EXPECT_EQ(GetJobDataBaseDir(&job), MyCString("E:\\Backups\\Office\\"));
  // A local database path takes precedence over the destination; without one, the parts are looked
  // for in the destination itself.
  job.LocalDBPath = "C:\\Local\\Office_1a2B3c4D";
  EXPECT_EQ(GetJobDataBaseDir(&job), MyCString("C:\\Local\\Office_1a2B3c4D\\"));
}

// ---- the drive of a removable destination --------------------------------------------------

class FakeVolumes : public platform::VolumeSource {
 public:
  explicit FakeVolumes(std::string home) : home_(std::move(home)) {}
  std::vector<platform::MountEntry> Mounts() override { return mounts; }
  // Reports a change once and clears the flag, so whoever alters the mounts has to set it again.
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
  // Marks the serial number and label as valid, as the lookups by serial and by name depend on
  // them.
  m.volumeKnown = true;
  m.serial = serial;
  m.label = label;
  return m;
}

class DriveOfDestinationTest : public DatabaseNamesTest {
 protected:
  // The base SetUp sets the volume source to null, so the fake has to be installed after it. The
  // root volume is only prepared here and joins the list with the first Mount.
  void SetUp() override {
    DatabaseNamesTest::SetUp();
    volumes_ = std::make_shared<FakeVolumes>(dir_ / "home");
    platform::SetVolumeSource(volumes_);
    root_ = Volume("/", "/dev/vda", "src:/dev/vda", 0x11111111, "", DRIVE_FIXED);
  }
  // The fake is taken out and the cached letters are dropped, so that the next test does not
  // resolve paths with volumes that are gone.
  void TearDown() override {
    platform::SetVolumeSource(nullptr);
    ResetDriveCaches();
    DatabaseNamesTest::TearDown();
  }
  // Replaces the whole list instead of adding to it, with the root always first. The order
  // matters: the list and its flag are set before the refresh reads them, and the caches go last
  // so that no letter of the former mounts survives.
  void Mount(std::vector<platform::MountEntry> m) {
    m.insert(m.begin(), root_);
    volumes_->mounts = std::move(m);
    volumes_->changed = true;
    platform::RefreshVolumes();
    ResetDriveCaches();
  }
  // Compares by folder instead of by letter; a path that cannot be translated fails the test and
  // returns an empty string.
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

// The drive a volume was found on last belongs to the volume: every job (and copy of a job)
// that locates its destination by it sees the same; a job that keeps its letter has none.
TEST(DriveLetterHint, KeptPerVolume) {
  SourcePathRecord job, sameVolume, otherVolume, byLetter;
  for (SourcePathRecord* j : {&job, &sameVolume, &otherVolume}) j->LocateBySerial = 1;
  job.DestDriveLocSNr = sameVolume.DestDriveLocSNr = 0x5A5A0042;
  otherVolume.DestDriveLocSNr = 0x5A5A0043;
  sameVolume.DestPath = "F:\\Other\\";
  // A blank means that no letter is known yet.
  EXPECT_EQ(DriveLetterHintOf(job), ' ');
  SetDriveLetterHint(job, 'E');
  EXPECT_EQ(DriveLetterHintOf(job), 'E');
  // A temporary copy sees the letter too, since it is looked up by the volume's serial number and
  // not held in the record.
  EXPECT_EQ(DriveLetterHintOf(SourcePathRecord(job)), 'E');
  EXPECT_EQ(DriveLetterHintOf(sameVolume), 'E');
  EXPECT_EQ(DriveLetterHintOf(otherVolume), ' ');
  SetDriveLetterHint(byLetter, '-');
  EXPECT_EQ(DriveLetterHintOf(byLetter), ' ');
  // Located by name, the same serial number is another way to the drive.
  SourcePathRecord byName = job;
  byName.LocateBySerial = 0;
  byName.LocateByName = 1;
  byName.DestDriveLocName = "STICK";
  EXPECT_EQ(DriveLetterHintOf(byName), ' ');
  // Setting a blank clears the letter for the other jobs on this volume as well.
  SetDriveLetterHint(job, ' ');
  EXPECT_EQ(DriveLetterHintOf(sameVolume), ' ');
}

TEST_F(DriveOfDestinationTest, VolumeFoundAgainAfterItMovedToAnotherMountPoint) {
  const std::string first = MakeDir("media/usb-a");
  const std::string second = MakeDir("run/media/ann/STICK");
  Mount({Volume(first, "/dev/sdb1", "uuid:1A2B-3C4D", 0x1A2B3C4D, "STICK")});

  SourcePathRecord job;
  job.DestPath = "K:\\Backup\\";
  job.LocateBySerial = 1;
  job.DestDriveLocSNr = 0x1A2B3C4D;
  MyCString found = GetDestPath(&job, TRUE);
  // One letter plus ":\Backup" makes 9 characters: the trailing backslash of the stored path is
  // dropped once the drive has been resolved.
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
  // The second argument decides what a failed search returns: TRUE puts '-' in place of the
  // letter, FALSE gives back the stored path unchanged, with its trailing backslash.
  EXPECT_EQ(GetDestPath(&job, TRUE), MyCString("-:\\Backup"));
  EXPECT_EQ(GetDestPath(&job, FALSE), MyCString("K:\\Backup\\"));

  // The volume on no drive.
  job.LocateByName = 0;
  job.LocateBySerial = 1;
  // Only the root volume stays mounted, and its serial number is a different one.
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
  // The search goes by serial number alone, yet the name passed along still settles the tie
  // between the two drives.
  const MyCString found = ResolveDriveOfPath(TRUE, FALSE, 0x77, "BACKUP", ' ', "K:\\Data\\");
  EXPECT_EQ(Linux(found), dir_ / "media/b/Data");

  // Same serial and name on both: the stored letter is kept when it is one of them.
  Mount({Volume(MakeDir("media/a"), "/dev/sdb1", "uuid:A", 0x77, "TWIN"),
         Volume(MakeDir("media/b"), "/dev/sdc1", "uuid:B", 0x77, "TWIN")});
  const MyCString any = ResolveDriveOfPath(TRUE, FALSE, 0x77, "TWIN", ' ', "K:\\Data");
  ASSERT_FALSE(any.IsEmpty());
  const char lowest = any.GetAt(0);
  char other = 0;
  // Looks for the letter of the second twin by its serial number. The serial is set to 0 in each
  // round so that a letter without a volume cannot match through the value of the round before.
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
  // The stored K was neither twin, so the lower letter was chosen. Storing the higher one next
  // shows that a matching stored letter beats that choice.
  EXPECT_LT(lowest, other);
  const std::string stored = std::string(1, other) + ":\\Data";
  EXPECT_EQ(ResolveDriveOfPath(TRUE, FALSE, 0x77, "TWIN", ' ', stored.c_str()), MyCString(stored.c_str()));
}

TEST_F(DriveOfDestinationTest, PathsThatAreNotResolved) {
  Mount({Volume(MakeDir("media/a"), "/dev/sdb1", "uuid:A", 0x77, "X")});
  // Paths without a drive letter come back as they are, and so do paths whose search has nothing
  // to go by: serial number 0, an empty name, or neither option set. The trailing backslash stays
  // in these cases.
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
  // The volume is mounted and a new search would find it; '-' comes back because the call just
  // before has already used up the search.
  EXPECT_EQ(ResolveDriveOfPath(TRUE, FALSE, 0x77, "", '-', "K:\\x\\"), MyCString("-:\\x"));
}

}  // namespace
