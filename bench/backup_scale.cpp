// Whole backup runs of the real copy program at scale, side by side with the tools a user would
// run instead, in interleaved rounds (so a busy machine slows both sides alike):
//   first      the first run into an empty destination    against `cp -a` + `sync -f`
//   unchanged  a run that finds nothing changed           against `rsync -a` to an up-to-date copy
//   changed    a run after 1 % of the files were rewritten against `rsync -a --delete` + `sync -f` after
//              the same change
//   restore    the whole tree as of the last backup date, the browser's scan of the destination
//              included, into an empty folder             against `cp -a` + `sync -f` of the tree
// Every run is a child process; its wall time and its peak memory (wait4's maximum resident set,
// what `/usr/bin/time -v` calls the maximum resident set size) are kept, and the medians of the
// rounds are printed with ours ÷ theirs. The tree is written once, straight from this process.
//
// Usage: bench_backup_scale [files]   (default 100000; also SCALE_FILES). The tree is a home's
// (home_tree.h); BENCH_TREE=flat gives the earlier one of one instant in folders of 500.
// Settings (environment):
//   SCALE_SEED    seed of the generator (default 7): the same seed gives the same tree
//   SCALE_ROUNDS  rounds (default 5)
//   SCALE_MIN_KB, SCALE_MAX_KB   the flat tree's file sizes (default 1 and 16 KB); the home
//                 tree's by BENCH_TREE_SIZE_PERCENT
//   SCALE_WRAP    words put before the copy program of the unchanged run (a tracer, a profiler:
//                 "strace -c -f -o /tmp/unchanged.txt")
//   SCALE_WRAP_RUN  the run SCALE_WRAP goes before instead: "first", "unchanged" or "changed"
//   SCALE_ONLY=restore   one backup, then rounds of the restore and its `cp -a` + `sync -f` only
//                 (the pair alternates which side goes first); with SCALE_KEEP a later run
//                 finds the tree and the backup of the earlier one and starts with the rounds
//   SCALE_COPY_THREADS   threads that write the restored files beside the run (default: the
//                 recovery's own; 0: the run alone)
//   SCALE_ONLY=unchanged one backup and one `rsync -a` copy, then rounds of the unchanged run and
//                 `rsync -a` only (alternating which goes first; each run a day later); with
//                 SCALE_KEEP a later run finds the tree, the backup and the copy
//   SCALE_ONLY=changed   as SCALE_ONLY=unchanged, but each round first rewrites 1 % of the files, then
//                 runs the copy program and `rsync -a --delete` + `sync -f` (alternating which goes
//                 first); it shares the backup and the copy of SCALE_ONLY=unchanged
//   SCALE_ONLY=first     rounds of the first run into an empty destination and `cp -a` + `sync -f`
//                 only (alternating which goes first)
// The tree, the destinations and the registry files live in $TALVO_BENCH_DIR (default /tmp)/
// talvo-bench-scale and are removed at the end unless SCALE_KEEP is set. The copy program runs
// with the performance share off (100), as a run with a visible display does.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "home_tree.h"
#include "restore_run.h"
#include "settings/registry_access.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFilesPerFolder = 500;

long Setting(const char* name, long fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::atol(v) : fallback;
}

std::string Dir() { return BenchFolder() + "/talvo-bench-scale"; }
std::string Source() { return Dir() + "/src"; }
std::string TreeList() { return Dir() + "/tree-files"; }
// The tree's files (relative paths), in the order they were made.
std::vector<std::string>& Files() {
  static std::vector<std::string> files;
  return files;
}
std::string FilePath(long i) { return Source() + "/" + Files()[static_cast<size_t>(i)]; }

struct Measure {
  double seconds = 0;
  long peakKb = 0;
};

// Runs a program; wall time and the child's own peak memory.
Measure RunMeasured(const std::vector<std::string>& args) {
  const auto start = std::chrono::steady_clock::now();
  struct rusage usage {};
  const int status = RunCommand(args, "", &usage);
  Measure m;
  m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  m.peakKb = usage.ru_maxrss;
  if (status != 0) std::fprintf(stderr, "%s ended with status %d\n", args[0].c_str(), status);
  return m;
}

std::string CopyProgram() {
  return (fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin/ChronoCopy").string();
}

MyCString App0(const std::string& rest) { return MyCString("Software\\Talvo\\Chronoarchive\\") + rest.c_str(); }

// One job from the source to `dest`, on a fixed backup day, with a database of its own.
void SetUpJob(const std::string& dest, const char* day) {
  DeleteRegistryKeyTree(HKEY_CURRENT_USER, App0("Path000"));
  WriteRegistryString(HKEY_CURRENT_USER, App0("Path000\\SourcePath"), DriveForm(Source()) + "\\");
  WriteRegistryString(HKEY_CURRENT_USER, App0("Path000\\DestPath"), DriveForm(dest) + "\\");
  WriteRegistryInt(HKEY_CURRENT_USER, App0("Path000\\Flags"), 0);
  WriteRegistryInt(HKEY_CURRENT_USER, App0("Settings\\DateRule"), 0);
  WriteRegistryInt(HKEY_CURRENT_USER, App0("Settings\\PerformanceRatio"), 100);
  WriteRegistryString(HKEY_CURRENT_USER, App0("Settings\\DayChangeTime"), "00:00:00");
  WriteRegistryString(HKEY_CURRENT_USER, App0("Settings\\Testdatum"), day);
}

// The tree (home_tree.h), written once; its list of files is kept beside it.
void MakeSource(const HomeTreeSettings& tree) {
  fs::remove_all(Source());
  fs::create_directories(Dir());
  Files() = MakeTree(tree, Source(), TreeList());
  RunCommand({"sync"});
}

// Rewrites 1 % of the files (other content, same size), with a file time a minute later.
void ChangeOnePercent(long files, std::mt19937& gen) {
  for (long n = 0; n < files / 100; ++n) {
    long i = static_cast<long>(gen() % static_cast<unsigned>(files));
    std::fstream f(FilePath(i), std::ios::in | std::ios::out | std::ios::binary);
    char c = static_cast<char>('A' + gen() % 26);
    f.write(&c, 1);
    f.close();
    fs::last_write_time(FilePath(i), fs::last_write_time(FilePath(i)) + std::chrono::minutes(1));
  }
}

// The whole tree as of `day` restored into `target` (restore_run.h), in a child so that its
// time and peak memory are its own.
Measure RunRestore(const std::string& target, DayNumber day) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    RestoreSettings settings;
    settings.folder = Source();
    settings.target = target;
    settings.report = Dir() + "/Recovery.Log";
    settings.day = day;
    settings.copyThreads = static_cast<int>(Setting("SCALE_COPY_THREADS", -1));
    ::_exit(RestoreAsOf(settings));
  }
  int status = 0;
  struct rusage usage {};
  ::wait4(pid, &status, 0, &usage);
  Measure m;
  m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  m.peakKb = usage.ru_maxrss;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::fprintf(stderr, "the restore failed\n");
  return m;
}

std::vector<std::string> Wrapped(const std::string& program, const char* run = "unchanged") {
  std::vector<std::string> words;
  const char* which = std::getenv("SCALE_WRAP_RUN");
  const char* w = std::string(which && *which ? which : "unchanged") == run ? std::getenv("SCALE_WRAP") : nullptr;
  std::string text = w ? w : "";
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    if (end > at) words.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  words.push_back(program);
  words.push_back("/V");
  return words;
}

std::string LoadAverage() {
  std::ifstream f("/proc/loadavg");
  std::string one;
  f >> one;
  return one;
}

// Rounds of a pair of runs; which side goes first alternates, so that what one leaves behind
// (caches, dirty pages) favours neither.
template <typename Ours, typename Theirs>
void Alternate(long rounds, Ours& ours, Theirs& theirs) {
  for (long round = 0; round < rounds; ++round) {
    std::fprintf(stderr, "round %ld of %ld (load %s)\n", round + 1, rounds, LoadAverage().c_str());
    if (round % 2 == 0) {
      ours();
      theirs();
    } else {
      theirs();
      ours();
    }
  }
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const long files = argc > 1 ? std::atol(argv[1]) : Setting("SCALE_FILES", 100000);
  const long rounds = Setting("SCALE_ROUNDS", 5);
  const long minKb = std::max(1L, Setting("SCALE_MIN_KB", 1));
  const long maxKb = std::max(minKb, Setting("SCALE_MAX_KB", 16));
  std::mt19937 gen(static_cast<unsigned>(Setting("SCALE_SEED", 7)));
  HomeTreeSettings tree = TreeSettingsFromEnvironment(files, minKb, maxKb, kFilesPerFolder);
  tree.seed = static_cast<unsigned>(Setting("SCALE_SEED", 7));
  IsolateRunEnvironment(Dir());
  const std::string copy = CopyProgram();

  std::map<std::string, std::vector<double>> times;
  std::map<std::string, long> peak;
  auto keep = [&](const std::string& name, const Measure& m) {
    times[name].push_back(m.seconds);
    peak[name] = std::max(peak[name], m.peakKb);
    // Shown as it comes: a run at a million files takes long, and its end may never be seen.
    std::fprintf(stderr, "  %s: %.3f s, peak %ld KB\n", name.c_str(), m.seconds, m.peakKb);
  };
  const char* only = std::getenv("SCALE_ONLY");
  const bool restoreOnly = only && std::string(only) == "restore";
  const bool changedOnly = only && std::string(only) == "changed";
  const bool unchangedOnly = only && (std::string(only) == "unchanged" || changedOnly);
  const bool firstOnly = only && std::string(only) == "first";
  const std::string backedUp = Dir() + (unchangedOnly ? "/unchanged-ready" : "/restore-ready");
  if (!((restoreOnly || unchangedOnly) && fs::exists(backedUp))) {
    auto made = std::chrono::steady_clock::now();
    MakeSource(tree);
    std::fprintf(stderr, "tree of %ld files written in %.1f s\n", files,
                 std::chrono::duration<double>(std::chrono::steady_clock::now() - made).count());
  } else {
    Files() = ReadTreeList(TreeList());
  }
  if (restoreOnly) {
    const std::string dest = Dir() + "/dest";
    if (!fs::exists(backedUp)) {
      fs::remove_all(dest);
      SetUpJob(dest, "2026-03-12");
      keep("first", RunMeasured({copy, "/V"}));
      std::ofstream(backedUp) << files << "\n";
    }
    SetUpJob(dest, "2026-03-12");
    const std::string restored = Dir() + "/restored";
    auto ours = [&] {
      fs::remove_all(restored);
      RunCommand({"sync"});
      keep("restore", RunRestore(restored, DaysFromCivil(2026, 3, 12)));
    };
    auto theirs = [&] {
      fs::remove_all(restored);
      RunCommand({"sync"});
      keep("cp -a + sync restore",
           RunMeasured({"sh", "-c", "cp -a '" + Source() + "' '" + restored + "' && sync -f '" + restored + "'"}));
    };
    Alternate(rounds, ours, theirs);
    fs::remove_all(restored);
  }
  if (unchangedOnly) {
    const std::string dest = Dir() + "/dest";
    const std::string rsyncCopy = Dir() + "/rsync-copy";
    bool changeNext = true;  // the first run of a changed round changes the files before it
    long day = 1;  // the unchanged runs are filed on the days after the first backup's
    if (!fs::exists(backedUp)) {
      for (const std::string& d : {dest, rsyncCopy}) fs::remove_all(d);
      SetUpJob(dest, "2026-03-01");
      keep("first", RunMeasured({copy, "/V"}));
      RunCommand({"rsync", "-a", Source() + "/", rsyncCopy + "/"});
      RunCommand({"sync"});
    } else {
      std::ifstream(backedUp) >> day;
    }
    auto ours = [&] {
      char date[16];
      const CivilDate c = CivilFromDays(DaysFromCivil(2026, 3, 1) + static_cast<DayNumber>(day++));
      std::snprintf(date, sizeof date, "%04d-%02d-%02d", c.year, c.month, c.day);
      SetUpJob(dest, date);
      if (changedOnly)
        keep("changed 1 %", RunMeasured(Wrapped(copy, "changed")));
      else
        keep("unchanged", RunMeasured(Wrapped(copy)));
    };
    auto theirs = [&] {
      if (changedOnly)
        keep("rsync -a changed 1 %", RunMeasured({"sh", "-c", "rsync -a --delete '" + Source() + "/' '" + rsyncCopy +
                                                                 "/' && sync -f '" + rsyncCopy + "'"}));
      else
        keep("rsync -a unchanged", RunMeasured({"rsync", "-a", Source() + "/", rsyncCopy + "/"}));
    };
    if (changedOnly) {
      // The change comes before either side of a round, so both find the same files changed.
      auto changeFirst = [&](auto& run) {
        return [&] {
          if (changeNext) {
            ChangeOnePercent(files, gen);
            RunCommand({"sync"});
          }
          changeNext = !changeNext;
          run();
        };
      };
      auto changedOurs = changeFirst(ours);
      auto changedTheirs = changeFirst(theirs);
      Alternate(rounds, changedOurs, changedTheirs);
    } else {
      Alternate(rounds, ours, theirs);
    }
    std::ofstream(backedUp) << day << "\n";
  }
  if (firstOnly) {
    const std::string dest = Dir() + "/dest";
    const std::string cpCopy = Dir() + "/cp-copy";
    auto ours = [&] {
      fs::remove_all(dest);
      RunCommand({"sync"});
      SetUpJob(dest, "2026-03-10");
      keep("first", RunMeasured(Wrapped(copy, "first")));
    };
    auto theirs = [&] {
      fs::remove_all(cpCopy);
      RunCommand({"sync"});
      keep("cp -a + sync",
           RunMeasured({"sh", "-c", "cp -a '" + Source() + "' '" + cpCopy + "' && sync -f '" + cpCopy + "'"}));
    };
    Alternate(rounds, ours, theirs);
    for (const std::string& d : {dest, cpCopy}) fs::remove_all(d);
  }
  for (long round = 0; round < (restoreOnly || unchangedOnly || firstOnly ? 0 : rounds); ++round) {
    std::fprintf(stderr, "round %ld of %ld\n", round + 1, rounds);
    const std::string dest = Dir() + "/dest";
    const std::string cpCopy = Dir() + "/cp-copy";
    const std::string rsyncCopy = Dir() + "/rsync-copy";
    for (const std::string& d : {dest, cpCopy, rsyncCopy}) fs::remove_all(d);
    RunCommand({"sync"});

    SetUpJob(dest, "2026-03-10");
    keep("first", RunMeasured(Wrapped(copy, "first")));
    keep("cp -a + sync", RunMeasured({"sh", "-c", "cp -a '" + Source() + "' '" + cpCopy + "' && sync -f '" + cpCopy + "'"}));
    RunCommand({"rsync", "-a", Source() + "/", rsyncCopy + "/"});
    RunCommand({"sync"});

    SetUpJob(dest, "2026-03-11");
    keep("unchanged", RunMeasured(Wrapped(copy)));
    keep("rsync -a unchanged", RunMeasured({"rsync", "-a", Source() + "/", rsyncCopy + "/"}));

    ChangeOnePercent(files, gen);
    // Both sides make their changes durable, and neither pays for what the other left unwritten
    // (a sync of the copy's file system would write the rsync copy's pages too).
    RunCommand({"sync"});
    SetUpJob(dest, "2026-03-12");
    keep("changed 1 %", RunMeasured(Wrapped(copy, "changed")));
    keep("rsync -a changed 1 %",
         RunMeasured({"sh", "-c", "rsync -a --delete '" + Source() + "/' '" + rsyncCopy + "/' && sync -f '" + rsyncCopy + "'"}));

    // At most the tree, the backup and one copy on the disk at a time.
    for (const std::string& d : {cpCopy, rsyncCopy}) fs::remove_all(d);
    const std::string restored = Dir() + "/restored";
    fs::remove_all(restored);
    RunCommand({"sync"});
    keep("restore", RunRestore(restored, DaysFromCivil(2026, 3, 12)));
    fs::remove_all(restored);
    RunCommand({"sync"});
    keep("cp -a + sync restore", RunMeasured({"sh", "-c", "cp -a '" + Source() + "' '" + restored + "' && sync -f '" + restored + "'"}));
    fs::remove_all(restored);
  }

  std::printf("%ld files, tree %s, %ld rounds (medians)\n", files, TreeName(tree).c_str(), rounds);
  for (const auto& [name, v] : times) {
    std::printf("  %-22s %9.3f s   peak %8ld KB  (%.0f bytes per file)\n", name.c_str(), Median(v), peak[name],
                static_cast<double>(peak[name]) * 1024 / static_cast<double>(files));
  }
  auto ratio = [&](const char* ours, const char* theirs) {
    if (times[ours].empty() || times[theirs].empty()) return;
    std::printf("  %-12s ÷ %-22s %.2f×\n", ours, theirs, Median(times[ours]) / Median(times[theirs]));
  };
  ratio("first", "cp -a + sync");
  ratio("unchanged", "rsync -a unchanged");
  ratio("changed 1 %", "rsync -a changed 1 %");
  ratio("restore", "cp -a + sync restore");
  if (!std::getenv("SCALE_KEEP")) fs::remove_all(Dir());
  return 0;
}
