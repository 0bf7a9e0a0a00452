// The copy loop storing 100,000 small files (1 to 16 KB, 100 folders of 1,000) into a new date
// directory, against `cp -a` of the same tree on the same disk. The tree lives in
// $TALVO_BENCH_DIR (default /tmp) and stays for later runs; copies are removed after each
// iteration. Warm cache: the tree is read once before, and `sync` runs before each iteration
// so that neither side pays for the other's dirty pages. Neither side syncs its copies: the
// loop leaves its new copies to the one sync before the database is written (the whole run's
// benchmark, backup_run, counts that). cpu_s: the CPU seconds (user and system) of one run.
#include "copy_loop_bench.h"
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "copyrun/copy_application.h"
#include "copyrun/job_runner.h"
#include "pipeline/copy_run_database.h"
#include "pipeline/copy_loop.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFolders = 100;
constexpr int kFilesPerFolder = 1000;

std::string Dir() {
  return BenchFolder();
}
std::string SourceDir() { return Dir() + "/talvo-bench-loop-src"; }
std::string DestDir() { return Dir() + "/talvo-bench-loop-dst"; }

std::string Name(int folder, int file) {
  char name[64];
  snprintf(name, sizeof name, "d%03d/file%05d.dat", folder, file);
  return name;
}

void MakeTree() {
  const std::string marker = SourceDir() + "/.complete";
  if (fs::exists(marker)) return;
  fs::remove_all(SourceDir());
  std::mt19937 gen(7);
  std::vector<char> block(16384);
  for (auto& c : block) c = static_cast<char>(gen());
  for (int d = 0; d < kFolders; ++d) {
    fs::create_directories(SourceDir() + "/" + Name(d, 0).substr(0, 4));
    for (int f = 0; f < kFilesPerFolder; ++f) {
      std::ofstream out(SourceDir() + "/" + Name(d, f), std::ios::binary);
      out.write(block.data(), static_cast<std::streamsize>(1024 + gen() % (16384 - 1024 + 1)));
    }
  }
  std::ofstream(marker) << "1";
  RunCommand({"sync"});
}

void Warm() {
  std::vector<char> buf(16384);
  for (const auto& e : fs::recursive_directory_iterator(SourceDir())) {
    if (!e.is_regular_file()) continue;
    std::ifstream in(e.path(), std::ios::binary);
    in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
  }
}

void Prepare() {
  static bool once = [] {
    IsolateBenchRegistry("talvo-bench-loop-registry");
    MakeTree();
    Warm();
    return true;
  }();
  (void)once;
}

void Fill(CopyRunDatabase& db) {
  std::vector<std::string> names;
  for (int d = 0; d < kFolders; ++d) {
    for (int f = 0; f < kFilesPerFolder; ++f) {
      names.push_back(Name(d, f));
      names.back()[4] = '\\';
    }
  }
  FillFilesToCopy(db, SourceDir(), names);
}

void BM_CopyLoop(benchmark::State& state) {
  Prepare();
  double cpuSeconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(DestDir());
    fs::create_directories(DestDir());
    RunCommand({"sync"});
    CopyLoopBench b(SourceDir(), DestDir(), Fill);
    CopyRunDatabase& db = b.db;
    CopyLoop loop(b.app, db, b.job.retryList, b.space, b.run);
    int error = 0;
    const double cpu = CpuSeconds();
    state.ResumeTiming();
    loop.CopyFiles(&error);
    state.PauseTiming();
    cpuSeconds += CpuSeconds() - cpu;
    if (error != 0 || db.Counts().filesCopied != kFolders * kFilesPerFolder) state.SkipWithError("copy loop failed");
    db.Control().Close();
    state.ResumeTiming();
  }
  state.counters["cpu_s"] = cpuSeconds / static_cast<double>(state.iterations());
  fs::remove_all(DestDir());
}
BENCHMARK(BM_CopyLoop)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_CpArchive(benchmark::State& state) {
  Prepare();
  double cpuSeconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(DestDir());
    fs::create_directories(DestDir());
    RunCommand({"sync"});
    const double cpu = CpuSeconds(true);
    state.ResumeTiming();
    if (RunCommand({"cp", "-a", SourceDir(), DestDir() + "/2024-05-17"}) != 0) state.SkipWithError("cp failed");
    state.PauseTiming();
    cpuSeconds += CpuSeconds(true) - cpu;
    state.ResumeTiming();
  }
  state.counters["cpu_s"] = cpuSeconds / static_cast<double>(state.iterations());
  fs::remove_all(DestDir());
}
BENCHMARK(BM_CpArchive)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
