// Missing and damaged backups, a destination that cannot be made, names that would lead out of
// the destination, and a stop in the middle of an extraction.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include "browser/maintenance_passes.h"
#include "platform/files/files.h"
#include "platform/volumes/volumes.h"

#include "recovery/backup_fixture.h"
#include "recovery/recovery_report.h"

using namespace rectest;

namespace {

class DamageTest : public RecoveryFixture {
 protected:
  // A medium 1 in "stick" holding a copy of every version, found by its date directories.
  void AddMedium() {
    ArchiveToMedium("stick");
    medium_.Index = 1;
    medium_.DatPath = DriveForm(dir_ / "stick");
    media_[1] = &medium_;
  }
  SourceState Without(size_t date, std::initializer_list<std::string> names) {
    SourceState s = States()[date];
    for (const std::string& n : names) s.erase(n);
    return s;
  }
  ArchiveMediumRecord medium_;
};

}  // namespace

TEST_F(DamageTest, AMissingStoredFileComesFromAnotherCopyElseIsListed) {
  struct Case {
    const char* name;
    const char* removed;  // below dest
    bool medium;
    std::vector<std::string> lost;
  } cases[] = {
      {"stored file gone, copy on a medium", "2024-05-17/a.txt", true, {}},
      {"stored file gone, no other copy", "2024-05-17/a.txt", false, {"a.txt"}},
      {"date directory gone", "2024-05-10", false, {"big.bin", "docs/b.txt", "docs/sub/c.txt"}},
  };
  for (const Case& c : cases) {
    fs::remove_all(dir_ / "dest");
    fs::remove_all(dir_ / "stick");
    fs::remove_all(dir_ / "out");
    fs::remove(dir_ / "Recovery.Log");
    index_.Edit().Maintenance().ClearVersionIndex(false, false);
    state_.ScannedFirstPart = 9999;
    state_.ScannedLastPart = -1;
    media_.clear();
    Backup(false);
    if (c.medium) AddMedium();
    fs::remove_all(dir_ / ("dest/" + std::string(c.removed)));
    const RecoveryOutcome out = Recover(Request(1));
    EXPECT_EQ(out.Failed, static_cast<int>(c.lost.size())) << c.name;
    EXPECT_EQ(out.Success(), c.lost.empty()) << c.name;
    SourceState expected = States()[1];
    for (const std::string& n : c.lost) expected.erase(n);
    EXPECT_EQ(ReadTree(dir_ / "out"), expected) << c.name;
    const std::string report = Report();
    if (c.medium) {
      EXPECT_NE(report.find("    ===== Retry other version"), std::string::npos) << c.name;
    }
    if (!c.lost.empty()) {
      EXPECT_NE(report.find(std::to_string(c.lost.size()) + " files could not be recovered:\r\n"), std::string::npos)
          << c.name;
    }
  }
}

TEST_F(DamageTest, ADamagedZipPartListsItsFilesAndTheRunGoesOn) {
  Backup(true);
  dir_.WriteFile("dest/2024-05-10/ChronoarchiveData_000.Zip", "PK\x03\x04 this is no archive");
  RecoveryRequest r = Request(1);
  r.ZipPasswords = {kPassword};
  const RecoveryOutcome out = Recover(r);
  EXPECT_EQ(out.Failed, 3);
  EXPECT_EQ(out.Copied, 2);
  EXPECT_FALSE(out.FatalError);
  EXPECT_EQ(ReadTree(dir_ / "out"), Without(1, {"big.bin", "docs/b.txt", "docs/sub/c.txt"}));
  EXPECT_NE(Report().find("*** 3: Unable to Unzip File >docs\\b.txt< from File >"), std::string::npos);
}

TEST_F(DamageTest, AnUncreatableDestinationWritesNothing) {
  Backup(false);
  dir_.WriteFile("blocker", "a file where a folder should be");
  const RecoveryOutcome out = Recover(Request(1, "blocker/out"));
  EXPECT_EQ(out.Result, kRecoveryDestinationFailed);
  EXPECT_EQ(out.Copied, 0);
  EXPECT_EQ(TempDir::ReadFile(dir_ / "blocker"), "a file where a folder should be");
  const std::string report = Report();
  EXPECT_NE(report.find("*** Directory creation error: "), std::string::npos);
  EXPECT_EQ(report.find("files copied"), std::string::npos);
}

TEST_F(DamageTest, HostileNamesStayInsideTheDestination) {
  Backup(false);
  {
    // Names from a damaged database: a ".." folder and a file with a drive in its name.
    IndexEditor ed = index_.Edit();
    const DirId root = ed.FindRoot(kSource);
    const DirId up = ed.FindOrCreateDirNode(root, "..");
    const FileId evil = ed.FindOrCreateFileNode(up, "evil.txt");
    ed.File(evil).PresenceRanges = {{DayFromTime(Dates()[0]), DayFromTime(Dates()[2])}};
    CIndexVersion v = ed.Version(ed.File(ed.FindFile(std::string(kSource) + "\\a.txt")).Versions.front());
    v.File = evil;
    ed.InsertVersion(evil, ed.NewVersion(v));
  }
  fs::create_directories(dir_ / "outside");
  dir_.WriteFile("outside/victim.txt", "keep me");
  fs::create_directories(dir_ / "out");
  fs::create_directory_symlink(dir_ / "outside", dir_ / "out/docs");           // a folder's place
  fs::create_symlink(dir_ / "outside/victim.txt", dir_ / "out/a.txt");         // a file's place
  RecoveryRequest r = Request(2);
  r.OverwriteAll = true;
  const RecoveryOutcome out = Recover(r);
  EXPECT_FALSE(out.Success());
  EXPECT_EQ(out.Failed, 4);  // the ".." file and the three below the planted link
  EXPECT_FALSE(fs::exists(dir_ / "evil.txt"));
  EXPECT_EQ(TempDir::ReadFile(dir_ / "outside/victim.txt"), "keep me");
  EXPECT_EQ(fs::directory_iterator(dir_ / "outside") != fs::directory_iterator(), true);
  size_t outside = 0;
  for (const auto& e : fs::directory_iterator(dir_ / "outside")) outside += e.is_regular_file();
  EXPECT_EQ(outside, 1u);
  // The link at a file's place was replaced by the file; the one at a folder's place was not followed.
  EXPECT_FALSE(fs::is_symlink(dir_ / "out/a.txt"));
  EXPECT_EQ(TempDir::ReadFile(dir_ / "out/a.txt"), States()[2].at("a.txt"));
  EXPECT_TRUE(fs::is_symlink(dir_ / "out/docs"));
}

TEST_F(DamageTest, AStopInTheMiddleOfAnExtractionLeavesNoHalfFile) {
  Backup(true);
  for (bool old : {true, false}) {
    fs::remove_all(dir_ / "out");
    fs::remove(dir_ / "Recovery.Log");
    state_.UserStop = false;
    if (old) dir_.WriteFile("out/big.bin", "the old file");
    uint64_t written = 0;
    progress_ = [&](uint64_t bytes) {
      written += bytes;
      if (written > 600000) state_.UserStop = true;  // inside the second block of big.bin
    };
    RecoveryRequest r = Request(1);
    r.ZipPasswords = {kPassword};
    r.OverwriteAll = true;
    const RecoveryOutcome out = Recover(r);
    EXPECT_TRUE(out.UserStopped) << old;
    EXPECT_FALSE(out.Success()) << old;
    if (old)
      EXPECT_EQ(TempDir::ReadFile(dir_ / "out/big.bin"), "the old file");
    else
      EXPECT_FALSE(fs::exists(dir_ / "out/big.bin"));
    for (const auto& e : fs::recursive_directory_iterator(dir_ / "out"))
      EXPECT_FALSE(platform::IsTemporaryName(e.path().filename().string())) << e.path();
    const std::string report = Report();
    EXPECT_NE(report.find("\r\n-- Break by User\r\n   Not recovered files:\r\n     " + ReportedPath("C:\\Data\\big.bin") + "\r\n"),
              std::string::npos) << old;
    EXPECT_NE(report.find("\r\n" + std::to_string(out.Copied) + " files copied\r\n"), std::string::npos) << old;
    EXPECT_EQ(report.find("big.bin\r\n    Copied to"), std::string::npos) << old;
  }
}

// The disk under the restored file refuses one block (the file-size limit of the process stands
// at what was written of the entry so far): the entry is extracted a second time and comes back
// whole.
TEST_F(DamageTest, AnEntryThatFailsOnceIsExtractedASecondTime) {
  Backup(true);
  const auto previous = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  int blocks = 0;
  progress_ = [&](uint64_t bytes) {
    if (bytes < 100000) return;  // only big.bin comes in blocks
    if (++blocks == 1) {
      struct rlimit limit = saved;
      limit.rlim_cur = bytes;
      ::setrlimit(RLIMIT_FSIZE, &limit);
    } else {
      ::setrlimit(RLIMIT_FSIZE, &saved);
    }
  };
  RecoveryRequest r = Request(1);
  r.ZipPasswords = {kPassword};
  const RecoveryOutcome out = Recover(r);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, previous);
  EXPECT_GE(blocks, 3) << "the first block twice, then the rest";
  EXPECT_TRUE(out.Success()) << Report();
  ExpectSourceOf(1);
}

namespace {

// Skips every medium it is asked for.
class SkippingUi : public HeadlessRecoveryUi {
 public:
  MediumAnswer RequestMedium(ArchiveMediumRecord& medium, bool wrongFilesFound, char foundDrive) override {
    HeadlessRecoveryUi::RequestMedium(medium, wrongFilesFound, foundDrive);
    return kMediumSkip;
  }
};

}  // namespace

TEST_F(DamageTest, OldestMediaTakeTheArchivedCopyOrItsLaterCopyWhenSkipped) {
  Backup(false);
  AddMedium();
  medium_.Time = TimeValue(2024, 5, 25, 10, 0, 0, -1);
  for (bool present : {true, false}) {
    fs::remove_all(dir_ / "out");
    fs::remove(dir_ / "Recovery.Log");
    medium_.DatPath = DriveForm(dir_ / (present ? "stick" : "gone"));
    SkippingUi ui;
    RecoveryRequest r = Request(1);
    r.OldestMedia = true;
    RecoveryEnvironment env(index_, ui, media_);
    env.ReportPath = DriveForm(dir_ / "Recovery.Log");
    const RecoveryOutcome out = RecoverFolder(env, r);
    EXPECT_TRUE(out.Success()) << present;
    ExpectSourceOf(1);
    const std::string report = Report();
    EXPECT_NE(report.find(" oldest Media\r\n"), std::string::npos);
    if (present) {
      EXPECT_NE(report.find(">2024-05-25 10:00:00<  " + (dir_ / "stick/job0/2024-05-17/a.txt")),
                std::string::npos);
    } else {
      EXPECT_NE(report.find("-- User skipped media >2024-05-25 10:00:00<\r\n"), std::string::npos);
      EXPECT_EQ(report.find(">2024-05-25 10:00:00<  "), std::string::npos);
    }
  }
}

// The disk that holds the backups is gone when the restore reaches it: the run ends at once with
// the source's message, names the stored path in the report and writes nothing.
TEST_F(DamageTest, ABackupDriveThatIsGoneEndsTheRunWithItsMessage) {
  WriteBackups(dir_ / "disk/dest", false);
  ASSERT_TRUE(platform::SetUserDrive('Q', dir_ / "disk"));
  job_.DestPath = "Q:\\dest\\";
  state_.RequestedFirstPart = 0;
  state_.RequestedLastPart = 9999;
  scanner_.FirstScan = false;
  scanner_.ScanIntern();
  fs::rename(dir_ / "disk", dir_ / "unplugged");

  const RecoveryOutcome out = Recover(Request(1));
  EXPECT_TRUE(out.FatalError);
  EXPECT_EQ(out.Copied, 0);
  EXPECT_EQ(out.Failed, 0);  // nothing counted as lost file by file
  EXPECT_FALSE(fs::exists(dir_ / "out") && !fs::is_empty(dir_ / "out"));
  const std::string report = Report();
  // The report and the message name the stored path as the Linux path it had.
  const std::string gone = dir_ / "disk/dest/2024-05-";
  EXPECT_NE(report.find("*** Source Access Error >" + gone), std::string::npos) << report;
  EXPECT_NE(report.find("   Not recovered files:\r\n"), std::string::npos) << report;
  const std::vector<std::string> shown = ui_.Log();
  EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [&gone](const std::string& line) {
    return line.find("The path for the recovery source >" + gone) != std::string::npos;
  }));

  // Back in place, the same restore gives the folder back.
  fs::rename(dir_ / "unplugged", dir_ / "disk");
  EXPECT_TRUE(Recover(Request(1)).Success());
  ExpectSourceOf(1);
}
