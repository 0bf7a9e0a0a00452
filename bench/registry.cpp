// Registry throughput on a temporary user database: value writes, reads and the atomic
// compare-and-set that the programs use for shared counters.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "settings/registry_access.h"
#include "platform/registry/registry.h"

namespace {

// Empty until the first benchmark runs; after that the benchmarks here share the one folder and
// its two database files.
std::string g_dir;

// Each benchmark calls this before its first registry call, so both paths are in the environment
// by then. Later calls return at once and keep the same databases.
void UseTemporaryDatabase() {
  if (!g_dir.empty()) return;
  // A writable array, because mkdtemp replaces the X's in place.
  char tmpl[] = "/tmp/talvo-bench-XXXXXX";
  g_dir = ::mkdtemp(tmpl);
  ::setenv("TALVO_HKCU_DB", (g_dir + "/hkcu.db").c_str(), 1);
  ::setenv("TALVO_HKLM_DB", (g_dir + "/hklm.db").c_str(), 1);
}

void BM_WriteRegistryInt(benchmark::State& state) {
  UseTemporaryDatabase();
  int i = 0;
  // Counting up makes each write of a run differ from the one before it.
  for (auto _ : state) WriteRegistryInt(HKEY_CURRENT_USER, "Software\\Talvo\\Chronoarchive\\DynData\\Counter", ++i);
}
BENCHMARK(BM_WriteRegistryInt);

void BM_GetRegistryString(benchmark::State& state) {
  UseTemporaryDatabase();
  // Stored once ahead of the loop, so the write is not timed.
  WriteRegistryString(HKEY_CURRENT_USER, "Software\\Talvo\\Chronoarchive\\Settings\\Name", "C:\\Data\\Backup");
  for (auto _ : state)
    benchmark::DoNotOptimize(GetRegistryString(HKEY_CURRENT_USER, "Software\\Talvo\\%%App%%\\Settings\\Name", ""));
}
BENCHMARK(BM_GetRegistryString);

void BM_CompareAndSet(benchmark::State& state) {
  UseTemporaryDatabase();
  int value = 0;
  for (auto _ : state) {
    int previous = 0;
    // Each round expects the number the round before asked to store: 0 to 1, then 1 to 2.
    CompareAndSetRegistryInt(HKEY_CURRENT_USER, "Software\\Talvo\\Chronoarchive\\DynData\\Semaphore", value, value + 1,
                             &previous);
    ++value;
  }
}
BENCHMARK(BM_CompareAndSet);

}  // namespace

BENCHMARK_MAIN();
