// The main window's frame, offscreen: switching from one registered page to another (the
// page left hidden or destroyed, the next one made or shown, titles, group buttons and help
// context set) should stay within 50 ms. Measured between the start page (made anew on every
// visit) and the archiving source page (kept hidden when left), and between two kept pages.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "archiving_ui/archiving_source_page.h"
#include "bench_gui.h"
#include "settings/app_context.h"
#include "settings/job_configuration.h"
#include "shell/shell_state.h"
#include "shell_ui/page_base.h"
#include "shell_ui/page_frame.h"
#include "shell_ui/start_page.h"

namespace {

// A private home and registry with one job, and the frame with its main window (page 10).
struct Frame {
  ShellState shell;
  PageFrame frame;
  CPageBase* main = nullptr;
};

Frame& Fixture() {
  static Frame* made = [] {
    char pattern[] = "/tmp/talvo-bench-XXXXXX";
    const std::string base = ::mkdtemp(pattern);
    for (const char* sub : {"/xdg", "/home"}) std::filesystem::create_directories(base + sub);
    ::setenv("XDG_CONFIG_HOME", (base + "/xdg").c_str(), 1);
    ::setenv("HOME", (base + "/home").c_str(), 1);
    ::setenv("TALVO_HKCU_DB", (base + "/hkcu.db").c_str(), 1);
    ::setenv("TALVO_HKLM_DB", (base + "/hklm.db").c_str(), 1);
    EnsureBenchGui();
    auto* job = new SourcePathRecord;
    job->SourcePath = "D:\\Data";
    job->DestPath = "E:\\Backup";
    JobConfig().Lock().AddJob(job);
    JobConfig().SaveJobParameters();
    RegisterStartPage();
    RegisterArchivingPages();
    auto* f = new Frame;
    f->frame.shell = &f->shell;
    CreatePage(&f->main, kJobListPage, &f->frame);
    f->frame.mainWindow = f->main;
    f->frame.pages[kJobListPage] = f->main;
    f->main->SwitchToPage(kStartPage);
    QApplication::processEvents();
    return f;
  }();
  return *made;
}

void Switch(int page) {
  Frame& f = Fixture();
  f.frame.currentPageWindow->SwitchToPage(page);
}

void BM_SwitchStartPageAndArchiving(benchmark::State& state) {
  Fixture();
  int page = 30;
  for (auto _ : state) {
    Switch(page);
    page = page == 30 ? kStartPage : 30;
    state.PauseTiming();
    QApplication::processEvents();  // the page left is deleted after its handler
    state.ResumeTiming();
  }
}
BENCHMARK(BM_SwitchStartPageAndArchiving)->Unit(benchmark::kMillisecond);

void BM_SwitchBetweenKeptPages(benchmark::State& state) {
  Fixture();
  int page = 31;
  for (auto _ : state) {
    Switch(page);
    page = page == 31 ? 30 : 31;
  }
}
BENCHMARK(BM_SwitchBetweenKeptPages)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
