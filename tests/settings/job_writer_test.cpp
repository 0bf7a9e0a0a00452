// The job writer and the option flags: what a save leaves in the job keys, read back by the
// loader; and the next dates of the start rules under a fixed clock in Berlin time.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/date_texts.h"
#include "settings/app_context.h"
#include "settings/job_configuration.h"
#include "settings/registry_access.h"
#include "settings/registry_keys.h"
#include "support/temp_dir.h"
#include "support/time_zone.h"

namespace {

// The placeholder stays in the path and is replaced by the registry layer. The last part is the
// value's name, so AppPath("Path000", "Flags") means the value Flags in the key Path000.
MyCString AppPath(const std::string& key, const std::string& name) {
  return MyCString("Software\\Talvo\\%%App%%\\") + key.c_str() + "\\" + name.c_str();
}
// A failed ASSERT in a helper leaves only the helper; the test is marked as failed but runs on.
void PutNumber(const std::string& key, const std::string& name, int v) {
  ASSERT_TRUE(WriteRegistryInt(HKEY_CURRENT_USER, AppPath(key, name), v));
}
void PutText(const std::string& key, const std::string& name, const std::string& v) {
  ASSERT_TRUE(WriteRegistryString(HKEY_CURRENT_USER, AppPath(key, name), v.c_str()));
}
// -12345 stands for "no such number" and is used as that in the expected rows, so no test may
// store it.
int GetNumber(const std::string& key, const std::string& name) { return GetRegistryInt(HKEY_CURRENT_USER, AppPath(key, name), -12345); }
std::string GetString(const std::string& key, const std::string& name) {
  return GetRegistryString(HKEY_CURRENT_USER, AppPath(key, name), "<none>").str();
}
bool Has(const std::string& key, const std::string& name) {
  return ExistsRegistryValue(HKEY_CURRENT_USER, AppPath(key, name)) != FALSE;
}

// Gives each test an isolated environment, Berlin time and a clock that stands still. The
// configuration and App() outlive a single test, so both are reset before and after it.
class JobWriterTest : public ::testing::Test {
 protected:
  JobWriterTest() {
    // Must come first, before Reset and the tests touch the configuration or the registry.
    IsolateEnvironment(dir_);
    zone_.emplace("Europe/Berlin");
    // Comes after the change of zone, and the destructor repeats it once the zone is restored, so
    // the bounds are set anew for whichever zone applies.
    SetDateBounds();
    SetTestDateSource([] { return MyCString(); });
    SetNow(2026, 6, 15, 12, 0, 0);
    Reset();
  }
  ~JobWriterTest() override {
    // The temporary folder still exists here, because members are destroyed only after the
    // destructor's body.
    Reset();
    SetClockSource({});
    SetTestDateSource({});
    zone_.reset();
    SetDateBounds();
  }
  static void Reset() {
    JobConfiguration& c = JobConfig();
    c.DeleteJobs();
    c.ReleaseScheduleRecords(c.Lock().Schedules());
    c.AllowScheduleReload();
    c.SetGenFlagOptions(0);
    App().parSet = 0;
    App().portable = false;
  }
  static void SetNow(int y, int mo, int d, int h, int mi, int s) {
    // The wall-clock time is converted once, in the zone that holds at the call, and the lambda
    // captures the result. SetNow therefore has to follow the setting of the zone, and time does
    // not advance during a test.
    const time_t t = TimeValue(y, mo, d, h, mi, s, -1).GetTime();
    SetClockSource([t] { return t; });
  }
  // The record enters the live list by pointer. Tests go on filling it through the returned
  // pointer and save afterwards.
  static SourcePathRecord* AddJob(const std::string& source, const char* dest = "E:\\Backup\\") {
    auto* job = new SourcePathRecord;
    job->SourcePath = source.c_str();
    job->DestPath = dest;
    JobConfig().Lock().AddJob(job);
    return job;
  }

  TempDir dir_;
  // Optional, so that the zone can start after the environment is isolated and end in the middle
  // of the destructor, before the last SetDateBounds.
  std::optional<ScopedTimeZone> zone_;
};

// ---- Job writer ----------------------------------------------------------------------------

// Five stored jobs; then job 3 moves to position 1, job 0's exclusions shrink from five to two,
// jobs 1 and 2 are removed and a new job comes last: three jobs where there were five.
TEST_F(JobWriterTest, MovedShortenedAndRemovedJobsLeaveTheirValuesAndSections) {
  for (int n = 0; n < 5; ++n) {
    SourcePathRecord* job = AddJob("D:\\src" + std::to_string(n));
    job->Bezeichnung = ("Job " + std::to_string(n)).c_str();
    if (n == 0)
      for (const char* p : {"*.a", "*.b", "*.c", "*.d", "*.e"}) job->ExcludeList.AddTail(p);
  }
  ASSERT_TRUE(JobConfig().SaveJobParameters());
  // Plants values straight in the job keys, beside the records. Each number carries the old
  // position, so a RunDuration of 1003 found later can only have come from job 3.
  for (int n = 0; n < 5; ++n) {
    const std::string key = MakePathName(n).str();
    PutNumber(key, "HideDialogs", 10 + n);
    PutNumber(key, "RunDuration", 1000 + n);
    PutText(key, "LastCopyDate", "2026-06-1" + std::to_string(n));
    PutNumber(key, "ArchVolume", 300 + n);
    PutText(key + "\\Schedule000", "NextDate", "x");  // the job's full-backup rule key
    PutNumber(key + "\\Schedule000", "Target", 2);
    PutNumber(key + "\\Schedule000", "Separation", 20 + n);
  }
  // Reads the planted state back, so that the rearranging below starts from records that match the
  // store.
  JobConfig().LoadParSets();
  ASSERT_EQ(JobConfig().GetJobCount(), 5);

  {
    // The view holds the lock until the end of this block; AddJob below then takes a lock of its
    // own.
    JobConfiguration::View view = JobConfig().Lock();
    SourcePathRecord* j0 = view.Job(0);
    SourcePathRecord* j3 = view.Job(3);
    SourcePathRecord* j4 = view.Job(4);
    // The list holds plain pointers: the two removed jobs are deleted here, while the three
    // survivors are kept in locals and put back after RemoveAll.
    delete view.Job(1);
    delete view.Job(2);
    view.Jobs().RemoveAll();
    // The order of these calls sets the new positions: old jobs 0, 3 and 4 become 0, 1 and 2.
    view.AddJob(j0);
    view.AddJob(j3);
    view.AddJob(j4);
    j0->ExcludeList.RemoveAll();
    j0->ExcludeList.AddTail("*.a");
    j0->ExcludeList.AddTail("*.b");
    j3->Bezeichnung = "";
  }
  AddJob("D:\\new");
  // j4 moves from 4 to 2; the new job is position 3.
  ASSERT_TRUE(JobConfig().SaveJobParameters());

  // What each section must hold after the save. The values travel with their job: section 1 held
  // 11 and 1001 from the removed job 1 and must now show job 3's 13 and 1003. Section 3 held job
  // 3's values, none of which the new job may inherit.
  struct Row {
    int section;
    const char* source;
    int hideDialogs, runDuration, archVolume, separation;
    const char* lastCopy;
  } rows[] = {
      {0, "D:\\src0", 10, 1000, 300, 20, "2026-06-10"},  // in place: left as they are
      {1, "D:\\src3", 13, 1003, 303, 23, "2026-06-13"},
      {2, "D:\\src4", 14, 1004, 304, 24, "2026-06-14"},
      {3, "D:\\new", 0, 0, -12345, -12345, "<none>"},  // new: starts without them
  };
  for (const Row& r : rows) {
    const std::string key = MakePathName(r.section).str();
    SCOPED_TRACE(key);
    EXPECT_EQ(GetString(key, "SourcePath"), r.source);
    EXPECT_EQ(GetNumber(key, "HideDialogs"), r.hideDialogs);
    EXPECT_EQ(GetNumber(key, "RunDuration"), r.runDuration);
    EXPECT_EQ(GetNumber(key, "ArchVolume"), r.archVolume);
    EXPECT_EQ(GetString(key, "LastCopyDate"), r.lastCopy);
    // The rule lies in a subkey, so the move has to take along the whole key and not just its own
    // values.
    EXPECT_EQ(GetNumber(key + "\\Schedule000", "Separation"), r.separation);
  }
  // Numbering starts at 000, so two remaining entries end at Exclude001 and the three numbers
  // after it have to disappear.
  EXPECT_EQ(GetString("Path000", "Exclude001"), "*.b");
  for (const char* gone : {"Exclude002", "Exclude003", "Exclude004"}) EXPECT_FALSE(Has("Path000", gone)) << gone;
  EXPECT_FALSE(Has("Path001", "Bezeichnung"));
  // This job never had any of these three set, and the save leaves no value for them.
  EXPECT_FALSE(Has("Path001", "LocalDBPath"));
  EXPECT_FALSE(Has("Path001", "DestDriveLocSNr"));
  EXPECT_FALSE(Has("Path001", "DestDriveLocName"));
  // Four jobs fill Path000 to Path003, so the key of the former fifth position has to go.
  EXPECT_FALSE(ExistsRegistryKey(HKEY_CURRENT_USER, "Software\\Talvo\\%%App%%\\Path004"));
  // The save also renumbers the records in memory: this one was job 3 before.
  EXPECT_EQ(JobConfig().JobCopy(1)->JobNumber, 1);
}

TEST_F(JobWriterTest, FlagsAndValuesReadBackAsEqualRecords) {
  AddJob("C:\\", "E:\\");  // every default: active, subfolders, first copy, missing = error
  SourcePathRecord* zipped = AddJob("D:\\Docs", "\\\\nas\\share\\b\\");
  zipped->ZipPacking = 1;
  zipped->ZipPassword = 1;
  zipped->Verify = 1;
  // Both ways of locating are switched on deliberately; only one of them may reach the stored
  // word.
  zipped->LocateByName = 1;
  zipped->LocateBySerial = 1;
  zipped->DestDriveLocSNr = 0x1234;
  zipped->DestDriveLocName = "USB";
  zipped->KeepFileVersions = 1;
  zipped->Keep_Einzelfiles = 7;
  zipped->LocalDBPath = "C:\\db\\";
  zipped->FullBackupNext = 5;
  SourcePathRecord* unzipped = AddJob("D:\\Mail", "F:\\");
  unzipped->ZipPacking = 0;
  unzipped->ZipPassword = 1;  // stored, but means nothing without ZIP
  unzipped->Active = 0;
  unzipped->WithSubdirectories = 0;
  ASSERT_TRUE(JobConfig().SaveJobParameters());

  const int plainFlags = GetNumber("Path000", "Flags");
  // The bits of the inverted options: all four are on in this job, so none of these bits may be
  // set.
  for (int bit : {0x40, 0x200, 0x400, 0x80000}) EXPECT_EQ(plainFlags & bit, 0) << bit;
  EXPECT_EQ(GetNumber("Path001", "Flags") & 0x300000, 0x200000);  // the name wins over the serial
  // 0x800 in this word is bit 11, KeepFileVersions; in Flags the same number means ZipPacking.
  EXPECT_EQ(GetNumber("Path001", "DeleteFlags") & 0x800, 0x800);
  // The record held 5, but the store keeps only 1, as for a yes or no.
  EXPECT_EQ(GetNumber("Path001", "FullBackupNext"), 1);
  // The mask picks password, ZIP, "no subfolders" and "not active". 0x2240 has all but the ZIP bit
  // 0x800, so the password bit is written even though the loader will ignore it.
  EXPECT_EQ(GetNumber("Path002", "Flags") & 0x2A40, 0x2240);

  std::vector<SourcePathRecord> saved;
  // Copies by value, because the reload below replaces the job list.
  for (int i = 0; i < 3; ++i) saved.push_back(*JobConfig().JobCopy(i));
  // These three lines put into the expected copies what a round trip changes: the serial yields to
  // the name, 5 becomes 1, and a password without ZIP is read as 0.
  saved[1].LocateBySerial = 0;
  saved[1].FullBackupNext = 1;
  saved[2].ZipPassword = 0;
  JobConfig().LoadParSets();
  ASSERT_EQ(JobConfig().GetJobCount(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(JobConfig().JobCopy(i)->IsEqual(saved[static_cast<size_t>(i)])) << i;
  EXPECT_EQ(JobConfig().JobCopy(1)->LocalDBPath.str(), "C:\\db\\");
}

TEST_F(JobWriterTest, LongExclusionListsAreKeptWhole) {
  SourcePathRecord* job = AddJob("D:\\many");
  // 1200 entries carry the numbering past 999, where the names grow from three digits to four.
  for (int i = 0; i < 1200; ++i) job->ExcludeList.AddTail(("*.x" + std::to_string(i)).c_str());
  ASSERT_TRUE(JobConfig().SaveJobParameters());
  JobConfig().LoadParSets();
  ASSERT_EQ(JobConfig().JobCopy(0)->ExcludeList.GetCount(), 1200);
  // Shortening by one must remove exactly the last stored value, Exclude1199, and leave its
  // neighbour alone.
  JobConfig().Lock().Job(0)->ExcludeList.RemoveTail();
  ASSERT_TRUE(JobConfig().SaveJobParameters());
  EXPECT_EQ(GetString("Path000", "Exclude1198"), "*.x1198");
  EXPECT_FALSE(Has("Path000", "Exclude1199"));
}

TEST_F(JobWriterTest, OptionFlagsKeepTheirUnusedBitsClear) {
  // The inverted bits 0, 4, 7, 8, 12, 16, 22, 25, 26 are set when their option is off; 2, 9 and
  // 31 are never set; 30, the restore dialog's own, stays as it was stored.
  constexpr int kInverted = 0x06411191;
  JobConfiguration& c = JobConfig();
  // Runs the whole sequence twice, with the stored bit 30 clear and then set, to show that no save
  // alters it.
  for (const int restoreBit : {0, 0x40000000}) {
    SCOPED_TRACE(restoreBit);
    PutNumber("Settings", "GenFlags", restoreBit);
    // SetGenFlagOptions takes options where 1 means on; the inversion happens only when they are
    // written. With all of them off, the stored word is therefore the inverted bits alone.
    c.SetGenFlagOptions(0);
    ASSERT_TRUE(c.WriteGenFlags(FALSE));
    EXPECT_EQ(GetNumber("Settings", "GenFlags"), kInverted | restoreBit);
    c.SetGenFlagOptions(0xFFFFFFFF);
    ASSERT_TRUE(c.WriteGenFlags(FALSE));
    // With everything on, the inverted bits are clear. 0xC0000204 takes out bits 2, 9, 30 and 31,
    // and bit 30 then comes back from the stored word.
    EXPECT_EQ(GetNumber("Settings", "GenFlags"),
              static_cast<int>(~static_cast<DWORD>(kInverted) & ~0xC0000204u) | restoreBit);
    c.SetGenFlagOptions((1u << 1) | (1u << 5) | (1u << 13));
    ASSERT_TRUE(c.WriteGenFlags(FALSE));
    // 0x2022 is bits 1, 5 and 13, none of them inverted, so they are simply added.
    EXPECT_EQ(GetNumber("Settings", "GenFlags"), kInverted | 0x2022 | restoreBit);
    // Empties the options in memory, so that what is checked next can only come from the load.
    c.SetGenFlagOptions(0);
    c.LoadParSets();
    // Bit 30 is inverted on reading: a stored 0 gives the option as set, a stored 1 as clear.
    EXPECT_EQ(c.GetGenFlagOptions(), (1u << 1) | (1u << 5) | (1u << 13) | (restoreBit ? 0 : 1u << 30));
  }
}

TEST_F(JobWriterTest, LastDestinationFolder) {
  // The stored text is the parent folder with its closing backslash. A backslash at the end of the
  // input makes no difference, and a bare name has no parent to store.
  struct Row {
    const char* path;
    const char* stored;
  } rows[] = {
      {"D:\\Backups\\Job1\\", "D:\\Backups\\"},
      {"D:\\Backups\\Job1", "D:\\Backups\\"},
      {"\\\\nas\\share\\b", "\\\\nas\\share\\"},
      {"name", ""},
  };
  for (const Row& r : rows) {
    SaveLastZielPre(r.path);
    EXPECT_EQ(GetString("Settings", "LastZielPre"), r.stored) << r.path;
  }
  // The marker shows whether the next call writes at all.
  PutText("Settings", "LastZielPre", "kept");
  SaveLastZielPre("");
  EXPECT_EQ(GetString("Settings", "LastZielPre"), "kept");
}

// ---- Next dates of the start rules ---------------------------------------------------------

struct DateCase {
  const char* name;
  // The kind is one bit of the mask given to UpdateScheduleNextDates; the cases use 1, 4 and 8,
  // and the mask 0xF covers them all.
  int kind, daySelection, timeSelection;
  const char* time;
  const char* next;
  int separation, weekDays, dayInMonth;
  const char* now;  // "yyyy-mm-dd hh:mm:ss"
  const char* expected;
  // Whether the update reports a change; only then may the new date be stored.
  bool moved;
};

// Built on the job fixture, so each case runs in Berlin time and an isolated registry.
class NextDateTest : public JobWriterTest, public ::testing::WithParamInterface<DateCase> {};

TEST_P(NextDateTest, MovesPastDatesByTheRule) {
  const DateCase& c = GetParam();
  int y, mo, d, h, mi, s;
  ASSERT_EQ(sscanf(c.now, "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s), 6);
  // Replaces the fixture's noon clock with the moment of the case.
  SetNow(y, mo, d, h, mi, s);
  JobConfiguration& config = JobConfig();
  TargetRecord* r = config.NewScheduleRecord(c.kind, 0);
  r->DaySelection = c.daySelection;
  r->TimeSelection = c.timeSelection;
  r->Time = ParseTimeOfDay(c.time);
  r->NextDate.SetFromText(c.next);
  r->Separation = c.separation;
  r->WeekDays = c.weekDays;
  r->DayInMonth = c.dayInMonth;
  config.Lock().Schedules().Add(r);
  // TRUE lets the update change active rules too; with FALSE they are passed over, as the last
  // test shows.
  EXPECT_EQ(config.UpdateScheduleNextDates(0xF, TRUE), c.moved ? TRUE : FALSE);
  EXPECT_EQ(r->NextDate.Format(0).str(), c.expected);
  EXPECT_EQ(GetString("Schedule000", "NextDate"), c.moved ? c.expected : "<none>");
}

// DailyAtSeven: at 10:00 today's start is over, so the 16th; at 11:00 it is still ahead, so the
// 15th. FirstStartOfDay takes today although 07:00 is past. Interval adds 10 days from 1 May until
// 20 June; a separation of 0 counts as 7, giving 8, 15, then 22 June. Weekday bit 0x01 is Monday.
// Day 31 becomes 28 in February, yet day 30 returns in March and does not stick at 28. Clocks
// change in Berlin on 29 March and 25 October 2026.
INSTANTIATE_TEST_SUITE_P(
    Rules, NextDateTest,
    ::testing::Values(
        DateCase{"DailyAtSeven", 1, 1, 4, "07:00:00", "2026-06-10", 0, 0, 0, "2026-06-15 10:00:00", "2026-06-16", true},
        DateCase{"DailyBeforeItsTime", 1, 1, 4, "11:00:00", "2026-06-14", 0, 0, 0, "2026-06-15 10:00:00", "2026-06-15",
                 true},
        DateCase{"FirstStartOfDay", 1, 0, 1, "07:00:00", "2026-06-14", 0, 0, 0, "2026-06-15 10:00:00", "2026-06-15", true},
        DateCase{"Interval", 4, 2, 4, "07:00:00", "2026-05-01", 10, 0, 0, "2026-06-15 10:00:00", "2026-06-20", true},
        DateCase{"IntervalWithoutSeparation", 4, 2, 4, "07:00:00", "2026-06-01", 0, 0, 0, "2026-06-15 10:00:00",
                 "2026-06-22", true},
        DateCase{"MondaysOnly", 1, 4, 4, "07:00:00", "2026-06-10", 0, 0x01, 0, "2026-06-11 10:00:00", "2026-06-15", true},
        DateCase{"NoWeekday", 1, 4, 4, "07:00:00", "2026-06-10", 0, 0, 0, "2026-06-11 10:00:00", "2026-06-10", false},
        DateCase{"MonthEndFebruary", 8, 5, 4, "07:00:00", "2026-01-31", 0, 0, 31, "2026-02-10 10:00:00", "2026-02-28",
                 true},
        DateCase{"MonthEndsInARow", 8, 5, 4, "07:00:00", "2026-01-30", 0, 0, 30, "2026-03-01 10:00:00", "2026-03-30",
                 true},
        DateCase{"SpringDstGap", 1, 1, 4, "02:30:00", "2026-03-28", 0, 0, 0, "2026-03-29 10:00:00", "2026-03-30", true},
        DateCase{"AutumnDstDay", 1, 1, 2, "07:00:00", "2026-10-24", 0, 0, 0, "2026-10-25 12:00:00", "2026-10-25", true},
        DateCase{"AutumnDstRepeatedHour", 1, 1, 4, "02:30:00", "2026-10-25", 0, 0, 0, "2026-10-25 02:10:00",
                 "2026-10-25", false},
        DateCase{"Future", 1, 1, 4, "07:00:00", "2026-06-20", 0, 0, 0, "2026-06-15 10:00:00", "2026-06-20", false},
        DateCase{"Kind3", 1, 3, 4, "07:00:00", "2026-01-01", 0, 0, 0, "2026-06-15 10:00:00", "2026-01-01", false},
        DateCase{"Kind7", 4, 7, 4, "07:00:00", "2026-01-01", 5, 0, 0, "2026-06-15 10:00:00", "2026-01-01", false},
        DateCase{"KeptApart", 1, 1, 64, "07:00:00", "2026-01-01", 0, 0, 0, "2026-06-15 10:00:00", "2026-01-01",
                 false}),
    [](const ::testing::TestParamInfo<DateCase>& info) { return std::string(info.param.name); });

TEST_F(JobWriterTest, NextDatesLeaveOtherKindsActiveRulesAndPortableMode) {
  JobConfiguration& config = JobConfig();
  TargetRecord* r = config.NewScheduleRecord(1, 0);
  r->DaySelection = 1;
  r->TimeSelection = 4;
  r->NextDate.SetFromText("2026-06-01");
  config.Lock().Schedules().Add(r);
  // The mask 4 does not contain the rule's kind 1.
  EXPECT_FALSE(config.UpdateScheduleNextDates(4, TRUE));   // another kind
  EXPECT_FALSE(config.UpdateScheduleNextDates(1, FALSE));  // active, not asked for
  App().portable = true;
  EXPECT_FALSE(config.UpdateScheduleNextDates(1, TRUE));
  App().portable = false;
  // None of the three refused calls may have touched the date.
  EXPECT_EQ(r->NextDate.Format(0).str(), "2026-06-01");
  r->NextDate = DateValue(MinimumTime);  // not set: from yesterday on
  EXPECT_TRUE(config.UpdateScheduleNextDates(1, TRUE));
  // The clock stands at noon on 15 June and that day's start counts as past, which leaves the
  // 16th.
  EXPECT_EQ(r->NextDate.Format(0).str(), "2026-06-16");
}

}  // namespace
