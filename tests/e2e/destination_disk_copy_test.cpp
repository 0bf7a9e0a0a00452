// A copy of the job's disk, made after its first backup, put in the place of the disk after a
// later one: the same file system UUID and identity, so the run takes it as the job's disk, but
// it lacks the newest backup. The run stores as ever and says so once, in the copy log and in
// the closing notice's messages; the job's own disk back in its place is taken without a word.
// Real ext4 images on a loop device, mounted on the destination's folder; needs root.
#include <chrono>
#include <thread>

#include "backup_run_fixture.h"
#include "support/loop_disk.h"
#include "support/spawn_child.h"
#include "support/tree_paths.h"

namespace disk_copy {

using namespace backup_run;

constexpr const char* kWarning = "the disk there may be an older copy of the job's disk";

struct CopyCase {
  const char* name;
  bool copyInPlace;  // the copy is mounted for the third run, else the job's own disk stays
};

class DestinationDiskCopyTest : public BackupRunTest, public ::testing::WithParamInterface<CopyCase> {
 protected:
  void SetUp() override {
    BackupRunTest::SetUp();
    disk_ = std::make_unique<LoopDisk>(dir_ / "disk.img", Point(), 16, "0d15c0de-0000-4000-8000-0000000000c0");
    if (!disk_->Ready()) GTEST_SKIP() << disk_->Why();
    SetText("Path000\\DestPath", DriveForm(Point() + "/dest").str() + "\\");
  }
  void TearDown() override {
    disk_.reset();
    BackupRunTest::TearDown();
  }
  std::string Point() const { return dir_ / "disk"; }
  std::string Messages() const {
    for (const auto& e : fs::recursive_directory_iterator(dir_.path()))
      if (e.path().filename() == "CX_CopyMessages.txt") return TempDir::ReadFile(e.path().string());
    return std::string();
  }
  // A run on `date` with a.txt changed; its exit code and its part of the copy log.
  int RunOn(const std::string& date, const std::string& content, std::string* log) {
    Today(date);
    Source("a.txt", content, Noon(std::stoi(date.substr(0, 4)), std::stoi(date.substr(5, 2)), std::stoi(date.substr(8, 2))));
    const size_t before = LogText().size();
    const int code = Run();
    *log = LogText().substr(before);
    return code;
  }
  // Every program a run started has let the disk go.
  void WaitForPrograms() {
    const char* store = std::getenv("TALVO_HKCU_DB");
    const auto guard = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (store && !ProgramsOfStore(tree::Binary() + "/bin", store).empty()) {
      ASSERT_LT(std::chrono::steady_clock::now(), guard) << "a program of the test still runs";
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  std::unique_ptr<LoopDisk> disk_;
};

TEST_P(DestinationDiskCopyTest, ARunOntoADiskThatLacksTheJobsNewestBackupSaysSoAndStoresAsEver) {
  std::string log;
  ASSERT_EQ(RunOn("2026-03-10", "one", &log), 0) << log;
  // The disk copied as it is now (taken out for it, and put back).
  WaitForPrograms();
  ASSERT_TRUE(disk_->Pull());
  fs::copy_file(dir_ / "disk.img", dir_ / "copy.img");
  ASSERT_TRUE(disk_->PlugIn());
  ASSERT_EQ(RunOn("2026-03-11", "two", &log), 0) << log;
  EXPECT_EQ(log.find(kWarning), std::string::npos) << log;

  if (GetParam().copyInPlace) {
    WaitForPrograms();
    ASSERT_TRUE(disk_->Swap(dir_ / "copy.img"));
    ASSERT_FALSE(fs::exists(Point() + "/dest/2026-03-11"));
  }
  EXPECT_EQ(RunOn("2026-03-12", "three", &log), 0) << log;
  EXPECT_EQ(TempDir::ReadFile(Point() + "/dest/2026-03-12/a.txt"), "three") << log;
  if (GetParam().copyInPlace) {
    const std::string said = "The newest backup on >" + Point() + "/dest< is of 2026-03-10, yet this job's last backup "
                             "was made on 2026-03-11: " + kWarning;
    EXPECT_NE(log.find(said), std::string::npos) << log;
    EXPECT_NE(Messages().find("AE " + said), std::string::npos) << Messages();
  } else {
    EXPECT_EQ(log.find(kWarning), std::string::npos) << log;
    EXPECT_EQ(Messages().find(kWarning), std::string::npos) << Messages();
  }
  // Told once: the disk holds the job's newest backup from then on.
  EXPECT_EQ(RunOn("2026-03-13", "four", &log), 0) << log;
  EXPECT_EQ(log.find(kWarning), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(Disks, DestinationDiskCopyTest,
                         ::testing::Values(CopyCase{"TheCopyInThePlaceOfTheJobsDisk", true},
                                           CopyCase{"TheJobsOwnDisk", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace disk_copy
