// The job list with 999 jobs: filling the list of the main window (within 100 ms), and moving
// the last job to the top, its key and those of the 998 jobs before it renamed and the job masks
// moved in one store transaction (within 200 ms).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench_gui.h"
#include "bench_support.h"
#include "settings/job_configuration.h"
#include "settings/registry_access.h"
#include "shell/job_keys.h"
#include "shell_ui/main_dialog.h"
#include "shell_ui/page_frame.h"

namespace {

constexpr int kJobs = 999;

// 999 stored jobs, every one switched off in DynData's masks.
void StoreJobs() {
  static const bool stored = [] {
    IsolateBenchRegistry("talvo-bench-job-list");
    JobConfig().DeleteJobs();
    DeleteRegistryKeyTree(HKEY_CURRENT_USER, "Software\\Talvo\\Chronoarchive");
    for (int i = 0; i < kJobs; ++i) {
      auto* job = new SourcePathRecord;
      job->SourcePath = ("D:\\Data\\project" + std::to_string(i)).c_str();
      job->DestPath = ("E:\\Backup\\project" + std::to_string(i)).c_str();
      job->Bezeichnung = ("Project " + std::to_string(i)).c_str();
      job->JobNumber = i;
      JobConfig().Lock().AddJob(job);
    }
    JobConfig().SaveJobParameters();
    for (int g = 0; g < 32; ++g) {
      MyCString name = "Software\\Talvo\\Chronoarchive\\DynData\\PathBitsNotActive";
      if (g > 0) name += std::to_string(g).c_str();
      WriteRegistryInt(HKEY_CURRENT_USER, name, static_cast<int>(0xA5A5A5A5u), FALSE);
    }
    return true;
  }();
  (void)stored;
}

void BM_FillJobList(benchmark::State& state) {
  EnsureBenchGui();
  StoreJobs();
  ConfigProgram program;
  PageFrame frame;
  frame.shell = &program.shell;
  auto* main = new CMainDialog(program, nullptr);
  main->frame = &frame;
  main->Create(main->GetTemplateId(), nullptr);
  for (auto _ : state) main->FillJobList();
  frame.DestroyPages();
}
BENCHMARK(BM_FillJobList)->Unit(benchmark::kMillisecond);

void BM_MoveLastJobToTheTop(benchmark::State& state) {
  StoreJobs();
  ShellState shell;
  for (auto _ : state) {
    MoveJob(shell, kJobs - 1, 0);
    state.PauseTiming();
    MoveJob(shell, 0, kJobs - 1);  // back, for the next round
    state.ResumeTiming();
  }
}
BENCHMARK(BM_MoveLastJobToTheTop)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
