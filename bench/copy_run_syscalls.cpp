// The system calls a first run of the copy program (build/bin/ChronoCopy) makes per file,
// counted by `strace -c -f`, against the bound each holds: a per-file question that creeps in
// (a path resolved, a link read or a folder stat'ed again for every file) shows here long before
// a timed run notices it. Two first runs, of N and of 2N small files, into empty destinations;
// the difference of their counts divided by N is what one more file costs, whatever a run costs
// once. Then a day later a run of the 2N tree with one file in ten of each folder rewritten,
// against an unchanged run of it the day before: the difference divided by the copies is what a
// copy of a changed run costs, its new folders in the new date directory included (one made per
// folder of ten copies). Exits 1 when a count is above its bound.
// Settings, by environment: SYSCALLS_FILES (N, default 2,000, in folders of 100),
// TALVO_BENCH_DIR (the folder of the trees, default /tmp), RUN_VS_PROGRAM (another build of the
// copy program, to count an older one).
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "syscall_counts.h"
#include "copy_run_job.h"

namespace fs = std::filesystem;

namespace {

using syscall_counts::MakeTree;
using syscall_counts::ReadCounts;

// A first run's calls per file, and the bound each keeps. eff5a0e made about 16 calls a file in
// all, with the copy workers: 3 statx, 0.2 newfstatat, no readlink; c978c31a's question of the
// destination's file system for every file made 49 (17 readlink, 5.3 newfstatat, 10 futex).
// The bounds leave room for the machine's noise (the futex and poll waits depend on how the
// threads meet), not for a new question per file.
struct Bound {
  const char* call;  // "total": all of them
  double perFile;
};
constexpr Bound kBounds[] = {
    {"total", 19.0}, {"readlink", 0.05}, {"newfstatat", 0.5}, {"statx", 3.5}, {"openat", 2.5}, {"futex", 4.0},
};

// A changed run's calls per copy (with its share of a new folder per ten copies). 81b9a362 made
// 21 a copy in all: 0.74 getxattr (the folders above the destination looked at again for each
// new folder), 0.21 geteuid and 0.22 getegid, 0.2 mkdirat of which half failed. The process's
// identity is asked once now, and a new folder is made below the deepest one that stands: 18
// calls a copy, 0.23 getxattr, 0.1 mkdirat.
constexpr Bound kChangedBounds[] = {
    {"total", 20.0}, {"getxattr", 0.3}, {"geteuid", 0.02}, {"getegid", 0.02}, {"mkdirat", 0.15}, {"mkdir", 0.02},
};

std::string Dir() { return BenchFolder() + "/talvo-run-syscalls"; }

std::string CopyProgram() {
  if (const char* own = std::getenv("RUN_VS_PROGRAM"); own && *own) return own;
  return (fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin/ChronoCopy").string();
}

// One run of the job of `root` under strace on `day`; false when it failed.
bool CountRun(const std::string& root, int day, std::map<std::string, long long>* counts) {
  IsolateRunEnvironment(root);
  SetCopyRunDay(day);
  const std::string out = root + "/strace.txt";
  if (RunCommand({"strace", "-c", "-f", "-o", out, CopyProgram(), "/V"}) != 0) {
    std::fprintf(stderr, "the run of %s on day %d failed (is strace installed?)\n", root.c_str(), day);
    return false;
  }
  *counts = ReadCounts(out);
  return !counts->empty();
}

// One first run of `files` files into an empty destination under strace; false when it failed.
bool CountFirstRun(int files, std::map<std::string, long long>* counts) {
  const std::string root = Dir() + "/" + std::to_string(files);
  MakeTree(root + "/src", files);
  IsolateRunEnvironment(root);
  SetUpCopyRunJob(root + "/src", root + "/dest");
  return CountRun(root, 0, counts);
}

// Rewrites one file in ten of the tree of `files` files (new bytes, a time a minute on).
int ChangeTenth(const std::string& root, int files) {
  int changed = 0;
  for (int i = 0; i < files; i += 10, ++changed) {
    const std::string path = root + "/src/folder" + std::to_string(i / 100) + "/file" + std::to_string(i) + ".txt";
    std::ofstream(path, std::ios::binary | std::ios::app) << "changed";
    const fs::file_time_type t = fs::last_write_time(path);
    fs::last_write_time(path, t + std::chrono::minutes(1));
  }
  return changed;
}

}  // namespace

int main() {
  const char* env = std::getenv("SYSCALLS_FILES");
  const int n = env && *env ? std::max(100, std::atoi(env)) : 2000;
  std::map<std::string, long long> one, two;
  if (!CountFirstRun(n, &one) || !CountFirstRun(2 * n, &two)) return 1;
  std::printf("\nSystem calls of a first run per file (runs of %d and %d files, the difference / %d)\n", n, 2 * n, n);
  std::printf("| call | %d files | %d files | per file | bound |\n|---|---|---|---|---|\n", n, 2 * n);
  bool within = true;
  for (const Bound& b : kBounds) {
    const double perFile = static_cast<double>(two[b.call] - one[b.call]) / n;
    const bool ok = perFile <= b.perFile;
    within = within && ok;
    std::printf("| %s | %lld | %lld | %.2f | %.2f%s |\n", b.call, one[b.call], two[b.call], perFile, b.perFile,
                ok ? "" : " EXCEEDED");
  }
  // A day later nothing changed, the next day a tenth did.
  const std::string root = Dir() + "/" + std::to_string(2 * n);
  std::map<std::string, long long> unchanged, changed;
  if (!CountRun(root, 1, &unchanged)) return 1;
  const int copies = ChangeTenth(root, 2 * n);
  if (!CountRun(root, 2, &changed)) return 1;
  std::printf("\nSystem calls of a changed run per copy (%d copies of %d files, against the unchanged run)\n", copies,
              2 * n);
  std::printf("| call | unchanged | changed | per copy | bound |\n|---|---|---|---|---|\n");
  for (const Bound& b : kChangedBounds) {
    const double perCopy = static_cast<double>(changed[b.call] - unchanged[b.call]) / copies;
    const bool ok = perCopy <= b.perFile;
    within = within && ok;
    std::printf("| %s | %lld | %lld | %.2f | %.2f%s |\n", b.call, unchanged[b.call], changed[b.call], perCopy, b.perFile,
                ok ? "" : " EXCEEDED");
  }
  std::printf("\n| the changed run's calls beyond the unchanged one's, per copy | per copy |\n|---|---|\n");
  for (const auto& [call, count] : changed)
    if (count - unchanged[call] >= copies / 10)
      std::printf("| %s | %.2f |\n", call.c_str(), static_cast<double>(count - unchanged[call]) / copies);

  // What an unchanged run makes whatever its size: the start, the settings, the end.
  std::printf("\n| the unchanged run of %d files, every call | count |\n|---|---|\n", 2 * n);
  for (const auto& [call, count] : unchanged)
    if (count >= 100) std::printf("| %s | %lld |\n", call.c_str(), count);

  std::printf("\n| the first run of %d files, every call | count |\n|---|---|\n", n);
  for (const auto& [call, count] : one)
    if (count >= n / 10) std::printf("| %s | %lld |\n", call.c_str(), count);
  fs::remove_all(Dir());
  return within ? 0 : 1;
}
