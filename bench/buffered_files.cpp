// Line reading and writing through the buffered files, and the drive-form path translation
// that every file call pays.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/volumes/volumes.h"
#include "fileio/text_files.h"

namespace {

// Made on the first call and shared by the benchmarks of this process; mkdtemp writes the unique
// name over the X's in place, so the template must be a modifiable string.
std::string Folder() {
  static std::string folder = [] {
    std::string t = "/tmp/talvo-bench-XXXXXX";
    if (!::mkdtemp(t.data())) std::abort();
    return t;
  }();
  return folder;
}

MyCString DrivePath(const std::string& name) {
  std::string w;
  platform::ToWindowsPath(Folder() + "/" + name, &w);
  return MyCString(w);
}

void BM_WriteLines(benchmark::State& state) {
  MyCString path = DrivePath("lines.txt");
  // Each line counts as 82 bytes in the throughput: these 80 characters and two for the line end,
  // so 200,000 lines make 16.4 MB per iteration.
  std::string line(80, 'x');
  for (auto _ : state) {
    COutFile out;
    out.Init(path, FALSE, 1000000);
    for (int i = 0; i < 200000; ++i) out.WriteLine(line.c_str());
    // Closing belongs to the timed work, and its result is what tells a failed write.
    if (!out.Close()) state.SkipWithError("write failed");
  }
  state.SetBytesProcessed(state.iterations() * 200000 * 82);
}
BENCHMARK(BM_WriteLines)->Unit(benchmark::kMillisecond);

void BM_ReadLines(benchmark::State& state) {
  MyCString path = DrivePath("lines.txt");
  std::string line(80, 'x');
  {
    // Writes its own input before the timing starts, so this benchmark also works when a filter
    // leaves BM_WriteLines out.
    COutFile out;
    out.Init(path, FALSE, 1000000);
    for (int i = 0; i < 200000; ++i) out.WriteLine(line.c_str());
    out.Close();
  }
  for (auto _ : state) {
    CInFile in;
    in.Init(path);
    MyCString l;
    long n = 0;
    while (!in.m_bEOF) {
      in.ReadLine(l);
      ++n;
    }
    in.Close();
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed(state.iterations() * 200000 * 82);
}
BENCHMARK(BM_ReadLines)->Unit(benchmark::kMillisecond);

void BM_ToLinuxPath(benchmark::State& state) {
  // Kept outside the loop so that later iterations can reuse its capacity.
  std::string out;
  for (auto _ : state) {
    platform::ToLinuxPath("C:\\Documents\\Projects\\2004\\Report\\chapter-07.txt", &out);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_ToLinuxPath);

}  // namespace

BENCHMARK_MAIN();
