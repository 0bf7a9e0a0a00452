// Sorting 1,000,000 pointers: the array's stable sort against std::sort on the same data.
// Run by hand: cmake -DTALVO_BENCH=ON ... && ./build/bench/bench_array_sort
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "base/arrays.h"

namespace {
constexpr int kCount = 1000000;

enum Order { kRandom, kSorted, kFewKeys };

std::vector<int>& Values(Order order) {
  static std::vector<int> values[3];
  std::vector<int>& v = values[order];
  if (v.empty()) {
    std::mt19937 rng(12345);
    v.resize(kCount);
    for (int i = 0; i < kCount; ++i)
      v[static_cast<size_t>(i)] = order == kSorted ? i : (order == kFewKeys ? static_cast<int>(rng() % 8) : static_cast<int>(rng()));
  }
  return v;
}

int Before(const void* a, const void* b) { return *static_cast<const int*>(a) < *static_cast<const int*>(b); }

// Both sorts get the comparator in the same form: a plain function called through a pointer,
// as the system's callers pass theirs.
int (*volatile gBefore)(const void*, const void*) = Before;

void BM_PointerArraySort(benchmark::State& state) {
  std::vector<int>& values = Values(static_cast<Order>(state.range(0)));
  PointerArray source(kCount);
  for (int& v : values) source.Add(&v);
  PointerArray a(kCount);
  for (auto _ : state) {
    state.PauseTiming();
    a = source;
    state.ResumeTiming();
    a.Sort(gBefore);
    benchmark::DoNotOptimize(a.GetFirst());
  }
}

void BM_StdSort(benchmark::State& state) {
  std::vector<int>& values = Values(static_cast<Order>(state.range(0)));
  std::vector<void*> source;
  for (int& v : values) source.push_back(&v);
  std::vector<void*> a;
  for (auto _ : state) {
    state.PauseTiming();
    a = source;
    state.ResumeTiming();
    auto before = gBefore;
    std::sort(a.begin(), a.end(), [before](void* x, void* y) { return before(x, y) != 0; });
    benchmark::DoNotOptimize(a.front());
  }
}
}  // namespace

BENCHMARK(BM_PointerArraySort)->Arg(kRandom)->Arg(kSorted)->Arg(kFewKeys)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdSort)->Arg(kRandom)->Arg(kSorted)->Arg(kFewKeys)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
