// The browser's whole internal scan of one destination, as when it opens: the 8 quarterly database
// parts of 1,000,000 files with 10 versions each (10,000,000 versions, written by the copy
// pipeline's writer) are read newest first into the version index, and the index passes that end
// a scan run. Targets: at most 2 s, and at most 200 bytes per version of peak resident memory
// above what the program held before the scan.
//
// Each scan runs in a child process of its own, so that its peak resident size is its own; the
// parts are written once by another child (and kept with --keep for the next run).
// Run by hand: build with -DTALVO_BENCH=ON, then
//   build/bench/bench_browser_internal_scan [--files=N] [--runs=N] [--keep]
// The parts lie in $TALVO_BENCH_DIR (else /tmp)/talvo-bench-internal-scan-<files>.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_support.h"
#include "browser_bench_index.h"
#include "browser/database_writer.h"
#include "browser/index_scanner.h"
#include "settings/source_path_record.h"

namespace {

using namespace browser_bench;

struct Figures {
  double Seconds = 0;
  double CpuSeconds = 0;  // of every thread of the scan
  double Versions = 0;
  double Files = 0;
  double RssBeforeKb = 0;  // peak resident size before the scan
  double HeldKb = 0;       // resident size after the scan, above the one before
};

double PeakRssKb() {
  struct rusage u {};
  ::getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss);
}

// The resident size now (the peak is only ever higher).
double RssKb() {
  long pages = 0, resident = 0;
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (f) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / 1024;
}

// The scan of the destination `dest`, in this process.
Figures Scan(const std::string& dest) {
  IsolateRunEnvironment(dest + "-env");
  SourcePathRecord job;
  job.SourcePath = "C:\\Data";
  job.DestPath = DriveForm(dest);
  struct Host : BrowserHost {
    std::vector<SourcePathRecord*> Jobs() override { return {job}; }
    bool IsCopyRunning() override { return false; }
    bool StartedAtLogon() override { return false; }
    void ClearStartedAtLogon() override {}
    SourcePathRecord* job = nullptr;
  } host;
  host.job = &job;
  BrowserState browser{host};
  browser.FixedToday = DaysFromCivil(2004, 9, 20);
  HeadlessBrowserUi ui;
  VersionIndex index;
  DatabaseWriter writer{index, browser, ui};
  IndexScanner scanner{index, browser, ui, writer};
  // The opening scan's pause before it reads is the browser's courtesy to the desktop, not
  // loading time.
  scanner.FirstScan = false;
  browser.RequestedFirstPart = 0;
  browser.RequestedLastPart = 9999;
  Figures f;
  f.RssBeforeKb = PeakRssKb();
  const double rssBefore = RssKb();
  const double cpuBefore = CpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  scanner.ScanIntern();
  f.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  f.CpuSeconds = CpuSeconds() - cpuBefore;
  f.HeldKb = RssKb() - rssBefore;
  IndexReader view = index.Read();
  f.Versions = static_cast<double>(view.VersionCount());
  size_t files = 0;
  std::vector<DirId> stack(view.Roots().begin(), view.Roots().end());
  while (!stack.empty()) {
    const CIndexDirNode& d = view.Dir(stack.back());
    stack.pop_back();
    files += d.Files.size();
    stack.insert(stack.end(), d.SubDirs.begin(), d.SubDirs.end());
  }
  f.Files = static_cast<double>(files);
  return f;
}

// Runs `fn` in a child; FALSE when it failed. `figures` gets what the child wrote to its pipe,
// `peakKb` its peak resident size.
template <class Fn>
bool InChild(Fn fn, Figures* figures, double* peakKb) {
  int fds[2];
  if (::pipe(fds) != 0) return false;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    const Figures f = fn();
    const bool written = ::write(fds[1], &f, sizeof f) == static_cast<ssize_t>(sizeof f);
    ::_exit(written ? 0 : 1);
  }
  ::close(fds[1]);
  Figures f;
  const bool read = ::read(fds[0], &f, sizeof f) == static_cast<ssize_t>(sizeof f);
  ::close(fds[0]);
  int status = 0;
  struct rusage u {};
  ::wait4(pid, &status, 0, &u);
  if (figures) *figures = f;
  if (peakKb) *peakKb = static_cast<double>(u.ru_maxrss);
  return read && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  UseLocalTimeZoneFile();
  int files = 1000000, runs = 3;
  bool keep = false;
  for (int i = 1; i < argc; ++i) {
    if (!std::strncmp(argv[i], "--files=", 8)) files = std::atoi(argv[i] + 8);
    else if (!std::strncmp(argv[i], "--runs=", 7)) runs = std::atoi(argv[i] + 7);
    else if (!std::strcmp(argv[i], "--keep")) keep = true;
    else {
      std::fprintf(stderr, "usage: %s [--files=N] [--runs=N] [--keep]\n", argv[0]);
      return 2;
    }
  }
  const std::string dest = BenchFolder() + "/talvo-bench-internal-scan-" + std::to_string(files);
  const std::string done = dest + "/.written";
  if (!std::filesystem::exists(done)) {
    std::filesystem::remove_all(dest);
    std::filesystem::create_directories(dest);
    std::printf("writing the 8 parts of %d files x %d versions ...\n", files, kVersions);
    std::fflush(stdout);
    const auto start = std::chrono::steady_clock::now();
    const bool written = InChild(
        [&] {
          if (!WriteParts(dest, files)) ::_exit(1);
          return Figures{};
        },
        nullptr, nullptr);
    if (!written) {
      std::fprintf(stderr, "the parts could not be written\n");
      return 1;
    }
    std::printf("  written in %.1f s\n", std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    std::FILE* mark = std::fopen(done.c_str(), "w");
    if (mark) std::fclose(mark);
  }
  double bytes = 0;
  for (const auto& e : std::filesystem::directory_iterator(dest))
    if (e.is_regular_file()) bytes += static_cast<double>(e.file_size());
  std::printf("database: %.0f MB\n", bytes / 1e6);
  std::vector<double> seconds;
  int failed = 0;
  for (int r = 0; r < runs; ++r) {
    Figures f;
    double peakKb = 0;
    if (!InChild([&] { return Scan(dest); }, &f, &peakKb)) {
      ++failed;
      continue;
    }
    seconds.push_back(f.Seconds);
    std::printf("run %d: %.3f s (%.3f s CPU), %.0f files, %.0f versions, peak RSS %.0f MB (%.0f MB before the scan): "
                "%.1f bytes per version at the peak, %.1f resident after the scan\n",
                r + 1, f.Seconds, f.CpuSeconds, f.Files, f.Versions, peakKb / 1024, f.RssBeforeKb / 1024,
                (peakKb - f.RssBeforeKb) * 1024 / std::max(f.Versions, 1.0), f.HeldKb * 1024 / std::max(f.Versions, 1.0));
    std::fflush(stdout);
  }
  if (!seconds.empty()) {
    std::sort(seconds.begin(), seconds.end());
    std::printf("median: %.3f s (%.1f ns per version)\n", seconds[seconds.size() / 2],
                seconds[seconds.size() / 2] * 1e9 / (static_cast<double>(files) * kVersions));
  }
  if (!keep) {
    std::filesystem::remove_all(dest);
    std::filesystem::remove_all(dest + "-env");
  }
  return failed ? 1 : 0;
}
