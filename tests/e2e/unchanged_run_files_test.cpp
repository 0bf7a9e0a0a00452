// A run that changes nothing leaves the job's database part and control file as they are; a run
// with one change writes both anew, and the browser's reader still finds every version. Such a
// run writes the registry only where a value changes.
#include <sys/stat.h>

#include <chrono>

#include "backup_run_fixture.h"
#include "platform/registry/registry.h"

using namespace backup_run;

namespace {

// What tells a file rewritten from one left alone: a rewrite makes a new file (a rename over the
// old one, or a new file where it stood).
struct Stamp {
  ino_t inode = 0;
  struct timespec modified {};
  std::string bytes;
  bool operator==(const Stamp& o) const {
    return inode == o.inode && modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec &&
           bytes == o.bytes;
  }
};

Stamp StampOf(const std::string& path) {
  Stamp s;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return s;
  s.inode = st.st_ino;
  s.modified = st.st_mtim;
  s.bytes = TempDir::ReadFile(path);
  return s;
}

TEST_F(BackupRunTest, ARunThatChangedNothingLeavesTheDatabaseAndControlFileAlone) {
  Source("a.txt", "alpha");
  Source("sub/b.txt", "beta");
  ASSERT_EQ(Run(), 0) << LogText();
  const std::string part = dir_ / (std::string("dest/") + kPart);
  const std::string control = dir_ / "dest/Chronoarchive.txt";

  // The first run without copies after one with copies lists the files without them: written.
  Today("2026-03-11");
  ASSERT_EQ(Run(), 0) << LogText();
  const Stamp control11 = StampOf(control);
  // The next day's run finds the same; its control file would say the same, its run time aside.
  // The part records that the files were still there on the new day: written.
  Today("2026-03-12");
  const Stamp part11 = StampOf(part);
  ASSERT_EQ(Run(), 0) << LogText();
  EXPECT_EQ(StampOf(control), control11) << "an unchanged run rewrote the control file";
  EXPECT_FALSE(StampOf(part) == part11);
  EXPECT_NE(PartLine("a.txt").find("260312"), std::string::npos) << PartLine("a.txt");

  // Another run on the same day: neither file changes.
  const Stamp part12 = StampOf(part);
  ASSERT_EQ(Run(), 0) << LogText();
  EXPECT_EQ(StampOf(part), part12) << "an unchanged run rewrote the database part";
  EXPECT_EQ(StampOf(control), control11);
  EXPECT_EQ(Int("Path000\\AppBusy", 0), 0);
  EXPECT_EQ(Text("Path000\\LastCopyDoneDate").substr(0, 10), "2026-03-10");

  // One change on the same day: both are written, the new copy listed and marked copied.
  Source("a.txt", "alpha 2", Noon(2026, 3, 12));
  ASSERT_EQ(Run(), 0) << LogText();
  EXPECT_FALSE(StampOf(part) == part12);
  EXPECT_FALSE(StampOf(control) == control11);
  EXPECT_NE(TempDir::ReadFile(control).find("X "), std::string::npos);
  EXPECT_EQ(StoredVersions(Database())["a.txt"], (std::set<std::string>{"260310", "260312"}));
  EXPECT_EQ(Copies("2026-03-12"), (std::map<std::string, std::string>{{"a.txt", "alpha 2"}}));
  // The day's next run lists that copy as one of the day's, no more as made by it, and its part
  // no more names the day's newest change: both are written; the run after it leaves them.
  ASSERT_EQ(Run(), 0) << LogText();
  const Stamp sameDayPart = StampOf(part);
  const Stamp sameDayControl = StampOf(control);
  EXPECT_NE(sameDayControl.bytes.find("\nx "), std::string::npos);
  ASSERT_EQ(Run(), 0) << LogText();
  EXPECT_EQ(StampOf(part), sameDayPart);
  EXPECT_EQ(StampOf(control), sameDayControl);
  EXPECT_EQ(StoredVersions(Database())["a.txt"], (std::set<std::string>{"260310", "260312"}));
}

// The names directly in a folder.
std::set<std::string> NamesIn(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

TEST_F(BackupRunTest, DaysThatFindNothingNewLeaveTheControlFileAndWriteOnlyThePart) {
  Source("a.txt", "alpha");
  Source("sub/b.txt", "beta");
  ASSERT_EQ(Run(), 0) << LogText();
  const std::string part = dir_ / (std::string("dest/") + kPart);
  const std::string control = dir_ / "dest/Chronoarchive.txt";
  Today("2026-03-11");
  ASSERT_EQ(Run(), 0) << LogText();
  const Stamp control11 = StampOf(control);
  const std::set<std::string> destination{"2026-03-10", kPart, "Chronoarchive.txt"};
  EXPECT_EQ(NamesIn(dir_ / "dest"), destination);
  // Day after day the control file lists the same (its run time aside) and stays as it is; the
  // part says on every line that the file was there on the new day, which only a new part can
  // say; nothing goes into the destination and nothing is left beside the part.
  for (const std::string day : {"12", "13", "14"}) {
    Today("2026-03-" + day);
    ASSERT_EQ(Run(), 0) << LogText();
    EXPECT_EQ(StampOf(control), control11) << day;
    const std::string shortDay = "2603" + day;
    EXPECT_EQ(PartLine("a.txt").substr(PartLine("a.txt").size() - 6), shortDay) << PartLine("a.txt");
    EXPECT_EQ(PartLine("b.txt").substr(PartLine("b.txt").size() - 6), shortDay) << PartLine("b.txt");
    EXPECT_EQ(NamesIn(dir_ / "dest"), destination) << day;
  }
  EXPECT_EQ(StoredVersions(Database())["a.txt"], (std::set<std::string>{"260310"}));
}

// Files whose times lie before the system's first year (1970-01-01, as unpacked archives carry
// them, or any day of the 1970s) or after its last one are stored once: the next days find them
// unchanged and store nothing.
TEST_F(BackupRunTest, FilesDatedOutsideTheSystemsYearsAreStoredOnce) {
  const struct {
    const char* name;
    time_t time;
  } files[] = {{"epoch.txt", 0}, {"seventies.txt", Noon(1975, 6, 10)}, {"late-seventies.txt", Noon(1979, 12, 31)},
               {"far-future.txt", Noon(2150, 3, 1)}, {"after-the-last-year.txt", Noon(2080, 3, 1)},
               {"plain.txt", Noon(2024, 5, 17)}};
  for (const auto& f : files) Source(f.name, f.name, f.time);
  ASSERT_EQ(Run(), 0) << LogText();
  for (const auto& f : files) EXPECT_EQ(TempDir::ReadFile(DateDir("2026-03-10") + "/" + f.name), f.name);
  for (const char* day : {"2026-03-11", "2026-03-12"}) {
    Today(day);
    ASSERT_EQ(Run(), 0) << LogText();
    EXPECT_FALSE(fs::exists(DateDir(day))) << day << ": " << LogText();
    EXPECT_EQ(LogText().find("Damaged entry"), std::string::npos) << LogText();
  }
}

// The first day without copies after one that copied lists the same files as that day, their
// copies' marks aside: the control file of that day stays, the newest backup's, as it stands in
// its date folder; the days after it leave it too. A file that goes makes the next day write its
// own file, without marks.
TEST_F(BackupRunTest, TheFirstDayWithoutCopiesLeavesTheFileOfTheDayThatCopied) {
  for (int file = 0; file < 40; ++file) Source("f/file" + std::to_string(file) + ".txt", std::string(3000 + file, 'c'));
  ASSERT_EQ(Run(), 0) << LogText();
  const std::string control = dir_ / "dest/Chronoarchive.txt";
  const Stamp copyingDay = StampOf(control);
  ASSERT_NE(copyingDay.bytes.find("\nX 2026-03-01 12:00  "), std::string::npos) << copyingDay.bytes;
  for (const std::string day : {"11", "12"}) {
    Today("2026-03-" + day);
    ASSERT_EQ(Run(), 0) << LogText();
    EXPECT_EQ(StampOf(control), copyingDay) << day;
    EXPECT_NE(PartLine("file0.txt").find("2603" + day), std::string::npos) << PartLine("file0.txt");
  }
  EXPECT_EQ(TempDir::ReadFile(control), TempDir::ReadFile(dir_ / "dest/2026-03-10/Chronoarchive.txt"));
  fs::remove(dir_ / "src/f/file7.txt");
  Today("2026-03-13");
  ASSERT_EQ(Run(), 0) << LogText();
  const std::string own = TempDir::ReadFile(control);
  EXPECT_EQ(own.find("file7.txt"), std::string::npos);
  EXPECT_EQ(own.find("\nX "), std::string::npos) << own;
  EXPECT_NE(own.find("\n  2026-03-01 12:00  "), std::string::npos) << own;
  EXPECT_NE(own.find("Latest File Change: No changed files"), std::string::npos) << own;
  EXPECT_EQ(StoredVersions(Database())["file0.txt"], (std::set<std::string>{"260310"}));
}

// Changes committed to both registry roots so far, by every process.
std::uint64_t RegistryChanges() {
  std::uint64_t user = 0, machine = 0;
  EXPECT_EQ(platform::RegQueryChangeCount(HKEY_CURRENT_USER, &user), ERROR_SUCCESS);
  platform::RegQueryChangeCount(HKEY_LOCAL_MACHINE, &machine);  // may not exist: no run took it
  return user + machine;
}

TEST_F(BackupRunTest, AnUnchangedRunWritesTheRegistryOnlyWhereValuesChange) {
  for (int folder = 0; folder < 4; ++folder)
    for (int file = 0; file < 300; ++file)
      Source("f" + std::to_string(folder) + "/file" + std::to_string(file) + ".txt", std::string(100 + file, 'a'));
  ASSERT_EQ(Run(), 0) << LogText();
  Today("2026-03-11");
  ASSERT_EQ(Run(), 0) << LogText();
  Today("2026-03-12");
  const std::uint64_t before = RegistryChanges();
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(Run(), 0) << LogText();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const std::uint64_t changes = RegistryChanges() - before;
  // What such a run changes once (about 25): the semaphore taken and given back, the job's busy
  // bits set and cleared, its copy time, date and duration, the mailbox's writer bit, help topic
  // and text lines at the start and at the end, the end's command. While it runs, the two
  // progress bars when they move and the semaphore's keep-alive once a second. The values
  // written again as they stand (the counters cleared at each step, the bars at every tick) are
  // no writes: before, this run made about 80.
  const std::uint64_t bound = 34 + static_cast<std::uint64_t>(6 * seconds);
  EXPECT_LE(changes, bound) << "in " << seconds << " s";
  std::printf("registry changes of an unchanged run: %llu in %.1f s\n", static_cast<unsigned long long>(changes),
              seconds);
}

}  // namespace
