// Archiving a backup destination of date directories (1 GiB by default, $TALVO_BENCH_MB) to a
// local folder, against `cp -a` of the same tree; each followed by one `sync`, so both pay for
// writing their data out. All days are archived without marking, so the figure is the copy
// engine's own (tree walk, size checks, buffered copies, label file, result log).
// Run by hand: build with -DTALVO_BENCH=ON, then build/bench/bench_archiving
// (files under $TALVO_BENCH_DIR, else /tmp).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "archiving/archiving_engine.h"
#include "bench_support.h"
#include "settings/app_context.h"
#include "settings/registry_access.h"
#include "settings/source_path_record.h"

namespace fs = std::filesystem;

namespace {

constexpr int kDays = 8;
constexpr int kFileKB = 128;

std::string Root() {
  static const std::string root = [] {
    std::string d = BenchFolder() + "/talvo-bench-archiving-XXXXXX";
    if (!mkdtemp(d.data())) std::abort();
    ::setenv("TALVO_HKCU_DB", (d + "/hkcu.db").c_str(), 1);
    ::setenv("TALVO_HKLM_DB", (d + "/hklm.db").c_str(), 1);
    return d;
  }();
  return root;
}

long long TotalMB() {
  const char* mb = std::getenv("TALVO_BENCH_MB");
  return mb && *mb ? std::atoll(mb) : 1024;
}

// kDays date directories of 128 kB files, 100 to a folder.
void WriteDestination() {
  static bool done = false;
  if (done) return;
  done = true;
  const long long filesPerDay = TotalMB() * 1024 / kFileKB / kDays;
  const std::string content(kFileKB * 1024, 'x');
  for (int d = 0; d < kDays; ++d) {
    const std::string day = Root() + "/dest/Job/2024-05-1" + std::to_string(d);
    for (long long i = 0; i < filesPerDay; ++i) {
      const std::string dir = day + "/d" + std::to_string(i / 100);
      fs::create_directories(dir);
      std::ofstream(dir + "/f" + std::to_string(i) + ".dat", std::ios::binary) << content;
    }
  }
  fs::create_directories(Root() + "/logs");
  fs::create_directories(Root() + "/tmp");
  App().parSet = 0;
  WriteParSetRegistryString(0, "Settings", "GenLogPath", DriveForm(Root() + "/logs"), FALSE);
  WriteParSetRegistryString(0, "Settings", "TempDirPath", DriveForm(Root() + "/tmp") + "\\", FALSE);
  RunCommand({"sync"});
}

// No primary-backup lines, no window: every day is archived.
class NoBrowser : public archiving::ArchiveBrowser {
 public:
  CStringList* PrimaryBackupLines(const MyCString&) override { return nullptr; }
  int LastMediumIndex() override { return 0; }
  void RecordArchivedDay(SourcePathRecord&, const TimeValue&, const CHashStringList*, const IntArray*) override {}
  void RegisterArchivedMedium(std::unique_ptr<ArchiveMediumRecord>, const std::vector<archiving::ArchivedJob>&) override {}
};

void BM_ArchiveToFolder(benchmark::State& state) {
  WriteDestination();
  SourcePathRecord job;
  job.SourcePath = "C:\\Data";
  job.DestPath = DriveForm(Root() + "/dest/Job") + "\\";
  for (auto _ : state) {
    fs::remove_all(Root() + "/medium");
    archiving::ArchivingOptions o;
    o.destination = DriveForm(Root() + "/medium");
    o.genFlags = archiving::kGenAllDays | archiving::kGenNoMarking;
    o.oneMedium = false;
    archiving::HeadlessArchiveUi ui;
    NoBrowser browser;
    archiving::ArchivingEngine engine(o, {&job}, ui, browser);
    engine.SetMediumComment("Bench");
    if (engine.RunHere(true) != archiving::StartResult::Started || engine.ErrorAbort()) {
      state.SkipWithError("archiving run failed");
      break;
    }
    RunCommand({"sync"});
    state.counters["files"] = engine.FilesArchived();
  }
  state.SetBytesProcessed(state.iterations() * TotalMB() * 1048576);
}

void BM_CpA(benchmark::State& state) {
  WriteDestination();
  for (auto _ : state) {
    fs::remove_all(Root() + "/copy");
    if (RunCommand({"cp", "-a", Root() + "/dest/Job", Root() + "/copy"}) != 0) {
      state.SkipWithError("cp failed");
      break;
    }
    RunCommand({"sync"});
  }
  state.SetBytesProcessed(state.iterations() * TotalMB() * 1048576);
}

BENCHMARK(BM_ArchiveToFolder)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_CpA)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  fs::remove_all(Root());
  return 0;
}
