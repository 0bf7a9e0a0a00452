// Copying 10,000 files of 4 to 64 KiB (100 folders of 100) with the CRC switch on into a new
// folder, made durable at the end, against `cp -r` followed by `sync -f` of the target's file
// system. The files live in $TALVO_BENCH_DIR (default /tmp) and are removed at the end; the
// sources are in the page cache, the targets new on every run.
#include "bench_support.h"
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "fileio/crc_copy.h"
#include "fileio/directories.h"
#include "fileio/file_system.h"
#include "platform/files/open_folders.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFolders = 100;
constexpr int kFilesPerFolder = 100;

std::string Dir() {
  return BenchFolder() + "/talvo-bench-small";
}
std::string Source() { return Dir() + "/src"; }
std::string Target() { return Dir() + "/dst"; }

std::string FolderName(int i) { return "folder" + std::to_string(i); }
std::string FileName(int i) { return "file" + std::to_string(i) + ".dat"; }

void MakeSource() {
  static bool done = [] {
    fs::remove_all(Dir());
    std::mt19937 gen(3);
    std::vector<char> data(64 * 1024);
    for (char& c : data) c = static_cast<char>(gen());
    for (int d = 0; d < kFolders; ++d) {
      fs::create_directories(Source() + "/" + FolderName(d));
      for (int f = 0; f < kFilesPerFolder; ++f) {
        size_t size = 4096 + gen() % (60 * 1024 + 1);
        std::ofstream(Source() + "/" + FolderName(d) + "/" + FileName(f), std::ios::binary)
            .write(data.data(), static_cast<std::streamsize>(size));
      }
    }
    RunCommand({"sync"});
    return true;
  }();
  (void)done;
}

void DropTarget(benchmark::State& state) {
  state.PauseTiming();
  fs::remove_all(Target());
  RunCommand({"sync", "-f", Dir()});
  state.ResumeTiming();
}

void BM_CopyWithCrc(benchmark::State& state) {
  MakeSource();
  CopyState& st = CurrentCopyState();
  st.crcSwitch = 1;
  std::vector<BYTE> buffer(kCopyBlockSize);
  for (auto _ : state) {
    DropTarget(state);
    // As the copy loop does: the folders of the files in hand stay open.
    platform::FolderCache folders;
    platform::FolderCacheScope bindFolders(folders);
    for (int d = 0; d < kFolders; ++d) {
      const MyCString from = DriveForm(Source() + "/" + FolderName(d) + "/");
      const MyCString to = DriveForm(Target() + "/" + FolderName(d) + "/");
      if (FileSystemFor(to).MakeDirectories(to) < 0) state.SkipWithError("folder not made");
      for (int f = 0; f < kFilesPerFolder; ++f) {
        const MyCString name(FileName(f).c_str());
        if (!CopyFileLocal(from + name, to + name, FALSE, buffer.data(), kCopyBlockSize))
          state.SkipWithError("copy failed");
      }
    }
    if (!LocalFileSystem().SyncWritten()) state.SkipWithError("sync failed");
  }
}

void BM_CpAndSync(benchmark::State& state) {
  MakeSource();
  for (auto _ : state) {
    DropTarget(state);
    if (RunCommand({"cp", "-r", Source(), Target()}) != 0 || RunCommand({"sync", "-f", Target()}) != 0)
      state.SkipWithError("cp failed");
  }
}

}  // namespace

BENCHMARK(BM_CpAndSync)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly()->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyWithCrc)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly()->UseRealTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  fs::remove_all(Dir(), ec);
  return 0;
}
