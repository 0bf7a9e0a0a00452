// The job settings window on a job with 1,200 exclusions, offscreen: opening the window on the
// exclusion page (the job read, its rules, both list boxes filled) and saving the changed job
// (every job value and rule list written) should each stay within 200 ms.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench_gui.h"
#include "fileio/drive_queries.h"
#include "pages/job_settings_rules.h"
#include "pages_ui/job_paths_page.h"
#include "platform/volumes/volumes.h"
#include "settings/app_context.h"
#include "settings/job_configuration.h"
#include "shell_ui/job_list_link.h"
#include "shell_ui/page_frame.h"

namespace {

constexpr int kExclusions = 1200;

// A private home, registry and drive table, and one stored job with 1,200 exclusions.
void Fixture() {
  static const bool made = [] {
    char pattern[] = "/tmp/talvo-bench-XXXXXX";
    const std::string base = ::mkdtemp(pattern);
    for (const char* sub : {"/xdg", "/home", "/d/Data", "/e"}) std::filesystem::create_directories(base + sub);
    ::setenv("XDG_CONFIG_HOME", (base + "/xdg").c_str(), 1);
    ::setenv("HOME", (base + "/home").c_str(), 1);
    ::setenv("TALVO_HKCU_DB", (base + "/hkcu.db").c_str(), 1);
    ::setenv("TALVO_HKLM_DB", (base + "/hklm.db").c_str(), 1);
    platform::RefreshVolumes();
    platform::SetUserDrive('D', base + "/d");
    platform::SetUserDrive('E', base + "/e");
    ResetDriveCaches();
    auto* job = new SourcePathRecord;
    job->SourcePath = "D:\\Data";
    job->DestPath = "E:\\Backup";
    job->SimpleMode = 0;
    for (int i = 0; i < kExclusions; ++i) job->ExcludeList.AddTail(MyCString("*\\Folder ") + std::to_string(i).c_str() + "\\*");
    JobConfig().Lock().AddJob(job);
    JobConfig().SaveJobParameters();
    JobConfig().LoadParSets();
    return true;
  }();
  (void)made;
}

void BM_OpenExclusionPage(benchmark::State& state) {
  Fixture();
  EnsureBenchGui();
  PageFrame frame;
  JobListStandIn list;
  for (auto _ : state) {
    pages::CJobPathsPage* window = pages::OpenJobSettingsWindow(frame, list, 0, pages::kExclusionPageType);
    state.PauseTiming();
    window->CloseWindow(FALSE);
    QApplication::processEvents();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OpenExclusionPage)->Unit(benchmark::kMillisecond);

void BM_SaveChangedJob(benchmark::State& state) {
  Fixture();
  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    pages::JobWorkingCopy copy;
    copy.LoadStored(0);
    copy.working.Bezeichnung = MyCString("run ") + std::to_string(++n).c_str();
    state.ResumeTiming();
    pages::SaveWorkingCopy(copy, -1, nullptr);
  }
}
BENCHMARK(BM_SaveChangedJob)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
