// Adding about 200 MB of files to a new ZIP archive at the default level, against Info-ZIP's
// `zip -r -q -6`, with and without a password. The files are copies of the machine's own
// headers and shared libraries (text and machine code, as a backup meets them) plus a fifth of
// data that does not shrink. They live in $TALVO_BENCH_DIR (default /tmp) and are removed at the
// end. Each archive of ours is checked with `unzip -t` and, when present, `7z t` once.
#include "bench_support.h"
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "zipfile/zip_archive_interface.h"

namespace fs = std::filesystem;

namespace {

constexpr std::uintmax_t kTotal = std::uintmax_t(200) << 20;
constexpr const char* kPassword = "Tr0ub4dor&3";

std::string Dir() {
  return BenchFolder() + "/talvo-bench-zip";
}
std::string Tree() { return Dir() + "/tree"; }
std::string Archive() { return Dir() + "/out.zip"; }

void MakeTree() {
  static bool done = [] {
    fs::remove_all(Dir());
    fs::create_directories(Tree());
    std::uintmax_t total = 0;
    const std::uintmax_t real = kTotal / 5 * 4;
    for (const char* root : {"/usr/include", "/usr/lib/x86_64-linux-gnu", "/usr/share/locale"}) {
      std::error_code ec;
      for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
           it != fs::recursive_directory_iterator() && total < real; it.increment(ec)) {
        if (ec || it->is_symlink() || !it->is_regular_file()) continue;
        fs::path to = fs::path(Tree()) / fs::path(it->path()).relative_path();
        fs::create_directories(to.parent_path());
        if (fs::copy_file(it->path(), to, ec)) total += fs::file_size(to);
      }
    }
    std::mt19937_64 gen(7);
    std::vector<std::uint64_t> block(1 << 16);  // 512 KiB
    fs::create_directories(Tree() + "/media");
    for (int i = 0; total < kTotal; ++i) {
      for (auto& v : block) v = gen();
      std::ofstream out(Tree() + "/media/picture" + std::to_string(i) + ".jpg", std::ios::binary);
      out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * 8));
      total += block.size() * 8;
    }
    RunCommand({"sync"});
    return true;
  }();
  (void)done;
}

void Check(benchmark::State& state, bool password) {
  std::vector<std::string> unzip = {"unzip", "-t", "-q"};
  if (password) unzip.insert(unzip.end(), {"-P", kPassword});
  unzip.push_back(Archive());
  if (RunCommand(unzip) != 0) state.SkipWithError("unzip -t failed");
  if (RunCommand({"sh", "-c", "command -v 7z"}) == 0) {
    std::vector<std::string> seven = {"7z", "t", Archive()};
    if (password) seven.push_back(std::string("-p") + kPassword);
    if (RunCommand(seven) != 0) state.SkipWithError("7z t failed");
  }
}

void BM_Ours(benchmark::State& state) {
  MakeTree();
  const bool password = state.range(0) != 0;
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove(Archive());
    state.ResumeTiming();
    CZipArchiveInterface zip;
    if (password) zip.SetPassword(MyCString(kPassword));
    zip.SetFileMask(DriveForm(Tree() + "/*"));
    if (zip.OpenForUpdate(DriveForm(Archive())) != 0 || zip.AddFiles(TRUE) <= 0) state.SkipWithError("adding failed");
  }
  state.counters["archive_MB"] = static_cast<double>(fs::file_size(Archive())) / 1e6;
  Check(state, password);
}

void BM_InfoZip(benchmark::State& state) {
  MakeTree();
  const bool password = state.range(0) != 0;
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove(Archive());
    state.ResumeTiming();
    std::vector<std::string> args = {"zip", "-r", "-q", "-6"};
    if (password) args.insert(args.end(), {"-P", kPassword});
    args.insert(args.end(), {Archive(), "."});
    if (RunCommand(args, Tree()) != 0) state.SkipWithError("zip failed");
  }
  state.counters["archive_MB"] = static_cast<double>(fs::file_size(Archive())) / 1e6;
}

}  // namespace

BENCHMARK(BM_Ours)->Arg(0)->Arg(1)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly()->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InfoZip)->Arg(0)->Arg(1)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly()->UseRealTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  fs::remove_all(Dir(), ec);
  return 0;
}
