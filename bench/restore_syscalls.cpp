// The system calls a restore of a whole folder makes per file (the browser's scan of the job's
// database and the recovery into an empty folder, restore_run.h, in a process of its own),
// counted by `strace -c -f`, against the bound each holds: what the copying threads pay per file
// (a name looked up, a flush, a link through /proc) shows here long before a timed run notices
// it. Two restores, of backups of N and of 2N small files; the difference of their counts divided
// by N is what one more file costs, whatever a restore costs once. Exits 1 when a count is above
// its bound. The backups are made by the copy program (build/bin/ChronoCopy), not counted.
// Settings, by environment: SYSCALLS_FILES (N, default 2,000, in folders of 100),
// TALVO_BENCH_DIR (the folder of the trees, default /tmp).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "syscall_counts.h"
#include "copy_run_job.h"
#include "restore_run.h"

namespace fs = std::filesystem;

namespace {

using syscall_counts::MakeTree;
using syscall_counts::ReadCounts;

// A restore's calls per file, and the bound each keeps. 590ecb94 made 14.8 a file, all in the
// copying threads but the futex waits: an open of the stored copy and its status (newfstatat),
// a read, a name asked in the target (newfstatat, failing), an unnamed file (openat), a write, its
// times and mode, a link through /proc (linkat, with the path walk of /proc/self/fd/N), a
// writeback started (sync_file_range) and two closes; 3.1 newfstatat and 1.6 futex a file. Now
// the name is asked only in folders the restore did not make; the bytes go from the stored copy
// to the new file in one copy_file_range, inside the kernel; a file made with the bits it is to
// have (0666 less the umask) keeps them without a fchmod; and the link, the close and the two
// sync_file_range calls that write a file's data and wait for it before its name (a batch of a
// few files; a longer one, of 16 files or more, waits for one syncfs) are the naming threads',
// beside the copying threads. The bounds leave room for the machine's noise (the futex waits
// depend on how the threads meet, the sync_file_range and syncfs calls on how far the copying
// threads are ahead), not for a new call per file.
struct Bound {
  const char* call;  // "total": all of them
  double perFile;
};
constexpr Bound kBounds[] = {
    {"total", 12.0},          {"newfstatat", 1.1}, {"readlink", 0.05}, {"sync_file_range", 2.2},
    {"fdatasync", 0.05},      {"fsync", 0.05},     {"linkat", 1.05},   {"openat", 2.1},
    {"statx", 0.1},           {"syncfs", 0.07},    {"futex", 1.5},     {"copy_file_range", 1.05},
    {"read", 0.05},           {"write", 0.05},     {"fchmod", 0.05},
};

std::string Dir() { return BenchFolder() + "/talvo-restore-syscalls"; }

std::string CopyProgram() {
  return (fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin/ChronoCopy").string();
}

// A backup of `files` files, then its restore under strace; false when one failed.
bool CountRestore(int files, std::map<std::string, long long>* counts) {
  const std::string root = Dir() + "/" + std::to_string(files);
  MakeTree(root + "/src", files);
  IsolateRunEnvironment(root);
  SetUpCopyRunJob(root + "/src", root + "/dest");
  SetCopyRunDay(0);
  if (RunCommand({CopyProgram(), "/V"}) != 0) {
    std::fprintf(stderr, "the backup of %d files failed\n", files);
    return false;
  }
  const std::string out = root + "/strace.txt";
  const std::string day = std::to_string(DaysFromCivil(2026, 3, 10));
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  if (RunCommand({"strace", "-c", "-f", "-o", out, self, "--restore", root + "/src", root + "/restored",
                  root + "/Recovery.Log", day}) != 0) {
    std::fprintf(stderr, "the restore of %d files failed (is strace installed?)\n", files);
    return false;
  }
  *counts = ReadCounts(out);
  return !counts->empty();
}

}  // namespace

int main(int argc, char** argv) {
  // The restore itself, in the process strace watches.
  if (argc == 6 && std::strcmp(argv[1], "--restore") == 0) {
    RestoreSettings s;
    s.folder = argv[2];
    s.target = argv[3];
    s.report = argv[4];
    s.day = static_cast<DayNumber>(std::atoi(argv[5]));
    return RestoreAsOf(s);
  }
  const char* env = std::getenv("SYSCALLS_FILES");
  const int n = env && *env ? std::max(100, std::atoi(env)) : 2000;
  std::map<std::string, long long> one, two;
  if (!CountRestore(n, &one) || !CountRestore(2 * n, &two)) return 1;
  std::printf("\nSystem calls of a restore per file (restores of %d and %d files, the difference / %d)\n", n, 2 * n, n);
  std::printf("| call | %d files | %d files | per file | bound |\n|---|---|---|---|---|\n", n, 2 * n);
  bool within = true;
  for (const Bound& b : kBounds) {
    const double perFile = static_cast<double>(two[b.call] - one[b.call]) / n;
    const bool ok = perFile <= b.perFile;
    within = within && ok;
    std::printf("| %s | %lld | %lld | %.2f | %.2f%s |\n", b.call, one[b.call], two[b.call], perFile, b.perFile,
                ok ? "" : " EXCEEDED");
  }
  std::printf("\n| the restore of %d files, every call | count |\n|---|---|\n", 2 * n);
  for (const auto& [call, count] : two)
    if (count >= n / 10) std::printf("| %s | %lld |\n", call.c_str(), count);
  fs::remove_all(Dir());
  return within ? 0 : 1;
}
