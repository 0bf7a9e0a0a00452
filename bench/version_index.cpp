// The browser's version index at 1,000,000 versions:
//   - reading one part of 250,000 files with 4 versions each, and 8 parts of 100,000 files
//     with 10 versions in all (newest part first, as the scan reads them); time and resident
//     bytes per version;
//   - a file's versions by path; the version on a date for every file of a 10,000-file folder;
//   - each whole-index pass, with the backup dates doubled in a second run (the time should
//     at most double).
// Run by hand: build with -DTALVO_BENCH=ON, then build/bench/bench_version_index.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "browser/database_reader.h"
#include "browser/maintenance_passes.h"
#include "browser/presence_passes.h"
#include "browser/version_index.h"
#include "settings/source_path_record.h"

namespace {

// Bytes the heap has handed out (small blocks and mapped ones): what the index holds once its
// reader's staging is freed. Resident pages may stay with the allocator after a free, so the
// process's resident size cannot tell the index's own share in a repeated run.
double HeapBytes() {
  const struct mallinfo2 m = mallinfo2();
  return static_cast<double>(m.uordblks + m.hblkhd);
}

std::string TempFolder() {
  static std::string dir = [] {
    std::string d = (std::filesystem::temp_directory_path() / "talvo-bench-index-XXXXXX").string();
    if (!mkdtemp(d.data())) std::abort();
    return d;
  }();
  return dir;
}

std::string Yymmdd(DayNumber d) {
  const CivilDate c = CivilFromDays(d);
  char b[8];
  std::snprintf(b, sizeof b, "%02d%02d%02d", c.year % 100, c.month, c.day);
  return b;
}

// A part file: `files` files in directories of 100, three levels deep; file i gets the versions
// versionsOf(i) gives (backup days), each saved the day before at 12:00.
template <class VersionsOf>
std::string WritePart(const std::string& name, int files, VersionsOf versionsOf) {
  const std::string path = TempFolder() + "/" + name;
  std::ofstream out(path, std::ios::binary);
  out << "#2 Chronoarchive Database\r\nSource Path:        C:\\Data\r\n# External Media:\r\n#\r\n#\r\n"
         "# Primary Backups:\r\n# Copy Runs:\r\n# Files:\r\n*C:\\Data\r\n";
  std::string line;
  for (int i = 0; i < files; ++i) {
    const int dir = i / 100;
    char head[96];
    if (i % 100 == 0)
      std::snprintf(head, sizeof head, "0d%02d\\e%02d\\f%02d\\file%06d.txt", dir / 10000 % 100, dir / 100 % 100, dir % 100, i);
    else
      std::snprintf(head, sizeof head, "3file%06d.txt", i);
    line = head;
    line += "||" + std::to_string(10000000 + i) + "," + std::to_string(1000 + i);
    DayNumber first = 0, last = 0;
    for (DayNumber d : versionsOf(i)) {
      line += "|*" + Yymmdd(d - 1) + ":1200>" + Yymmdd(d);
      if (!first) first = d;
      last = d;
    }
    line += "?" + Yymmdd(first) + "-" + Yymmdd(last) + "\r\n";
    out << line;
  }
  out << "# <EOF>\r\n";
  return "Z:" + path;
}

void Load(VersionIndex& index, const std::string& path, bool current) {
  for (char& c : const_cast<std::string&>(path))
    if (c == '/') c = '\\';
  CInFile in;
  if (!in.Init(MyCString(path.c_str()))) std::abort();
  ReaderContext ctx;
  ctx.Node = 1;
  LoadDataBase(index, in, ctx, "", current);
  in.Close();
}

void AddNode(VersionIndex& index, int fullEvery, DayNumber first, int days) {
  auto node = std::make_unique<SourcePathIndexRecord>();
  node->SourcePaths.AddTail("C:\\Data");
  for (int d = 0; d < days; d += fullEvery) node->FullBackupDates.InsertSorted(TimeValue(DateFromDay(first + d)));
  index.Edit().AddDataBaseNode(std::move(node));
}

const DayNumber kFirst = DaysFromCivil(2004, 1, 1);

// ---- Indexing

void BM_IndexOnePart_250kFilesX4(benchmark::State& state) {
  static const std::string part = WritePart("one.dat", 250000, [](int i) {
    return std::vector<DayNumber>{kFirst + i % 7, kFirst + 20 + i % 5, kFirst + 40 + i % 3, kFirst + 80};
  });
  for (auto _ : state) {
    state.PauseTiming();
    auto index = std::make_unique<VersionIndex>();
    AddNode(*index, 30, kFirst, 90);
    const double before = HeapBytes();
    state.ResumeTiming();
    Load(*index, part, true);
    state.PauseTiming();
    state.counters["versions"] = static_cast<double>(index->Read().VersionCount());
    state.counters["bytes_per_version"] =
        (HeapBytes() - before) / static_cast<double>(index->Read().VersionCount());
    index.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_IndexOnePart_250kFilesX4)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_IndexEightParts_100kFilesX10(benchmark::State& state) {
  // Part p (0 = oldest) holds the versions of its quarter: 2 in parts 0 and 4, 1 in the others.
  static const std::vector<std::string> parts = [] {
    std::vector<std::string> list;
    for (int p = 0; p < 8; ++p)
      list.push_back(WritePart("part" + std::to_string(p) + ".dat", 100000, [p](int i) {
        const DayNumber start = kFirst + p * 91 + i % 11;
        return p % 4 == 0 ? std::vector<DayNumber>{start, start + 40} : std::vector<DayNumber>{start};
      }));
    return list;
  }();
  for (auto _ : state) {
    state.PauseTiming();
    auto index = std::make_unique<VersionIndex>();
    AddNode(*index, 30, kFirst, 8 * 91);
    const double before = HeapBytes();
    state.ResumeTiming();
    for (int p = 7; p >= 0; --p) Load(*index, parts[static_cast<size_t>(p)], p == 7);
    state.PauseTiming();
    state.counters["versions"] = static_cast<double>(index->Read().VersionCount());
    state.counters["bytes_per_version"] =
        (HeapBytes() - before) / static_cast<double>(index->Read().VersionCount());
    index.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_IndexEightParts_100kFilesX10)->Unit(benchmark::kMillisecond)->Iterations(3);

// ---- Queries and passes on an index built in memory: 250,000 files x 4 versions, the backup
// dates drawn from `days` days.

std::unique_ptr<VersionIndex> BuildIndex(int days) {
  auto index = std::make_unique<VersionIndex>();
  AddNode(*index, 8, kFirst, days);
  IndexEditor ed = index->Edit();
  const DirId root = ed.FindOrCreateRoot("C:\\Data");
  std::mt19937 random(1);
  char name[32];
  for (int i = 0; i < 250000; ++i) {
    const int d = i / 10000;  // 25 folders of 10,000 files
    const DirId dir = ed.FindOrCreateDirNode(ed.FindOrCreateDirNode(root, "d" + std::to_string(d % 5)), "e" + std::to_string(d));
    std::snprintf(name, sizeof name, "file%06d.txt", i);
    const FileId f = ed.FindOrCreateFileNode(dir, name);
    std::vector<DayNumber> backups;
    for (int v = 0; v < 4; ++v) backups.push_back(kFirst + static_cast<int>(random() % static_cast<unsigned>(days)));
    std::sort(backups.begin(), backups.end());
    for (DayNumber b : backups) {
      CIndexVersion version;
      version.File = f;
      version.Medium = 0;
      version.ZipPart = -1;
      version.BackupDate = b;
      version.SaveTime = (b - 1) * 1440 + 720;
      version.DataBaseNode = 1;
      ed.InsertVersion(f, ed.NewVersion(version));
    }
    ed.File(f).PresenceRanges = {{backups.front(), kFirst + days}};
  }
  return index;
}

void BM_VersionsOfPath(benchmark::State& state) {
  static std::unique_ptr<VersionIndex> index = BuildIndex(64);
  std::mt19937 random(2);
  char path[64];
  for (auto _ : state) {
    const int i = static_cast<int>(random() % 250000);
    std::snprintf(path, sizeof path, "C:\\Data\\d%d\\e%d\\file%06d.txt", i / 10000 % 5, i / 10000, i);
    auto versions = index->Read().VersionsOfPath(path);
    benchmark::DoNotOptimize(versions);
  }
}
BENCHMARK(BM_VersionsOfPath)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_VersionOnDateOfAFolder_10kFiles(benchmark::State& state) {
  static std::unique_ptr<VersionIndex> index = BuildIndex(64);
  const IndexReader view = index->Read();
  const DirId folder = view.Dir(view.Dir(view.Roots()[0]).SubDirs[0]).SubDirs[0];
  for (auto _ : state) {
    auto found = view.VersionsOnDate(folder, kFirst + 40);
    benchmark::DoNotOptimize(found);
  }
  state.counters["files"] = static_cast<double>(view.Dir(folder).Files.size());
}
BENCHMARK(BM_VersionOnDateOfAFolder_10kFiles)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// One pass per run, on a fresh index; the argument is the number of backup days.
template <class Pass>
void RunPass(benchmark::State& state, Pass pass) {
  for (auto _ : state) {
    state.PauseTiming();
    auto index = BuildIndex(static_cast<int>(state.range(0)));
    state.ResumeTiming();
    {
      IndexEditor ed = index->Edit();
      pass(ed);
    }
    state.PauseTiming();
    index.reset();
    state.ResumeTiming();
  }
}

void BM_PassDirectoryPresence(benchmark::State& s) { RunPass(s, [](IndexEditor& ed) { ed.Presence().RecomputeAllPresenceRanges(); }); }
void BM_PassFullBackupSplit(benchmark::State& s) {
  RunPass(s, [](IndexEditor& ed) { ed.Presence().ApplyFullBackupDates(*ed.DataBaseNode(1)); });
}
void BM_PassRepairJoin(benchmark::State& s) {
  RunPass(s, [](IndexEditor& ed) {
    SourcePathRecord job;
    job.SourcePath = "C:\\Data";
    job.Selected = 1;
    ed.Presence().RepairPresenceRanges({&job});
  });
}
void BM_PassIncrementalDates(benchmark::State& s) { RunPass(s, [](IndexEditor& ed) { ed.Maintenance().ComputeIncrementalDates(); }); }
void BM_PassRemoveDuplicates(benchmark::State& s) { RunPass(s, [](IndexEditor& ed) { ed.Maintenance().RemoveDuplicateVersions(); }); }
void BM_PassClearKeepFiles(benchmark::State& s) { RunPass(s, [](IndexEditor& ed) { ed.Maintenance().ClearVersionIndex(true, true); }); }
void BM_PassClearAll(benchmark::State& s) { RunPass(s, [](IndexEditor& ed) { ed.Maintenance().ClearVersionIndex(false, false); }); }

#define PASS(name) BENCHMARK(name)->Arg(64)->Arg(128)->Unit(benchmark::kMillisecond)->Iterations(2)
PASS(BM_PassDirectoryPresence);
PASS(BM_PassFullBackupSplit);
PASS(BM_PassRepairJoin);
PASS(BM_PassIncrementalDates);
PASS(BM_PassRemoveDuplicates);
PASS(BM_PassClearKeepFiles);
PASS(BM_PassClearAll);

}  // namespace

int main(int argc, char** argv) {
  UseLocalTimeZoneFile();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  std::filesystem::remove_all(TempFolder());
  return 0;
}
