/*
 * Checks how a parameter set's archive volume is worked out from a temporary destination folder,
 * along with the database-part lookup and the client-path rule. The fixture stores a volume of
 * 1000 and a database part whose line for today holds 300, so a result of 700 means today's backup
 * was subtracted and 1000 means it was not. Tests change flags, files or the hand-driven clock
 * between calls, then look at the number or at the debug log.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/files/files.h"
#include "scheduler/archive_volume.h"
#include "scheduler/client_path.h"
#include "scheduler/parset_jobs.h"
#include "scheduler_fixture.h"
#include "catalog/database_names.h"
#include "fileio/text_files.h"
#include "support/drive_form.h"

namespace {

// A part of a job's database whose primary-backup section holds `primaryLines`.
std::string DataBasePart(const std::string& primaryLines, bool header = true) {
  // Without the header line the text is otherwise unchanged, which lets a test damage exactly one
  // thing.
  std::string text = header ? "#2 Chronoarchive Database\r\n" : "";
  text += "Source Path:        C:\\Data\\\r\nProcessing Time:    2026-06-10 07:00\r\n# External Media:\r\n#\r\n#\r\n";
  text += "# Primary Backups:\r\n" + primaryLines + "# Copy Runs:\r\n# Files:\r\n# <EOF>\r\n";
  return text;
}

class ArchiveVolumeTest : public SchedulerTest {
 protected:
  ArchiveVolumeTest() {
    // The fixed day has to agree with three other places: the date directory, the part's file name
    // and the "2026-06-10" line inside the part. If one of them moves alone, nothing counts as
    // today's backup and the expected 700 turns into 1000.
    SetNow(2026, 6, 10, 12, 0, 0);
    AddJobs(0, 1);
    WriteParSetRegistryString(0, "Path000", "DestPath", DriveForm(dir_ / "dest"), FALSE);
    WriteParSetRegistryInt(0, "DynData", "ArchVolume", 1000, FALSE);
    std::filesystem::create_directories(dir_ / "dest/2026-06-10");
    WritePart(DataBasePart("2026-06-09 F 5000 5000\r\n2026-06-10 I 300 0 A\r\n"));
    logs->SetDebugLogging(true);
    // The lookup keeps its state outside the fixture, so it is reset here to keep one test from
    // influencing the next.
    ResetDataBasePartLookup();
  }
  // The wait hook set by a test captures that test's locals by reference, so it must be gone
  // before another test can trigger it.
  ~ArchiveVolumeTest() override { SetDataBasePartRetryWait(nullptr); }
  void WritePart(const std::string& text) {
    dir_.WriteFile("dest/" + MakeDataBaseFileName(GetDataBasePartIndex(Local(2026, 6, 10))).str(), text);
  }
  int Volume() {
    // A new object per call has no earlier scan to answer from. With a shared one, tick_ standing
    // still would make the second case of a loop return the first case's number.
    ArchiveVolume fresh(logs.get(), [this] { return tick_; });
    return fresh.GetWithoutToday(0);
  }
  std::string DebugLog() {
    std::string path;
    EXPECT_TRUE(platform::ToLinuxPath(logs->DebugLogPath().str(), &path));
    return std::filesystem::exists(path) ? TempDir::ReadFile(path) : std::string();
  }
  // Milliseconds, moved by hand; the tests never wait for real time to pass.
  int64_t tick_ = 1000000;
};

TEST_F(ArchiveVolumeTest, TodaysBackupsAreSubtractedUnlessArchivedOrSwitchedOff) {
  struct Case {
    const char* name;
    int genFlags, jobFlags;
    bool marker, archiveBit;
    int expected;
  } cases[] = {
      {"today's backup is not archived yet", 0, 0, false, false, 700},
      {"marker in the date directory", 0, 0, true, false, 1000},
      {"archive attribute decides: set", kGenFlagArchivedByAttribute, 0, true, true, 700},
      {"archive attribute decides: clear", kGenFlagArchivedByAttribute, 0, false, false, 1000},
      {"only marked jobs, job not marked", kGenFlagOnlyMarkedJobs, 0, false, false, 1000},
      {"only marked jobs, job marked", kGenFlagOnlyMarkedJobs, kJobMarkedForArchiving, false, false, 700},
      {"subtraction switched off", kGenFlagNoTodaySubtraction, 0, false, false, 1000},
  };
  const std::string dateDir = DriveForm(dir_ / "dest/2026-06-10").str();
  for (const Case& c : cases) {
    // The attribute sits on the date directory, not on the part file. It is written in each case,
    // so a set bit does not carry over to the next one.
    SetFileAttributesA(dateDir.c_str(), c.archiveBit ? DWORD{FILE_ATTRIBUTE_ARCHIVE} : DWORD{0});
    WriteParSetRegistryInt(0, "Settings", "GenFlags", c.genFlags, FALSE);
    WriteParSetRegistryInt(0, "Path000", "Flags", c.jobFlags, FALSE);
    // The marker of an earlier case would still be there, so it is removed before this case
    // decides whether to have one.
    std::filesystem::remove(dir_ / "dest/2026-06-10/CX_Archived.txt");
    if (c.marker) dir_.WriteFile("dest/2026-06-10/CX_Archived.txt", "x");
    EXPECT_EQ(Volume(), c.expected) << c.name;
  }
  EXPECT_EQ(ArchiveVolume().GetWithoutToday(5), 0);  // a set without jobs
}

TEST_F(ArchiveVolumeTest, JobsAreScannedOncePerFiveSeconds) {
  ArchiveVolume volume(logs.get(), [this] { return tick_; });
  EXPECT_EQ(volume.GetWithoutToday(0), 700);
  // With the date directory gone a new scan finds nothing to subtract, so the result shows whether
  // a scan took place: still 700 after 4999 ms, 1000 once the full 5000 ms have passed.
  std::filesystem::remove_all(dir_ / "dest/2026-06-10");
  tick_ += 4999;
  EXPECT_EQ(volume.GetWithoutToday(0), 700);
  tick_ += 1;
  EXPECT_EQ(volume.GetWithoutToday(0), 1000);
}

TEST_F(ArchiveVolumeTest, DamagedPartGivesALogLineAndNothingForThatJob) {
  struct Case {
    std::string part;
    const char* reason;
  } cases[] = {
      {DataBasePart("2026-06-10 I many 0 A\r\n"), "unreadable primary-backup line"},
      {DataBasePart("2026-06-10 I 300 0 A\r\n", false), "no database header"},
      {"#2 Chronoarchive Database\r\n# Primary Backups:\r\n2026-06-09 F 10 10\r\n", "no end line"},
      {std::string("\0\0\0garbage", 10), "no database header"},
  };
  for (const Case& c : cases) {
    WritePart(c.part);
    // A damaged part subtracts nothing, even if its line for today is readable: the second case
    // has a good 300 line but no header, and the volume stays 1000.
    EXPECT_EQ(Volume(), 1000) << c.reason;
    EXPECT_NE(DebugLog().find(std::string("is damaged: ") + c.reason), std::string::npos) << c.reason;
  }
  // A part without a line for today is not damaged.
  WritePart(DataBasePart("2026-06-09 F 10 10\r\n"));
  // The log already holds the messages of the damaged parts, so a search for the text would prove
  // nothing; an unchanged length does.
  const size_t before = DebugLog().size();
  EXPECT_EQ(Volume(), 1000);
  EXPECT_EQ(DebugLog().size(), before);
}

TEST_F(ArchiveVolumeTest, PartLookupGoesBackToPartZeroWithOneWaitAtMost) {
  int waits = 0;
  SetDataBasePartRetryWait([&](int ms) {
    EXPECT_EQ(ms, 100);
    ++waits;
  });
  std::filesystem::create_directories(dir_ / "empty");
  int part = -1;
  BOOL zipped = TRUE;
  // A failed search still sets zipped to FALSE but leaves part at -1. The single wait covers the
  // whole way back to part zero, not each part tried.
  EXPECT_TRUE(FindFirstDataBasePart(DriveForm(dir_ / "empty"), part, zipped).IsEmpty());
  EXPECT_FALSE(zipped);
  EXPECT_EQ(part, -1);
  EXPECT_EQ(waits, 1);

  // An older part is found on the way back.
  dir_.WriteFile("empty/" + MakeDataBaseFileName(80).str(), DataBasePart(""));
  EXPECT_EQ(FindFirstDataBasePart(DriveForm(dir_ / "empty"), part, zipped).str(),
            (DriveForm(dir_ / "empty") + "\\" + MakeDataBaseFileName(80)).str());
  EXPECT_EQ(part, 80);
  // Without an FTP layer an FTP path is no path at all.
  part = -1;
  EXPECT_TRUE(FindFirstDataBasePart("FTP01:\\backup", part, zipped).IsEmpty());
  CInFile in;
  EXPECT_FALSE(in.Init("FTP01:\\backup\\" + MakeDataBaseFileName(94)));
}

TEST_F(ArchiveVolumeTest, ClientPathsOfLocalAndNetworkFolders) {
  struct Case {
    const char* path;
    BOOL plainShare;
    const char* expected;
  } cases[] = {
      {"D:\\Data", FALSE, "\\\\PC1\\D$\\Data"},
      {"D:\\Data", TRUE, "\\\\PC1\\D\\Data"},
      {"\\\\server\\share\\dir", FALSE, "\\\\server\\share\\dir"},
  };
  for (const Case& c : cases) {
    MyCString client;
    BOOL changed = FALSE;
    EXPECT_TRUE(CheckClientPath(c.path, client, changed, TRUE, c.plainShare, "PC1"));
    EXPECT_EQ(client.str(), c.expected);
    // Once it is the default, nothing changes any more.
    changed = FALSE;
    // Takes the client path the first call filled in, so the order matters. The flag is cleared
    // before it, which proves that the TRUE seen afterwards was set by this call.
    EXPECT_FALSE(CheckClientPath(c.path, client, changed, TRUE, c.plainShare, "PC1"));
    EXPECT_TRUE(changed);
  }
  // A path the user changed keeps its own client path unless the default is asked for.
  MyCString own = "\\\\other\\x";
  BOOL changed = TRUE;
  EXPECT_TRUE(CheckClientPath("D:\\Data", own, changed, FALSE, FALSE, "PC1"));
  EXPECT_EQ(own.str(), "\\\\other\\x");
}

}  // namespace
