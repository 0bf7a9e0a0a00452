// Whole backup runs of the real copy program (build/bin/ChronoCopy) on a tree of small files
// (BACKUP_BENCH_FILES, default 100,000, in folders of 1,000 files of 100 to 300 bytes):
//   UnchangedRun   a run that finds nothing changed, against `rsync -a` to an up-to-date copy
//   FirstRun       the first run into an empty destination, against `cp -a` (and `cp -a` with
//                  `sync -f`, since the copy program makes its copies durable)
// The files, the destinations and the registry store of the runs live in $TALVO_BENCH_DIR
// (default /tmp)/talvo-bench-run and are removed at the end, unless BACKUP_BENCH_KEEP is set.
// BACKUP_BENCH_WRAP (words split at blanks, e.g. "strace -c -f -o /tmp/run.txt") is put before
// every run of the copy program, to look into a run with a tracer or profiler.
#include <benchmark/benchmark.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "settings/registry_access.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFilesPerFolder = 1000;

std::string Dir() { return BenchFolder() + "/talvo-bench-run"; }
std::string Source() { return Dir() + "/src"; }

int FileCount() {
  const char* n = std::getenv("BACKUP_BENCH_FILES");
  return n && *n ? std::atoi(n) : 100000;
}

std::string CopyProgram() {
  return (fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin/ChronoCopy").string();
}

MyCString App0(const std::string& rest) { return MyCString("Software\\Talvo\\Chronoarchive\\") + rest.c_str(); }

// The run's own registry files and folders, and one job from the source to `dest`.
void SetUpJob(const std::string& dest) {
  static bool environment = [] {
    IsolateRunEnvironment(Dir());
    return true;
  }();
  (void)environment;
  DeleteRegistryKeyTree(HKEY_CURRENT_USER, App0("Path000"));
  WriteRegistryString(HKEY_CURRENT_USER, App0("Path000\\SourcePath"), DriveForm(Source()) + "\\");
  WriteRegistryString(HKEY_CURRENT_USER, App0("Path000\\DestPath"), DriveForm(dest) + "\\");
  WriteRegistryInt(HKEY_CURRENT_USER, App0("Path000\\Flags"), 0);
  WriteRegistryInt(HKEY_CURRENT_USER, App0("Settings\\DateRule"), 0);
  WriteRegistryString(HKEY_CURRENT_USER, App0("Settings\\DayChangeTime"), "00:00:00");
  WriteRegistryString(HKEY_CURRENT_USER, App0("Settings\\Testdatum"), "2026-03-10");
}

void MakeSource() {
  static bool done = [] {
    fs::remove_all(Dir());
    std::mt19937 gen(7);
    std::string data(300, 'x');
    for (char& c : data) c = static_cast<char>('a' + gen() % 26);
    const int n = FileCount();
    for (int i = 0; i < n; ++i) {
      const std::string folder = Source() + "/folder" + std::to_string(i / kFilesPerFolder);
      if (i % kFilesPerFolder == 0) fs::create_directories(folder);
      std::ofstream(folder + "/file" + std::to_string(i) + ".txt", std::ios::binary)
          .write(data.data(), static_cast<std::streamsize>(100 + gen() % 201));
    }
    RunCommand({"sync"});
    return true;
  }();
  (void)done;
}

double Seconds(const std::function<void()>& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::vector<std::string> Wrapper() {
  std::vector<std::string> words;
  const char* w = std::getenv("BACKUP_BENCH_WRAP");
  std::istringstream in(w ? w : "");
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

void RunCopy(benchmark::State& state) {
  std::vector<std::string> command = Wrapper();
  command.push_back(CopyProgram());
  command.push_back("/V");
  if (RunCommand(command) != 0) state.SkipWithError("ChronoCopy failed");
}

void UnchangedRun(benchmark::State& state) {
  MakeSource();
  const std::string dest = Dir() + "/dest-unchanged";
  SetUpJob(dest);
  if (!fs::exists(dest)) RunCopy(state);
  for (auto _ : state) state.SetIterationTime(Seconds([&] { RunCopy(state); }));
  state.counters["files"] = FileCount();
}

void RsyncUpToDate(benchmark::State& state) {
  MakeSource();
  const std::string copy = Dir() + "/rsync-copy";
  RunCommand({"rsync", "-a", Source() + "/", copy + "/"});
  for (auto _ : state) state.SetIterationTime(Seconds([&] { RunCommand({"rsync", "-a", Source() + "/", copy + "/"}); }));
}

void FirstRun(benchmark::State& state) {
  MakeSource();
  const std::string dest = Dir() + "/dest-first";
  for (auto _ : state) {
    fs::remove_all(dest);
    SetUpJob(dest);
    RunCommand({"sync", "-f", Dir()});
    state.SetIterationTime(Seconds([&] { RunCopy(state); }));
  }
  state.counters["files"] = FileCount();
}

void CpA(benchmark::State& state, bool sync) {
  MakeSource();
  const std::string copy = Dir() + "/cp-copy";
  for (auto _ : state) {
    fs::remove_all(copy);
    RunCommand({"sync", "-f", Dir()});
    state.SetIterationTime(Seconds([&] {
      RunCommand({"cp", "-a", Source(), copy});
      if (sync) RunCommand({"sync", "-f", copy});
    }));
  }
}

BENCHMARK(UnchangedRun)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(RsyncUpToDate)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(FirstRun)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(CpA, plain, false)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(CpA, then_sync, true)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (!std::getenv("BACKUP_BENCH_KEEP")) fs::remove_all(Dir());
  return 0;
}
