// Restoring from a medium the browser's external scan read: the backups were moved onto a stick
// (each date directory with the job's database, as the archiving leaves them) and the
// destination emptied, so the index knows the versions only from the scan; a folder comes back
// from the stick as of the older date, byte for byte.
#include <gtest/gtest.h>

#include "browser/external_scan.h"
#include "browser/maintenance_passes.h"
#include "platform/volumes/volumes.h"
#include "recovery/backup_fixture.h"

using namespace rectest;

namespace {

struct ScanCase {
  const char* name;
  const char* scanPath;  // what the user gives the scan
  bool restart;          // the browser starts again before the restore
};

class ScannedMediumTest : public RecoveryFixture, public ::testing::WithParamInterface<ScanCase> {
 protected:
  void TearDown() override { platform::SetUserDrive('E', ""); }

  // The date directories (each with its control file, as the copy program leaves it) and the
  // database files of the destination go to stick/<folder>; the destination keeps nothing.
  void MoveBackupsToStick(const std::string& folder) {
    const fs::path to = fs::path(dir_ / "stick") / folder;
    fs::create_directories(to);
    CopyRunDatabase db;
    db.Job().sourcePath = kSource;
    db.Roots().Add(MyCString(kSource));
    for (const DateValue& date : Dates()) {
      const fs::path from = fs::path(dir_ / "dest") / Iso(date);
      fs::copy(from, to / Iso(date), fs::copy_options::recursive);
      for (const auto& e : fs::recursive_directory_iterator(from))
        if (e.is_regular_file()) fs::last_write_time(to / Iso(date) / fs::relative(e.path(), from), e.last_write_time());
      db.Run().backupDate = date;
      db.WriteControlFile(DriveForm(to / Iso(date)));
      db.Control().Close();
    }
    for (const auto& e : fs::directory_iterator(dir_ / "dest")) {
      if (!e.is_regular_file()) continue;
      for (const auto& d : fs::directory_iterator(to))
        fs::copy_file(e.path(), d.path() / e.path().filename(), fs::copy_options::skip_existing);
    }
    for (const auto& e : fs::directory_iterator(dir_ / "dest")) fs::remove_all(e.path());
  }

  static MediaMap Media(BrowserState& state) {
    MediaMap media;
    std::lock_guard<std::mutex> lock(state.MediaMutex);
    for (auto& [number, record] : state.Media) media[number] = record.get();
    return media;
  }
};

TEST_P(ScannedMediumTest, AFolderComesBackFromTheStickAsOfTheOlderDate) {
  Backup(false);
  MoveBackupsToStick("Box/Data");
  ASSERT_TRUE(platform::SetUserDrive('E', dir_ / "stick"));
  // The browser starts over the empty destination and scans the stick.
  index_.Edit().Maintenance().ClearVersionIndex(false, false);
  state_.ScannedFirstPart = 9999;
  state_.ScannedLastPart = -1;
  scanner_.ScanIntern();
  ExternalScan scan(index_, state_, browserUi_, writer_, scanner_);
  scan.ScanExtern(MyCString(GetParam().scanPath));
  scan.OnExternalScanFinished();
  writer_.WaitIdle();
  ASSERT_TRUE(scan.MediumAccepted());
  ASSERT_EQ(state_.Media.size(), 2u);  // the primary disks and the stick

  // A browser started later knows the stick from the media list and the job's database only.
  BrowserState later{host_};
  VersionIndex laterIndex;
  DatabaseWriter laterWriter{laterIndex, later, browserUi_};
  IndexScanner laterScanner{laterIndex, later, browserUi_, laterWriter};
  if (GetParam().restart) {
    later.FixedToday = state_.FixedToday.load();
    laterScanner.FirstScan = false;
    later.RequestedFirstPart = 0;
    later.RequestedLastPart = 9999;
    laterScanner.ScanIntern();
    ASSERT_EQ(later.Media.size(), 2u);
  }
  VersionIndex& index = GetParam().restart ? laterIndex : index_;
  BrowserState& state = GetParam().restart ? later : state_;

  HeadlessRecoveryUi ui;  // a request for the stick would show in its log
  RecoveryEnvironment env(index, ui, Media(state));
  env.ReportPath = DriveForm(dir_ / "Recovery.Log");
  const RecoveryOutcome out = RecoverFolder(env, Request(0));
  EXPECT_EQ(ui.Log(), std::vector<std::string>{"message 5 files have been recovered."});
  ASSERT_EQ(out.Copied, static_cast<int>(States()[0].size())) << Report();
  EXPECT_TRUE(out.Success());
  ExpectSourceOf(0);
  laterWriter.WaitIdle();
}

INSTANTIATE_TEST_SUITE_P(Paths, ScannedMediumTest,
                         ::testing::Values(ScanCase{"TheStickItself", "E:\\", false}, ScanCase{"AFolderOnIt", "E:\\Box", false},
                                           ScanCase{"TheStickAfterARestart", "E:\\", true},
                                           ScanCase{"AFolderAfterARestart", "E:\\Box", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
