// The Select Directory dialog over a folder of 10,000 subfolders, offscreen: filling the
// tree's level below the drive (the names read, sorted and inserted, each subfolder looked
// into for its own subfolders) should stay within 300 ms.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench_gui.h"
#include "fileio/drive_queries.h"
#include "pages_ui/select_directory_dialog.h"
#include "platform/volumes/volumes.h"
#include "settings/app_context.h"

namespace {

constexpr int kFolders = 10000;

// A private home, registry and drive table, and D: on a folder of 10,000 subfolders.
const std::string& Fixture() {
  static const std::string root = [] {
    char pattern[] = "/tmp/talvo-bench-XXXXXX";
    const std::string base = ::mkdtemp(pattern);
    for (const char* sub : {"/xdg", "/home", "/d"}) std::filesystem::create_directories(base + sub);
    ::setenv("XDG_CONFIG_HOME", (base + "/xdg").c_str(), 1);
    ::setenv("HOME", (base + "/home").c_str(), 1);
    ::setenv("TALVO_HKCU_DB", (base + "/hkcu.db").c_str(), 1);
    ::setenv("TALVO_HKLM_DB", (base + "/hklm.db").c_str(), 1);
    for (int i = 0; i < kFolders; ++i) std::filesystem::create_directory(base + "/d/Folder " + std::to_string(kFolders - i));
    platform::RefreshVolumes();
    platform::SetUserDrive('D', base + "/d");
    ResetDriveCaches();
    return base;
  }();
  return root;
}

void BM_FillLevelOfTenThousandFolders(benchmark::State& state) {
  Fixture();
  EnsureBenchGui();
  pages::SelectDirectoryDialog dialog;
  dialog.path = "D:\\";
  dialog.Create(pages::kSelectDirectoryTemplate);
  for (auto _ : state) dialog.FillTree("D:\\");
  state.counters["items"] = dialog.Tree().GetCount();
  dialog.DestroyWindow();
}
BENCHMARK(BM_FillLevelOfTenThousandFolders)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
