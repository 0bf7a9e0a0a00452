// Building and writing a 700 MB tree (70 files of 10 MB in 7 day folders) as an ISO 9660 image
// with Rock Ridge and Joliet through the burner's file pseudo-drive, against
// `xorriso -as mkisofs -R -J` of the same tree. $TALVO_BENCH_MB sets another size. The files
// live in $TALVO_BENCH_DIR (default /tmp) and are removed at the end. One run each, warm cache.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "platform/burn/burner.h"

namespace fs = std::filesystem;

namespace {

// Times two ways of turning the same folder tree into a disc image. Whichever benchmark runs first
// makes the tree and records its files in a shared list; the other finds the list filled and
// reuses them. The burner is handed each file from that list and reports its end through a
// callback, while xorriso is given the folder itself. The tree and the image are removed after the
// benchmarks have run.
constexpr size_t kFileSize = 10u << 20;

size_t TotalMB() {
  const char* mb = std::getenv("TALVO_BENCH_MB");
  return mb && std::atoi(mb) > 0 ? static_cast<size_t>(std::atoi(mb)) : 700;
}
std::string Tree() { return BenchFolder() + "/talvo-bench-disc-tree"; }
std::string Image() { return BenchFolder() + "/talvo-bench-disc.iso"; }

std::vector<std::pair<std::string, std::string>>& Files() {  // folder on the disc, name
  static std::vector<std::pair<std::string, std::string>> files;
  return files;
}

void MakeTree() {
  if (!Files().empty()) return;
  // Whole files only, rounded down: 700 gives 70 files, 25 gives 2.
  const size_t count = TotalMB() * (1u << 20) / kFileSize;
  std::mt19937_64 gen(7);
  std::vector<std::uint64_t> block(kFileSize / 8);
  for (size_t i = 0; i < count; ++i) {
    const std::string dir = "Job/2008-11-" + std::to_string(10 + i % 7);
    const std::string name = "file" + std::to_string(i) + ".bin";
    fs::create_directories(Tree() + "/" + dir);
    for (auto& v : block) v = gen();
    std::ofstream out(Tree() + "/" + dir + "/" + name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(kFileSize));
    Files().emplace_back(dir, name);
  }
  // The files are written out and read back here, ahead of the timed loops, so that neither
  // pending writes nor disk reads fall into the first measurement.
  RunCommand({"sync"});
  for (const auto& [dir, name] : Files()) {
    std::ifstream in(Tree() + "/" + dir + "/" + name, std::ios::binary);
    std::vector<char> buf(1 << 20);
    while (in.read(buf.data(), static_cast<std::streamsize>(buf.size())) || in.gcount() > 0) {
    }
  }
}

void BM_BurnerToFile(benchmark::State& state) {
  MakeTree();
  cdburn::Burner burner;
  if (burner.Initialize() != cdburn::kOk) state.SkipWithError("no library");
  for (auto _ : state) {
    fs::remove(Image());
    if (burner.SetDevice("stdio:" + Image()) != cdburn::kOk) state.SkipWithError("no drive");
    burner.ClearAll();
    burner.CreateDir("Job", "/");
    for (const auto& [dir, name] : Files()) {
      // substr(4) drops "Job/", so Job/2008-11-10 becomes 2008-11-10 under /Job. The call repeats
      // for each file of a day, and its result is not looked at.
      burner.CreateDir(dir.substr(4), "/Job");
      burner.AddFile(Tree() + "/" + dir + "/" + name, "/" + dir, name);
    }
    std::mutex mu;
    std::condition_variable cv;
    bool done = false;
    std::string error;
    cdburn::BurnEvents ev;
    // The callback holds this iteration's locals by reference, so they must outlive it. Notifying
    // under the lock keeps the waiter from going on, and destroying cv, while notify_all is still
    // running.
    ev.done = [&](const std::string& e) {
      std::lock_guard<std::mutex> l(mu);
      error = e;
      done = true;
      cv.notify_all();
    };
    if (burner.Burn(ev) != cdburn::kOk) state.SkipWithError("burn refused");
    // The lock is taken only after Burn returns, and the predicate is checked before sleeping, so
    // an end reported early is not missed.
    std::unique_lock<std::mutex> l(mu);
    cv.wait(l, [&] { return done; });
    if (!error.empty()) state.SkipWithError(error.c_str());
    burner.CloseSession();
  }
  burner.DeInitialize();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Files().size() * kFileSize));
}

void BM_XorrisoMkisofs(benchmark::State& state) {
  MakeTree();
  for (auto _ : state) {
    fs::remove(Image());
    if (RunCommand({"xorriso", "-as", "mkisofs", "-R", "-J", "-o", Image(), Tree()}) != 0)
      state.SkipWithError("xorriso failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Files().size() * kFileSize));
}

// Wall time is used because this process's CPU time would leave out the work done in xorriso's own
// process.
BENCHMARK(BM_BurnerToFile)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_XorrisoMkisofs)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  fs::remove_all(Tree());
  fs::remove(Image());
  return 0;
}
