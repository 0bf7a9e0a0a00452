// Thinning a database part to one version per file and day (-DelMult), file to file, with the
// removed ZIP versions collected for the follow-up blocks: parts of 250,000 to 1,000,000
// versions (four per file on two days, half of them removed). Each size runs in a child process
// of its own, so its peak memory (maxrss) is its own; time and memory should grow linearly.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_support.h"
#include "fileio/text_files.h"
#include "maintenance/database_thinning.h"
#include "maintenance/line_streams.h"

namespace {

constexpr int kVersionsPerFile = 4;

std::string PartPath(int versions) {
  return BenchFolder() + "/talvo-thin-" + std::to_string(versions) + ".dat";
}

// Written with stdio: the fixture costs the measured child nothing.
void WritePart(const std::string& path, int versions) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  std::fputs("#2 Chronoarchive Database\r\nSource Path:        C:\\Data\r\n# Primary Backups:\r\n"
             "2008-11-10 F 100 0 A\r\n2008-11-12 I 50 0 A\r\n# Files:\r\n*C:\\Data\r\n",
             f);
  for (int i = 0; i < versions / kVersionsPerFile; ++i)
    std::fprintf(f,
                 "0file%07d.txt||1,5|*081110:0900>081110Z1|*081110:1000>081110Z2|*081112:1000>081112|"
                 "*081112:1200>081112\r\n",
                 i);
  std::fputs("# <EOF>\r\n", f);
  std::fclose(f);
}

struct ChildFigures {
  double seconds = 0;
  long removedDays = 0;
};

// In the child: thin the part into its sibling; the figures go back through `fd`.
[[noreturn]] void ThinInChild(const std::string& path, int fd) {
  auto start = std::chrono::steady_clock::now();
  CInFile in;
  COutFile out;
  if (!in.Init(MyCString(path.c_str())) || !out.Init(MyCString((path + ".tmp").c_str()), FALSE, 1 << 20)) ::_exit(2);
  maintenance::FileLineInput input(in);
  maintenance::FileLineOutput output(out);
  maintenance::ThinOutcome r = maintenance::ThinDataBase(input, output, "2008-11-12", true);
  in.Close();
  if (!out.Close() || !r.changed || r.formatError) ::_exit(3);
  ChildFigures figures;
  figures.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  figures.removedDays = static_cast<long>(r.days.size());
  if (::write(fd, &figures, sizeof figures) != sizeof figures) ::_exit(4);
  ::_exit(0);
}

void BM_ThinPart(benchmark::State& state) {
  const int versions = static_cast<int>(state.range(0));
  const std::string path = PartPath(versions);
  WritePart(path, versions);
  long peakKB = 0;
  for (auto _ : state) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) std::abort();
    pid_t pid = ::fork();
    if (pid == 0) {
      ::close(pipeFds[0]);
      ThinInChild(path, pipeFds[1]);
    }
    ::close(pipeFds[1]);
    ChildFigures figures;
    ssize_t got = ::read(pipeFds[0], &figures, sizeof figures);
    ::close(pipeFds[0]);
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    if (got != sizeof figures || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("thinning failed");
      break;
    }
    state.SetIterationTime(figures.seconds);
    peakKB = usage.ru_maxrss;
  }
  state.counters["versions"] = versions;
  state.counters["peak_MB"] = static_cast<double>(peakKB) / 1024.0;
  state.counters["ns_per_version"] = benchmark::Counter(
      static_cast<double>(versions), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  std::remove(path.c_str());
  std::remove((path + ".tmp").c_str());
}
BENCHMARK(BM_ThinPart)->Arg(250000)->Arg(500000)->Arg(1000000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
