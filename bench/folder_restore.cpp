// One folder out of a large backup: a job of FOLDER_FILES files (default 1,000,000, of 1 KB, in
// folders of 1,000; the folder restored, "picked", holds 1,223), backed up once by the copy
// program, then in rounds side by side, the order turned each round:
//   - the folder as of the backup's day, the way the browser does it (restore_run.h: the whole
//     index read from the job's database, then the recovery into an empty folder);
//   - the same with the index read for that folder alone (IndexScanner::ScanFolder);
//   - one file of that folder, the index read for it alone;
//   - the folder the way the browser's Recover takes it while its first view shows the folders
//     alone (FolderIndex), by itself and with the browser's whole first scan reading beside it;
//   - the peer: `cp -a` of the folder's stored copies followed by `sync -f`.
// Each round prints its times; the end the medians, the ratios' median and range, and the load.
// FOLDER_ROUNDS (default 3), FOLDER_ONLY (see main), TALVO_BENCH_DIR (default /tmp); the tree and its backup are kept
// for the next call (FOLDER_FRESH=1 makes them again).
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench_support.h"
#include "copy_run_job.h"
#include "restore_run.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFilesPerFolder = 1000;
constexpr int kPicked = 1223;

int EnvInt(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::atoi(v) : fallback;
}

int FileCount() { return EnvInt("FOLDER_FILES", 1000000); }
std::string Dir() { return BenchFolder() + "/talvo-folder-restore-" + std::to_string(FileCount()); }
std::string Source() { return Dir() + "/src"; }
std::string Dest() { return Dir() + "/dest"; }

std::string FolderOf(int i) {
  return i < kPicked ? "picked" : "folder" + std::to_string((i - kPicked) / kFilesPerFolder);
}

// Written with plain calls relative to the open folder: streams per file would take longer
// than the backup.
void MakeSource() {
  int folder = -1;
  std::string current;
  std::string content(1024, 'x');
  for (int i = 0; i < FileCount(); ++i) {
    const std::string name = FolderOf(i);
    if (name != current) {
      if (folder >= 0) ::close(folder);
      const std::string path = Source() + "/" + name;
      fs::create_directories(path);
      folder = ::open(path.c_str(), O_RDONLY | O_DIRECTORY);
      if (folder < 0) std::abort();
      current = name;
    }
    for (size_t k = 0; k < content.size(); k += 64) content[k] = static_cast<char>('a' + (i + k) % 26);
    const std::string file = "file" + std::to_string(i) + ".txt";
    const int fd = ::openat(folder, file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ::write(fd, content.data(), content.size()) != static_cast<ssize_t>(content.size())) std::abort();
    ::close(fd);
  }
  if (folder >= 0) ::close(folder);
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

struct Measure {
  double seconds = 0;
  int status = -1;
};

template <typename Child>
Measure RunChild(const Child& child) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(child());
  int status = 0;
  ::waitpid(pid, &status, 0);
  Measure m;
  m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  m.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return m;
}

double Load() {
  double load = 0;
  std::ifstream("/proc/loadavg") >> load;
  return load;
}

// The same files compared byte by byte (the restore is checked, not timed).
bool SameTree(const std::string& a, const std::string& b) {
  return RunCommand({"diff", "-r", "-q", a, b}) == 0;
}

}  // namespace

int main() {
  const int rounds = EnvInt("FOLDER_ROUNDS", 3);
  const std::string stamp = Dir() + "/backed-up";
  if (std::getenv("FOLDER_FRESH") || !fs::exists(stamp)) {
    fs::remove_all(Dir());
    MakeSource();
    IsolateRunEnvironment(Dir());
    SetUpCopyRunJob(Source(), Dest());
    SetCopyRunDay(0);
    const std::string copy =
        (fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin/ChronoCopy").string();
    if (RunCommand({copy, "/V"}) != 0) std::fprintf(stderr, "the backup reported a failure\n");
    std::ofstream(stamp) << "backed up\n";
  }
  IsolateRunEnvironment(Dir());
  const std::string picked = Source() + "/picked";
  const std::string stored = Dest() + "/" + CopyRunDayText(0) + "/picked";
  const std::string restored = Dir() + "/restored";
  const std::string peer = Dir() + "/peer";
  RestoreSettings whole;
  whole.folder = picked;
  whole.target = restored;
  whole.report = Dir() + "/Recovery.Log";
  whole.day = DaysFromCivil(2026, 3, 10);
  RestoreSettings folder = whole;
  folder.ownRead = true;
  RestoreSettings file = folder;
  file.names = {"file7.txt"};
  RestoreSettings firstView = whole;
  firstView.folderIndex = true;
  RestoreSettings besideScan = firstView;
  besideScan.besideScan = true;
  // Everything the rounds read is in the page cache for each of them.
  RunCommand({"sh", "-c", "cat \"$0\"/*.txt \"$0\"/*.Txt > /dev/null 2>&1; cat \"$1\"/* > /dev/null", Dest(), stored});
  struct Way {
    const char* name;
    std::function<int()> run;
    bool wholeFolder;
    std::vector<double> seconds, ratio;
  };
  std::vector<Way> ways;
  ways.push_back({"folder, the whole index first", [&] { return RestoreAsOf(whole); }, true, {}, {}});
  ways.push_back({"folder, its own read", [&] { return RestoreAsOf(folder); }, true, {}, {}});
  ways.push_back({"one file, its own read", [&] { return RestoreAsOf(file); }, false, {}, {}});
  ways.push_back({"folder, Recover of the first view", [&] { return RestoreAsOf(firstView); }, true, {}, {}});
  ways.push_back({"the same beside the browser's scan", [&] { return RestoreAsOf(besideScan); }, true, {}, {}});
  ways.push_back({"cp -a + sync -f of the folder",
                  [&] { return RunCommand({"sh", "-c", "cp -a \"$0\" \"$1\" && sync -f \"$1\"", stored, peer}); },
                  false, {}, {}});
  // FOLDER_ONLY=<n>: the n-th way alone (from 1, in the order above), for a profile of it.
  if (const int only = EnvInt("FOLDER_ONLY", 0); only > 0 && only <= static_cast<int>(ways.size()))
    return ways[static_cast<size_t>(only - 1)].run();
  std::vector<double> loads;
  bool identical = true, failed = false;
  for (int i = 0; i < rounds; ++i) {
    std::vector<size_t> order(ways.size());
    for (size_t k = 0; k < order.size(); ++k) order[k] = (k + static_cast<size_t>(i)) % ways.size();
    std::vector<double> took(ways.size());
    for (size_t k : order) {
      fs::remove_all(restored);
      fs::remove_all(peer);
      ::sync();
      const Measure m = RunChild(ways[k].run);
      took[k] = m.seconds;
      if (m.status != 0) failed = true;
      if (ways[k].wholeFolder && !SameTree(picked, restored)) identical = false;
    }
    loads.push_back(Load());
    std::printf("round %d (load %.1f):", i + 1, loads.back());
    for (size_t k = 0; k < ways.size(); ++k) {
      ways[k].seconds.push_back(took[k]);
      ways[k].ratio.push_back(took[k] / took.back());
      std::printf(" %s %.3f s;", ways[k].name, took[k]);
    }
    std::printf("\n");
    std::fflush(stdout);
  }
  fs::remove_all(restored);
  fs::remove_all(peer);
  std::printf("\n%d files, the folder of %d, %d rounds (medians; ratio to the peer, min-max), load %.1f-%.1f%s%s\n",
              FileCount(), kPicked, rounds, *std::min_element(loads.begin(), loads.end()),
              *std::max_element(loads.begin(), loads.end()), identical ? "" : "  RESTORE DIFFERS",
              failed ? "  A RUN FAILED" : "");
  for (const Way& w : ways)
    std::printf("| %s | %.3f s | %.2fx [%.2f-%.2f] |\n", w.name, Median(w.seconds), Median(w.ratio),
                *std::min_element(w.ratio.begin(), w.ratio.end()), *std::max_element(w.ratio.begin(), w.ratio.end()));
  return identical && !failed ? 0 : 1;
}
