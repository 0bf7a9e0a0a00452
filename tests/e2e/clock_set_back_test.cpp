// Runs whose date goes back after a later one (a test date set back, a run before the 03:00 day
// change, a time zone moved back across it): the run after the newest backup stores under that
// backup's date and says so, so a restore as of every later day gives the newest bytes, and the
// next run compares with the version a restore gives.
#include <cstdio>
#include <ctime>

#include "backup_run_fixture.h"
#include "base/date_texts.h"
#include "catalog/database_names.h"
#include "restore_as_of.h"

using namespace backup_run;

namespace {

// A fixed-offset zone in which the time of day is now `hour`:mm (the minutes of the clock).
std::string ZoneWithHourNow(int hour) {
  const time_t now = std::time(nullptr);
  struct tm utc {};
  gmtime_r(&now, &utc);
  int offset = ((hour - utc.tm_hour) % 24 + 24) % 24;
  if (offset > 14) offset -= 24;
  char zone[32];
  // POSIX zones count west of Greenwich: "<+05>-5" is five hours east.
  std::snprintf(zone, sizeof zone, "<%+03d>%d", offset, -offset);
  return zone;
}

struct SetBackRun {
  const char* testDate;
  int hour;               // the time of day the run sees
  const char* dayChange;  // the day-change time it runs with
};

struct SetBackCase {
  const char* name;
  const char* d1;
  const char* d2;
  const char* d3;
  SetBackRun runs[4];  // D1, D2, the run dated D1 again, D3
};

time_t NoonOf(const std::string& d) {
  return Noon(std::stoi(d.substr(0, 4)), std::stoi(d.substr(5, 2)), std::stoi(d.substr(8, 2)));
}
std::string ShortDate(const std::string& d) { return d.substr(2, 2) + d.substr(5, 2) + d.substr(8, 2); }

class ClockSetBackTest : public BackupRunTest, public ::testing::WithParamInterface<SetBackCase> {
 protected:
  // The zones are fixed when the test starts: a file's time reads the same in every run of one
  // zone, and an hour that passes meanwhile keeps each run on its side of the day change.
  int RunAt(const SetBackRun& r) {
    if (!zones_.count(r.hour)) zones_[r.hour] = ZoneWithHourNow(r.hour);
    Today(r.testDate);
    SetText("Settings\\DayChangeTime", r.dayChange);
    return RunWith("TZ", zones_[r.hour]);
  }
  Restored RestoreOn(const std::string& date) {
    return RestoreAsOf(DriveForm(dir_ / "src").str(), DriveForm(dir_ / "dest").str() + "\\", date,
                       dir_ / ("out-" + date));
  }
  std::map<int, std::string> zones_;
};

TEST_P(ClockSetBackTest, ARestoreAsOfEachLaterDayGivesTheNewestBytes) {
  const SetBackCase& c = GetParam();
  for (const SetBackRun& r : c.runs) zones_[r.hour] = ZoneWithHourNow(r.hour);
  const std::string d1 = c.d1, d2 = c.d2, d3 = c.d3;

  Source("file.txt", "version one", NoonOf(d1));
  Source("kept.txt", "kept", NoonOf(d1));
  ASSERT_EQ(RunAt(c.runs[0]), 0) << LogText();
  ASSERT_TRUE(fs::exists(DateDir(d1)));

  Source("file.txt", "version two", NoonOf(d2));
  ASSERT_EQ(RunAt(c.runs[1]), 0) << LogText();
  ASSERT_TRUE(fs::exists(DateDir(d2)));

  // The run whose own date is D1 again: a changed file and a new one.
  Source("file.txt", "version three", NoonOf(d2) + 5 * 3600);
  Source("new.txt", "new on the set-back run", NoonOf(d2) + 5 * 3600);
  const size_t logBefore = LogText().size();
  ASSERT_EQ(RunAt(c.runs[2]), 0) << LogText();
  const std::string said = LogText().substr(logBefore);
  EXPECT_NE(said.find("The run's date " + d1 + " lies before the job's newest backup " + d2), std::string::npos)
      << said;
  EXPECT_EQ(Copies(d1), (std::map<std::string, std::string>{{"file.txt", "version one"}, {"kept.txt", "kept"}}));
  EXPECT_EQ(Copies(d2)["file.txt"], "version three");
  EXPECT_EQ(Copies(d2)["new.txt"], "new on the set-back run");
  const std::map<std::string, std::string> lastOfD2 = Tree(dir_ / "src");
  // The line of D2's part lists the file's version of D2 last.
  const std::string partName = MakeDataBaseFileName(GetDataBasePartIndex(ParseDate(d2.c_str()))).str();
  const std::string part = TempDir::ReadFile(dir_ / ("dest/" + partName));
  const size_t at = part.find("0file.txt|");
  ASSERT_NE(at, std::string::npos) << part;
  const std::string line = part.substr(at, part.find("\r\n", at) - at);
  EXPECT_NE(line.find(">" + ShortDate(d2)), std::string::npos) << line;
  EXPECT_EQ(line.find(">" + ShortDate(d1), line.find(">" + ShortDate(d2))), std::string::npos) << line;

  // D3 finds nothing changed: the version it compares with is the one a restore gives.
  ASSERT_EQ(RunAt(c.runs[3]), 0) << LogText();
  EXPECT_FALSE(fs::exists(DateDir(d3)));

  EXPECT_EQ(RestoreOn(d1).files, (std::map<std::string, std::string>{{"file.txt", "version one"}, {"kept.txt", "kept"}}));
  for (const std::string& date : {d2, d3}) {
    SCOPED_TRACE(date);
    const Restored r = RestoreOn(date);
    EXPECT_TRUE(r.outcome.Success()) << Database();
    EXPECT_EQ(r.files, lastOfD2);
  }
}

// A database written before runs kept their dates in order lists an older date after a newer
// one ("version three" stored under D1 after "version two" under D2). The next run compares the
// source with the version a restore gives (that of D2), finds it changed and stores it: a
// restore as of D3 gives the source's bytes again.
TEST_F(BackupRunTest, ALineWithAnOlderDateAfterANewerOneIsComparedWithTheNewestDate) {
  Source("file.txt", "version one", Noon(2026, 3, 10));
  ASSERT_EQ(Run(), 0) << LogText();
  Today("2026-03-11");
  Source("file.txt", "version two", Noon(2026, 3, 11));
  ASSERT_EQ(Run(), 0) << LogText();

  // What the set-back run left: its copy in D1's folder, its entry last on the line.
  const time_t third = Noon(2026, 3, 11) + 5 * 3600;
  Source("file.txt", "version three", third);
  dir_.WriteFile("dest/2026-03-10/file.txt", "version three");
  char stamp[16];
  struct tm local {};
  localtime_r(&third, &local);
  std::strftime(stamp, sizeof stamp, "%y%m%d:%H%M", &local);
  std::string part = Database();
  const size_t line = part.find("0file.txt||");
  ASSERT_NE(line, std::string::npos) << part;
  const size_t size = part.find(',', line), end = part.find('?', line);
  ASSERT_LT(size, end);
  std::string entries = part.substr(size, end - size);
  entries.replace(0, entries.find('|'), ",13");  // the line's size is that of the last copy
  part.replace(size, end - size, entries + "|*" + stamp + ">260310");
  dir_.WriteFile(std::string("dest/") + kPart, part);

  Today("2026-03-12");
  ASSERT_EQ(Run(), 0) << LogText();
  EXPECT_EQ(Copies("2026-03-12")["file.txt"], "version three") << Database();
  const Restored r = RestoreAsOf(DriveForm(dir_ / "src").str(), DriveForm(dir_ / "dest").str() + "\\", "2026-03-12",
                                 dir_ / "out");
  EXPECT_EQ(r.files, (std::map<std::string, std::string>{{"file.txt", "version three"}}));
}

// The same for a job that packs into ZIP parts: the set-back run adds the next ZIP part to the
// newest date, and a restore as of D2 and D3 unpacks the newest bytes.
TEST_F(BackupRunTest, AZipJobSetBackAddsToTheNewestDatesParts) {
  if (!HasTool("unzip")) GTEST_SKIP() << "unzip is not installed";
  Job(kZipFlags);
  SetText("Settings\\VP", EncodeStoredPassword(kZipPassword, TRUE).str());
  const auto restore = [&](const std::string& date) {
    return RestoreAsOf(DriveForm(dir_ / "src").str(), DriveForm(dir_ / "dest").str() + "\\", date,
                       dir_ / ("out-" + date), {MyCString(kZipPassword)})
        .files;
  };
  Source("file.txt", "version one", Noon(2026, 3, 10));
  ASSERT_EQ(Run(), 0) << LogText();
  WaitForMaintenanceBatch(dir_ / "dest");
  Today("2026-03-11");
  Source("file.txt", "version two", Noon(2026, 3, 11));
  ASSERT_EQ(Run(), 0) << LogText();
  WaitForMaintenanceBatch(dir_ / "dest");
  Today("2026-03-10");
  Source("file.txt", "version three", Noon(2026, 3, 11) + 5 * 3600);
  ASSERT_EQ(Run(), 0) << LogText();
  WaitForMaintenanceBatch(dir_ / "dest");
  EXPECT_FALSE(fs::exists(ZipPart(dir_ / "dest", "2026-03-10", 2))) << LogText();
  Today("2026-03-12");
  ASSERT_EQ(Run(), 0) << LogText();
  WaitForMaintenanceBatch(dir_ / "dest");
  EXPECT_EQ(restore("2026-03-10"), (std::map<std::string, std::string>{{"file.txt", "version one"}}));
  for (const std::string date : {"2026-03-11", "2026-03-12"})
    EXPECT_EQ(restore(date), (std::map<std::string, std::string>{{"file.txt", "version three"}})) << date;
}

// A file changed twice within one minute, the versions stored on two days: the times the
// database keeps (to the minute) are equal, and a restore as of the second day still gives the
// second day's bytes, from copies and from ZIP parts alike.
class SameMinuteTest : public BackupRunTest, public ::testing::WithParamInterface<bool> {};

TEST_P(SameMinuteTest, TwoVersionsOfOneMinuteRestoreAsOfTheirOwnDays) {
  {
    const bool zip = GetParam();
    if (zip && !HasTool("unzip")) GTEST_SKIP() << "unzip is not installed";
    Job(zip ? kZipFlags : 0);
    if (zip) SetText("Settings\\VP", EncodeStoredPassword(kZipPassword, TRUE).str());
    const std::vector<MyCString> passwords = zip ? std::vector<MyCString>{MyCString(kZipPassword)} : std::vector<MyCString>{};
    Today("2026-03-10");
    Source("a.txt", "unchanged", Noon(2026, 3, 10));
    Source("file.txt", "", Noon(2026, 3, 10));
    ASSERT_EQ(Run(), 0) << LogText();
    WaitForMaintenanceBatch(dir_ / "dest");
    Today("2026-03-11");
    Source("file.txt", "v", Noon(2026, 3, 10) + 20);
    ASSERT_EQ(Run(), 0) << LogText();
    WaitForMaintenanceBatch(dir_ / "dest");
    for (const auto& [date, bytes] : {std::pair<std::string, std::string>{"2026-03-10", ""}, {"2026-03-11", "v"}}) {
      const std::string to = std::string(zip ? "zip-" : "plain-") + date;
      const auto files = RestoreAsOf(DriveForm(dir_ / "src").str(), DriveForm(dir_ / "dest").str() + "\\", date,
                                     dir_ / to, passwords)
                             .files;
      EXPECT_EQ(files, (std::map<std::string, std::string>{{"file.txt", bytes}, {"a.txt", "unchanged"}})) << date;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Stored, SameMinuteTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "ZipParts" : "Copies"; });

// A clock a month ahead for one run, then right again, with the dates older than 20 days to
// go: the run far past the newest backup deletes nothing by age and says why; the later runs
// store under its date (the newest) and delete nothing of the days before. A run as far past
// after a file was written that day vouches for nothing (the file carries the same clock): the
// rule counts ages only as far as the job's history bears out.
TEST_F(BackupRunTest, AClockFarAheadDeletesNothingByAge) {
  SetInt("Path000\\DeleteFlags", 0x1 | 0x4);
  SetInt("Path000\\Del_AfterDays", 20);
  // The copy log alone: the restores below write logs of their own.
  const auto copyLog = [&] {
    for (const auto& e : fs::recursive_directory_iterator(dir_.path()))
      if (e.path().filename() == "ChronoarchiveCopy.Log") return TempDir::ReadFile(e.path().string());
    return std::string();
  };
  const auto run = [&](const std::string& date, const std::string& content, time_t written) {
    Source("file.txt", content, written);
    Today(date);
    const size_t before = copyLog().size();
    EXPECT_EQ(Run(), 0) << LogText();
    return copyLog().substr(before);
  };
  const std::string held = "is not borne out by the job's history";
  Source("kept.txt", "kept", Noon(2026, 3, 10));
  EXPECT_EQ(run("2026-03-10", "one", Noon(2026, 3, 10)).find(held), std::string::npos);
  EXPECT_EQ(run("2026-03-11", "two", Noon(2026, 3, 11)).find(held), std::string::npos);
  const std::string ahead = run("2026-04-11", "ahead", Noon(2026, 3, 11) + 5 * 3600);
  EXPECT_NE(ahead.find("The run's date 2026-04-11 is not borne out by the job's history (a step of 31 days after "
                       "2026-03-11"),
            std::string::npos)
      << ahead;
  EXPECT_NE(ahead.find(held), std::string::npos) << ahead;
  for (const char* date : {"2026-03-10", "2026-03-11", "2026-04-11"}) EXPECT_TRUE(fs::exists(DateDir(date))) << date;
  for (int day = 12; day <= 14; ++day) {
    const std::string date = "2026-03-" + std::to_string(day);
    const std::string said = run(date, "day " + std::to_string(day), Noon(2026, 3, day));
    EXPECT_NE(said.find("lies before the job's newest backup 2026-04-11"), std::string::npos) << said;
    EXPECT_EQ(said.find(held), std::string::npos) << said;
  }
  EXPECT_EQ(Copies("2026-03-10"), (std::map<std::string, std::string>{{"file.txt", "one"}, {"kept.txt", "kept"}}));
  EXPECT_EQ(Copies("2026-03-11"), (std::map<std::string, std::string>{{"file.txt", "two"}}));
  // (Each later run replaced the copy under the newest date: the README says what that costs.)
  EXPECT_EQ(Copies("2026-04-11")["file.txt"], "day 14");
  const auto restored = [&](const std::string& date) {
    return RestoreAsOf(DriveForm(dir_ / "src").str(), DriveForm(dir_ / "dest").str() + "\\", date,
                       dir_ / ("out-" + date))
        .files;
  };
  EXPECT_EQ(restored("2026-03-10"), (std::map<std::string, std::string>{{"file.txt", "one"}, {"kept.txt", "kept"}}));
  EXPECT_EQ(restored("2026-03-11"), (std::map<std::string, std::string>{{"file.txt", "two"}, {"kept.txt", "kept"}}));
  EXPECT_EQ(restored("2026-04-11"), (std::map<std::string, std::string>{{"file.txt", "day 14"}, {"kept.txt", "kept"}}));

  // Far past again, a file written on the run's day: the history bears out a few days, not 20.
  const std::string late = run("2026-05-20", "written that day", Noon(2026, 5, 20));
  EXPECT_NE(late.find(held), std::string::npos) << late;
  EXPECT_TRUE(fs::exists(DateDir("2026-03-11"))) << late;
  EXPECT_TRUE(fs::exists(DateDir("2026-05-20"))) << late;
  WaitForMaintenanceBatch(dir_ / "dest");
}

INSTANTIATE_TEST_SUITE_P(
    Dates, ClockSetBackTest,
    ::testing::Values(
        SetBackCase{"TestDateSetBack", "2026-03-10", "2026-03-11", "2026-03-12",
                    {{"2026-03-10", 12, "03:00:00"}, {"2026-03-11", 12, "03:00:00"}, {"2026-03-10", 12, "03:00:00"},
                     {"2026-03-12", 12, "03:00:00"}}},
        // At 01:xx on D2 the run belongs to D1 once the day changes at 03:00.
        SetBackCase{"BeforeTheDayChange", "2026-03-10", "2026-03-11", "2026-03-12",
                    {{"2026-03-10", 1, "00:00:00"}, {"2026-03-11", 1, "00:00:00"}, {"2026-03-11", 1, "03:00:00"},
                     {"2026-03-12", 1, "00:00:00"}}},
        // D2 at 03:xx, then the zone moved two hours back: 01:xx, before the day change (and D3 at
        // 01:xx of the day after).
        SetBackCase{"TimeZoneMovedBackAcrossTheDayChange", "2026-03-10", "2026-03-11", "2026-03-12",
                    {{"2026-03-10", 3, "03:00:00"}, {"2026-03-11", 3, "03:00:00"}, {"2026-03-11", 1, "03:00:00"},
                     {"2026-03-13", 1, "03:00:00"}}},
        // D2 in the next quarter: its database part is another file than D1's.
        SetBackCase{"BackIntoTheQuarterBefore", "2026-03-30", "2026-04-01", "2026-04-02",
                    {{"2026-03-30", 12, "03:00:00"}, {"2026-04-01", 12, "03:00:00"}, {"2026-03-30", 12, "03:00:00"},
                     {"2026-04-02", 12, "03:00:00"}}}),
    [](const ::testing::TestParamInfo<SetBackCase>& info) { return std::string(info.param.name); });

}  // namespace
