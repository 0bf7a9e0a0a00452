// The recovery of a 10,000-file folder as of a date:
//   - from plain date directories, against `cp -a` of the stored files followed by one `sync`
//     (the recovery makes its new files durable with one syncfs of its own);
//   - from one ZIP part, against `unzip -q` followed by one `sync`;
//   - the selection of that folder's versions in an index of 1,000,000 versions.
// Run by hand: build with -DTALVO_BENCH=ON, then build/bench/bench_recovery
// (files under $TALVO_BENCH_DIR, else /tmp).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "recovery/recovery_run.h"
#include "zipfile/zip_archive_interface.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFiles = 10000;
constexpr int kFileBytes = 4096;
const DayNumber kDay = DaysFromCivil(2024, 5, 10);

std::string Root() {
  static const std::string root = [] {
    std::string d = BenchFolder() + "/talvo-bench-recovery-XXXXXX";
    if (!mkdtemp(d.data())) std::abort();
    // The benchmark's own registry files.
    ::setenv("TALVO_HKCU_DB", (d + "/hkcu.db").c_str(), 1);
    ::setenv("TALVO_HKLM_DB", (d + "/hklm.db").c_str(), 1);
    return d;
  }();
  return root;
}

std::string FileName(int i) { return "d" + std::to_string(i / 100) + "/f" + std::to_string(i) + ".dat"; }

// The stored files of one date directory (and, once, the same files in a ZIP part).
void WriteStoredFiles() {
  static bool done = false;
  if (done) return;
  done = true;
  const std::string dateDir = Root() + "/dest/2024-05-10";
  std::string content(kFileBytes, 'x');
  for (int i = 0; i < kFiles; ++i) {
    const fs::path p = dateDir + "/" + FileName(i);
    fs::create_directories(p.parent_path());
    for (int k = 0; k < kFileBytes; k += 64) content[static_cast<size_t>(k)] = static_cast<char>('a' + (i + k) % 26);
    std::ofstream(p, std::ios::binary) << content;
  }
  fs::create_directories(Root() + "/zdest/2024-05-10");
  CZipArchiveInterface zip;
  if (zip.OpenForUpdate(DriveForm(Root() + "/zdest/2024-05-10/ChronoarchiveData_000.Zip")) != 0) std::abort();
  for (int i = 0; i < kFiles; ++i) {
    std::string name = FileName(i);
    for (char& c : name)
      if (c == '/') c = '\\';
    zip.AddFile(DriveForm(dateDir + "/" + FileName(i)), MyCString(name.c_str()));
  }
  if (!zip.Close()) std::abort();
}

// An index whose folder C:\Data holds the 10,000 files, each with one version of the date;
// `others` more files elsewhere with four versions each fill it up.
void FillIndex(VersionIndex& index, const std::string& dest, bool zip, int others) {
  IndexEditor ed = index.Edit();
  auto node = std::make_unique<SourcePathIndexRecord>();
  node->DestPath = DriveForm(dest) + "\\";
  const uint16_t ref = ed.AddDataBaseNode(std::move(node));
  const DirId root = ed.FindOrCreateRoot("C:\\Data");
  for (int i = 0; i < kFiles; ++i) {
    const DirId dir = ed.FindOrCreateDirNode(root, "d" + std::to_string(i / 100));
    const FileId f = ed.FindOrCreateFileNode(dir, "f" + std::to_string(i) + ".dat");
    ed.File(f).SourcePathLength = 7;
    ed.File(f).PresenceRanges = {{kDay, kDay + 30}};
    CIndexVersion v;
    v.File = f;
    v.BackupDate = kDay;
    v.SaveTime = (kDay - 1) * 1440 + 600;
    v.ZipPart = zip ? 0 : -1;
    v.DataBaseNode = ref;
    ed.InsertVersion(f, ed.NewVersion(v));
  }
  const DirId other = ed.FindOrCreateRoot("C:\\Other");
  for (int i = 0; i < others; ++i) {
    const DirId dir = ed.FindOrCreateDirNode(other, "o" + std::to_string(i / 1000));
    const FileId f = ed.FindOrCreateFileNode(dir, "g" + std::to_string(i));
    for (int k = 0; k < 4; ++k) {
      CIndexVersion v;
      v.File = f;
      v.BackupDate = kDay - 100 + 7 * k;
      v.SaveTime = v.BackupDate * 1440 - 600;
      v.DataBaseNode = ref;
      ed.InsertVersion(f, ed.NewVersion(v));
    }
  }
}

RecoveryRequest Request() {
  RecoveryRequest r;
  r.Folder = "C:\\Data";
  r.Date = kDay;
  r.Destination = DriveForm(Root() + "/out");
  return r;
}

void Recover(benchmark::State& state, bool zip) {
  WriteStoredFiles();
  VersionIndex index;
  FillIndex(index, Root() + (zip ? "/zdest" : "/dest"), zip, 0);
  HeadlessRecoveryUi ui;
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(Root() + "/out");
    RunCommand({"sync"});
    state.ResumeTiming();
    RecoveryEnvironment env(index, ui);
    env.ReportPath = DriveForm(Root() + "/Recovery.Log");
    const RecoveryOutcome out = RecoverFolder(env, Request());
    if (out.Copied != kFiles) state.SkipWithError("not every file came back");
  }
}

void BM_RecoverPlain(benchmark::State& state) { Recover(state, false); }
void BM_RecoverZip(benchmark::State& state) { Recover(state, true); }

// A tool on the stored files, then one sync.
void TimeTool(benchmark::State& state, const std::vector<std::string>& command) {
  WriteStoredFiles();
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(Root() + "/out");
    RunCommand({"sync"});
    state.ResumeTiming();
    RunCommand(command);
    RunCommand({"sync"});
  }
}

void BM_CpA(benchmark::State& state) { TimeTool(state, {"cp", "-a", Root() + "/dest/2024-05-10", Root() + "/out"}); }
void BM_Unzip(benchmark::State& state) {
  TimeTool(state, {"unzip", "-q", Root() + "/zdest/2024-05-10/ChronoarchiveData_000.Zip", "-d", Root() + "/out"});
}

void BM_SelectionIn1MIndex(benchmark::State& state) {
  VersionIndex index;
  FillIndex(index, Root() + "/dest", false, 247500);  // 10,000 + 990,000 versions
  state.counters["versions"] = static_cast<double>(index.Read().VersionCount());
  const RecoveryRequest request = Request();
  for (auto _ : state) {
    const RecoverySelection s = SelectRecoveryVersions(index, request, {}, nullptr, nullptr);
    if (s.SelectedFileCount != kFiles) state.SkipWithError("selection incomplete");
  }
}

}  // namespace

BENCHMARK(BM_CpA)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RecoverPlain)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Unzip)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RecoverZip)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SelectionIn1MIndex)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
