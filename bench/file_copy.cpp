// Copy of a 1 GiB file with the CRC switch on against cp, and the CRC of a cached 1 GiB file
// against Python's zlib.crc32. The files live in $TALVO_BENCH_DIR (default /tmp) and are removed
// at the end. One run each, warm cache.
#include "bench_support.h"
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "fileio/crc_copy.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t kSize = size_t(1) << 30;

std::string Dir() {
  return BenchFolder();
}
std::string Source() { return Dir() + "/talvo-bench-copy-src.bin"; }
std::string Target() { return Dir() + "/talvo-bench-copy-dst.bin"; }


void MakeSource() {
  if (fs::exists(Source()) && fs::file_size(Source()) == kSize) return;
  {
    std::ofstream out(Source(), std::ios::binary | std::ios::trunc);
    std::mt19937_64 gen(1);
    std::vector<std::uint64_t> block(1 << 17);
    for (size_t written = 0; written < kSize; written += block.size() * 8) {
      for (auto& v : block) v = gen();
      out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * 8));
    }
  }
  // The new file's dirty pages must not slow down the first run.
  RunCommand({"sync"});
}

// Reads the file once so that every run finds it in the page cache.
void Warm() {
  std::ifstream in(Source(), std::ios::binary);
  std::vector<char> buf(1 << 20);
  while (in.read(buf.data(), static_cast<std::streamsize>(buf.size())) || in.gcount() > 0) {
  }
}

void BM_CopyWithCrc(benchmark::State& state) {
  MakeSource();
  Warm();
  CopyState& st = CurrentCopyState();
  st.crcSwitch = 1;
  for (auto _ : state) {
    ULONGLONG counter = 0;
    if (!CopyFile_(DriveForm(Source()), DriveForm(Target()), &counter)) state.SkipWithError("copy failed");
    state.PauseTiming();
    fs::remove(Target());
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}

void BM_Cp(benchmark::State& state) {
  MakeSource();
  Warm();
  for (auto _ : state) {
    if (RunCommand({"cp", Source(), Target()}) != 0) state.SkipWithError("cp failed");
    state.PauseTiming();
    fs::remove(Target());
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}

// cp followed by writing the copy to the disk, as the copy itself does before it renames.
void BM_CpAndSync(benchmark::State& state) {
  MakeSource();
  Warm();
  for (auto _ : state) {
    if (RunCommand({"cp", Source(), Target()}) != 0 || RunCommand({"sync", "-d", Target()}) != 0) state.SkipWithError("cp failed");
    state.PauseTiming();
    fs::remove(Target());
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}

void BM_CalculateFileCRC(benchmark::State& state) {
  MakeSource();
  Warm();
  std::vector<BYTE> buffer(kCopyBlockSize);
  for (auto _ : state) {
    DWORD crc = 0;
    ULONGLONG total = 0;
    if (!CalculateFileCRC(DriveForm(Source()), crc, buffer.data(), kCopyBlockSize, &total)) state.SkipWithError("crc failed");
    benchmark::DoNotOptimize(crc);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}

// Reading the cached file alone: what the CRC calculation is measured against.
void BM_DdRead(benchmark::State& state) {
  MakeSource();
  Warm();
  for (auto _ : state) {
    if (RunCommand({"dd", "if=" + Source(), "of=/dev/null", "bs=1M", "status=none"}) != 0) state.SkipWithError("dd failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}

void BM_PythonZlibCrc32(benchmark::State& state) {
  MakeSource();
  Warm();
  const std::string script =
      "import sys, zlib\n"
      "crc = 0\n"
      "with open(sys.argv[1], 'rb') as f:\n"
      "    while True:\n"
      "        b = f.read(1 << 20)\n"
      "        if not b: break\n"
      "        crc = zlib.crc32(b, crc)\n";
  for (auto _ : state) {
    if (RunCommand({"python3", "-c", script, Source()}) != 0) state.SkipWithError("python failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}


}  // namespace

BENCHMARK(BM_Cp)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CpAndSync)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyWithCrc)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CalculateFileCRC)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly()->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DdRead)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly()->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PythonZlibCrc32)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  fs::remove(Source(), ec);
  fs::remove(Target(), ec);
  return 0;
}
