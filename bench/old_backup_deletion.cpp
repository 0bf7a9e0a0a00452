// The deletion of old backups at the start of a job run: the versions distributed over the
// backup dates, then the oldest date deleted, over 100,000 versions (25,000 files of four
// versions) spread on 10 and on 365 date directories. The cost must not grow with the number
// of dates: the volumes come from the database and the deleted date's versions from the index
// by date. The date directories hold only their control file, so the figure is the run's own
// work, not the file system's.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "pipeline/checked_file_copy.h"
#include "copyrun/copy_application.h"
#include "pipeline/copy_run_database.h"
#include "pipeline/deletion_processor.h"
#include "pipeline/deletion_rules.h"
#include "pipeline/deletion_run.h"
#include "pipeline/version_inventory.h"
#include "settings/source_path_record.h"

namespace {

constexpr int kFiles = 25000;
constexpr int kVersionsPerFile = 4;

const std::string& Folder() {
  static std::string path = [] {
    std::string dir = (std::filesystem::temp_directory_path() / "talvo-bench-deletion-XXXXXX").string();
    if (!mkdtemp(dir.data())) std::abort();
    setenv("TALVO_HKCU_DB", (dir + "/hkcu.db").c_str(), 1);
    setenv("TALVO_HKLM_DB", (dir + "/hklm.db").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    return dir;
  }();
  return path;
}

MyCString DriveForm(const std::string& path) {
  std::string s = "Z:" + path;
  for (char& c : s)
    if (c == '/') c = '\\';
  return MyCString(s);
}

DateValue DateOf(int index) { return DateValue(2003, 1, 1).PlusDays(index); }

void MakeDateDirectory(const std::string& dest, int index) {
  const std::string dir = dest + "/" + DateOf(index).Format(0).str();
  std::filesystem::create_directories(dir);
  std::ofstream(dir + "/Chronoarchive.txt") << "control\r\n";
}

void Fill(CopyRunDatabase& db, int dates) {
  db.Job().sourcePath = "C:\\Data";
  db.Roots().Add(MyCString("C:\\Data"));
  for (int d = 0; d < dates; ++d) {
    auto* r = new BackupDateRecord();
    r->date = DateOf(d);
    r->volume = 1000;
    db.Dates().Append(r);
  }
  const int step = dates / kVersionsPerFile;
  const int bases = dates - (kVersionsPerFile - 1) * step;
  char name[64];
  for (int i = 0; i < kFiles; ++i) {
    snprintf(name, sizeof name, "C:\\Data\\d%03d\\file%06d.txt", i / 100, i);
    FileRecord* f = db.Files().NewRecord(MyCString(name), 0, 1000);
    f->flags = FR_FOUND;
    for (int v = 0; v < kVersionsPerFile; ++v) {
      VersionRecord* version = NewVersionRecord(f->GetPool());
      version->backupDate = DateOf(i % bases + v * step);
      version->fileTime = version->backupDate;
      f->AddVersion(version);
    }
  }
}

void BM_InventoryAndDeletionOfOneDate(benchmark::State& state) {
  const int dates = static_cast<int>(state.range(0));
  const std::string dest = Folder() + "/dest" + std::to_string(dates);
  for (int d = 0; d < dates; ++d) MakeDateDirectory(dest, d);
  CopyApplication app;
  app.Log().SetPath(DriveForm(Folder() + "/copy.log"));
  SourcePathRecord job;
  job.DeleteEnabled = 1;
  job.DeleteOverCount = 1;
  job.Del_AfterBackups = dates - 1;
  job.KeepRecoveryPeriod = 0;
  DestinationSpace space;
  for (auto _ : state) {
    state.PauseTiming();
    MakeDateDirectory(dest, 0);
    auto db = std::make_unique<CopyRunDatabase>();
    Fill(*db, dates);
    DeletionRun run(app, *db, job, space);
    run.destPath = DriveForm(dest);
    run.now = TimeValue(2004, 6, 30, 12, 0, 0, -1);
    run.referenceDate = DateValue(2004, 6, 30);
    run.queryFreeSpace = [](const MyCString&) { return -1LL; };
    DeletionRules rules(run);
    VersionInventory inventory(run, rules);
    DeletionProcessor processor(run);
    state.ResumeTiming();

    rules.PrepareDeletion();
    inventory.AssignVersionsToBackupDates();
    processor.Run(1, 0);
    benchmark::DoNotOptimize(run.DateCount());

    state.PauseTiming();
    if (run.DateCount() != dates - 1) state.SkipWithError("the oldest date was not deleted");
    db.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_InventoryAndDeletionOfOneDate)->Arg(10)->Arg(365)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
