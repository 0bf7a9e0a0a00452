// The scheduler started in user mode with a copy that runs when a drive is attached, and a stick
// (a small real disk the mount table calls a removable FAT volume) plugged in after the start:
// whether the destination is written with the stick's letter, as its folder below Z: (the form a
// configuration file gives), or below Z: with the drive located by its serial number, the real
// ChronoRun starts the real ChronoCopy, which backs up onto the stick.
#include "backup_run_fixture.h"
#include "interop/companion.h"
#include "settings/schedule_records.h"
#include "support/small_file_system.h"
#include "support/stick_source.h"
#include "support/wait_until.h"

using namespace backup_run;

namespace {

const std::string kPrograms = tree::Binary() + "/bin";
constexpr DWORD kStickSerial = 0x5A5A0119;
constexpr int kLocateBySerial = 0x100000;

enum class Written { WithItsLetter, BelowZ, BelowZFoundBySerial };

struct FormCase {
  const char* name;
  Written form;
};

class DriveTriggerRunTest : public BackupRunTest, public ::testing::WithParamInterface<FormCase> {
 protected:
  void SetUp() override {
    BackupRunTest::SetUp();
    mounts_ = dir_ / "mounts";
    ::setenv("TALVO_MOUNTS_FILE", mounts_.c_str(), 1);
    WriteMountsFile(mounts_, {});
    platform::RefreshVolumes();
    SetInt("Settings\\DoRunDebugLogging", 1);
    SetInt("Settings\\NoAutomaticRun", 1);
    SetInt("Settings\\RunStartDelay", 0);
  }
  void TearDown() override {
    if (scheduler_ > 0) {
      SendSchedulerEvent(SC_USER_STOP, SCHEDULER_ROUTE_BOTH);
      if (WaitForChild(scheduler_, 20000) != 0) KillChild(scheduler_);
    }
    // The display program the copy program started, and anything else of this test.
    StopProgramsOfThisStore(kPrograms);
    stick_.reset();
    ::unsetenv("TALVO_MOUNTS_FILE");
    platform::RefreshVolumes();
    BackupRunTest::TearDown();
  }
  // Mounts the stick's disk and lists it in the mount table, or takes it out of both.
  bool Plug(bool in) {
    if (!in) {
      WriteMountsFile(mounts_, {});
      stick_.reset();
      return true;
    }
    stick_ = std::make_unique<SmallFileSystem>(dir_ / "media/stick", 2048);
    if (!stick_->Mounted()) return false;
    platform::MountEntry stick = Stick(dir_ / "media/stick", "5A5A-0119", kStickSerial);
    stick.label = "BACKUPSTICK";
    WriteMountsFile(mounts_, {stick});
    return true;
  }
  std::string DebugLog() const {
    const std::string path = dir_ / "xdg/state/talvo/Chronoarchive/CX_SchedulerDebug.log";
    return fs::exists(path) ? TempDir::ReadFile(path) : std::string();
  }
  bool DebugLogHas(const std::string& text, int limitMs = 20000) const {
    return support::WaitUntil([&] { return DebugLog().find(text) != std::string::npos; }, limitMs);
  }

  std::string mounts_;
  std::unique_ptr<SmallFileSystem> stick_;
  pid_t scheduler_ = -1;
};

TEST_P(DriveTriggerRunTest, PluggingTheStickInStartsTheBackupOntoIt) {
  // The stick was plugged in when the job was set up: it has its letter since then.
  if (!Plug(true)) GTEST_SKIP() << stick_->Why();
  platform::RefreshVolumes();
  std::string withLetter;
  ASSERT_TRUE(platform::ToWindowsPath(dir_ / "media/stick/Backup", &withLetter));
  ASSERT_NE(withLetter.rfind("Z:", 0), 0u) << withLetter;
  Plug(false);
  ASSERT_TRUE(fs::is_empty(dir_ / "media/stick"));

  switch (GetParam().form) {
    case Written::WithItsLetter:
      SetText("Path000\\DestPath", withLetter + "\\");
      break;
    case Written::BelowZ:
      SetText("Path000\\DestPath", DriveForm(dir_ / "media/stick/Backup").str() + "\\");
      break;
    case Written::BelowZFoundBySerial:
      Job(kLocateBySerial);
      SetText("Path000\\DestPath", DriveForm(dir_ / "media/stick/Backup").str() + "\\");
      SetInt("Path000\\DestDriveLocSNr", static_cast<int>(kStickSerial));
      break;
  }
  Source("a.txt", "alpha");
  SetInt("Schedule000\\Target", TARGET_COPY);
  SetInt("Schedule000\\Active", 1);
  SetInt("Schedule000\\DaySelection", 1);
  SetInt("Schedule000\\TimeSelection", TIME_DRIVE);
  SetText("Schedule000\\NextDate", "2026-03-10");

  ASSERT_TRUE(platform::SpawnProgram(kPrograms + "/ChronoRun", {"/C"}, &scheduler_));
  ASSERT_TRUE(support::WaitUntil([] { return IsSchedulerRunning() != FALSE; }));
  // Its first pass comes after the drive watcher took the drives there at the start.
  ASSERT_TRUE(DebugLogHas("...  MainProcessing")) << DebugLog();
  EXPECT_EQ(DebugLog().find("USB-Start"), std::string::npos) << DebugLog();

  ASSERT_TRUE(Plug(true));
  const std::string copied = dir_ / "media/stick/Backup/2026-03-10/a.txt";
  ASSERT_TRUE(WaitForFile(copied, 120000)) << DebugLog() << LogText();
  // The copy program has ended before the stick is taken out.
  ASSERT_TRUE(DebugLogHas("Copy Finished message received from Copy Application", 120000)) << DebugLog();
  EXPECT_EQ(TempDir::ReadFile(copied), "alpha");
  EXPECT_NE(DebugLog().find("Schedule000: USB-Start due to Backup Job 0"), std::string::npos) << DebugLog();
  EXPECT_NE(DebugLog().find("...  StartCopyApplication"), std::string::npos) << DebugLog();
}

INSTANTIATE_TEST_SUITE_P(Destinations, DriveTriggerRunTest,
                         ::testing::Values(FormCase{"WithItsLetter", Written::WithItsLetter},
                                           FormCase{"BelowZ", Written::BelowZ},
                                           FormCase{"BelowZFoundBySerial", Written::BelowZFoundBySerial}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
