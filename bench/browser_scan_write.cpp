// The browser's scan and database writer:
//   - writing back the 8 quarterly parts of 100,000 files with 10 versions each, against the
//     copy pipeline's writer writing the same parts (target: at most 1.2 times its time);
//   - scanning control files (date directories without a database, the database written from
//     them included): time per control-file line (target: at most 2 us), and 200 date
//     directories against 100 (target: at most 2.2 times), for incremental runs and for full
//     runs of a rotating tenth of the files (there the database itself grows faster).
// Run by hand: build with -DTALVO_BENCH=ON, then build/bench/bench_browser_scan_write.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bench_support.h"
#include "browser/presence_passes.h"
#include "browser_bench_index.h"
#include "browser/database_reader.h"
#include "browser/database_writer.h"
#include "browser/index_scanner.h"
#include "catalog/database_names.h"
#include "pipeline/copy_run_database.h"
#include "pipeline/record_lines.h"
#include "settings/source_path_record.h"

namespace {

using namespace browser_bench;
constexpr int kPool = 20000;  // files the control files of the scan benchmark take turns on

void BM_PipelineWritesEightParts(benchmark::State& state) {
  CopyRunDatabase db;
  Fill(db);
  const std::string dir = Folder("pipeline");
  for (auto _ : state)
    for (int p = kLastPart; p >= kFirstPart; --p)
      if (!db.WriteDataBase(DriveForm(dir + "/" + MakeDataBaseFileName(p).str()), p)) state.SkipWithError("write failed");
  state.counters["versions"] = kFiles * kVersions;
}
BENCHMARK(BM_PipelineWritesEightParts)->Unit(benchmark::kMillisecond)->Iterations(3);

// The parts the pipeline wrote, read into the index, written back by the browser's writer.
void BM_BrowserRewritesEightParts(benchmark::State& state) {
  const std::string source = Folder("pipeline");
  const std::string dir = Folder("browser");
  for (int p = kFirstPart; p <= kLastPart; ++p) {
    const std::string name = MakeDataBaseFileName(p).str();
    std::filesystem::copy_file(source + "/" + name, dir + "/" + name, std::filesystem::copy_options::overwrite_existing);
  }
  SourcePathRecord job;
  job.SourcePath = "C:\\Data";
  job.DestPath = DriveForm(dir);
  BrowserHost host;
  BrowserState browser{host};
  browser.FixedToday = DaysFromCivil(2004, 9, 20);
  HeadlessBrowserUi ui;
  VersionIndex index;
  DatabaseWriter writer{index, browser, ui};
  auto made = std::make_unique<SourcePathIndexRecord>();
  made->DataBaseDir = job.DestPath;
  made->Job = &job;
  SourcePathIndexRecord* node = made.get();
  const uint16_t ref = index.Edit().AddDataBaseNode(std::move(made));
  for (int p = kLastPart; p >= kFirstPart; --p) {
    CInFile in;
    if (!in.Init(DriveForm(dir + "/" + MakeDataBaseFileName(p).str()))) std::abort();
    ReaderContext ctx;
    ctx.Node = ref;
    LoadDataBase(index, in, ctx, MyCString(), p == kLastPart);
    in.Close();
  }
  browser.ScannedFirstPart = kFirstPart;
  browser.ScannedLastPart = kLastPart;
  index.Edit().Presence().RecomputeAllPresenceRanges();
  for (auto _ : state)
    if (!writer.WriteDatabaseFile(node, kFirstPart, kLastPart, 0)) state.SkipWithError("write failed");
  state.counters["versions"] = static_cast<double>(index.Read().VersionCount());
  long long bytes = 0, same = 0;
  for (int p = kFirstPart; p <= kLastPart; ++p) {
    const std::string name = MakeDataBaseFileName(p).str();
    bytes += static_cast<long long>(std::filesystem::file_size(dir + "/" + name));
    same += std::filesystem::file_size(dir + "/" + name) == std::filesystem::file_size(source + "/" + name);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["parts_of_equal_size"] = static_cast<double>(same);
}
BENCHMARK(BM_BrowserRewritesEightParts)->Unit(benchmark::kMillisecond)->Iterations(3);

constexpr int kCopiedPerRun = 2000;  // files each run copies, taken in turn from the pool

// The day of run `run`: one every three days from 2 January 2004.
DateValue RunDate(int run) {
  const CivilDate c = CivilFromDays(DaysFromCivil(2004, 1, 2) + 3 * run);
  return DateValue(c.year, c.month, c.day);
}

// The control file of run `run` as the pipeline writes it. The run copies kCopiedPerRun files of
// the pool (taken in turn, so a file is copied every tenth run). An incremental run lists every
// file of the pool, the others as present with the time of their last copy; a full run lists
// only what it copied, as when the rest of the source had gone.
void WriteControlFile(const MyCString& dateDir, int run, bool incremental) {
  const DateValue date = RunDate(run);
  CopyRunDatabase db;
  db.Job().sourcePath = "C:\\Data";
  db.Run().runStart = TimeValue(date.GetYear(), date.GetMonth(), date.GetDay(), 21, 0, 0, -1);
  db.Run().backupDate = date;
  db.Run().copyDate = date;
  db.Roots().Add(MyCString("C:\\Data"));
  db.WriteControlFile(dateDir);
  constexpr int kTurns = kPool / kCopiedPerRun;
  const int first = run % kTurns * kCopiedPerRun;
  char name[64];
  for (int n = incremental ? 0 : first; n < (incremental ? kPool : first + kCopiedPerRun); ++n) {
    // The run that copied the file last (this one, or the one before that took its turn).
    const int turn = n / kCopiedPerRun;
    const int lastCopy = run - ((run - turn) % kTurns + kTurns) % kTurns;
    const DateValue changed = lastCopy >= 0 ? RunDate(lastCopy) : DateValue(2003, 12, 1);
    std::snprintf(name, sizeof name, "C:\\Data\\d%03d\\file%06d.txt", n / 100, n);
    FileRecord* r = db.Files().NewRecord(MyCString(name), 0, 1000 + n);
    r->crc = static_cast<DWORD>(n) * 2654435761u;
    r->lastWrite = TimeValue(changed.GetYear(), changed.GetMonth(), changed.GetDay(), 12, 0, 0, -1);
    r->flags = lastCopy == run ? FR_FOUND | FR_COPIED : FR_FOUND;
    db.WriteControlFileLine(r);
  }
  if (!db.Control().Patch(-1, 100) || !db.Control().Close()) std::abort();
}

// A destination of `dirs` date directories whose control files are read without a database (the
// database the scan writes is removed before each scan).
void ScanDateDirectories(benchmark::State& state, int dirs, bool incremental) {
  const std::string dest = Folder(std::string(incremental ? "incremental" : "full") + std::to_string(dirs));
  for (int d = 0; d < dirs; ++d) {
    const DateValue date = RunDate(d);
    char name[16];
    std::snprintf(name, sizeof name, "%04d-%02d-%02d", date.GetYear(), date.GetMonth(), date.GetDay());
    std::filesystem::create_directories(dest + "/" + name);
    WriteControlFile(DriveForm(dest + "/" + name), d, incremental);
  }
  SourcePathRecord job;
  job.SourcePath = "C:\\Data";
  job.DestPath = DriveForm(dest);
  struct Host : BrowserHost {
    std::vector<SourcePathRecord*> Jobs() override { return {job}; }
    bool IsCopyRunning() override { return false; }
    bool StartedAtLogon() override { return false; }
    void ClearStartedAtLogon() override {}
    SourcePathRecord* job = nullptr;
  } host;
  host.job = &job;
  size_t versions = 0;
  auto removeDatabase = [&] {
    for (const auto& e : std::filesystem::directory_iterator(dest))
      if (e.is_regular_file()) std::filesystem::remove(e.path());
  };
  for (auto _ : state) {
    state.PauseTiming();
    removeDatabase();
    BrowserState browser{host};
    browser.FixedToday = DaysFromCivil(2006, 1, 10);
    HeadlessBrowserUi ui;
    VersionIndex index;
    DatabaseWriter writer{index, browser, ui};
    IndexScanner scanner{index, browser, ui, writer};
    scanner.FirstScan = false;
    browser.RequestedFirstPart = 0;
    state.ResumeTiming();
    scanner.ScanIntern();
    state.PauseTiming();
    versions = index.Read().VersionCount();
    state.ResumeTiming();
  }
  double bytes = 0;
  for (const auto& e : std::filesystem::directory_iterator(dest))
    if (e.is_regular_file()) bytes += static_cast<double>(e.file_size());
  const int lines = incremental ? kPool : kCopiedPerRun;
  state.counters["dirs"] = dirs;
  state.counters["versions"] = static_cast<double>(versions);
  state.counters["database_MB"] = bytes / 1e6;
  state.counters["us_per_line"] = benchmark::Counter(static_cast<double>(dirs) * lines * 1e-6,
                                                     benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Incremental runs: a file's presence is one range, the database grows with the versions.
void BM_ScanIncrementalRuns_100Dirs(benchmark::State& state) { ScanDateDirectories(state, 100, true); }
void BM_ScanIncrementalRuns_200Dirs(benchmark::State& state) { ScanDateDirectories(state, 200, true); }
// Full runs of a tenth of the files each: a file is missing from nine runs in ten, so its presence
// has a gap at every run, and each part of the database repeats that whole history on the file's
// line; the database grows with the square of the runs.
void BM_ScanFullRuns_100Dirs(benchmark::State& state) { ScanDateDirectories(state, 100, false); }
void BM_ScanFullRuns_200Dirs(benchmark::State& state) { ScanDateDirectories(state, 200, false); }
BENCHMARK(BM_ScanIncrementalRuns_100Dirs)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ScanIncrementalRuns_200Dirs)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ScanFullRuns_100Dirs)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ScanFullRuns_200Dirs)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
