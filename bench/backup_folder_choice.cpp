// The backup-folder choice of Scan External Media over a folder tree of about 20,000 folders in
// six levels (5 subfolders a folder, date directories with an information file in every fifth
// folder of the fifth level), offscreen:
//   - the search alone (the walk on its own thread; target: below 1 s);
//   - the dialog: the search started by FillTree until the tree is shown, the window thread
//     serving a 10 ms timer throughout: the longest time it was kept from it (the tree is built
//     on the window thread once the search ended; the dialog looks every 300 ms, so the time to
//     the shown tree carries up to 300 ms of that wait).
// Run by hand: build with -DTALVO_BENCH=ON, then build/bench/bench_backup_folder_choice.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <string>

#include "bench_gui.h"
#include "bench_support.h"
#include "fileio/drive_queries.h"
#include "platform/ui/window_messages.h"
#include "platform/volumes/volumes.h"
#include "recovery/backup_folder_search.h"
#include "recovery_ui/select_backup_directory_dialog.h"

namespace {

constexpr int kFanOut = 5;
constexpr int kLevels = 6;

int made = 0;

void MakeLevel(const std::string& folder, int level, int index) {
  if (level == kLevels) return;
  for (int i = 0; i < kFanOut; ++i) {
    const std::string sub = folder + "/Folder " + std::to_string(i + 1);
    std::filesystem::create_directory(sub);
    ++made;
    MakeLevel(sub, level + 1, index * kFanOut + i);
  }
  // Backups in every fifth folder of the fifth level.
  if (level == kLevels - 1 && index % kFanOut == 0) {
    std::filesystem::create_directory(folder + "/2024-05-24");
    FILE* f = std::fopen((folder + "/2024-05-24/Chronoarchive.txt").c_str(), "w");
    std::fputs("#\r\n", f);
    std::fclose(f);
    ++made;
  }
}

// A private registry and drive table, and D: on the tree (made once, kept for later runs).
const std::string& Fixture() {
  static const std::string root = [] {
    const std::string base = BenchFolder() + "/talvo-bench-backup-folders";
    IsolateRunEnvironment(base);
    const std::string tree = base + "/d";
    if (!std::filesystem::exists(tree + "/done")) {
      std::filesystem::remove_all(tree);
      std::filesystem::create_directories(tree);
      MakeLevel(tree, 0, 0);
      std::filesystem::create_directory(tree + "/done");
    }
    platform::RefreshVolumes();
    platform::SetUserDrive('D', tree);
    ResetDriveCaches();
    return tree;
  }();
  return root;
}

void BM_SearchOfTwentyThousandFolders(benchmark::State& state) {
  const std::string tree = Fixture();
  size_t kept = 0;
  for (auto _ : state) {
    BackupFolderSearch search;
    bool any = false;
    kept = SearchBackupFolders("D:\\", search, &any).size();
  }
  size_t folders = 0;
  for (auto it = std::filesystem::recursive_directory_iterator(tree); it != std::filesystem::recursive_directory_iterator(); ++it)
    folders += it->is_directory();
  state.counters["folders"] = static_cast<double>(folders);
  state.counters["kept_top"] = static_cast<double>(kept);
}
BENCHMARK(BM_SearchOfTwentyThousandFolders)->Unit(benchmark::kMillisecond);

void BM_ChoiceDialogTreeShown(benchmark::State& state) {
  Fixture();
  EnsureBenchGui();
  SelectBackupDirectoryDialog dialog(nullptr);
  dialog.path = "D:\\";
  dialog.Create(pages::kSelectDirectoryTemplate);
  platform::ui::PumpUntil([&] { return !dialog.Searching(); }, 600000);
  double longest = 0;
  for (auto _ : state) {
    QElapsedTimer gap;
    gap.start();
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { longest = std::max(longest, static_cast<double>(gap.restart())); });
    tick.start(10);
    dialog.FillTree("D:\\");
    if (!platform::ui::PumpUntil([&] { return !dialog.Searching(); }, 600000)) state.SkipWithError("the search did not end");
    tick.stop();
  }
  state.counters["items"] = dialog.Tree().GetCount();
  state.counters["longest_block_ms"] = longest;
  dialog.DestroyWindow();
}
BENCHMARK(BM_ChoiceDialogTreeShown)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
