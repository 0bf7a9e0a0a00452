// The browser's scan and database writer:
//   - writing back the 8 quarterly parts of 100,000 files with 10 versions each, against the
//     copy pipeline's writer writing the same parts (target: at most 1.2 times its time);
//   - scanning control files (date directories without a database): time per control-file line
//     (target: at most 2 us), and 200 date directories against 100 (target: at most 2.2 times).
// Run by hand: build with -DTALVO_BENCH=ON, then build/bench/bench_browser_scan_write.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bench_support.h"
#include "browser/database_reader.h"
#include "browser/database_writer.h"
#include "browser/index_scanner.h"
#include "catalog/database_names.h"
#include "pipeline/backup_database.h"
#include "pipeline/record_lines.h"
#include "settings/source_path_record.h"

namespace {

constexpr int kFiles = 100000;
constexpr int kVersions = 10;
constexpr int kFirstPart = 0;  // October to December 2002
constexpr int kLastPart = 7;   // July to September 2004, today's
constexpr int kPool = 20000;   // files the control files of the scan benchmark take turns on

std::string Folder(const std::string& name) {
  const std::string dir = BenchFolder() + "/talvo-bench-browser/" + name;
  std::filesystem::create_directories(dir);
  return dir;
}

// The first day of part p (quarters from October 2002).
DayNumber PartStart(int p) {
  const int month = 9 + 3 * p;  // months since January 2002, from 0
  return DaysFromCivil(2002 + month / 12, month % 12 + 1, 1);
}

// 100,000 files in folders of 100, each with 10 versions spread over the 8 parts.
void Fill(CopyRunDatabase& db) {
  db.sourcePath = "C:\\Data";
  db.runStart = TimeValue(2004, 9, 20, 21, 30, 5, -1);
  db.backupDate = DateValue(2004, 9, 20);
  db.copyDate = db.backupDate;
  db.lastCopyDoneDate = DateValue(2004, 9, 19);
  db.currentPart = kLastPart;
  db.sourceRoots = {MyCString("C:\\Data")};
  db.rootNodes = {nullptr};
  char name[96];
  for (int i = 0; i < kFiles; ++i) {
    const int dir = i / 100;
    std::snprintf(name, sizeof name, "C:\\Data\\d%02d\\e%02d\\file%06d.txt", dir / 100 % 100, dir % 100, i);
    FileRecord* r = db.NewRecord(MyCString(name), 0, 1000 + i);
    r->crc = static_cast<DWORD>(i) * 2654435761u;
    r->flags = FR_FOUND;
    MakePooledString(MyCString("?021001-040920"), &r->presenceHistory, r->GetPool());
    for (int v = 0; v < kVersions; ++v) {
      VersionRecord* version = NewVersionRecord(r->GetPool());
      version->owner = r;
      version->state = VS_STORED;
      const int part = v * (kLastPart + 1) / kVersions;
      const CivilDate day = CivilFromDays(PartStart(part) + 5 + v % 2 * 20);
      version->backupDate = DateValue(day.year, day.month, day.day);
      version->fileTime = TimeValue(day.year, day.month, day.day, 12, 0, 0, -1);
      r->versions.Add(version);
    }
  }
}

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
  index.Edit().RecomputeAllPresenceRanges();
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

// The control file of a run that stored `lines` files (from number `first` on, of a pool of
// `pool` files), as the pipeline writes it: two lines per file.
void WriteControlFile(const MyCString& dateDir, const DateValue& date, int lines, int first, int pool) {
  CopyRunDatabase run;
  run.sourcePath = "C:\\Data";
  run.runStart = TimeValue(date.GetYear(), date.GetMonth(), date.GetDay(), 21, 0, 0, -1);
  run.backupDate = date;
  run.copyDate = date;
  run.sourceRoots = {MyCString("C:\\Data")};
  run.rootNodes = {nullptr};
  run.WriteControlFile(dateDir);
  char name[64];
  for (int i = 0; i < lines; ++i) {
    const int n = (first + i) % pool;
    std::snprintf(name, sizeof name, "C:\\Data\\d%03d\\file%06d.txt", n / 100, n);
    FileRecord* r = run.NewRecord(MyCString(name), 0, 1000 + i);
    r->crc = static_cast<DWORD>(i) * 2654435761u;
    r->flags = FR_FOUND | FR_COPIED;
    VersionRecord* version = NewVersionRecord(r->GetPool());
    version->owner = r;
    version->state = VS_STORED;
    version->backupDate = date;
    version->fileTime = TimeValue(date.GetYear(), date.GetMonth(), date.GetDay(), 12, 0, 0, -1);
    r->versions.Add(version);
    run.WriteControlFileLine(r);
  }
  if (!run.PatchControlFile(-1, 100) || !run.controlFile->Close()) std::abort();
  run.controlFile.reset();
}

// A destination of `dirs` date directories (one every three days from January 2004), each with
// a control file of `lines` files taken in turn from a pool of kPool (so a file has a version in
// every tenth directory), scanned without a database (the database it writes is
// removed before each scan).
void ScanDateDirectories(benchmark::State& state, int dirs, int lines) {
  const std::string dest = Folder("dest" + std::to_string(dirs));
  DayNumber day = DaysFromCivil(2004, 1, 2);
  for (int d = 0; d < dirs; ++d, day += 3) {
    const CivilDate c = CivilFromDays(day);
    char date[16];
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", c.year, c.month, c.day);
    std::filesystem::create_directories(dest + "/" + date);
    WriteControlFile(DriveForm(dest + "/" + date), DateValue(c.year, c.month, c.day), lines, d * lines, kPool);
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
  for (auto _ : state) {
    state.PauseTiming();
    for (const auto& e : std::filesystem::directory_iterator(dest))
      if (e.is_regular_file()) std::filesystem::remove(e.path());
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
  state.counters["dirs"] = dirs;
  state.counters["versions"] = static_cast<double>(versions);
  state.counters["us_per_line"] = benchmark::Counter(static_cast<double>(dirs) * lines * 2 * 1e-6,
                                                     benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ScanControlFiles_100Dirs(benchmark::State& state) { ScanDateDirectories(state, 100, 2000); }
void BM_ScanControlFiles_200Dirs(benchmark::State& state) { ScanDateDirectories(state, 200, 2000); }
BENCHMARK(BM_ScanControlFiles_100Dirs)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ScanControlFiles_200Dirs)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
