// Reading (and writing) a database part of 1,000,000 file versions: 250,000 files of four
// versions each in directories of 100 files, three levels deep. Peak memory is the process's
// maxrss, reported after each step.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "pipeline/copy_run_database.h"
#include "pipeline/record_lines.h"

namespace {

constexpr int kFiles = 250000;
constexpr int kVersionsPerFile = 4;

long MaxRssKB() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

const std::string& PartPath() {
  static std::string path = [] {
    std::string dir = (std::filesystem::temp_directory_path() / "talvo-bench-db-XXXXXX").string();
    if (!mkdtemp(dir.data())) std::abort();
    return dir + "/ChronarkData-04-1.dat";
  }();
  return path;
}

void Fill(CopyRunDatabase& db) {
  db.Job().sourcePath = "C:\\Data";
  db.Run().runStart = TimeValue(2004, 3, 15, 21, 30, 5, -1);
  db.Run().backupDate = DateValue(2004, 3, 15);
  db.Run().copyDate = db.Run().backupDate;
  db.Job().lastCopyDoneDate = DateValue(2004, 3, 14);
  db.Run().currentPart = 5;
  db.Roots().Add(MyCString("C:\\Data"));
  char name[96];
  for (int i = 0; i < kFiles; ++i) {
    int dir = i / 100;
    snprintf(name, sizeof name, "C:\\Data\\d%02d\\e%02d\\f%02d\\file%06d.txt", dir / 10000 % 100, dir / 100 % 100, dir % 100, i);
    FileRecord* r = db.Files().NewRecord(MyCString(name), 0, 1000 + i);
    r->crc = static_cast<DWORD>(i) * 2654435761u;
    r->flags = FR_FOUND;
    r->SetPresenceHistory(MyCString("?040101-040314"));
    for (int v = 0; v < kVersionsPerFile; ++v) {
      VersionRecord* version = NewVersionRecord(r->GetPool());
      version->fileTime = TimeValue(2004, 1 + v, 10, 12, 0, 0, -1);
      version->backupDate = DateValue(2004, 1 + v / 2, 11 + v);
      r->AddVersion(version);
    }
  }
}

void EnsurePart() {
  // Written by a child, so the reader's peak memory is its own.
  static bool done = [] {
    PartPath();  // the folder is made here, not in the child
    pid_t child = fork();
    if (child == 0) {
      CopyRunDatabase db;
      Fill(db);
      _exit(db.WriteDataBase(MyCString(PartPath().c_str()), 5) ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
    return true;
  }();
  (void)done;
}

void BM_WriteDatabase(benchmark::State& state) {
  CopyRunDatabase db;
  Fill(db);
  for (auto _ : state) benchmark::DoNotOptimize(db.WriteDataBase(MyCString(PartPath().c_str()), 5));
  state.counters["versions"] = kFiles * kVersionsPerFile;
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(PartPath()));
}

void ReadOnce(bool tree, benchmark::State& state) {
  EnsurePart();
  long before = MaxRssKB();
  size_t versions = 0;
  double poolBytes = 0;
  for (auto _ : state) {
    auto db = std::make_unique<CopyRunDatabase>();
    std::unique_ptr<PathNodeRecord> root;
    if (tree) {
      root = std::make_unique<PathNodeRecord>(nullptr);
      root->path = "C:\\Data\\";
    }
    db->Roots().Add(MyCString("C:\\Data"), root.get());
    db->Reader().File().Init(MyCString(PartPath().c_str()));
    db->ReadDataBase(5, 1, 0);
    versions = 0;
    for (int i = 0; i < db->Files().Count(); ++i)
      versions += static_cast<size_t>(db->Files().At(i)->GetVersionCount());
    // The records lie in the list's chunks, their texts and versions in its pool.
    poolBytes = static_cast<double>(sizeof(FileRecord)) * db->Files().Count();
    for (const BlockPool* p = db->Files().Pool(); p; p = p->GetNextPool()) poolBytes += p->GetUsed();
    db->Reader().File().Close();
  }
  state.counters["versions_read"] = static_cast<double>(versions);
  state.counters["maxrss_MB"] = MaxRssKB() / 1024.0;
  state.counters["maxrss_growth_MB"] = (MaxRssKB() - before) / 1024.0;
  // Memory per version: the growth of the peak (meaningful in the first benchmark, before the
  // process held such records), and the run pool's share of it.
  state.counters["bytes_per_version"] = (MaxRssKB() - before) * 1024.0 / static_cast<double>(versions);
  state.counters["pool_bytes_per_version"] = poolBytes / static_cast<double>(versions);
}

void BM_ReadDatabaseFlat(benchmark::State& state) { ReadOnce(false, state); }
void BM_ReadDatabaseTree(benchmark::State& state) { ReadOnce(true, state); }

}  // namespace

// Reading first, so the maxrss figures are not those of the writer's records.
BENCHMARK(BM_ReadDatabaseFlat)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadDatabaseTree)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WriteDatabase)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
