// Building the sorted file list of one directory whose names arrive in random order (as readdir
// gives them), against std::sort of the same names.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "pipeline/block_pool.h"
#include "pipeline/pooled_array.h"
#include "pipeline/records.h"

namespace {

constexpr int kNames = 200000;

const std::vector<std::string>& Names() {
  static const std::vector<std::string> names = [] {
    std::mt19937 rng(20240510);
    const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_- .";
    std::uniform_int_distribution<int> len(6, 28);
    std::uniform_int_distribution<int> ch(0, static_cast<int>(sizeof(alphabet)) - 2);
    std::vector<std::string> v;
    v.reserve(kNames);
    for (int i = 0; i < kNames; ++i) {
      std::string s;
      const int n = len(rng);
      for (int k = 0; k < n; ++k) s += alphabet[ch(rng)];
      // Unique enough; a repeated name is looked up, not added again.
      s += '.';
      s += std::to_string(i % 1000);
      v.push_back(s);
    }
    std::shuffle(v.begin(), v.end(), rng);
    return v;
  }();
  return names;
}

void BM_StdSort(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<std::string> v = Names();
    state.ResumeTiming();
    std::sort(v.begin(), v.end());
    benchmark::DoNotOptimize(v.data());
  }
}

// What the scan does per directory: sort the listing once, then look each name up in the node's
// file list and insert a new record at the returned position.
void BM_SortedFileList(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<std::string> v = Names();
    auto* pool = new BlockPool(300000);
    auto* node = new PathNodeRecord(nullptr);
    node->path = "C:\\Data\\Photos\\";
    state.ResumeTiming();

    std::sort(v.begin(), v.end(), SourceNameLess);
    node->ReserveFiles(static_cast<int>(v.size()));
    MyCString full;
    for (const auto& name : v) {
      full = node->path;
      full += name.c_str();
      int pos = 0;
      if (!node->FindFile(full, pos)) {
        FileRecord* r = NewFileRecord(pool);
        r->SetName(full);
        node->InsertFile(pos, r);
      }
    }
    benchmark::DoNotOptimize(node->files.GetCount());

    state.PauseTiming();
    delete node;
    delete pool;
    state.ResumeTiming();
  }
}

// The same without the sort first: names inserted in arrival order.
void BM_UnsortedInsert(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    const std::vector<std::string>& v = Names();
    auto* pool = new BlockPool(300000);
    auto* node = new PathNodeRecord(nullptr);
    node->path = "C:\\Data\\Photos\\";
    state.ResumeTiming();
    MyCString full;
    for (const auto& name : v) {
      full = node->path;
      full += name.c_str();
      int pos = 0;
      if (!node->FindFile(full, pos)) {
        FileRecord* r = NewFileRecord(pool);
        r->SetName(full);
        node->InsertFile(pos, r);
      }
    }
    benchmark::DoNotOptimize(node->files.GetCount());
    state.PauseTiming();
    delete node;
    delete pool;
    state.ResumeTiming();
  }
}

}  // namespace

BENCHMARK(BM_StdSort)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortedFileList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnsortedInsert)->Unit(benchmark::kMillisecond)->Iterations(1);

// The copy program runs job after job; the memory of one run's pool is taken again by the next.
// Keep freed blocks in the process so that every iteration after the first measures the list
// building, not the first touch of fresh pages (very slow on some virtual machines).
int main(int argc, char** argv) {
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  mallopt(M_TRIM_THRESHOLD, 512 << 20);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
