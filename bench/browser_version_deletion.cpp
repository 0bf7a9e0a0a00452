// Deleting the stored versions of a folder of 10,000 files from the Backup-Browser, in an index of
// 1,000,000 versions (ten folders of 10,000 files of ten versions, a third of them on an external
// medium): the worker deletes the folder's primary versions from the destination and the index
// while the window thread reads the index as the browser's lists do. The window thread must never
// wait more than 100 ms for the index. The files of the deleted folder are real (60,000 small
// files), so the figure holds the file system's work too.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/day_numbers.h"
#include "browser/browser_state.h"
#include "browser/browser_ui.h"
#include "browser/database_writer.h"
#include "browser/index_scanner.h"
#include "browser/presence_passes.h"
#include "browser/version_index.h"
#include "catalog/index_records.h"
#include "repair/operation_context.h"
#include "repair/operation_prompts.h"
#include "repair/version_deletion.h"
#include "settings/app_context.h"
#include "settings/source_path_record.h"

namespace {

namespace fs = std::filesystem;
constexpr DayNumber kDay = 20500;  // a day in 2026
constexpr int kFolders = 10, kFiles = 10000, kVersions = 10;
constexpr int kDeleted = 1;  // the folder whose versions go

const std::string& Folder() {
  static std::string path = [] {
    std::string dir = (fs::temp_directory_path() / "talvo-bench-version-deletion-XXXXXX").string();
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

DayNumber DateOf(int v) { return kDay - 30 * v; }
bool External(int v) { return v % 3 == 0; }

class Host : public BrowserHost {
 public:
  std::vector<SourcePathRecord*> Jobs() override { return jobs; }
  bool IsCopyRunning() override { return false; }
  MyCString TempDirPath() override { return DriveForm(Folder() + "/temp") + "\\"; }
  void WriteToCopyLog(StringArray& lines) override { lines.RemoveAll(); }
  bool PortableMode() override { return false; }
  bool StartedAtLogon() override { return false; }
  void ClearStartedAtLogon() override {}
  std::vector<SourcePathRecord*> jobs;
};

struct World {
  Host host;
  BrowserState state{host};
  VersionIndex index;
  HeadlessBrowserUi ui;
  DatabaseWriter writer{index, state, ui};
  IndexScanner scanner{index, state, ui, writer};
  HeadlessPrompts prompts;
  OperationContext ctx{index, state, scanner, writer, ui, prompts, 0};
  SourcePathRecord job;
  std::vector<FileId> selected;

  World() {
    App().parSet = 0;
    scanner.FirstScan = false;
    const std::string dest = Folder() + "/dest";
    fs::create_directories(Folder() + "/temp");
    fs::create_directories(dest);
    job.JobNumber = 0;
    job.SourcePath = "C:\\deep";
    job.DestPath = DriveForm(dest) + "\\";
    job.Selected = 1;
    host.jobs = {&job};
    ctx.StartMaintenance = [](int) { return MyCString(); };
    auto ed = index.Edit();
    auto node = std::make_unique<SourcePathIndexRecord>();
    node->Job = &job;
    node->SourcePaths.AddTail(job.SourcePath);
    node->DestPath = job.DestPath;
    node->DataBaseDir = DriveForm(dest);
    const uint16_t ref = ed.AddDataBaseNode(std::move(node));
    const DirId root = ed.FindOrCreateRoot("C:\\deep\\");
    for (int a = 0; a < kFolders; ++a) {
      const DirId d = ed.FindOrCreateDirNode(root, "d" + std::to_string(a));
      for (int b = 0; b < kFiles; ++b) {
        const FileId f = ed.FindOrCreateFileNode(d, "file" + std::to_string(b) + ".txt");
        ed.File(f).SourcePathLength = static_cast<uint16_t>(job.SourcePath.GetLength());  // as the readers set it
        if (a == kDeleted) selected.push_back(f);
        for (int v = kVersions - 1; v >= 0; --v) {
          CIndexVersion version;
          version.File = f;
          version.BackupDate = DateOf(v);
          version.SaveTime = DateOf(v) * 1440;
          version.Medium = External(v) ? 1 : 0;
          version.ZipPart = -1;
          version.DataBaseNode = ref;
          ed.InsertVersion(f, ed.NewVersion(version));
          if (External(v))
            ed.PropagateExternalDate(d, DateOf(v));
          else
            ed.PropagateVersionDate(d, DateOf(v));
        }
        ed.File(f).PresenceRanges = {{DateOf(kVersions - 1), kLastDay}};
      }
    }
    ed.Presence().RecomputeAllPresenceRanges();
    state.ScannedFirstPart = 0;
    state.ScannedLastPart = 9999;
  }

  // The deleted folder's primary versions as plain files in their date directories.
  void WriteFiles() const {
    for (int v = 0; v < kVersions; ++v) {
      if (External(v)) continue;
      const std::string dir = Folder() + "/dest/" + FormatIsoDay(DateOf(v)).str() + "/d" + std::to_string(kDeleted);
      fs::create_directories(dir);
      for (int b = 0; b < kFiles; ++b) std::ofstream(dir + "/file" + std::to_string(b) + ".txt") << "x";
    }
  }
};

void BM_DeleteTheVersionsOfATenThousandFileFolder(benchmark::State& state) {
  double longest = 0, whole = 0;
  size_t before = 0, after = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto world = std::make_unique<World>();
    world->WriteFiles();
    before = world->index.Read().VersionCount();
    state.ResumeTiming();
    std::atomic<bool> done{false};
    const auto start = std::chrono::steady_clock::now();
    std::thread worker([&] {
      AcquireOperationSemaphore(world->ctx);
      DeleteFileVersionsWorker(world->ctx, world->selected, nullptr);
      done = true;
    });
    // The window thread: a read of the index as the lists' refill makes it, again and again.
    while (!done) {
      const auto asked = std::chrono::steady_clock::now();
      {
        IndexReader r = world->index.Read();
        benchmark::DoNotOptimize(r.Dir(r.Roots().front()).SubDirs.size());
      }
      longest = std::max(longest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - asked).count());
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    worker.join();
    whole = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    state.PauseTiming();
    world->writer.WaitIdle();
    after = world->index.Read().VersionCount();
    world.reset();
    fs::remove_all(Folder() + "/dest");
    state.ResumeTiming();
  }
  state.counters["versions_before"] = static_cast<double>(before);
  state.counters["versions_after"] = static_cast<double>(after);
  state.counters["longest_block_ms"] = longest;
  state.counters["whole_ms"] = whole;
}
BENCHMARK(BM_DeleteTheVersionsOfATenThousandFileFolder)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
