// Date rules beside a clock that ran ahead: daily backups from 1 to 5 December, then one, two or
// five runs on a clock 46 days ahead (the user writing files on those days, which then carry the
// clock's dates, or writing none), then two runs with the clock set right. Whatever the clock
// did, every backup that the rules keep by the real calendar is still there and restores the
// source of its day, and the runs that could not trust their date said so.
#include <deque>

#include "backup_run_fixture.h"
#include "base/date_texts.h"
#include "base/date_time.h"
#include "restore_as_of.h"

namespace clock_ahead {

using namespace backup_run;

struct AheadCase {
  const char* name;
  int runsAhead;
  bool filesWritten;  // the user saves files on the days ahead
  bool countWithKeepDays;  // keep 2 backups but every one of the last 10 days; else older than 7 days go
};

constexpr int kAheadDays = 46;

std::string Day(int n) { return DateValue(2026, 12, 1).PlusDays(n).Format(0).str(); }
time_t NoonOf(const std::string& d) {
  return Noon(std::stoi(d.substr(0, 4)), std::stoi(d.substr(5, 2)), std::stoi(d.substr(8, 2)));
}

class ClockAheadDeletionTest : public BackupRunTest, public ::testing::WithParamInterface<AheadCase> {
 protected:
  // The copy log alone: restores write logs of their own.
  std::string CopyLog() const {
    for (const auto& e : fs::recursive_directory_iterator(dir_.path()))
      if (e.path().filename() == "ChronoarchiveCopy.Log") return TempDir::ReadFile(e.path().string());
    return std::string();
  }
  // A run on the test date `date`; what it wrote into the copy log.
  std::string RunOn(const std::string& date) {
    Today(date);
    const size_t before = CopyLog().size();
    EXPECT_EQ(Run(), 0) << CopyLog().substr(before);
    return CopyLog().substr(before);
  }
};

TEST_P(ClockAheadDeletionTest, EveryBackupTheRulesKeepByTheCalendarRestores) {
  const AheadCase& c = GetParam();
  if (c.countWithKeepDays) {
    SetInt("Path000\\DeleteFlags", 0x1 | 0x2 | 0x20);
    SetInt("Path000\\Del_AfterBackups", 2);
    SetInt("Path000\\Keep_Days", 10);
  } else {
    SetInt("Path000\\DeleteFlags", 0x1 | 0x4);
    SetInt("Path000\\Del_AfterDays", 7);
  }
  std::map<std::string, std::map<std::string, std::string>> sourceOf;
  Source("kept.txt", "written before the first backup", Noon(2026, 11, 20));
  for (int n = 0; n < 5; ++n) {
    const std::string day = Day(n);
    Source("daily.txt", "the source of " + day, NoonOf(day));
    Source("day-" + day + ".txt", "new on " + day, NoonOf(day));
    RunOn(day);
    sourceOf[day] = Tree(dir_ / "src");
  }
  // The runs ahead, on the real days 6 December on.
  for (int n = 0; n < c.runsAhead; ++n) {
    const std::string ahead = Day(5 + n + kAheadDays);
    SCOPED_TRACE(ahead);
    if (c.filesWritten) Source("daily.txt", "saved while the clock said " + ahead, NoonOf(ahead));
    const std::string said = RunOn(ahead);
    EXPECT_NE(said.find("The run's date " + ahead + " is not borne out by the job's history"), std::string::npos)
        << said;
  }
  // The clock set right: two more runs, each with a change. Runs ahead that stored something
  // left their days in the history, so the clock right again is borne out; of those that stored
  // nothing only the last run's day is known, and the days between stay unexplained.
  std::string lastDay;
  for (int n = 0; n < 2; ++n) {
    lastDay = Day(5 + c.runsAhead + n);
    Source("daily.txt", "the source of " + lastDay, NoonOf(lastDay));
    const std::string said = RunOn(lastDay);
    if (c.filesWritten) {
      EXPECT_EQ(said.find("is not borne out by the job's history"), std::string::npos) << said;
    }
  }
  WaitForMaintenanceBatch(dir_ / "dest");

  // The backups of December that the rules keep as of the last run by the calendar.
  const DateValue last = ParseDate(lastDay.c_str());
  const DateValue limit = last.PlusDays(c.countWithKeepDays ? -10 : -7);
  for (const auto& [day, source] : sourceOf) {
    if (ParseDate(day.c_str()) < limit) continue;
    SCOPED_TRACE(day);
    const Restored r = RestoreAsOf(DriveForm(dir_ / "src").str(), DriveForm(dir_ / "dest").str() + "\\", day,
                                   dir_ / ("out-" + day));
    EXPECT_TRUE(r.outcome.Success()) << r.outcome.Copied << "/" << r.outcome.Selected;
    EXPECT_EQ(r.files, source) << CopyLog();
  }
}

std::vector<AheadCase> Cases() {
  static std::deque<std::string> names;  // the cases' names, kept while the tests run
  std::vector<AheadCase> cases;
  for (const bool keepDays : {false, true})
    for (const int runs : {1, 2, 5})
      for (const bool written : {true, false}) {
        names.push_back(std::string(keepDays ? "KeepTwoButTenDays" : "OlderThanSevenDays") + std::to_string(runs) +
                        "RunsAhead" + (written ? "FilesWritten" : "NoFiles"));
        cases.push_back({names.back().c_str(), runs, written, keepDays});
      }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Clocks, ClockAheadDeletionTest, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace clock_ahead
