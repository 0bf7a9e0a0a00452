// The recovery of a 10,000-file folder through the Backup-Browser and the recovery dialogs,
// offscreen, against the same restore without a window:
//   - BM_RecoverHeadless: the selection and the run of the folder's versions with the headless
//     questions, on the index the browser scanned;
//   - BM_RecoverThroughTheWindow: Recover in the browser, the selection on its worker, the
//     settings dialog answered (another folder), the run with the window's questions (one file
//     already there: its overwrite question answered "Yes to all") and the closing message.
//     Counters: run_ms, from the settings dialog's OK to the end of the run, and the longest
//     time the event loop was kept from a 10 ms timer (the window answers throughout);
//   - BM_WindowAgainstHeadless: both in each iteration, so that a busy machine weighs on both
//     alike; total_ratio (Recover to closing message against the headless restore, target:
//     at most 1.1) and run_ratio.
// The browser's own supervision timer (300 ms) paces the steps between preparation, dialog and
// run for a user; it is fired at once here, so that the measure holds what the dialogs cost.
// Run by hand: build with -DTALVO_BENCH=ON, then build/bench/bench_recovery_window
// (files under $TALVO_BENCH_DIR, else /tmp).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "base/message_box.h"
#include "bench_gui.h"
#include "bench_support.h"
#include "browser_ui/backup_browser_window.h"
#include "browser_ui/data_lists_view.h"
#include "catalog/database_names.h"
#include "pipeline/copy_run_database.h"
#include "platform/ui/host.h"
#include "platform/ui/timers.h"
#include "platform/ui/window_messages.h"
#include "recovery/recovery_run.h"
#include "recovery_ui/overwrite_query_dialog.h"
#include "recovery_ui/recovery_dialogs.h"
#include "recovery_ui/recovery_settings_dialog.h"
#include "settings/app_context.h"
#include "settings/registry_access.h"
#include "settings/source_path_record.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFiles = 10000;
constexpr int kFileBytes = 4096;
const DateValue kDate(2024, 5, 10);

std::string Root() {
  static const std::string root = [] {
    std::string d = BenchFolder() + "/talvo-bench-recovery-window-XXXXXX";
    if (!mkdtemp(d.data())) std::abort();
    IsolateRunEnvironment(d);
    return d;
  }();
  return root;
}

std::string FileName(int i) { return "d" + std::to_string(i / 100) + "/f" + std::to_string(i) + ".dat"; }
std::string Backslashed(std::string s) {
  std::replace(s.begin(), s.end(), '/', '\\');
  return s;
}

// One full backup of C:\Data with 10,000 files in dest/2024-05-10 and its database part.
void WriteBackup() {
  static bool done = false;
  if (done) return;
  done = true;
  const std::string dest = Root() + "/dest";
  const std::string dateDir = dest + "/" + FormatIsoDay(DayFromTime(kDate)).str();
  CopyRunDatabase db;
  db.Job().sourcePath = "C:\\Data";
  db.Roots().Add(MyCString("C:\\Data"));
  db.Run().runStart = TimeValue(2024, 5, 10, 21, 0, 0, -1);
  db.Run().backupDate = kDate;
  db.Run().copyDate = kDate;
  db.Job().lastCopyDoneDate = kDate;
  auto* date = new BackupDateRecord();
  date->date = kDate;
  date->flags = BD_FULL_BACKUP;
  date->volume = 1;
  db.Dates().Append(date);
  std::string content(kFileBytes, 'x');
  const TimeValue written(2024, 5, 10, 8, 0, 0, -1);
  for (int i = 0; i < kFiles; ++i) {
    const fs::path p = dateDir + "/" + FileName(i);
    fs::create_directories(p.parent_path());
    for (int k = 0; k < kFileBytes; k += 64) content[static_cast<size_t>(k)] = static_cast<char>('a' + (i + k) % 26);
    std::ofstream(p, std::ios::binary) << content;
    FileRecord* r = db.Files().NewRecord(MyCString(("C:\\Data\\" + Backslashed(FileName(i))).c_str()), 0, kFileBytes);
    r->flags |= FR_FOUND;
    r->SetPresenceHistory(MyCString("?240510-240510"));
    VersionRecord* v = NewVersionRecord(r->GetPool());
    v->state = VS_STORED;
    v->fileTime = written;
    v->backupDate = kDate;
    v->zipPart = -1;
    r->AddVersion(v);
  }
  const int part = GetDataBasePartIndex(kDate);
  if (!db.WriteDataBase(DriveForm(dest) + "\\" + MakeDataBaseFileName(part), part)) std::abort();
}

// Message boxes answered OK and kept.
class KeptBoxes : public MessageBoxService {
 public:
  std::vector<std::string> texts;
  int Show(CWnd*, const MyCString& text, UINT, UINT, int) override {
    texts.push_back(text.str());
    return IDOK;
  }
};

class JobHost : public BrowserHost {
 public:
  std::vector<SourcePathRecord*> Jobs() override { return {&job}; }
  SourcePathRecord job;
};

// The browser opened on the backup, its folder and date chosen.
struct Browser {
  JobHost host;
  BrowserFrameHost frame;
  DataListsView lists;
  RecoveryDialogs dialogs;
  KeptBoxes boxes;
  std::unique_ptr<BackupBrowserWindow> window;

  bool Open() {
    host.job.SourcePath = "C:\\Data";
    host.job.JobNumber = 0;
    host.job.DestPath = DriveForm(Root() + "/dest") + "\\";
    SetMessageBoxService(&boxes);
    window = std::make_unique<BackupBrowserWindow>(host, frame, &lists);
    if (!window->Create()) return false;
    window->ShowBrowser();
    if (!platform::ui::PumpUntil([&] { return !window->Work().State().InternalScanRunning; }, 600000)) return false;
    window->Work().State().ScannedFirstPart = 0;
    window->Work().State().ScannedLastPart = 9999;
    platform::ui::FireTimer(window.get(), kTimerSupervision);
    window->SetDialogs(&dialogs);
    window->InUse = true;
    window->Model().ShowTreeItem("C:\\Data\\");
    return lists.SelectVersionDate(DayFromTime(kDate));
  }
  ~Browser() {
    window.reset();
    SetMessageBoxService(nullptr);
  }
};

// The output folder empty but for one file the run will be asked about.
void PrepareOutput() {
  fs::remove_all(Root() + "/out");
  fs::create_directories(Root() + "/out/d0");
  std::ofstream(Root() + "/out/d0/f0.dat") << "mine";
  RunCommand({"sync"});
}

void Setup() {
  static bool done = [] {
    EnsureBenchGui();
    WriteBackup();
    SetClockSource([] { return TimeValue(2024, 5, 30, 12, 0, 0, -1).GetTime(); });
    fs::create_directories(Root() + "/tmp");
    WriteParSetRegistryString(0, "Settings", "TempDirPath", DriveForm(Root() + "/tmp") + "\\", FALSE);
    WriteParSetRegistryString(0, "Settings", "RecoveryLogFilePath", DriveForm(Root() + "/Recovery.Log"), FALSE);
    return true;
  }();
  (void)done;
}

RecoveryRequest Request() {
  RecoveryRequest r;
  r.Folder = "C:\\Data";
  r.Date = DayFromTime(kDate);
  r.Destination = DriveForm(Root() + "/out");
  return r;
}

// Answers every overwrite question with Yes to all.
class YesToAllUi : public HeadlessRecoveryUi {
 public:
  OverwriteAnswer AskOverwrite(const MyCString& target, bool writeProtected) override {
    HeadlessRecoveryUi::AskOverwrite(target, writeProtected);
    return kYesToAll;
  }
};

// The headless restore of the folder on the browser's index; its milliseconds.
double RecoverHeadless(Browser& b) {
  PrepareOutput();
  QElapsedTimer clock;
  clock.start();
  YesToAllUi ui;
  RecoveryEnvironment env(b.window->Work().Index(), ui);
  env.ReportPath = DriveForm(Root() + "/Recovery.Log");
  const RecoveryOutcome out = RecoverFolder(env, Request());
  const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
  return out.Copied == kFiles ? ms : -1;
}

// What one restore through the window measured.
struct WindowRun {
  double totalMs = -1;    // from Recover to the closing message
  double runMs = 0;       // from the settings dialog's OK to the end of the run
  double longestMs = 0;   // the longest the event loop was kept from a 10 ms timer
  int questions = 0;
};

// Recover in the browser with the dialogs answered as they come up.
WindowRun RecoverThroughTheWindow(Browser& b) {
  PrepareOutput();
  b.boxes.texts.clear();
  BackupBrowserWindow& w = *b.window;
  WindowRun run;
  QElapsedTimer clock, runClock, gap;
  QTimer poll, tick;
  poll.setInterval(5);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* host = dynamic_cast<platform::ui::WndHostBase*>(QApplication::activeModalWidget());
    CWnd* dialog = host ? host->owner() : nullptr;
    const auto command = [&](int id) { dialog->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); };
    if (auto* s = dynamic_cast<RecoverySettingsDialog*>(dialog)) {
      command(RecoverySettingsDialog::kOtherRadio);
      s->GetDlgItem(RecoverySettingsDialog::kOtherPath)->SetWindowText(DriveForm(Root() + "/out").str().c_str());
      runClock.start();
      command(IDOK);
    } else if (dynamic_cast<OverwriteQueryDialog*>(dialog)) {
      ++run.questions;
      command(OverwriteQueryDialog::kYesAll);
    }
  });
  QObject::connect(&tick, &QTimer::timeout,
                   [&] { run.longestMs = std::max(run.longestMs, static_cast<double>(gap.restart())); });
  clock.start();
  gap.start();
  tick.start(10);
  poll.start();
  w.Commands().recover.RecoverCommand();
  bool ok = platform::ui::PumpUntil([&] { return !w.Work().Operations().PreparationRunning; }, 600000);
  platform::ui::FireTimer(&w, kTimerSupervision);
  platform::ui::FireTimer(&w, kTimerRecoverySettings);
  ok = ok && platform::ui::PumpUntil([&] { return !w.Work().Operations().RecoveryRunning; }, 600000);
  run.runMs = static_cast<double>(runClock.nsecsElapsed()) / 1e6;
  platform::ui::FireTimer(&w, kTimerSupervision);
  ok = ok && platform::ui::PumpUntil([&] { return !b.boxes.texts.empty(); }, 600000);
  run.totalMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
  poll.stop();
  tick.stop();
  if (!ok || w.Commands().recover.LastOutcome().Copied != kFiles) run.totalMs = -1;
  return run;
}

Browser* OpenedBrowser(benchmark::State& state) {
  Setup();
  static Browser* browser = [] {
    auto* b = new Browser;
    return b->Open() ? b : nullptr;
  }();
  if (!browser) state.SkipWithError("the browser did not open");
  return browser;
}

void BM_RecoverHeadless(benchmark::State& state) {
  Browser* b = OpenedBrowser(state);
  if (!b) return;
  for (auto _ : state) {
    const double ms = RecoverHeadless(*b);
    if (ms < 0) state.SkipWithError("not every file came back");
    state.SetIterationTime(ms / 1000);
  }
}

void BM_RecoverThroughTheWindow(benchmark::State& state) {
  Browser* b = OpenedBrowser(state);
  if (!b) return;
  double runSum = 0, longest = 0;
  int questions = 0;
  for (auto _ : state) {
    const WindowRun run = RecoverThroughTheWindow(*b);
    if (run.totalMs < 0) state.SkipWithError("not every file came back");
    state.SetIterationTime(run.totalMs / 1000);
    runSum += run.runMs;
    longest = std::max(longest, run.longestMs);
    questions += run.questions;
  }
  state.counters["run_ms"] = runSum / static_cast<double>(state.iterations());
  state.counters["longest_block_ms"] = longest;
  state.counters["questions"] = questions;
}

// Both, one after the other in each iteration, so that a busy machine weighs on both alike:
// the ratios of the sums.
void BM_WindowAgainstHeadless(benchmark::State& state) {
  Browser* b = OpenedBrowser(state);
  if (!b) return;
  double headless = 0, total = 0, run = 0, longest = 0;
  for (auto _ : state) {
    const double h = RecoverHeadless(*b);
    const WindowRun w = RecoverThroughTheWindow(*b);
    if (h < 0 || w.totalMs < 0) state.SkipWithError("not every file came back");
    headless += h;
    total += w.totalMs;
    run += w.runMs;
    longest = std::max(longest, w.longestMs);
    state.SetIterationTime((h + w.totalMs) / 1000);
  }
  state.counters["headless_ms"] = headless / static_cast<double>(state.iterations());
  state.counters["window_ms"] = total / static_cast<double>(state.iterations());
  state.counters["total_ratio"] = total / headless;
  state.counters["run_ratio"] = run / headless;
  state.counters["longest_block_ms"] = longest;
}

}  // namespace

BENCHMARK(BM_RecoverHeadless)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_RecoverThroughTheWindow)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_WindowAgainstHeadless)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

BENCHMARK_MAIN();
