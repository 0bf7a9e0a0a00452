// The browser's model on a large index: one million versions, 10,000 files of 100 versions in one
// folder. Measured: making the folder current (file rows, marks of the whole folder, the version
// list, the status marks), a refresh of all lists, and the marks of a selection of every row.
// Wanted: each below 50 ms.
#include <benchmark/benchmark.h>

#include <string>

#include "browser/presence_passes.h"
#include "browser_ui/browser_model.h"
#include "browser_ui/data_lists_view.h"

namespace {

constexpr int kFiles = 10000;
constexpr int kVersions = 100;
const char* const kRoot = "C:\\Data\\";
const char* const kFolder = "C:\\Data\\big\\";

struct LargeIndex {
  LargeIndex() {
    auto ed = index.Edit();
    const DirId root = ed.FindOrCreateRoot(kRoot);
    const DirId big = ed.FindOrCreateDirNode(root, "big");
    const DayNumber first = DaysFromCivil(2024, 1, 1);
    for (int i = 0; i < kFiles; ++i) {
      const FileId f = ed.FindOrCreateFileNode(big, "file" + std::to_string(i) + ".txt");
      for (int v = 0; v < kVersions; ++v) {
        CIndexVersion version;
        version.File = f;
        version.BackupDate = first + v * 3;
        version.SaveTime = (first + v * 3) * 1440 - 60;
        version.ZipPart = -1;
        version.Medium = static_cast<int16_t>(v % 10 == 0 ? 1 : 0);
        ed.InsertVersion(f, ed.NewVersion(version));
      }
      ed.File(f).PresenceRanges = {{first, kLastDay}};
    }
    ed.Presence().RecomputeAllPresenceRanges();
  }
  VersionIndex index;
  std::atomic<int> scannedFirst{0};
};

LargeIndex& Index() {
  static LargeIndex large;
  return large;
}

struct Browser {
  Browser() : model(Index().index, lists, Index().scannedFirst) {
    lists.model = &model;
    lists.index = &Index().index;
    model.Filter.From = DaysFromCivil(2024, 6, 1);
    model.Filter.To = DaysFromCivil(2024, 12, 31);
  }
  DataListsView lists;
  BrowserModel model;
};

void BM_ShowLargeFolder(benchmark::State& state) {
  Browser b;
  for (auto _ : state) {
    b.model.ShowTreeItem(kFolder);
    benchmark::DoNotOptimize(b.lists.rows.size());
  }
}
BENCHMARK(BM_ShowLargeFolder)->Unit(benchmark::kMillisecond);

void BM_RefreshLists(benchmark::State& state) {
  Browser b;
  b.model.ShowTreeItem(kFolder);
  for (auto _ : state) b.model.RefreshLists();
}
BENCHMARK(BM_RefreshLists)->Unit(benchmark::kMillisecond);

void BM_MarksOfEveryRow(benchmark::State& state) {
  Browser b;
  b.model.ShowTreeItem(kFolder);
  b.model.SelectionSettled = true;
  b.lists.rowSelected.assign(b.lists.rows.size(), true);
  for (auto _ : state) b.model.OnFileSelectionChanged();
}
BENCHMARK(BM_MarksOfEveryRow)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
