// A ZIP job's copy loop packing 100,000 small files (1 to 16 KB of text-like data, 100 folders
// of 1,000) into the numbered parts of a date directory, at the default level, with and without
// a password, against `zip -r -q -6` of the same tree into one archive on the same disk. The tree
// lives in $TALVO_BENCH_DIR (default /tmp) and stays for later runs; outputs are removed after
// each iteration, and `sync` runs before each so neither side pays for the other's dirty pages.
#include "copy_loop_bench.h"
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "base/password_text.h"
#include "copyrun/backup_password_manager.h"
#include "copyrun/copy_application.h"
#include "copyrun/job_runner.h"
#include "pipeline/copy_run_database.h"
#include "pipeline/copy_loop.h"
#include "pipeline/zip_output.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFolders = 100;
constexpr int kFilesPerFolder = 1000;

std::string SourceDir() { return BenchFolder() + "/talvo-bench-zipout-src"; }
std::string DestDir() { return BenchFolder() + "/talvo-bench-zipout-dst"; }
std::string TempDir() { return BenchFolder() + "/talvo-bench-zipout-tmp"; }

// Lines of words drawn from a small vocabulary: compresses about as well as source code.
void MakeTree() {
  const std::string marker = SourceDir() + "/.complete";
  if (fs::exists(marker)) return;
  fs::remove_all(SourceDir());
  static const char* const kWords[] = {"backup", "version", "date", "file", "record", "part", "the", "of",
                                       "return", "int", "const", "value", "=", "{", "}", "(", ")", ";"};
  std::mt19937 gen(11);
  std::string text;
  while (text.size() < 1 << 20) {
    text += kWords[gen() % (sizeof kWords / sizeof *kWords)];
    text += gen() % 9 == 0 ? "\n" : " ";
  }
  for (int d = 0; d < kFolders; ++d) {
    const std::string folder = SourceDir() + "/d" + std::to_string(d);
    fs::create_directories(folder);
    for (int f = 0; f < kFilesPerFolder; ++f) {
      std::ofstream out(folder + "/file" + std::to_string(f) + ".txt", std::ios::binary);
      const size_t size = 1024 + gen() % (16384 - 1024 + 1);
      out.write(text.data() + gen() % (text.size() - size), static_cast<std::streamsize>(size));
    }
  }
  std::ofstream(marker) << "1";
  RunCommand({"sync"});
}

void Prepare() {
  static bool once = [] {
    IsolateBenchRegistry("talvo-bench-zipout-registry");
    MakeTree();
    return true;
  }();
  (void)once;
}

void Fill(CopyRunDatabase& db) {
  std::vector<std::string> names;
  for (int d = 0; d < kFolders; ++d)
    for (int f = 0; f < kFilesPerFolder; ++f) names.push_back("d" + std::to_string(d) + "\\file" + std::to_string(f) + ".txt");
  FillFilesToCopy(db, SourceDir(), names);
  db.Job().zipJob = TRUE;
}

void BM_ZipOutput(benchmark::State& state) {
  Prepare();
  const bool protect = state.range(0) != 0;
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(DestDir());
    fs::remove_all(TempDir());
    fs::create_directories(DestDir());
    fs::create_directories(TempDir());
    RunCommand({"sync"});
    CopyLoopBench b(SourceDir(), DestDir(), Fill);
    CopyRunDatabase& db = b.db;
    ZipOutputRun zipRun;
    zipRun.tempDirectory = DriveForm(TempDir()) + "\\";
    zipRun.protect = protect;
    BackupPasswordManager passwords(nullptr, EncodeStoredPassword("Tr0ub4dor&3", TRUE));
    ZipOutput zip(b.app, db, b.job.retryList, zipRun, &passwords);
    b.run.zip = &zip;
    CopyLoop loop(b.app, db, b.job.retryList, b.space, b.run);
    int error = 0;
    state.ResumeTiming();
    loop.CopyFiles(&error);
    state.PauseTiming();
    if (error != 0 || db.Counts().filesCopied != kFolders * kFilesPerFolder) state.SkipWithError("ZIP run failed");
    db.Control().Close();
    state.counters["parts"] = zipRun.partNumber + 1;
    state.counters["MB"] = static_cast<double>(zipRun.bytesWritten) / 1e6;
    state.ResumeTiming();
  }
  fs::remove_all(DestDir());
  fs::remove_all(TempDir());
}
BENCHMARK(BM_ZipOutput)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_ZipTool(benchmark::State& state) {
  Prepare();
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(DestDir());
    fs::create_directories(DestDir());
    RunCommand({"sync"});
    state.ResumeTiming();
    if (RunCommand({"zip", "-r", "-q", "-6", DestDir() + "/out.zip", "."}, SourceDir()) != 0)
      state.SkipWithError("zip failed");
    state.PauseTiming();
    state.counters["MB"] = static_cast<double>(fs::file_size(DestDir() + "/out.zip")) / 1e6;
    state.ResumeTiming();
  }
  fs::remove_all(DestDir());
}
BENCHMARK(BM_ZipTool)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
