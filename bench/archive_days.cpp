// The days to archive over two jobs of 1,000 backup days each. Measured: the fill of the day
// selection (the rows, their first states and the volume; wanted below 200 ms), in the engine
// and as the dialog opens with it; and OK's rewrite of 100 days with the index holding a million
// versions, the marks changed under its exclusive lock and both databases' sections written
// anew into parts of a million entry lines each (wanted below 1 s).
#include <benchmark/benchmark.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bench_gui.h"
#include "bench_support.h"
#include "browser/browser_state.h"
#include "browser/primary_backups_rewrite.h"
#include "browser/version_index.h"
#include "catalog/database_names.h"
#include "pages/archive_days.h"
#include "pages_ui/job_selection_dialog.h"
#include "settings/app_context.h"
#include "settings/source_path_record.h"

namespace {

namespace fs = std::filesystem;
using pages::DayMark;

constexpr int kDays = 1000;
// With 100 versions each, these files give the index its million versions, and the same product
// sets the number of entry lines in a part.
constexpr int kFiles = 10000;
constexpr int kVersions = 100;
constexpr DayNumber kFirst = DaysFromCivil(2023, 1, 1);

// WriteParts creates this plain path, while the job records get the same path in drive form from
// DriveFolder, so the two must change together.
std::string Folder(int job) { return BenchFolder() + "/archive-days/dest" + std::to_string(job); }
MyCString DriveFolder(int job) {
  std::string s = "Z:" + Folder(job);
  for (char& c : s)
    if (c == '/') c = '\\';
  return MyCString(s.c_str());
}

// The line depends only on d and job, so the list in memory and the section in the part agree line
// for line. For d = 1 and job = 1 the date is followed by " I 102 0 A", for d = 30 and job = 0 by
// " F 130 120".
std::string DayLine(int d, int job) {
  const std::string day = FormatIsoDay(kFirst + d).str();
  return day + (d % 30 == 0 ? " F " : " I ") + std::to_string(100 + d + job) + (d % 3 ? " 0 A" : " 120");
}

// The records handed to the index point into jobs, so the object must stay where it was built;
// Jobs() keeps it in a static.
struct TwoJobs {
  TwoJobs() {
    IsolateBenchRegistry("archive-days");
    App().profileName = "Chronoarchive";
    auto ed = index.Edit();
    const DirId root = ed.FindOrCreateRoot("C:\\Data\\");
    const DirId big = ed.FindOrCreateDirNode(root, "big");
    for (int i = 0; i < kFiles; ++i) {
      const FileId f = ed.FindOrCreateFileNode(big, "file" + std::to_string(i) + ".txt");
      for (int v = 0; v < kVersions; ++v) {
        CIndexVersion version;
        version.File = f;
        // Backup dates step by ten days, so v = 99 lands on kFirst + 990, still inside the 1,000
        // days. The save time counts minutes and lies 60 before the backup day begins, at 23:00
        // the evening before.
        version.BackupDate = kFirst + v * 10;
        version.SaveTime = (kFirst + v * 10) * 1440 - 60;
        version.ZipPart = -1;
        ed.InsertVersion(f, ed.NewVersion(version));
      }
    }
    for (int j = 0; j < 2; ++j) {
      jobs[j].JobNumber = j;
      jobs[j].DestPath = DriveFolder(j);
      auto node = std::make_unique<SourcePathIndexRecord>();
      node->Job = &jobs[j];
      node->DestPath = node->DataBaseDir = jobs[j].DestPath;
      for (int d = 0; d < kDays; ++d) node->PrimaryBackupLines.AddTail(MyCString(DayLine(d, j).c_str()));
      // Taken before the move hands the record over; the benchmarks reach it through this pointer
      // afterwards.
      nodes[j] = node.get();
      ed.AddDataBaseNode(std::move(node));
    }
  }
  // Each job's newest part: its primary-backup section and a million entry lines.
  void WriteParts() {
    for (int j = 0; j < 2; ++j) {
      fs::create_directories(Folder(j));
      std::ofstream out(Folder(j) + "/" + MakeDataBaseFileName(90).str(), std::ios::binary);
      out << "#2 Chronoarchive Database\r\n# Primary Backups:\r\n";
      for (int d = 0; d < kDays; ++d) out << DayLine(d, j) << "\r\n";
      out << "# Files:\r\n*C:\\Data\r\n";
      // The names run from file0 to file999999 here, rather than repeating the 10,000 names of the
      // index.
      for (int i = 0; i < kFiles * kVersions; ++i) out << "1file" << i << ".txt||1234,5678|*240101:0800>240102\r\n";
      out << "# <EOF>\r\n";
    }
  }
  std::vector<SourcePathIndexRecord*> Records() { return {nodes[0], nodes[1]}; }
  VersionIndex index;
  SourcePathRecord jobs[2];
  SourcePathIndexRecord* nodes[2] = {};
};

// Built at the first call and shared, so the versions are inserted once. BM_FillDays and
// BM_RewriteHundredDays call it ahead of their loops, which keeps the building out of their times.
TwoJobs& Jobs() {
  static TwoJobs jobs;
  return jobs;
}

void BM_FillDays(benchmark::State& state) {
  TwoJobs& t = Jobs();
  for (auto _ : state) {
    pages::ArchiveDayList days;
    days.Fill({&t.nodes[0]->PrimaryBackupLines, &t.nodes[1]->PrimaryBackupLines});
    const std::vector<DayMark> marks = days.InitialMarks(kFirst + kDays - 1, true);
    // DoNotOptimize keeps the compiler from dropping row texts that nothing else reads.
    for (size_t r = 0; r < days.Days().size(); ++r) benchmark::DoNotOptimize(days.RowText(static_cast<int>(r)));
    benchmark::DoNotOptimize(days.Volume(marks));
  }
}
BENCHMARK(BM_FillDays)->Unit(benchmark::kMillisecond);

class DaysHost : public pages::JobSelectionHost {
 public:
  // The leading :: is needed, since a plain Jobs inside the class would find this override.
  std::vector<SourcePathRecord*> Jobs() override { return {&::Jobs().jobs[0], &::Jobs().jobs[1]}; }
  VersionIndex* Index() override { return &::Jobs().index; }
};

void BM_OpenDaySelection(benchmark::State& state) {
  EnsureBenchGui();
  DaysHost host;
  for (auto _ : state) {
    pages::JobSelectionDialog dialog(host);
    dialog.mode = 5;
    dialog.Create(pages::kJobSelectionTemplate);
    benchmark::DoNotOptimize(dialog.List().GetCount());
    // Closing the window is left out of the time, which is meant for opening and filling.
    state.PauseTiming();
    dialog.DestroyWindow();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OpenDaySelection)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_RewriteHundredDays(benchmark::State& state) {
  TwoJobs& t = Jobs();
  t.WriteParts();
  BrowserHost browserHost;
  BrowserState browserState(browserHost);
  for (auto _ : state) {
    state.PauseTiming();
    pages::ArchiveDayList days;
    // Filled again in each round, because the round before has changed the marks in these lines.
    days.Fill({&t.nodes[0]->PrimaryBackupLines, &t.nodes[1]->PrimaryBackupLines});
    std::vector<DayMark> marks = days.InitialMarks(kFirst + kDays - 1, true);
    // Flipping every tenth row up to row 990 gives 100 real changes whatever state the last round
    // left.
    for (int r = 0; r < 100; ++r) marks[static_cast<size_t>(r * 10)] = marks[static_cast<size_t>(r * 10)] == DayMark::kChecked ? DayMark::kUnchecked : DayMark::kChecked;
    state.ResumeTiming();
    PrimaryBackupsUpdate rewrite(browserState);
    bool includeToday = true;
    pages::ApplyArchiveDays(t.index, t.Records(), days, marks, kFirst + kDays - 1, includeToday, nullptr, &rewrite);
    // Waiting inside the timed part makes the writing of both parts count.
    rewrite.Wait();
  }
}
BENCHMARK(BM_RewriteHundredDays)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
