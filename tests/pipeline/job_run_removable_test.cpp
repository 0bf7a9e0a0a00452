// A job whose destination is a stick, run by the copy program's job run in this process with
// a drive table the test controls: the stick is pulled while the job copies, or is missing when
// the job's turn comes and plugged in before the job loop looks at the job again, or runs full
// while a ZIP part built in the temporary folder is copied onto it.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "copyrun/copy_run_fixture.h"
#include "fileio/drive_queries.h"
#include "fileio/trace.h"
#include "pipeline/job_run.h"
#include "settings/app_context.h"
#include "settings/job_configuration.h"
#include "settings/job_bit_names.h"
#include "settings/registry_keys.h"
#include "settings/source_path_record.h"
#include "support/faulty_file_system.h"
#include "support/stick_source.h"

namespace fs = std::filesystem;

namespace {

// A stick that is pulled as soon as the first copy lies in a date directory on it.
class PulledStick : public StickSource {
 public:
  PulledStick(std::string home, std::string folder) : StickSource(std::move(home)), folder_(std::move(folder)) {}
  std::vector<platform::MountEntry> Mounts() override {
    if (!pulled_ && fs::exists(folder_))
      for (const auto& e : fs::recursive_directory_iterator(folder_))
        pulled_ = pulled_ || (e.path().extension() == ".txt" && e.path().filename() != "Chronoarchive.txt");
    if (pulled_) return {};
    return StickSource::Mounts();
  }

 private:
  std::string folder_;
  bool pulled_ = false;
};

// A stick that is full for the first copies of a ZIP part onto it (one by default).
class FullForTheFirstPart : public FaultyFileSystem {
 public:
  explicit FullForTheFirstPart(int times = 1) : times_(times) {}
  WriteEnd OpenWrite(const MyCString& path, const WriteOptions& o = {}) override {
    if (o.purpose == WritePurpose::kBelowFolder || !Full(path)) return FaultyFileSystem::OpenWrite(path, o);
    if (o.purpose == WritePurpose::kCopyTarget) return MakeRefusedTarget(kDiskFull);
    return WriteEnd();
  }
  int refused = 0;

 private:
  bool Full(const MyCString& path) {
    if (refused >= times_ || path.Find("Backup") < 0 || path.Find(".Zip") < 0) return false;
    ++refused;
    SetLastError(kDiskFull);
    return true;
  }
  int times_;
};

class JobRunRemovableTest : public CopyRunTest {
 protected:
  void SetUp() override {
    CopyRunTest::SetUp();
    for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt"}) dir_.WriteFile(std::string("src/") + name, name);
    fs::create_directories(dir_ / "stick");
    job_.JobNumber = 0;
    job_.SourcePath = DriveForm(dir_ / "src") + "\\";
    job_.DestPath = "D:\\Backup";
    job_.ZipPacking = 0;
    job_.RestartWhenDriveReady = 1;
    App().WriteProfileString(MakePathName(0), "SourcePath", job_.SourcePath);
    App().WriteProfileString("Settings", "DayChangeTime", "00:00:00");
  }
  void TearDown() override {
    app_->SetCurrentJob(nullptr);
    platform::SetVolumeSource(nullptr);
    ResetDriveCaches();
    CopyRunTest::TearDown();
  }
  void Use(std::shared_ptr<StickSource> source, bool plugged) {
    source_ = std::move(source);
    if (plugged) source_->Set({Stick(dir_ / "stick", "5A5A-0001", 0x5A5A0001)});
    platform::SetVolumeSource(source_);
    ResetDriveCaches();
  }
  int Copies() const {
    int n = 0;
    if (fs::exists(dir_ / "stick/Backup"))
      for (const auto& e : fs::recursive_directory_iterator(dir_ / "stick/Backup"))
        n += e.path().extension() == ".txt" && e.path().filename() != "Chronoarchive.txt";
    return n;
  }
  void Work() {
    app_->SetCurrentJob(&job_);
    runner_.Work(*app_, job_, state_);
  }
  int Redo(const char* name) const { return static_cast<int>(App().GetProfileInt(MakeScheduleName(0), name, -7)); }

  std::shared_ptr<StickSource> source_;
  SourcePathRecord job_;
  JobRunState state_;
  PipelineJobRunner runner_;
};

TEST_F(JobRunRemovableTest, AStickPulledDuringTheCopyTakesTheJobOutOfTheRun) {
  Use(std::make_shared<PulledStick>(dir_ / "home", dir_ / "stick/Backup"), true);
  Work();
  const int copied = Copies();
  EXPECT_GE(copied, 1);
  EXPECT_LT(copied, 4);
  // Nothing of the job is retried in this run; it waits in the redo rule for the stick.
  EXPECT_EQ(state_.retryState, 0u);
  EXPECT_EQ(state_.retryList.GetCount(), 0);
  EXPECT_EQ(app_->Result().firstError, 98u);
  EXPECT_EQ(app_->Result().failedFiles.GetCount(), 0);
  EXPECT_NE(LogText().find("Removable Drive not ready. Redo it at next plugin"), std::string::npos) << LogText();
  EXPECT_EQ(Redo("TimeSelection"), 64);
  EXPECT_EQ(Redo("Active"), 1);
  EXPECT_EQ(static_cast<DWORD>(Redo(GetPathBitsNotActiveName(0))), ~1u);
  // The copies made before are not in a database yet: the next run repairs them in.
  EXPECT_EQ(App().GetProfileInt(MakePathName(0), "AppBusy", 0), 0x2u);
}

TEST_F(JobRunRemovableTest, AStickPluggedInBeforeTheSecondLookRunsTheJobInTheSameRun) {
  auto sticks = std::make_shared<StickSource>(dir_ / "home");
  Use(sticks, false);
  Work();
  EXPECT_EQ(state_.retryState, static_cast<DWORD>(kRetryDeferred));
  EXPECT_EQ(Copies(), 0);
  sticks->Set({Stick(dir_ / "stick", "5A5A-0001", 0x5A5A0001)});
  ResetDriveCaches();
  runner_.CheckDeferredJob(*app_, job_, state_);
  EXPECT_EQ(Copies(), 4);
  EXPECT_EQ(state_.retryState, 0u);
  EXPECT_EQ(Redo("Target"), -7);  // no redo rule was needed
  EXPECT_EQ(App().GetProfileInt(MakePathName(0), "AppBusy", 0), 0u);
}

TEST_F(JobRunRemovableTest, AZipPartThatFindsTheStickFullMakesRoomAndIsCopiedAgain) {
  Use(std::make_shared<StickSource>(dir_ / "home"), true);
  job_.ZipPacking = 1;
  job_.DeleteEnabled = 1;
  job_.DeleteUnderFreeSpace = 1;  // old backups may go to win space
  App().WriteProfileInt("Settings", "DeleteTrace", 1);
  StartTraceLog(kTraceDelete);
  FullForTheFirstPart stick;
  {
    FileSystemOverride use(stick);
    Work();
  }
  StopTraceLog(kTraceDelete);
  EXPECT_EQ(stick.refused, 1);
  EXPECT_EQ(state_.lastError, 0u) << LogText();
  EXPECT_EQ(app_->Result().failedFiles.GetCount(), 0);
  std::string trace;
  for (const auto& e : fs::recursive_directory_iterator(dir_.path()))
    if (e.is_regular_file() && e.path().filename().string().rfind("CXCopy_Delete_", 0) == 0)
      trace += TempDir::ReadFile(e.path().string());
  EXPECT_NE(trace.find("Kopieren nach L"), std::string::npos) << trace;
  int parts = 0;
  for (const auto& e : fs::recursive_directory_iterator(dir_ / "stick/Backup")) parts += e.path().extension() == ".Zip";
  EXPECT_EQ(parts, 1);
}

// After the disk-full recovery deleted old backups, the maintenance program starts at the job's
// end when the whole job comes again, not only when the run ends. No maintenance program lies
// beside the test program: the start is tried and its failure reported.
struct MaintenanceCase {
  const char* name;
  int fullCopies;      // copies of the part that find the stick full
  bool winSpace;       // old backups may go to win space
  bool started;
};

class JobRunMaintenanceTest : public JobRunRemovableTest, public ::testing::WithParamInterface<MaintenanceCase> {};

TEST_P(JobRunMaintenanceTest, StartsAfterDeletionsForRoomWhenTheWholeJobComesAgain) {
  const MaintenanceCase& c = GetParam();
  Use(std::make_shared<StickSource>(dir_ / "home"), true);
  job_.ZipPacking = 1;
  job_.DeleteEnabled = c.winSpace ? 1 : 0;
  job_.DeleteUnderFreeSpace = c.winSpace ? 1 : 0;
  App().WriteProfileInt("DynData", "MaintenancePending", 1);
  // A disk-full failure that stays puts the whole job into a retry pass.
  JobConfig().SetGenFlagOption(4, TRUE);
  FullForTheFirstPart stick(c.fullCopies);
  {
    FileSystemOverride use(stick);
    Work();
  }
  const bool wholeJobAgain = (state_.retryState & kRetryWholeJob) != 0;
  EXPECT_EQ(wholeJobAgain, c.fullCopies > 2 || !c.winSpace) << LogText();
  bool tried = false;
  for (const MyCString& line : app_->Messages()) tried |= line.Find(MyCString(">CXMaintenance.exe<")) >= 0;
  EXPECT_EQ(tried, c.started);
  EXPECT_EQ(TempDir::ReadFile(dir_ / "logs/CX_CopyMessages.txt").find("CXMaintenance.exe") != std::string::npos,
            c.started);
  JobConfig().SetGenFlagOption(4, FALSE);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JobRunMaintenanceTest,
    ::testing::Values(MaintenanceCase{"RoomMadeAndJobAgain", 3, true, true},
                      MaintenanceCase{"RoomMadeAndPartStored", 1, true, false},
                      MaintenanceCase{"NoDeletionAllowed", 1, false, false}),
    [](const ::testing::TestParamInfo<MaintenanceCase>& info) { return std::string(info.param.name); });

}  // namespace
