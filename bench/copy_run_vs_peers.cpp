// The copy program (build/bin/ChronoCopy) side by side with cp and rsync on one generated tree,
// each pair run in turn, and the table of medians printed at the end:
//   first      the first run into an empty destination      against `cp -a` into an empty copy,
//                                                             and `cp -a` with `sync -f` after it
//   unchanged  a run a day later that finds nothing new      against `rsync -a` to an up-to-date copy
//   sameday    the same day's next run                       (no peer)
//   changed    a day later, 1 % of the files rewritten       against `rsync -a --delete` with
//                                                             `sync -f` after it
//   restore    the whole source folder as of the last run's  against `cp -a` of the source into
//              day, by the browser's scan and the recovery   an empty folder, alone and with
//              (restore_run.h), into an empty folder          `sync -f` after it
// Every timed run starts with the trees it reads in the page cache (each of them read through
// just before it, untimed), so that no side pays alone for reading from the disk what the
// other one found cached; this machine cannot empty the cache instead.
// Each row gives the median wall seconds of both, the copy program's bytes written (the
// kernel's write_bytes of the process: what reached the block layer on its behalf, page-cache
// writes included), its peak memory per file (the restore's: its whole child's, scan included),
// and the median of the pairs' ratios; min and max of the ratio show how noisy the machine was.
// The tree is a home's (home_tree.h): BENCH_TREE=flat gives the earlier one of one instant, as a
// second row; BENCH_TREE_SEED, BENCH_TREE_SIZE_PERCENT (the home tree's sizes; 25 for the
// million-file tree).
// Settings, by environment: RUN_VS_FILES (default 50,000), RUN_VS_SIZE (the flat tree's, in
// folders of 1,000: "1-64" KB by default; "1-4" for the million-file tree), RUN_VS_ROUNDS (5; the first run's
// own RUN_VS_FIRST_ROUNDS), RUN_VS_ONLY (a comma list of the rows wanted; the destination always
// gets one first run, unless it holds one from an earlier call), RUN_VS_DAY (the first day's
// number, for a later call on kept trees; with RUN_VS_ONLY=setup only the job is set up, for
// that day), TALVO_BENCH_DIR (the folder of the trees, default /tmp),
// RUN_VS_KEEP (keep the trees for the next call), RUN_VS_DISCARD_AT_ONCE (see Discard), RUN_VS_PROGRAM (another build of the copy
// program, to set two builds side by side; the restore is always this build's),
// RUN_VS_RESTORE_THREADS (the restore's writing threads; the recovery's own number by default).
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "copy_run_job.h"
#include "home_tree.h"
#include "restore_run.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFilesPerFolder = 1000;

std::string Dir() { return BenchFolder() + "/talvo-run-vs-peers"; }
std::string Source() { return Dir() + "/src"; }
std::string Dest() { return Dir() + "/dest"; }
std::string PeerCopy() { return Dir() + "/peer"; }
std::string Discarded() { return Dir() + "/discarded"; }

// Removes a tree whose files another process (an earlier call still clearing its trees) may be
// removing at the same time: a file gone meanwhile is no error, and the removal goes on as long
// as only such files stop it; any other error ends it after a few tries.
void RemoveTree(const std::string& tree) {
  std::error_code error;
  for (int failures = 0; failures < 10 && fs::exists(tree);) {
    fs::remove_all(tree, error);
    if (error && error != std::errc::no_such_file_or_directory) ++failures;
  }
  if (fs::exists(tree)) throw fs::filesystem_error("cannot remove the tree", tree, error);
}

// A tree between two timed runs is moved aside, and the trees moved aside are removed only
// after the timings: removing a million files takes many minutes on a busy disk, and their
// writes would fall into the next run's time.
// With RUN_VS_DISCARD_AT_ONCE, for a disk without the room (or the inodes) for all of them, a
// tree is removed at once instead and the disk synced before the next run.
void Discard(const std::string& tree) {
  static int count = 0;
  if (!fs::exists(tree)) return;
  if (const char* now = std::getenv("RUN_VS_DISCARD_AT_ONCE"); now && *now) {
    RemoveTree(tree);
    ::sync();
    return;
  }
  fs::create_directories(Discarded());
  fs::rename(tree, Discarded() + "/" + std::to_string(::getpid()) + "-" + std::to_string(++count));
}

int EnvInt(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::atoi(v) : fallback;
}

int FileCount() { return EnvInt("RUN_VS_FILES", 50000); }

std::pair<int, int> SizeRangeKB() {
  const char* v = std::getenv("RUN_VS_SIZE");
  int low = 1, high = 64;
  if (v && *v) std::sscanf(v, "%d-%d", &low, &high);
  return {std::max(1, low), std::max(low, high)};
}

bool Wanted(const std::string& row) {
  const char* v = std::getenv("RUN_VS_ONLY");
  if (!v || !*v) return true;
  return ("," + std::string(v) + ",").find("," + row + ",") != std::string::npos;
}

std::string CopyProgram() {
  if (const char* own = std::getenv("RUN_VS_PROGRAM"); own && *own) return own;
  return (fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin/ChronoCopy").string();
}

void SetUpJob() {
  IsolateRunEnvironment(Dir());
  SetUpCopyRunJob(Source(), Dest());
}

void SetDay(int day) { SetCopyRunDay(day); }

// A file's bytes: random letters, so that nothing compresses them away.
std::string Content(std::mt19937& gen, size_t size) {
  std::string data(size, 'x');
  for (size_t i = 0; i < size; i += 64) data[i] = static_cast<char>('a' + gen() % 26);
  return data;
}

HomeTreeSettings Tree() {
  const auto [low, high] = SizeRangeKB();
  return TreeSettingsFromEnvironment(FileCount(), low, high, kFilesPerFolder);
}

std::string TreeList() { return Dir() + "/tree-files"; }

// The tree's files (relative paths), made once for the settings and kept while they stay.
std::vector<std::string>& Files() {
  static std::vector<std::string> files;
  return files;
}

void MakeSource() {
  const std::string stamp = Dir() + "/tree-" + TreeName(Tree());
  std::vector<std::string>& files = Files();
  if (fs::exists(stamp)) {
    files = ReadTreeList(TreeList());
    return;
  }
  RemoveTree(Dir());
  fs::create_directories(Dir());
  files = MakeTree(Tree(), Source(), TreeList());
  RunCommand({"sync"});
  std::ofstream(stamp) << "made\n";
}

std::string FilePath(int i) { return Source() + "/" + Files()[static_cast<size_t>(i)]; }

// One percent of the files, spread over the tree, get new content and a new time (content of
// its own for each day, so that no day brings back what an earlier one wrote).
void ChangeOnePercent(int day) {
  std::mt19937 gen(static_cast<unsigned>(100 + day));
  const int n = FileCount();
  for (int i = day % 100; i < n; i += 100) {
    std::string data = Content(gen, static_cast<size_t>(fs::file_size(FilePath(i))));
    std::ofstream(FilePath(i), std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
  }
}

struct Measure {
  double seconds = 0;
  long peakKB = 0;
  long long writeBytes = -1;
  int status = -1;
};

long long WriteBytesOf(pid_t pid) {
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  std::string key;
  long long value = 0;
  while (io >> key >> value)
    if (key == "write_bytes:") return value;
  return -1;
}

// Runs `child` in a child process with its output dropped; its bytes written are read while it
// is a zombie. `child` gives the exit status.
template <typename Child>
Measure RunChild(const Child& child) {
  Measure m;
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
      ::dup2(null, 0);
      ::dup2(null, 1);
      ::dup2(null, 2);
    }
    ::_exit(child());
  }
  siginfo_t info{};
  ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT);
  m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  m.writeBytes = WriteBytesOf(pid);
  int status = 0;
  struct rusage usage {};
  ::wait4(pid, &status, 0, &usage);
  m.peakKB = usage.ru_maxrss;
  m.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return m;
}

// Runs a command.
Measure Run(const std::vector<std::string>& args) {
  return RunChild([&] {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    return 127;
  });
}

Measure RunCopy() { return Run({CopyProgram(), "/V"}); }

// Reads every file of the trees, several at a time, and waits for what is still to be written.
void Warm(const std::vector<std::string>& trees) {
  for (const std::string& tree : trees)
    if (fs::exists(tree))
      RunCommand({"sh", "-c", "find \"$0\" -type f -print0 | xargs -0 -r -P 8 -n 256 cat > /dev/null", tree});
  RunCommand({"sync"});
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

struct Row {
  std::string workload;
  std::string peer;
  std::vector<double> own, other, ratio, written, perFile;
  int failures = 0;
};

void Add(Row& row, const Measure& own, const Measure* other) {
  if (own.status != 0) ++row.failures;
  row.own.push_back(own.seconds);
  row.written.push_back(static_cast<double>(own.writeBytes));
  row.perFile.push_back(static_cast<double>(own.peakKB) * 1024.0 / FileCount());
  if (other) {
    row.other.push_back(other->seconds);
    row.ratio.push_back(own.seconds / other->seconds);
  }
}

void Print(const std::vector<Row>& rows) {
  std::printf("\n%d files, tree %s, %zu rounds (medians; the ratio's min-max in brackets)\n", FileCount(),
              TreeName(Tree()).c_str(), rows.empty() ? size_t{0} : rows[0].own.size());
  std::printf("| workload | ChronoCopy | written | peak B/file | peer | ratio |\n|---|---|---|---|---|---|\n");
  for (const Row& r : rows) {
    char peer[96] = "-";
    char ratio[64] = "-";
    if (!r.other.empty()) {
      std::snprintf(peer, sizeof peer, "%s %.2f s", r.peer.c_str(), Median(r.other));
      std::snprintf(ratio, sizeof ratio, "%.2fx [%.2f-%.2f]", Median(r.ratio),
                    *std::min_element(r.ratio.begin(), r.ratio.end()), *std::max_element(r.ratio.begin(), r.ratio.end()));
    }
    std::printf("| %s | %.2f s%s | %.1f MB | %.0f | %s | %s |\n", r.workload.c_str(), Median(r.own),
                r.failures ? " (FAILED runs)" : "", Median(r.written) / 1e6, Median(r.perFile), peer, ratio);
  }
}

}  // namespace

int main() {
  const int rounds = EnvInt("RUN_VS_ROUNDS", 5);
  MakeSource();
  IsolateRunEnvironment(Dir());
  // Only the job, on the day asked for: to drive runs by hand with the environment above.
  if (Wanted("setup") && !Wanted("first")) {
    SetUpJob();
    SetDay(EnvInt("RUN_VS_DAY", 0));
    return 0;
  }
  std::vector<Row> rows;
  // Days counted from the first run's; a later call on kept trees goes on from where the last
  // one ended (RUN_VS_DAY).
  int day = EnvInt("RUN_VS_DAY", 0);

  // The copy program makes its copies durable (one sync of the file system at the end): the
  // second yardstick is cp followed by the same sync.
  Row first{"first run", "cp -a", {}, {}, {}, {}, {}, 0};
  Row firstSynced{"first run", "cp -a + sync -f", {}, {}, {}, {}, {}, 0};
  const std::vector<std::string> cp{"cp", "-a", Source(), PeerCopy()};
  const std::vector<std::string> cpSync{"sh", "-c", "cp -a \"$0\" \"$1\" && sync -f \"$1\"", Source(), PeerCopy()};
  // Without the first run's rows a destination kept from an earlier call is taken as it is.
  const bool reuse = !Wanted("first") && fs::exists(Dest() + "/Chronoarchive.txt");
  for (int i = 0; i < (Wanted("first") ? EnvInt("RUN_VS_FIRST_ROUNDS", rounds) : reuse ? 0 : 1); ++i) {
    Discard(Dest());
    SetUpJob();
    SetDay(day);
    // The order turns each round, so that neither profits from the other's cache; each starts
    // with nothing waiting to be written.
    Measure own, plain, synced;
    const std::vector<Measure*> order = i % 2 == 0 ? std::vector<Measure*>{&own, &plain, &synced}
                                                   : std::vector<Measure*>{&plain, &synced, &own};
    for (Measure* m : order) {
      Discard(PeerCopy());
      Warm({Source()});
      *m = m == &own ? RunCopy() : Run(m == &plain ? cp : cpSync);
    }
    RunCommand({"sync"});
    Add(first, own, &plain);
    Add(firstSynced, own, &synced);
  }
  if (Wanted("first")) {
    rows.push_back(first);
    rows.push_back(firstSynced);
  }
  if (!fs::exists(PeerCopy())) Run({"cp", "-a", Source(), PeerCopy()});

  const std::vector<std::string> rsync{"rsync", "-a", Source() + "/", PeerCopy() + "/"};
  const std::vector<std::string> rsyncDelete{"rsync", "-a", "--delete", Source() + "/", PeerCopy() + "/"};
  if (Wanted("unchanged")) {
    Row row{"unchanged, a day later", "rsync -a", {}, {}, {}, {}, {}, 0};
    for (int i = 0; i < rounds; ++i) {
      SetDay(++day);
      RunCommand({"sync"});
      Measure own, peer;
      if (i % 2 == 0) {
        own = RunCopy();
        peer = Run(rsync);
      } else {
        peer = Run(rsync);
        own = RunCopy();
      }
      Add(row, own, &peer);
    }
    rows.push_back(row);
  }
  if (Wanted("sameday")) {
    Row row{"unchanged, the same day", "", {}, {}, {}, {}, {}, 0};
    RunCopy();
    for (int i = 0; i < rounds; ++i) Add(row, RunCopy(), nullptr);
    rows.push_back(row);
  }
  if (Wanted("changed")) {
    // The copy program makes what it wrote durable; so does the peer, with a sync after it.
    Row row{"1 % changed, a day later", "rsync -a --delete + sync -f", {}, {}, {}, {}, {}, 0};
    const std::vector<std::string> rsyncSynced{"sh", "-c", "rsync -a --delete \"$0/\" \"$1/\" && sync -f \"$1\"",
                                               Source(), PeerCopy()};
    for (int i = 0; i < rounds; ++i) {
      SetDay(++day);
      ChangeOnePercent(day);
      RunCommand({"sync"});
      Measure own, peer;
      if (i % 2 == 0) {
        own = RunCopy();
        peer = Run(rsyncSynced);
      } else {
        peer = Run(rsyncSynced);
        own = RunCopy();
      }
      Add(row, own, &peer);
    }
    rows.push_back(row);
  }
  if (Wanted("restore")) {
    // Everything as of the last run's day into an empty folder, against cp -a of the source
    // alone and with the sync that puts its files on the disk as the restore does before it ends.
    Row plain{"restore as of the last day", "cp -a", {}, {}, {}, {}, {}, 0};
    Row synced{"restore as of the last day", "cp -a + sync -f", {}, {}, {}, {}, {}, 0};
    const std::string restored = Dir() + "/restored";
    const std::string peerRestored = Dir() + "/peer-restored";
    RestoreSettings settings;
    settings.folder = Source();
    settings.target = restored;
    settings.report = Dir() + "/Recovery.Log";
    settings.day = DaysFromCivil(2026, 3, 10) + day;
    settings.copyThreads = EnvInt("RUN_VS_RESTORE_THREADS", -1);
    const std::vector<std::string> cpRestore{"cp", "-a", Source(), peerRestored};
    const std::vector<std::string> cpRestoreSynced{"sh", "-c", "cp -a \"$0\" \"$1\" && sync -f \"$1\"", Source(),
                                                   peerRestored};
    for (int i = 0; i < rounds; ++i) {
      Measure own, cp, cpSynced;
      const std::vector<Measure*> order = i % 2 == 0 ? std::vector<Measure*>{&own, &cp, &cpSynced}
                                                     : std::vector<Measure*>{&cp, &cpSynced, &own};
      for (Measure* m : order) {
        Discard(restored);
        Discard(peerRestored);
        // The restore reads the backup (and its database), cp the source.
        Warm({m == &own ? Dest() : Source()});
        *m = m == &own ? RunChild([&] { return RestoreAsOf(settings); }) : Run(m == &cp ? cpRestore : cpRestoreSynced);
      }
      Add(plain, own, &cp);
      Add(synced, own, &cpSynced);
    }
    Discard(restored);
    Discard(peerRestored);
    rows.push_back(plain);
    rows.push_back(synced);
  }
  Print(rows);
  // The table is out before the trees go, which at a million files takes long.
  std::fflush(stdout);
  RemoveTree(Discarded());
  if (!std::getenv("RUN_VS_KEEP")) RemoveTree(Dir());
  return 0;
}
