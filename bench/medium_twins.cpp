// The duplicate-medium test of the external scan: a freshly scanned medium of 200,000 versions
// against a known medium with the same 200,000 versions (the twin case, which compares every
// version of both), and against one that lacks a single version of the new medium (the new
// content case, decided on the last version). Target: well under 1 s each.
// Run by hand: build with -DTALVO_BENCH=ON, then build/bench/bench_medium_twins.
#include <benchmark/benchmark.h>

#include <string>

#include "browser/medium_versions.h"

namespace {

constexpr int kVersions = 200000;

// 2,000 folders of 100 files; each file one version on medium 1 and one on medium 2 (the new
// medium, in its working list). `missing`: the last file lacks its copy on medium 1.
void Fill(IndexEditor& ed, bool missing) {
  const DirId root = ed.FindOrCreateRoot("C:\\Data");
  for (int d = 0; d < kVersions / 100; ++d) {
    const DirId dir = ed.FindOrCreateDirNode(root, "folder" + std::to_string(d));
    for (int f = 0; f < 100; ++f) {
      const FileId file = ed.FindOrCreateFileNode(dir, "file" + std::to_string(f) + ".txt");
      CIndexVersion v;
      v.File = file;
      v.BackupDate = 14000 + (d * 100 + f) % 300;
      v.SaveTime = v.BackupDate * 1440 + f;
      v.ZipPart = static_cast<int16_t>(f % 7);
      const bool last = d == kVersions / 100 - 1 && f == 99;
      if (!(missing && last)) {
        v.Medium = 1;
        ed.InsertVersion(file, ed.NewVersion(v));
      }
      v.Medium = 2;
      const VersionSlot slot = ed.NewVersion(v);
      ed.InsertVersion(file, slot);
      ed.AddWorkingVersion(2, slot);
    }
  }
}

void Twin(benchmark::State& state, bool missing) {
  VersionIndex index;
  IndexEditor ed = index.Edit();
  Fill(ed, missing);
  for (auto _ : state) {
    ed.UnregisterMedium(1);  // medium 1's working list is collected from the index again
    const TwinSearch r = FindTwinMedium(ed, 2, {0, 1, 2});
    if (r.Twin != (missing ? -1 : 1) || r.NewContent != missing) state.SkipWithError("wrong answer");
    benchmark::DoNotOptimize(r);
  }
  state.counters["versions"] = 2.0 * kVersions;
}

void BM_TwinOfTwoMedia(benchmark::State& state) { Twin(state, false); }
void BM_NewContentOnTheLastVersion(benchmark::State& state) { Twin(state, true); }

BENCHMARK(BM_TwinOfTwoMedia)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NewContentOnTheLastVersion)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
