// The Backup-Browser window on a destination of one million versions, offscreen:
//   - opening: the window made, its first scan started, shown and its first view painted
//     (target: below 1 s);
//   - the first view: from the window made and shown to its tree showing the job's folders, the
//     start-up pause and the first scan included (target: below 1 s);
//   - the first scan of all 8 parts with the window shown: the longest time the event loop was
//     kept from a 10 ms timer, the scan's finishing step (lists filled) included (target: never
//     more than 100 ms).
// With BROWSER_JOB=<folder> the window opens instead on a job whose source was <folder>/src and
// whose destination is <folder>/dest (say, bench_folder_restore's job of a million files), today.
// Run by hand: build with -DTALVO_BENCH=ON, then build/bench/bench_browser_window.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "bench_gui.h"
#include "bench_support.h"
#include "browser_bench_index.h"
#include "browser_ui/backup_browser_window.h"
#include "browser_ui/browser_list_controls.h"
#include "platform/ui/window_messages.h"
#include "settings/job_configuration.h"
#include "settings/registry_access.h"
#include "settings/source_path_record.h"

namespace {

using namespace browser_bench;

// The destination (written once, kept for later runs), one job backing up into it, today the
// day of its last backup and a display window over all its parts.
void PrepareDestination() {
  static bool prepared = [] {
    if (const char* given = std::getenv("BROWSER_JOB"); given && *given) {
      const std::string dir = given;
      IsolateRunEnvironment(BenchFolder() + "/talvo-bench-browser-window-job");
      SetClockSource([] { return TimeValue(2026, 3, 10, 22, 0, 0, -1).GetTime(); });  // its backup's day
      WriteAppProfileInt("Settings", "DisplayIntervall", 730, FALSE);
      JobConfig().DeleteJobs();
      auto* job = new SourcePathRecord;
      job->SourcePath = DriveForm(dir + "/src");
      job->DestPath = DriveForm(dir + "/dest") + "\\";
      job->JobNumber = 0;
      JobConfig().Lock().AddJob(job);
      return true;
    }
    IsolateRunEnvironment(BenchFolder() + "/talvo-bench-browser-window");
    const std::string dir = Folder("window");
    if (!std::filesystem::exists(dir + "/" + MakeDataBaseFileName(kLastPart).str()) && !WriteParts(dir)) std::abort();
    SetClockSource([] { return TimeValue(2004, 9, 20, 22, 0, 0, -1).GetTime(); });
    WriteAppProfileInt("Settings", "DisplayIntervall", 730, FALSE);
    JobConfig().DeleteJobs();
    auto* job = new SourcePathRecord;
    job->SourcePath = "C:\\Data";
    job->DestPath = DriveForm(dir) + "\\";
    job->JobNumber = 0;
    JobConfig().Lock().AddJob(job);
    return true;
  }();
  (void)prepared;
  EnsureBenchGui();
}

struct OpenBrowser {
  BrowserHost host;
  BrowserFrameHost frame;
  std::unique_ptr<BackupBrowserWindow> window;
  bool Open() {
    window = std::make_unique<BackupBrowserWindow>(host, frame);
    if (!window->Create()) return false;
    window->ShowBrowser();
    window->GetWidget()->grab();  // the first view painted
    return true;
  }
};

void BM_BrowserOpens(benchmark::State& state) {
  PrepareDestination();
  for (auto _ : state) {
    OpenBrowser b;
    if (!b.Open()) state.SkipWithError("the window was not made");
    state.PauseTiming();
    b.window.reset();  // stops and joins the scan
    state.ResumeTiming();
  }
}
BENCHMARK(BM_BrowserOpens)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_BrowserFirstView(benchmark::State& state) {
  PrepareDestination();
  for (auto _ : state) {
    OpenBrowser b;
    if (!b.Open()) state.SkipWithError("the window was not made");
    auto* lists = dynamic_cast<BrowserListControls*>(&b.window->Lists());
    if (!lists) state.SkipWithError("the window has no list controls");
    const auto shown = [lists] { return lists && lists->Tree().ShownPaths().size() > 1; };
    if (!platform::ui::PumpUntil(shown, 600000)) {
      state.SkipWithError("the tree stayed empty");
      break;
    }
    state.PauseTiming();
    b.window.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_BrowserFirstView)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

void BM_EventLoopDuringTheFirstScan(benchmark::State& state) {
  PrepareDestination();
  double longest = 0, scan = 0;
  size_t versions = 0;
  for (auto _ : state) {
    OpenBrowser b;
    QElapsedTimer clock, gap;
    clock.start();
    gap.start();
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { longest = std::max(longest, static_cast<double>(gap.restart())); });
    tick.start(10);
    if (!b.Open()) state.SkipWithError("the window was not made");
    BackupBrowserWindow& w = *b.window;
    auto idle = [&w] {
      const BrowserState& s = w.Work().State();
      return !s.InternalScanRunning && !s.ExternalScanRunning && w.Work().Operations().Type() == kOpNone;
    };
    if (!platform::ui::PumpUntil(idle, 600000))
      state.SkipWithError("the scan did not end");
    scan = static_cast<double>(clock.elapsed()) / 1000.0;
    tick.stop();
    versions = w.Work().Index().Read().VersionCount();
  }
  state.counters["longest_block_ms"] = longest;
  state.counters["scan_s"] = scan;
  state.counters["versions"] = static_cast<double>(versions);
}
BENCHMARK(BM_EventLoopDuringTheFirstScan)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
