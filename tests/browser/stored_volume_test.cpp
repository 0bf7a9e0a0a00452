// The volume still waiting for archiving, from the primary-backup lines of a job's database
// node, with the archive attribute of the date directories and the four archiving options.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "browser/stored_volume.h"
#include "platform/files/files.h"
#include "settings/app_context.h"
#include "settings/registry_access.h"
#include "settings/registry_keys.h"
#include "settings/source_path_record.h"
#include "support/drive_form.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

struct VolumeCase {
  const char* name;
  const char* line;     // "today" stands for the current date
  int flags;            // GenFlags
  bool archiveBit;      // of the date directory 2008-11-18
  bool selected;
  int jobVolume, archiveKB, primaryVolume;
};

// The program's job list and its old jobs (former jobs whose backups remain), as a test sets them.
class ListedJobsHost : public BrowserHost {
 public:
  std::vector<SourcePathRecord*> jobs;
  std::vector<OldDirectory> old;
  std::vector<SourcePathRecord*> Jobs() override { return jobs; }
  std::vector<OldDirectory> OldDirectories() override { return old; }
};

class StoredVolumeTest : public ::testing::TestWithParam<VolumeCase> {
 protected:
  void SetUp() override {
    IsolateEnvironment(dir_);
    App().parSet = 0;
  }
  TempDir dir_;
};

TEST_P(StoredVolumeTest, Table) {
  const VolumeCase& c = GetParam();
  WriteAppProfileInt("Settings", "GenFlags", c.flags, FALSE);
  const fs::path day = fs::path(dir_.path()) / "dest/2008-11-18";
  fs::create_directories(day);
  ASSERT_TRUE(SetFileAttributesA(DriveForm(day), FILE_ATTRIBUTE_DIRECTORY | (c.archiveBit ? DWORD{FILE_ATTRIBUTE_ARCHIVE} : DWORD{0})));
  ListedJobsHost host;
  BrowserState state(host);
  state.FixedToday = DaysFromCivil(2008, 12, 1);
  HeadlessBrowserUi ui;
  VersionIndex index;
  DatabaseWriter writer(index, state, ui);
  SourcePathRecord job;
  job.JobNumber = 3;
  host.jobs = {&job};
  // Selected for archiving is the job's own flag; a dialog's transient choice does not count.
  job.SelectedInDialog = c.selected;
  job.Selected = c.selected ? 0 : 1;
  {
    auto node = std::make_unique<SourcePathIndexRecord>();
    node->Job = &job;
    node->DestPath = DriveForm(fs::path(dir_.path()) / "dest") + "\\";
    std::string line = c.line;
    if (line.rfind("today", 0) == 0) line = "2008-12-01" + line.substr(5);
    node->PrimaryBackupLines.AddTail(CString(line.c_str()));
    index.Edit().AddDataBaseNode(std::move(node));
  }
  StoredVolume volume(index, state, ui, writer);
  volume.RequestStoredVolumeUpdate(true, false);
  volume.Wait();
  EXPECT_EQ(GetAppRegistryInt("Path003", "ArchVolume", -1), c.jobVolume);
  EXPECT_EQ(job.ArchVolume, c.jobVolume);
  EXPECT_EQ(volume.ArchiveVolumeKB(), c.archiveKB);
  EXPECT_EQ(GetAppRegistryInt("DynData", "ArchVolume", -1), c.jobVolume);
  EXPECT_EQ(GetAppRegistryInt("DynData", "PrimaryVolume", -1), c.primaryVolume);
  // Without a recomputation the job's stored value is taken as it is.
  WriteAppProfileInt("Path003", "ArchVolume", 77, FALSE);
  volume.Work_SetStoredVolume();
  EXPECT_EQ(job.ArchVolume, 77);
}

// A scan that starts over takes every database node away, perhaps while a computation runs:
// the computation keeps the nodes it reads until it ends.
TEST(StoredVolumeRestartTest, NodesTakenAwayDuringAComputationAreNotReadAfterwards) {
  TempDir dir;
  IsolateEnvironment(dir);
  App().parSet = 0;
  WriteAppProfileInt("Settings", "GenFlags", kGenArchiveAllDays, FALSE);
  ListedJobsHost host;
  BrowserState state(host);
  HeadlessBrowserUi ui;
  VersionIndex index;
  DatabaseWriter writer(index, state, ui);
  std::vector<SourcePathRecord> jobs(200);
  for (SourcePathRecord& job : jobs) host.jobs.push_back(&job);
  StoredVolume volume(index, state, ui, writer);
  for (int round = 0; round < 10; ++round) {
    for (size_t j = 0; j < jobs.size(); ++j) {
      jobs[j].JobNumber = static_cast<int>(j);
      auto node = std::make_unique<SourcePathIndexRecord>();
      node->Job = &jobs[j];
      node->DestPath = DriveForm(fs::path(dir.path()) / "dest") + "\\";
      for (int l = 0; l < 100; ++l) node->PrimaryBackupLines.AddTail(CString("2008-11-18 I 5 0 A"));
      index.Edit().AddDataBaseNode(std::move(node));
    }
    WriteAppProfileInt("Path000", "ArchVolume", -1, FALSE);
    volume.RequestStoredVolumeUpdate(true, false);
    // Once the first job's volume is written the computation is among the nodes.
    while (GetAppRegistryInt("Path000", "ArchVolume", -1) == -1) std::this_thread::yield();
    {
      IndexEditor ed = index.Edit();
      while (ed.RemoveLastDataBaseNode()) {
      }
    }
    volume.Wait();
    const int total = GetAppRegistryInt("DynData", "ArchVolume", -1);
    EXPECT_EQ(total, 200 * 100 * 5) << "the computation ended over every node it began with";
  }
}

// The volumes go to the keys as the configuration stands when they are written: a job taken out
// of the configuration (its number gone) and an old-job entry dropped while the computation ran
// get no value, so no removed key comes back; a configured job and a kept entry get theirs.
TEST(StoredVolumeKeysTest, JobsAndOldEntriesNoLongerConfiguredGetNoValue) {
  TempDir dir;
  IsolateEnvironment(dir);
  App().parSet = 0;
  WriteAppProfileInt("Settings", "GenFlags", kGenArchiveAllDays, FALSE);
  SourcePathRecord configured, removed, keptOld, droppedOld;
  configured.JobNumber = 0;
  removed.JobNumber = -1;  // as the removal from the job list leaves it
  // The old-job list: the dropped entry goes while the computation runs (after its first look).
  struct OldJobsHost : ListedJobsHost {
    std::vector<OldDirectory> entries;
    SourcePathRecord* dropped = nullptr;
    int looks = 0;
    std::vector<OldDirectory> OldDirectories() override {
      std::vector<OldDirectory> now = entries;
      if (looks++ > 0) std::erase_if(now, [&](const OldDirectory& o) { return o.Job == dropped; });
      return now;
    }
  } host;
  host.entries = {{&keptOld, 4}, {&droppedOld, 5}};
  host.jobs = {&configured};
  host.dropped = &droppedOld;
  BrowserState state(host);
  HeadlessBrowserUi ui;
  VersionIndex index;
  DatabaseWriter writer(index, state, ui);
  for (SourcePathRecord* job : {&configured, &removed, &keptOld, &droppedOld}) {
    auto node = std::make_unique<SourcePathIndexRecord>();
    node->Job = job;
    node->DestPath = DriveForm(fs::path(dir.path()) / "dest") + "\\";
    node->PrimaryBackupLines.AddTail(CString("2008-11-18 I 7 0 A"));
    index.Edit().AddDataBaseNode(std::move(node));
  }
  StoredVolume volume(index, state, ui, writer);
  volume.RequestStoredVolumeUpdate(true, false);
  volume.Wait();
  EXPECT_EQ(GetAppRegistryInt("Path000", "ArchVolume", -1), 7);
  EXPECT_EQ(GetAppRegistryInt("OldDirs", MakeOldArchVolumeName(4), -1), 7);
  EXPECT_EQ(GetAppRegistryInt("OldDirs", MakeOldArchVolumeName(5), -1), -1) << "a dropped entry's value came back";
}

// Only the program's jobs and its old jobs count, each under its own value: the same jobs the
// choice of days lists and an archiving run visits. A job that left both lists (deleted, its old
// entry dropped) while the index still holds its backups counts nothing and writes nothing.
TEST(StoredVolumeJobsTest, TheJobListAndTheOldJobsCountAndNothingElse) {
  TempDir dir;
  IsolateEnvironment(dir);
  App().parSet = 0;
  WriteAppProfileInt("Settings", "GenFlags", 0, FALSE);
  ListedJobsHost host;
  BrowserState state(host);
  HeadlessBrowserUi ui;
  VersionIndex index;
  DatabaseWriter writer(index, state, ui);
  SourcePathRecord configured, old, gone;
  configured.JobNumber = 0;
  old.JobNumber = 1;  // a deleted job keeps its number in the old list
  gone.JobNumber = 2;
  host.jobs = {&configured};
  host.old = {{&old, 4}};
  int kb = 100;
  for (SourcePathRecord* job : {&configured, &old, &gone}) {
    auto node = std::make_unique<SourcePathIndexRecord>();
    node->Job = job;
    node->DestPath = DriveForm(fs::path(dir.path()) / ("dest" + std::to_string(job->JobNumber))) + "\\";
    node->PrimaryBackupLines.AddTail(CString(("2008-11-18 I " + std::to_string(kb) + " 0 A").c_str()));
    index.Edit().AddDataBaseNode(std::move(node));
    kb *= 10;
  }
  StoredVolume volume(index, state, ui, writer);
  volume.RequestStoredVolumeUpdate(true, false);
  volume.Wait();
  EXPECT_EQ(GetAppRegistryInt("Path000", "ArchVolume", -1), 100);
  EXPECT_EQ(GetAppRegistryInt("OldDirs", MakeOldArchVolumeName(4), -1), 1000);
  EXPECT_EQ(GetAppRegistryInt("Path001", "ArchVolume", -1), -1);
  EXPECT_EQ(GetAppRegistryInt("Path002", "ArchVolume", -1), -1);
  EXPECT_EQ(volume.ArchiveVolumeKB(), 1100);
  EXPECT_EQ(GetAppRegistryInt("DynData", "ArchVolume", -1), 1100);
  EXPECT_EQ(GetAppRegistryInt("DynData", "PrimaryVolume", -1), 1100);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, StoredVolumeTest,
    ::testing::Values(
        VolumeCase{"FlaggedWaiting", "2008-11-18 I 500 0 A", 0, false, true, 500, 500, 500},
        VolumeCase{"ArchivedPartCounts", "2008-11-18 I 500 200 A", 0, false, true, 300, 300, 500},
        VolumeCase{"ArchivedWithoutFlag", "2008-11-18 I 500 500", 0, true, true, 0, 0, 0},
        VolumeCase{"ArchiveBitSet", "2008-11-18 I 500", 0, true, true, 500, 500, 500},
        VolumeCase{"ArchiveBitClear", "2008-11-18 I 500", 0, false, true, 0, 0, 0},
        VolumeCase{"AllDaysAgain", "2008-11-18 I 500 500", 0x800, false, true, 500, 500, 500},
        VolumeCase{"TodayLeftOut", "today I 300 0 A", 0, false, true, 300, 0, 300},
        VolumeCase{"TodayIncluded", "today I 300 0 A", 0x8000, false, true, 300, 300, 300},
        VolumeCase{"SelectedOnlySkipsOthers", "2008-11-18 I 500 0 A", 0x2000, false, false, 500, 0, 500}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
