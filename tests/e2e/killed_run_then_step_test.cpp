// A copy run killed at a fixed moment (its nth whole copy, its first or third rename, its first
// link of a copy, its first sync) and then one more step of a user: a run that cannot enter the
// destination, a second kill, a run with the clock set back, a run the same day or the next day.
// Whatever came between, the next good run completes the killed one: nothing stays in the date
// directories that no database part lists, no work file stays, the job is not busy, and a
// restore as of every date the job lists gives every file the source held that day.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "backup_run_fixture.h"
#include "base/date_time.h"
#include "catalog/database_format.h"
#include "platform/files/files.h"
#include "restore_as_of.h"
#include "support/normal_user.h"

using namespace backup_run;

namespace {

// One step of a sequence.
struct Step {
  char kind;              // 'G' a run that ends well, 'K' a run killed at `kill`, 'F' a run that cannot
                          // enter the destination (run as a normal user)
  int day;                // days after 2026-03-10 of the run's clock
  int changes;            // files edited (and one added) before the run
  const char* kill = "";  // "copied:<n>", "rename:<n>", "linkat:<n>", "fsync:<n>"
};

struct StepCase {
  const char* name;
  std::vector<Step> steps;
  int jobFlags = 0;  // the job's flags (0x2: read-only copies)
};

constexpr int kFiles = 9;

std::string DateOf(int day) {
  return DateValue(2026, 3, 10).PlusDays(day).Format(0).str();
}
std::string ShortDate(const std::string& d) { return d.substr(2, 2) + d.substr(5, 2) + d.substr(8, 2); }
time_t NoonOf(const std::string& d) {
  return Noon(std::stoi(d.substr(0, 4)), std::stoi(d.substr(5, 2)), std::stoi(d.substr(8, 2)));
}

class KilledRunThenStepTest : public BackupRunTest, public ::testing::WithParamInterface<StepCase> {
 protected:
  // The run under strace, which kills it at the nth call of a system call; or at a step of its own.
  int RunKilled(const std::string& kill) {
    const size_t colon = kill.find(':');
    const std::string what = kill.substr(0, colon), n = kill.substr(colon + 1);
    if (what == "copied") return RunWith("TALVO_KILL_AT_STEP", kill);
    const std::string calls = what == "rename"  ? "rename,renameat,renameat2"
                              : what == "fsync" ? "fsync,fdatasync"
                                                : what;
    pid_t pid = -1;
    const std::vector<std::string> args = {"-f", "-qq", "-o", "/dev/null",
                                           "-e", "inject=" + calls + ":signal=KILL:when=" + n,
                                           "--", tree::kChronoCopy, "/V"};
    if (!platform::SpawnProgram("/usr/bin/strace", args, &pid)) return -1;
    const int code = WaitForChild(pid, 120000);
    // strace ends with the traced program's signal as its own.
    return code == 128 + SIGKILL || code == 128 + 9 ? 128 + SIGKILL : code;
  }
  // The run as a normal user, to whom the destination is closed: it cannot enter it.
  int RunLockedOut() {
    for (const auto& e : fs::recursive_directory_iterator(dir_.path())) GiveToNormalUser(e.path().string());
    GiveToNormalUser(dir_.path());
    const std::string dest = dir_ / "dest";
    if (::chown(dest.c_str(), 0, 0) != 0 || ::chmod(dest.c_str(), 0700) != 0) return -1;
    std::string reason;
    const int code = RunAsNormalUser(
        [] {
          const char* argv[] = {tree::kChronoCopy.c_str(), "/V", nullptr};
          ::execv(argv[0], const_cast<char* const*>(argv));
          return 127;
        },
        &reason);
    ::chmod(dest.c_str(), 0755);
    // The next runs are root's again, with what the user's run made as root's own.
    for (const auto& e : fs::recursive_directory_iterator(dir_.path())) (void)::lchown(e.path().c_str(), 0, 0);
    return code;
  }
  // Every stored version of every part in the database folder: file name -> dates ("yymmdd").
  std::map<std::string, std::set<std::string>> Listed() const {
    std::map<std::string, std::set<std::string>> all;
    for (const auto& e : fs::directory_iterator(dir_ / "dest")) {
      const std::string name = e.path().filename().string();
      if (!e.is_regular_file() || name.rfind(kDataBaseFilePrefix, 0) != 0) continue;
      for (const auto& [file, dates] : StoredVersions(TempDir::ReadFile(e.path().string())))
        all[file].insert(dates.begin(), dates.end());
    }
    return all;
  }
  // The job's backup dates as its parts list them ("%Y-%m-%d").
  std::set<std::string> ListedDates() const {
    std::set<std::string> dates;
    for (const auto& e : fs::directory_iterator(dir_ / "dest")) {
      const std::string name = e.path().filename().string();
      if (!e.is_regular_file() || name.rfind(kDataBaseFilePrefix, 0) != 0) continue;
      bool in = false;
      for (const std::string& line : Lines(TempDir::ReadFile(e.path().string()))) {
        if (dbformat::IsPrimaryBackupsHeading(MyCString(line.c_str()))) {
          in = true;
        } else if (in && !line.empty() && line[0] == '#') {
          in = false;
        } else if (dbformat::PrimaryBackupLine parsed; in && dbformat::ParsePrimaryBackupLine(MyCString(line.c_str()), parsed)) {
          dates.insert(parsed.date.Format(0).str());
        }
      }
    }
    return dates;
  }
  std::set<std::string> DateDirectories() const {
    std::set<std::string> dates;
    for (const auto& e : fs::directory_iterator(dir_ / "dest"))
      if (e.is_directory() && e.path().filename().string().size() == 10) dates.insert(e.path().filename().string());
    return dates;
  }
};

TEST_P(KilledRunThenStepTest, TheNextGoodRunCompletesTheKilledOne) {
  if (!HasTool("strace")) GTEST_SKIP() << "strace is not installed";
  unsigned uid = 0, gid = 0;
  std::string reason;
  if (!NormalUserIds(&uid, &gid, &reason)) GTEST_SKIP() << reason;
  const StepCase& c = GetParam();
  const auto name = [](int i) { return "d" + std::to_string(i % 3) + "/f" + std::to_string(i) + ".txt"; };
  std::map<std::string, std::string> source;
  for (int i = 0; i < kFiles; ++i) source[name(i)] = "first " + std::string(30 + i, 'a' + i);
  for (const auto& [relative, content] : source) Source(relative, content, NoonOf(DateOf(0)));
  Job(c.jobFlags);
  ASSERT_EQ(Run(), 0) << LogText();

  // The source as the last run stored under each date, and whether that run was killed.
  std::map<std::string, std::map<std::string, std::string>> asOf{{DateOf(0), source}};
  std::map<std::string, bool> killedLast{{DateOf(0), false}};
  int edited = 0;
  for (size_t s = 0; s < c.steps.size(); ++s) {
    const Step& step = c.steps[s];
    const std::string today = DateOf(step.day);
    SCOPED_TRACE("step " + std::to_string(s + 1) + " " + step.kind + " on " + today + " " + step.kill);
    for (int k = 0; k < step.changes; ++k, ++edited) {
      const std::string relative = name(edited % kFiles);
      source[relative] = "step " + std::to_string(s + 1) + " " + std::string(20 + edited, 'A' + edited % 26);
      Source(relative, source[relative], NoonOf(today));
    }
    if (step.changes > 0) {
      const std::string added = "d" + std::to_string(s % 3) + "/n" + std::to_string(s + 1) + ".txt";
      source[added] = "added on step " + std::to_string(s + 1);
      Source(added, source[added], NoonOf(today));
    }
    Today(today);
    if (step.kind == 'F') {
      EXPECT_NE(RunLockedOut(), 0) << LogText();
      continue;
    }
    if (step.kind == 'K') {
      ASSERT_EQ(RunKilled(step.kill), 128 + SIGKILL) << LogText();
    } else {
      ASSERT_EQ(Run(), 0) << LogText();
    }
    // A run dated before the job's newest backup (a killed run's too, once a later run took
    // it in) stores under that backup's date.
    std::string newest = today;
    for (const std::string& date : ListedDates()) newest = std::max(newest, date);
    asOf[newest] = source;
    killedLast[newest] = step.kind == 'K';
  }
  ASSERT_EQ(c.steps.back().kind, 'G');
  EXPECT_EQ(Int("Path000\\AppBusy", 0), 0) << LogText();

  // Every copy in a date directory is a listed version of that date; no work file is left.
  const auto listed = Listed();
  for (const std::string& date : DateDirectories()) {
    for (const auto& [relative, content] : Tree(DateDir(date), {"Chronoarchive.txt", kPart})) {
      const std::string file = fs::path(relative).filename().string();
      EXPECT_FALSE(platform::IsTemporaryName(file)) << date << "/" << relative << " left";
      if (platform::IsTemporaryName(file) || file.rfind(kDataBaseFilePrefix, 0) == 0) continue;
      EXPECT_TRUE(listed.count(file) && listed.at(file).count(ShortDate(date))) << date << "/" << relative << " unlisted";
    }
  }
  // A restore as of every listed date gives the source of that date; of a date whose last run was
  // killed, the files whose copy it had not made are those of the date before.
  const std::set<std::string> dates = ListedDates();
  std::map<std::string, std::string> before, previous;
  for (const auto& [date, files] : asOf) {
    // A date is listed unless its run stored nothing: it found nothing changed, or was killed
    // before its first copy.
    const bool changed = files != previous;
    previous = files;
    if (!dates.count(date)) {
      EXPECT_TRUE(killedLast[date] || !changed) << date << " not listed";
      continue;
    }
    std::map<std::string, std::string> expected = files;
    if (killedLast[date]) {
      for (auto it = expected.begin(); it != expected.end();) {
        const std::string file = fs::path(it->first).filename().string();
        if (listed.count(file) && listed.at(file).count(ShortDate(date))) {
          ++it;
        } else if (before.count(it->first)) {
          it->second = before.at(it->first);
          ++it;
        } else {
          it = expected.erase(it);
        }
      }
    }
    SCOPED_TRACE("restored as of " + date);
    const Restored restored = RestoreAsOf(DriveForm(dir_ / "src").str(), DriveForm(dir_ / "dest").str() + "\\", date,
                                          dir_ / ("restored-" + date));
    EXPECT_TRUE(restored.outcome.Success()) << restored.outcome.Copied << "/" << restored.outcome.Selected;
    for (const auto& [relative, content] : expected) {
      const auto got = restored.files.find(relative);
      EXPECT_TRUE(got != restored.files.end() && got->second == content)
          << relative << ": " << (got == restored.files.end() ? std::string("missing") : got->second) << " for "
          << content;
    }
    for (const auto& [relative, content] : restored.files) EXPECT_TRUE(expected.count(relative)) << relative;
    before = expected;
  }
  for (const std::string& date : dates) EXPECT_TRUE(asOf.count(date)) << date << " listed, no run stored under it";
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, KilledRunThenStepTest,
    ::testing::Values(
        // The kill, a run that cannot enter the destination, the next day's good run.
        StepCase{"FirstRenameThenLockedOut", {{'K', 1, 4, "rename:1"}, {'F', 1, 0}, {'G', 2, 0}}},
        StepCase{"ThirdRenameThenLockedOut", {{'K', 1, 4, "rename:3"}, {'F', 1, 0}, {'G', 2, 0}}},
        // Killed at its last rename, once its part was in place: the control file's copy into
        // the date directory.
        StepCase{"FourthRenameThenLockedOut", {{'K', 1, 4, "rename:4"}, {'F', 1, 0}, {'G', 2, 0}}},
        StepCase{"SecondCopyThenLockedOut", {{'K', 1, 5, "copied:2"}, {'F', 2, 1}, {'G', 2, 0}}},
        StepCase{"FirstLinkThenLockedOutTwice", {{'K', 1, 4, "linkat:1"}, {'F', 1, 0}, {'F', 2, 0}, {'G', 3, 1}}},
        StepCase{"FirstSyncThenLockedOut", {{'K', 1, 4, "fsync:1"}, {'F', 1, 0}, {'G', 2, 0}}},
        // The kill, then the clock set back a day.
        StepCase{"FirstRenameThenClockBack", {{'K', 1, 4, "rename:1"}, {'G', 0, 1}, {'G', 2, 0}}},
        StepCase{"SecondCopyThenClockBack", {{'K', 2, 5, "copied:2"}, {'G', 1, 1}, {'G', 3, 1}}},
        StepCase{"LockedOutThenClockBack", {{'K', 1, 4, "rename:1"}, {'F', 1, 0}, {'G', 0, 1}}},
        // A run with nothing to copy before the kill; the next run stores under the killed date.
        StepCase{"UnchangedDayThenKilled", {{'G', 1, 0}, {'K', 2, 1, "rename:1"}, {'G', 3, 0}}},
        StepCase{"UnchangedDayThenKilledTwice",
                 {{'G', 1, 0}, {'K', 2, 1, "rename:1"}, {'K', 2, 0, "rename:1"}, {'G', 3, 0}}},
        StepCase{"UnchangedDayKilledLockedOut", {{'G', 1, 0}, {'K', 2, 2, "linkat:1"}, {'F', 3, 0}, {'G', 3, 0}}},
        // A second kill, then the same day's and the next day's run.
        StepCase{"LockedOutBetweenTwoKills", {{'K', 1, 4, "rename:1"}, {'F', 1, 0}, {'K', 2, 2, "rename:3"}, {'G', 2, 0}}},
        StepCase{"KilledTwiceThenSameDay", {{'K', 1, 4, "copied:2"}, {'K', 1, 1, "rename:1"}, {'G', 1, 0}}},
        StepCase{"KilledThenSameDay", {{'K', 1, 4, "rename:3"}, {'G', 1, 1}, {'G', 2, 1}}},
        StepCase{"KilledThenNextDay", {{'K', 1, 4, "fsync:1"}, {'G', 2, 0}}},
        // A good run, then a run the same day killed after its first copy (read-only, as a
        // job's copies are by default) into the date directory the good run's date already
        // lists; the next day's good run.
        StepCase{"GoodRunThenKilledSameDay", {{'G', 1, 2}, {'K', 1, 1, "copied:1"}, {'G', 2, 0}}, 0x2}),
    [](const ::testing::TestParamInfo<StepCase>& info) { return std::string(info.param.name); });

}  // namespace
