/*
 * Checks how jobs, schedule rules and options travel between the registry and the one shared
 * JobConfig() object. Most tests write raw values with the Put and Store helpers, let the
 * configuration load or save, and then compare its records or read the raw values back. The
 * fixture gives each test its own registry, a fixed clock in Berlin time and an emptied
 * configuration, because the object outlives the single test. Rules loaded once are kept until
 * AllowScheduleReload is called, so a test that wants a second read has to call it first. Records
 * come from NewScheduleRecord and go back through the release methods, which may hand the same
 * record out again.
 */
#include "settings/job_configuration.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "settings/app_context.h"
#include "base/date_texts.h"
#include "settings/registry_access.h"
#include "settings/registry_keys.h"
#include "support/temp_dir.h"
#include "support/time_zone.h"

namespace {

// The helpers below append the sub-key straight to this prefix, so its closing backslash is
// needed.
const char* const kApp = "Software\\Talvo\\%%App%%\\";

// The key may name a nested one, such as Path000\Schedule000. A failed ASSERT in this helper only
// leaves the helper, so the test is marked as failed but runs on.
void PutInt(const std::string& key, const char* name, int v) {
  ASSERT_TRUE(WriteRegistryInt(HKEY_CURRENT_USER, MyCString(kApp) + key.c_str() + "\\" + name, v));
}
void PutText(const std::string& key, const char* name, const char* v) {
  ASSERT_TRUE(WriteRegistryString(HKEY_CURRENT_USER, MyCString(kApp) + key.c_str() + "\\" + name, v));
}
// The default -12345 is the tests' sign for a missing value; comparing with it proves that nothing
// was written or that a value was removed.
int GetInt(const std::string& key, const char* name, int def = -12345) {
  return GetRegistryInt(HKEY_CURRENT_USER, MyCString(kApp) + key.c_str() + "\\" + name, def);
}
std::string GetText(const std::string& key, const char* name, const char* def = "<none>") {
  return GetRegistryString(HKEY_CURRENT_USER, MyCString(kApp) + key.c_str() + "\\" + name, def).str();
}

// GetNext returns the current entry and moves the position on, which becomes null after the last
// one. An empty list starts with a null position and gives an empty vector.
std::vector<std::string> Items(const CStringList& list) {
  std::vector<std::string> out;
  for (POSITION pos = list.GetHeadPosition(); pos;) out.push_back(list.GetNext(pos).str());
  return out;
}

// The list holds untyped pointers and the cast checks nothing, so it may only be used on lists of
// TargetRecord and with an index inside the list.
TargetRecord* Rec(const PointerArray& list, int i) { return static_cast<TargetRecord*>(list.GetAt(i)); }

// Every test: its own registry files, Berlin time, a fixed clock, and a clean configuration.
class JobConfigTest : public ::testing::Test {
 protected:
  // The order matters: the registry is isolated before the configuration is touched, and the zone
  // is set before the date bounds and the clock, since SetNow turns a local time into a time_t.
  JobConfigTest() {
    IsolateEnvironment(dir_);
    zone_.emplace("Europe/Berlin");
    SetDateBounds();
    SetTestDateSource([] { return MyCString(); });
    SetNow(2026, 6, 15, 12, 0, 0);
    Reset();
  }
  // The zone is given back here and not left to the member's own destruction, which would come
  // after this body, so that SetDateBounds runs once more in the restored zone.
  ~JobConfigTest() override {
    Reset();
    SetClockSource({});
    SetTestDateSource({});
    SetGermanDateDisplay(FALSE);
    zone_.reset();
    SetDateBounds();
  }
  // Runs before and after each test, because jobs, rules, hooks and application settings live in
  // process-wide objects.
  void Reset() {
    JobConfiguration& c = JobConfig();
    c.DeleteJobs();
    // The temporary view holds the lock to the end of the statement. The call inside it works
    // because the lock lets its own thread in again.
    c.ReleaseScheduleRecords(c.Lock().Schedules());
    // Without this the next LoadScheduleRecords could keep the list it has and not look at the new
    // test's registry.
    c.AllowScheduleReload();
    c.markArchivedRequested = false;
    // Tests install hooks that capture their local variables by reference; a hook left in place
    // would reach into a finished test on the next load.
    c.markArchivedDateDirectories = nullptr;
    c.loadConnectionTables = nullptr;
    App().parSet = 0;
    App().portable = false;
    App().profileName = "Chronoarchive";
  }
  // Freezes the clock at a local time. The value is computed once and captured by copy, so the
  // time stands still until the next call. The zone must already be set.
  static void SetNow(int y, int mo, int d, int h, int mi, int s) {
    const time_t t = TimeValue(y, mo, d, h, mi, s, -1).GetTime();
    SetClockSource([t] { return t; });
  }
  // The list takes the record over; the returned pointer is only good while the job stays in the
  // list. JobNumber is not set here, so a test that needs the job's registry key before a save
  // sets it itself.
  static SourcePathRecord* AddJob(const char* source, const char* dest) {
    auto* job = new SourcePathRecord;
    job->SourcePath = source;
    job->DestPath = dest;
    JobConfig().Lock().AddJob(job);
    return job;
  }
  // A job key with a source and a destination.
  static void StoreJob(int n, const char* source, const char* dest = "E:\\Backup") {
    const std::string key = MakePathName(n).str();
    PutText(key, "SourcePath", source);
    PutText(key, "DestPath", dest);
  }
  // Stores only the basic values. Time selection, counter, day in month and job mask are left out,
  // so a load has to fill them with its defaults. With day 5 the separation argument is the day of
  // the month in the older layout.
  static void StoreRule(const std::string& key, int target, int day, int separation, const char* next) {
    PutInt(key, "Target", target);
    PutInt(key, "Active", 1);
    PutInt(key, "DaySelection", day);
    PutInt(key, "Separation", separation);
    PutText(key, "NextDate", next);
  }
  // Points the user registry at a place that cannot be made, so every write fails.
  void BreakRegistry() {
    // A regular file stands where the database's folder would have to be. Opening a path below it
    // fails for root too, which a mere write protection would not ensure.
    const std::string blocker = dir_.WriteFile("blocker", "x");
    // Copied into a string because the text returned by getenv may change with the setenv that
    // follows. The variable has to be set at this point.
    savedDb_ = std::getenv("TALVO_HKCU_DB");
    setenv("TALVO_HKCU_DB", (blocker + "/registry.db").c_str(), 1);
  }
  void RepairRegistry() { setenv("TALVO_HKCU_DB", savedDb_.c_str(), 1); }
  std::string savedDb_;

  TempDir dir_;
  std::optional<ScopedTimeZone> zone_;
};

// ---- Loading the jobs ----------------------------------------------------------------------

TEST_F(JobConfigTest, LoadsJobsWithOlderNamesAndKeepsOutOfRangeValues) {
  PutInt("Settings", "GenFlags", 0x8 | 0x2 | 0x1 | 0x10 | 0x4);
  // With this setting a ZIP job that has no MultV_KeepDayCount of its own gets 9999, also written
  // to its key. Path001 without ZIP gets 0, and the 3 stored for Path002 stays.
  PutInt("Settings", "KeepZIPMultiplePerDay", 1);
  StoreJob(0, "C:", "E:");
  StoreJob(1, "D:\\Docs", "\\\\nas\\share\\backup");
  StoreJob(2, "D:\\Mail", "FTP01:\\mail");
  StoreJob(4, "D:\\Gap");  // after the gap: never loaded

  PutText("Path000", "Bezeichnung", "System");
  PutInt("Path000", "Flags", 0x800 | 0x2000 | 0x40);  // ZIP with password, inactive
  PutInt("Path000", "DelAfterDays", 45);              // older name only
  PutInt("Path000", "DelAfterBackups", 20);           // older name with the default value
  PutInt("Path000", "Del_AfterMemory", -5);           // negative: the older name is asked
  PutInt("Path000", "DelAfterMemory", 700);
  PutInt("Path000", "Keep_Zeithorizont", 99999);      // out of range: kept as stored
  // Loaded as a yes/no value: 7 becomes 1.
  PutInt("Path000", "FullBackupNext", 7);
  PutInt("Path000", "DeleteFlags", 0x1 | 0x4 | 0x400);
  // Entries are trimmed while loading, and the first one that is blank after trimming ends the
  // list. Exclude002 holds only spaces, so Exclude003 is not reached and two entries remain.
  PutText("Path000", "Exclude000", "  *.tmp ");
  PutText("Path000", "Exclude001", "*.bak");
  PutText("Path000", "Exclude002", "   ");
  PutText("Path000", "Exclude003", "*.never");
  PutText("Path000", "AType000", "*.doc");
  PutInt("Path001", "Flags", 0);  // no ZIP: no 9999
  PutInt("Path001", "RunDuration", 1234);
  PutInt("Path002", "MultV_KeepDayCount", 3);

  JobConfig().LoadParSets();
  JobConfiguration& c = JobConfig();

  // The flag must be down again once the load has returned.
  EXPECT_FALSE(c.loading);
  ASSERT_EQ(c.GetJobCount(), 3);
  // Loading also sets the process-wide date display from the day-first flag, which is why the
  // fixture switches it back at the end.
  EXPECT_TRUE(IsGermanDateDisplay());
  EXPECT_TRUE(c.GetGenFlagOption(GENFLAG_DAY_FIRST_DATES));
  EXPECT_TRUE(c.GetGenFlagOption(GENFLAG_TRAY_ICON));
  EXPECT_FALSE(c.GetGenFlagOption(0));  // inverted bit set
  EXPECT_FALSE(c.GetGenFlagOption(4));
  EXPECT_FALSE(c.GetGenFlagOption(2));  // not an option
  EXPECT_TRUE(c.GetGenFlagOption(7));   // inverted bit clear

  const std::optional<SourcePathRecord> j0 = c.JobCopy(0);
  ASSERT_TRUE(j0);
  EXPECT_EQ(j0->JobNumber, 0);
  EXPECT_EQ(j0->SourcePath.str(), "C:\\");
  EXPECT_EQ(j0->DestPath.str(), "E:\\");
  EXPECT_EQ(j0->Bezeichnung.str(), "System");
  EXPECT_EQ(j0->Active, 0);
  EXPECT_EQ(j0->ZipPacking, 1);
  EXPECT_EQ(j0->ZipPassword, 1);
  // Path000 has no stored RunDuration and gets the load's default of 5000, while Path001 keeps its
  // stored 1234.
  EXPECT_EQ(j0->RunDuration, 5000);
  EXPECT_EQ(j0->FullBackupNext, 1);
  EXPECT_EQ(j0->Del_AfterDays, 45);
  EXPECT_EQ(GetInt("Path000", "Del_AfterDays"), 45);  // migrated
  EXPECT_EQ(j0->Del_AfterBackups, 20);
  EXPECT_EQ(GetInt("Path000", "Del_AfterBackups"), -12345);  // default: nothing written
  // The stored -5 counts as missing, so the value is taken from the older name, 700.
  EXPECT_EQ(j0->Del_AfterMemory, 700);
  EXPECT_EQ(GetInt("Path000", "DelAfterDays"), 45);  // the older value stays
  EXPECT_EQ(j0->Keep_Zeithorizont, 99999);
  EXPECT_EQ(j0->Keep_Days, 7);
  EXPECT_EQ(j0->DeleteEnabled, 1);
  EXPECT_EQ(j0->DeleteOverAge, 1);
  EXPECT_EQ(j0->DeleteOverCount, 0);
  EXPECT_EQ(j0->MultV_KeepDayCount, 9999);
  EXPECT_EQ(GetInt("Path000", "MultV_KeepDayCount"), 9999);
  EXPECT_EQ(Items(j0->ExcludeList), (std::vector<std::string>{"*.tmp", "*.bak"}));
  EXPECT_EQ(Items(j0->ATypeList), (std::vector<std::string>{"*.doc"}));

  const std::optional<SourcePathRecord> j1 = c.JobCopy(1);
  ASSERT_TRUE(j1);
  EXPECT_EQ(j1->DestPath.str(), "\\\\nas\\share\\backup");
  EXPECT_EQ(j1->ZipPacking, 0);
  EXPECT_EQ(j1->MultV_KeepDayCount, 0);
  EXPECT_EQ(j1->RunDuration, 1234);
  EXPECT_EQ(j1->DeleteEnabled, 0);
  EXPECT_EQ(j1->DeleteOverCount, 1);  // no DeleteFlags: the defaults
  EXPECT_EQ(c.JobCopy(2)->MultV_KeepDayCount, 3);
}

// The job list ends at the first missing number, so without Path000 the stored Path001 is not
// reached. The load still replaces the list: the job added by hand is gone afterwards.
TEST_F(JobConfigTest, NoFirstJobGivesAnEmptyListAndStillLoadsTheConnectionTables) {
  StoreJob(1, "D:\\Docs");
  AddJob("X:\\old", "Y:\\");
  int marks = 0, tableLoads = 0;
  JobConfig().markArchivedDateDirectories = [&] { ++marks; };
  JobConfig().loadConnectionTables = [&] { ++tableLoads; };
  JobConfig().LoadParSets();
  EXPECT_EQ(JobConfig().GetJobCount(), 0);
  EXPECT_EQ(tableLoads, 1);
  EXPECT_EQ(marks, 0);  // not asked for
  // The mark hook runs only on request, whereas the table hook already ran without one in the
  // first load.
  JobConfig().markArchivedRequested = true;
  JobConfig().LoadParSets();
  EXPECT_EQ(marks, 1);
}

// Portable mode overrides what is stored: the tray bit 0x2 is set in the registry and still reads
// as off. The day-first option from 0x8 is not affected.
TEST_F(JobConfigTest, PortableModeTurnsOffTrayIconAutoSaveAndBit30) {
  App().portable = true;
  App().profileName = "ChronoarchiG";
  PutInt("Settings", "GenFlags", 0x2 | 0x400 | 0x8);
  JobConfig().LoadParSets();
  EXPECT_FALSE(JobConfig().GetGenFlagOption(GENFLAG_TRAY_ICON));
  EXPECT_FALSE(JobConfig().GetGenFlagOption(GENFLAG_AUTO_SAVE));
  EXPECT_FALSE(JobConfig().GetGenFlagOption(30));
  EXPECT_TRUE(JobConfig().GetGenFlagOption(GENFLAG_DAY_FIRST_DATES));
}

// A missing GenFlags acts like a stored 0. The inverted options are on when their bit is clear, so
// the options equal kGenFlagsInverted, and converting these back gives 0 again.
TEST_F(JobConfigTest, GenFlagsMissingGivesTheDefaultOptions) {
  JobConfig().LoadParSets();
  EXPECT_EQ(JobConfig().GetGenFlagOptions(), kGenFlagsInverted);
  EXPECT_FALSE(IsGermanDateDisplay());
  EXPECT_EQ(JobConfiguration::GenFlagsFromOptions(kGenFlagsInverted), 0u);
}

// Round trip through the registry, with fields of different kinds set to values other than their
// defaults so that a value lost on the way shows up in IsEqual.
TEST_F(JobConfigTest, SavedJobsLoadBackEqual) {
  SourcePathRecord* a = AddJob("C:\\Users\\ann", "E:\\Backup");
  a->Bezeichnung = "Ann";
  a->LocalDBPath = "C:\\DB";
  a->ZipPacking = 0;
  a->ZipPassword = 0;
  a->Verify = 1;
  a->LocateByName = 1;
  a->DestDriveLocName = "BACKUP";
  a->DestDriveLocSNr = 0x1234abcd;
  a->DeleteEnabled = 1;
  a->KeepFileVersions = 1;
  a->Del_AfterDays = 400;
  a->Keep_Einzelfiles = 5;
  a->MultV_KeepDayCount = 4;
  a->RunDuration = 77;
  a->ArchVolume = 3;
  a->ExcludeList.AddTail("*.tmp");
  a->ExcludeList.AddTail("*.bak");
  a->ForceList.AddTail("keep.me");
  a->CTypeList.AddTail("*.iso");
  SourcePathRecord* b = AddJob("D:\\", "FTP02:\\srv");
  b->FullBackupNext = 1;
  b->Active = 0;
  // A longer list stored before must not continue the shorter one.
  PutText("Path000", "Exclude002", "*.stale");
  // Two jobs are saved and Path002 does not exist, so a load ends there and the count stays 2
  // whatever stands under Path005.
  PutText("Path005", "SourcePath", "Z:\\surplus");

  ASSERT_TRUE(JobConfig().SaveJobParameters());
  // Copies are needed because the load builds the list anew, after which a and b must not be used.
  // They are taken after the save so that they include what the save sets in the records.
  std::vector<SourcePathRecord> saved;
  for (int i = 0; i < 2; ++i) saved.push_back(*JobConfig().JobCopy(i));
  JobConfig().LoadParSets();
  ASSERT_EQ(JobConfig().GetJobCount(), 2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(JobConfig().JobCopy(i)->IsEqual(saved[static_cast<size_t>(i)])) << i;
    EXPECT_EQ(JobConfig().JobCopy(i)->LocalDBPath.str(), saved[static_cast<size_t>(i)].LocalDBPath.str());
    // New jobs: the values the copy program learns start afresh.
    EXPECT_EQ(JobConfig().JobCopy(i)->RunDuration, 0);
    EXPECT_EQ(JobConfig().JobCopy(i)->ArchVolume, 0);
  }
}

// Every numbered value of the job settings is written under its name and read back from it;
// a job key that holds a value only under its older name gives it and gets the new name.
TEST_F(JobConfigTest, EachNamedValueIsWrittenAndReadUnderItsNames) {
  SourcePathRecord* job = AddJob("C:\\Data", "E:\\Backup");
  // Each setting gets a number of its own, 3 for the first, 4 for the second and so on, so two
  // settings with swapped names would be noticed.
  auto valueOf = [](size_t i) { return static_cast<int>(i) + 3; };
  // The test walks the table itself, so a setting added to the table is covered without a change
  // here. Each entry names the value, its older name if it has one, and the member that holds it.
  const auto values = JobSettingValues();
  for (size_t i = 0; i < values.size(); ++i) job->*values[i].number = valueOf(i);
  ASSERT_TRUE(JobConfig().SaveJobParameters());
  for (size_t i = 0; i < values.size(); ++i) EXPECT_EQ(GetInt("Path000", values[i].name), valueOf(i)) << values[i].name;
  JobConfig().LoadParSets();
  ASSERT_EQ(JobConfig().GetJobCount(), 1);
  for (size_t i = 0; i < values.size(); ++i) EXPECT_EQ((*JobConfig().JobCopy(0)).*values[i].number, valueOf(i)) << values[i].name;

  StoreJob(1, "C:\\Older");
  // The added 100 keeps these apart from the first job's values: the first setting is 3 there and
  // 103 here, if it has an older name.
  for (size_t i = 0; i < values.size(); ++i)
    if (values[i].olderName) PutInt("Path001", values[i].olderName, valueOf(i) + 100);
  JobConfig().LoadParSets();
  ASSERT_EQ(JobConfig().GetJobCount(), 2);
  // A setting without an older name finds nothing in Path001. It must then have the default of a
  // new JobSettings, and the load must not write that default to the key.
  const JobSettings defaults;
  for (size_t i = 0; i < values.size(); ++i) {
    const JobSettingValue& v = values[i];
    EXPECT_EQ((*JobConfig().JobCopy(1)).*v.number, v.olderName ? valueOf(i) + 100 : defaults.*v.number) << v.name;
    EXPECT_EQ(GetInt("Path001", v.name), v.olderName ? valueOf(i) + 100 : -12345) << v.name;
  }
}

// Job keys are numbered by list position, so a changed order means moving whole keys. Here Path002
// becomes Path000, Path000 becomes Path001, the key of b disappears and a new job takes the number
// c had before.
TEST_F(JobConfigTest, RenumberingMovesJobKeysAndRulesTogether) {
  StoreJob(0, "C:\\a");
  StoreJob(1, "C:\\b");
  StoreJob(2, "C:\\c");
  StoreRule("Path000\\Schedule000", 2, 2, 10, "2026-07-01");
  StoreRule("Path002\\Schedule000", 2, 3, 20, "2026-08-01");
  PutInt("Path002\\Schedule000", "FBCounter", 9);
  StoreRule("Path002\\Schedule001", 2, 2, 5, "2026-09-01");
  PutInt("Path002\\Schedule001", "Deleted", 1);
  // Day selection 5 with separation 12 and no day in month: the load takes the 12 as the day of
  // the month and sets the separation to 1.
  StoreRule("Path002\\Schedule002", 2, 5, 12, "2026-10-01");  // older month-day layout
  PutText("Path002", "LastCopyDate", "2026-06-10");
  PutText("Path001", "LastCopyDate", "2026-06-11");
  PutText("Path000", "LastCopyDoneDate", "2026-06-09");
  JobConfig().LoadParSets();
  ASSERT_EQ(JobConfig().GetJobCount(), 3);

  // c moves to the front, b is removed, a new job comes last.
  {
    JobConfiguration::View view = JobConfig().Lock();
    auto* a = view.Job(0);
    auto* b = view.Job(1);
    auto* c = view.Job(2);
    // RemoveAll only drops the pointers. The records of a and c are put back into the list, and b
    // has to be deleted by hand.
    view.Jobs().RemoveAll();
    view.AddJob(c);
    view.AddJob(a);
    delete b;
  }
  AddJob("C:\\new", "E:\\");
  ASSERT_TRUE(JobConfig().SaveJobParameters());

  JobConfig().LoadParSets();
  ASSERT_EQ(JobConfig().GetJobCount(), 3);
  EXPECT_EQ(JobConfig().JobCopy(0)->SourcePath.str(), "C:\\c");
  EXPECT_EQ(JobConfig().JobCopy(1)->SourcePath.str(), "C:\\a");
  EXPECT_EQ(JobConfig().JobCopy(2)->SourcePath.str(), "C:\\new");
  // The copy program's dates went with their jobs; the new job has none.
  EXPECT_EQ(GetText("Path000", "LastCopyDate"), "2026-06-10");
  // This date belonged to a, which held Path000 before. It must not stay behind for c but move to
  // Path001 with its job.
  EXPECT_EQ(GetText("Path000", "LastCopyDoneDate"), "<none>");
  EXPECT_EQ(GetText("Path001", "LastCopyDate"), "<none>");
  EXPECT_EQ(GetText("Path001", "LastCopyDoneDate"), "2026-06-09");
  EXPECT_EQ(GetText("Path002", "LastCopyDate"), "<none>");

  PointerArray rules(1);
  JobConfig().LoadJobScheduleRecords(JobConfig().Lock().Job(0), rules);  // c's rules, the deleted one left out
  ASSERT_EQ(rules.GetCount(), 2);
  EXPECT_EQ(Rec(rules, 0)->DaySelection, 3);
  EXPECT_EQ(Rec(rules, 0)->Separation, 20);
  EXPECT_EQ(Rec(rules, 0)->FBCounter, 9);
  EXPECT_EQ(Rec(rules, 0)->NextDate.Format(0).str(), "2026-08-01");
  EXPECT_EQ(Rec(rules, 1)->DaySelection, 5);
  EXPECT_EQ(Rec(rules, 1)->DayInMonth, 12);
  EXPECT_EQ(Rec(rules, 1)->Separation, 1);
  // The same list is used again without a release in between: loading a stored job's rules
  // replaces what the list held.
  JobConfig().LoadJobScheduleRecords(JobConfig().Lock().Job(1), rules);  // a's rule
  ASSERT_EQ(rules.GetCount(), 1);
  EXPECT_EQ(Rec(rules, 0)->Separation, 10);
  JobConfig().LoadJobScheduleRecords(JobConfig().Lock().Job(2), rules);  // the new job: none left over
  EXPECT_EQ(rules.GetCount(), 0);
  // Path002 now belongs to the new job. A rule of c left under it, even the deleted one, would be
  // taken for a rule of that job.
  EXPECT_EQ(GetInt("Path002\\Schedule001", "Target"), -12345);
  JobConfig().ReleaseScheduleRecords(rules);
}

// The list moves a job with its key: the run values read from the key go with the job, so a
// value a copy run wrote under the job's new number is taken, not overwritten by the list's.
TEST_F(JobConfigTest, ARunsValuesFollowTheirJobWhenTheListIsRenumbered) {
  StoreJob(0, "C:\\a");
  StoreJob(1, "C:\\b");
  PutText("Path000", "LocalDBPath", "C:\\db\\a\\");
  PutText("Path001", "LocalDBPath", "C:\\db\\b\\");
  JobConfig().LoadParSets();
  {
    JobConfiguration::View view = JobConfig().Lock();
    SourcePathRecord* a = view.Job(0);
    view.Jobs().RemoveAt(0);
    view.AddJob(a);
    // Gives the moved jobs their new numbers, a from 0 to 1 and b from 1 to 0. The remembered run
    // values are asked for by these new numbers in the checks below.
    view.Renumber();
  }
  ASSERT_TRUE(JobConfig().StoredRunValuesOf(0));
  EXPECT_EQ(JobConfig().StoredRunValuesOf(0)->localDBPath.str(), "C:\\db\\b\\");
  EXPECT_EQ(JobConfig().StoredRunValuesOf(1)->localDBPath.str(), "C:\\db\\a\\");
  // The keys moved as well; then a copy run gives a another database folder.
  PutText("Path000", "SourcePath", "C:\\b");
  PutText("Path000", "LocalDBPath", "C:\\db\\b\\");
  PutText("Path001", "SourcePath", "C:\\a");
  PutText("Path001", "LocalDBPath", "C:\\db\\a2\\");
  // For a the list still holds the folder ending in a, which is also the remembered value, while
  // the key now says a2. The difference shows that a run wrote it, so the save takes the key's
  // value into the list and the remembered values.
  ASSERT_TRUE(JobConfig().SaveJobParameters());
  EXPECT_EQ(GetText("Path000", "LocalDBPath"), "C:\\db\\b\\");
  EXPECT_EQ(GetText("Path001", "LocalDBPath"), "C:\\db\\a2\\");
  EXPECT_EQ(JobConfig().JobCopy(1)->LocalDBPath.str(), "C:\\db\\a2\\");
  EXPECT_EQ(JobConfig().StoredRunValuesOf(1)->localDBPath.str(), "C:\\db\\a2\\");
}

// This load leaves out Path001, which has no destination, but goes on to Path002. Position in the
// list and job number therefore differ: position 1 holds job 2.
TEST_F(JobConfigTest, CopyProgramLoadReadsItsSettingsAndSkipsJobsWithoutDestination) {
  PutInt("Settings", "GenFlags", 0x8 | 0x2 | 0x2000 | 0x10);
  PutInt("Settings", "RunLogFlags", 0xF);
  PutInt("Settings", "LoggingDisabled", 0);
  PutInt("Settings", "Vortagsdatum", 0);
  StoreJob(0, "C:\\a");
  StoreJob(1, "C:\\b", "");
  StoreJob(2, "C:\\c");
  PutInt("Path002", "Flags", 0x40);
  // The bits count job numbers, not list positions: 0x1 is job 0 and 0x4 is job 2, which stands at
  // position 1.
  PutInt("DynData", "PathBitsNotActive", 0x1);
  PutInt("DynData", "PathBitsForceActive", 0x4);
  CopyProgramSettings settings;
  JobConfig().LoadCopyProgramParSets(settings);
  ASSERT_EQ(JobConfig().GetJobCount(), 2);
  EXPECT_EQ(JobConfig().JobCopy(1)->JobNumber, 2);
  EXPECT_EQ(JobConfig().JobCopy(0)->Active, 0);  // switched off by its job bit
  EXPECT_EQ(JobConfig().JobCopy(1)->Active, 1);  // inactive, switched on by its job bit
  // No time is stored, so the default of 79200 applies, and the load also writes it to the
  // registry.
  EXPECT_EQ(settings.DialogAutoCloseTime, 79200);
  EXPECT_EQ(GetInt("Settings", "DialogAutoCloseTime"), 79200);
  EXPECT_EQ(settings.RunLogFlags, 0);
  EXPECT_EQ(GetInt("Settings", "DateRule"), 0);
  EXPECT_EQ(settings.CheckPathDate.str(), "X");
  EXPECT_TRUE(JobConfig().GetGenFlagOption(3));
  EXPECT_TRUE(JobConfig().GetGenFlagOption(13));
  EXPECT_FALSE(JobConfig().GetGenFlagOption(4));  // inverted and set
  EXPECT_TRUE(JobConfig().GetGenFlagOption(22));  // inverted and clear
  EXPECT_FALSE(JobConfig().GetGenFlagOption(1));  // not read by the copy program
  EXPECT_FALSE(JobConfig().GetGenFlagOption(0));
}

// ---- Schedule records of the parameter set -------------------------------------------------

TEST_F(JobConfigTest, DefaultsByKindAcrossMonthEndsLeapDaysAndDaylightSaving) {
  // Kind 2 starts 45 calendar days ahead. From 2028-01-20 there are 11 days to the end of January,
  // 29 in February and 5 in March, giving 2028-03-05; in 2027 February is a day shorter and the
  // result is 03-06. The other kinds start today, and kind 3, a mix of two kinds, gets no
  // selection of its own.
  struct Case {
    int y, mo, d, h;
    int kind;
    const char* next;
    int day, time, separation, archState;
  } cases[] = {
      {2026, 6, 15, 12, 1, "2026-06-15", 1, 1, 2, 0},
      {2026, 1, 31, 23, 1, "2026-01-31", 1, 1, 2, 0},
      {2028, 1, 20, 8, 2, "2028-03-05", 3, -1, 45, 0},   // through 29 February
      {2027, 1, 20, 8, 2, "2027-03-06", 3, -1, 45, 0},
      {2026, 12, 31, 23, 2, "2027-02-14", 3, -1, 45, 0},  // over the year end
      {2026, 3, 10, 0, 2, "2026-04-24", 3, -1, 45, 0},    // over the spring change
      {2026, 3, 29, 3, 2, "2026-05-13", 3, -1, 45, 0},    // on the day of the change
      {2026, 10, 25, 2, 2, "2026-12-09", 3, -1, 45, 0},   // in the repeated autumn hour
      {2026, 6, 15, 12, 4, "2026-06-15", 6, 16, 14, 500},
      {2026, 6, 15, 12, 8, "2026-06-15", 6, 16, 14, 500},
      {2026, 6, 15, 12, 3, "2026-06-15", -1, -1, 0, 0},
  };
  for (const Case& c : cases) {
    SetNow(c.y, c.mo, c.d, c.h, 30, 0);
    TargetRecord* r = JobConfig().NewScheduleRecord(c.kind, 0);
    const std::string what = std::to_string(c.y) + "-" + std::to_string(c.mo) + "-" + std::to_string(c.d) +
                             " kind " + std::to_string(c.kind);
    EXPECT_EQ(r->NextDate.Format(0).str(), c.next) << what;
    // Guards against adding 45 times 24 hours: from midnight, that would end at 01:00 across the
    // spring change and at 23:00 of the day before across the autumn change.
    EXPECT_EQ(r->NextDate.GetHour(), 0) << what;
    EXPECT_EQ(r->DaySelection, c.day) << what;
    EXPECT_EQ(r->TimeSelection, c.time) << what;
    EXPECT_EQ(r->Separation, c.separation) << what;
    EXPECT_EQ(r->ArchState, c.archState) << what;
    EXPECT_EQ(r->Time.Format("%H:%M:%S").str(), "07:00:00");
    EXPECT_EQ(r->ActionDate, DateValue(MinimumTime));
    EXPECT_EQ(r->FBCounter, 45);
    EXPECT_EQ(r->Position, -1);
    EXPECT_EQ(r->Active, 1);
    EXPECT_EQ(r->CatchUp, 1);
    JobConfig().ReleaseScheduleRecord(r);
  }
}

// A released record is kept and handed out again, here at the same address. The new rule must show
// nothing of the old one, and a pointer kept after the release would point at somebody else's
// rule.
TEST_F(JobConfigTest, ReusedRecordsAreInitialisedAgain) {
  TargetRecord* r = JobConfig().NewScheduleRecord(1, 0);
  r->Active = 0;
  r->SetJobMaskWords(2);
  r->Position = 4;
  JobConfig().ReleaseScheduleRecord(r);
  TargetRecord* again = JobConfig().NewScheduleRecord(2, 3);
  EXPECT_EQ(again, r);
  EXPECT_EQ(again->Active, 1);
  EXPECT_EQ(again->GetJobMaskWords(), 0);
  EXPECT_EQ(again->Position, -1);
  EXPECT_EQ(again->ParSet, 3);
  EXPECT_EQ(again->Separation, 45);
  JobConfig().ReleaseScheduleRecord(again);
}

TEST_F(JobConfigTest, WithoutStoredRulesTheMainRuleComesFromTheOlderSettings) {
  // A Target of 0 ends the list of rules, so Schedule001 is not loaded and the main rule is built
  // from the older settings.
  PutInt("Schedule000", "Target", 0);
  PutInt("Schedule001", "Target", 1);  // behind the end
  PutInt("Settings", "NoAutomaticRun", 1);
  PutInt("Settings", "RunAtTime", 1);
  // Only the time of day counts: the rule gets 21:15, and the date of 2020 has no effect.
  PutText("DynData", "RunTime", "2020-01-01 21:15:00");
  JobConfig().LoadScheduleRecords();
  JobConfiguration& c = JobConfig();
  ASSERT_EQ(c.Lock().Schedules().GetCount(), 1);
  ASSERT_EQ(c.Lock().MainRule(), Rec(c.Lock().Schedules(), 0));
  EXPECT_EQ(c.Lock().MainRule()->Active, 0);
  EXPECT_EQ(c.Lock().MainRule()->TimeSelection, TIME_CLOCK);
  EXPECT_EQ(c.Lock().MainRule()->Time.Format("%H:%M").str(), "21:15");
  EXPECT_EQ(GetInt("Settings", "NoAutomaticRun"), 1);  // only read

  // The second half needs a real read of the changed settings; without this call the first main
  // rule would stay.
  c.AllowScheduleReload();
  PutInt("Settings", "NoAutomaticRun", 0);
  PutInt("Settings", "RunAtTime", 0);
  PutInt("Settings", "OnlyOncePerDay", 0);
  c.LoadScheduleRecords();
  EXPECT_EQ(c.Lock().MainRule()->Active, 1);
  EXPECT_EQ(c.Lock().MainRule()->TimeSelection, TIME_EVERY_START);
}

TEST_F(JobConfigTest, LoadingChecksRangesLayoutsAndTheMainRule) {
  // A mask word covers 32 jobs, so 33 jobs are the smallest number that needs a second word.
  for (int i = 0; i < 33; ++i) AddJob("C:\\x", "E:\\")->JobNumber = i;
  StoreRule("Schedule000", 1, 1, 0, "2026-06-20");       // Separation 0 loads as 1
  StoreRule("Schedule001", 1, 2, 3, "2026-06-21");       // second active main-copy rule
  StoreRule("Schedule002", 4, 5, 12, "2026-07-12");      // older month-day layout
  StoreRule("Schedule003", 1, 1, 1, "2026-06-20");
  PutInt("Schedule003", "TimeSelection", 200);           // dropped
  StoreRule("Schedule004", 16, 1, 1, "2026-06-20");      // kind above 15: skipped
  StoreRule("Schedule005", 8, 7, 30, "1980-01-01");
  PutInt("Schedule005", "Deleted", 1);                   // skipped
  StoreRule("Schedule006", 8, 6, 14, "2026-06-20");
  PutInt("Schedule006", "TimeSelection", 16);
  // The value 5 has bits 0 and 2 set and excludes jobs 0 and 2. The 1 in the second word is bit 32
  // and excludes the last of the 33 jobs.
  PutInt("Schedule006", "PathBitsNotActive", 5);
  PutInt("Schedule006", "PathBitsNotActive1", 1);
  PutText("Schedule000", "Time", "06:45");
  PutInt("Schedule000", "WeekDays", 0x1FF);

  JobConfiguration& c = JobConfig();
  c.LoadScheduleRecords();
  // Schedule000, 001, 002 and 006 remain. A dropped or skipped key does not end the list, unlike
  // one whose Target is 0 or missing.
  ASSERT_EQ(c.Lock().Schedules().GetCount(), 4);
  TargetRecord* r0 = Rec(c.Lock().Schedules(), 0);
  EXPECT_EQ(c.Lock().MainRule(), r0);
  // Of two active main-copy rules the later one stays active. The first is still the main rule,
  // but is switched off in the list and in the registry.
  EXPECT_EQ(r0->Active, 0);
  EXPECT_EQ(GetInt("Schedule000", "Active"), 0);  // also in the registry
  EXPECT_EQ(r0->Separation, 1);
  // The stored 0x1FF is cut down to its lower eight bits.
  EXPECT_EQ(r0->WeekDays, 0xFF);
  EXPECT_EQ(r0->Time.Format("%H:%M:%S").str(), "06:45:00");
  EXPECT_EQ(r0->Position, 0);
  EXPECT_EQ(r0->GetJobMaskWords(), 2);
  EXPECT_EQ(Rec(c.Lock().Schedules(), 1)->Active, 1);
  TargetRecord* monthly = Rec(c.Lock().Schedules(), 2);
  EXPECT_EQ(monthly->DayInMonth, 12);
  EXPECT_EQ(monthly->Separation, 1);
  TargetRecord* archive = Rec(c.Lock().Schedules(), 3);
  EXPECT_EQ(c.Lock().ArchiveRule(), archive);
  // Position keeps the number of the registry key, 6, although the rule is the fourth in the list.
  EXPECT_EQ(archive->Position, 6);
  EXPECT_EQ(archive->JobMask, (std::vector<DWORD>{5, 1}));
  EXPECT_TRUE(archive->IsJobExcluded(0));
  EXPECT_TRUE(archive->IsJobExcluded(32));
  EXPECT_FALSE(archive->IsJobExcluded(1));

  // A second load right away keeps what is there.
  PutInt("Schedule002", "Target", 0);
  // A real read would stop at the Target of 0 in Schedule002 and leave two rules. The count of 4
  // shows that the registry was not read again.
  c.LoadScheduleRecords();
  EXPECT_EQ(c.Lock().Schedules().GetCount(), 4);
}

TEST_F(JobConfigTest, SavedRulesLoadBackEqualWithCounterAndJobMask) {
  for (int i = 0; i < 33; ++i) AddJob("C:\\x", "E:\\")->JobNumber = i;
  JobConfiguration& c = JobConfig();
  TargetRecord* main = c.NewScheduleRecord(1, 0);
  main->TimeSelection = TIME_CLOCK;
  main->Time = TimeValue(2005, 1, 1, 21, 30, 15, -1);
  main->SetJobMaskWords(2);
  main->JobMask[1] = 1;  // the main rule keeps no mask
  TargetRecord* second = c.NewScheduleRecord(1, 0);
  second->Active = 0;
  second->DaySelection = 4;
  second->WeekDays = 0x1F;
  second->SetJobMaskWords(2);
  second->JobMask[1] = 1;
  TargetRecord* archive = c.NewScheduleRecord(8, 0);
  archive->FBCounter = 17;
  archive->NextDate = DateValue(2028, 2, 29);
  c.Lock().Schedules().Add(main);
  c.Lock().Schedules().Add(second);
  c.Lock().Schedules().Add(archive);
  // The save has to know the main rule, since that rule's job mask is not written.
  c.Lock().SetMainRule(main);
  for (int i = 3; i < 6; ++i) StoreRule(MakeScheduleName(i).str(), 1, 1, 1, "2026-01-01");  // surplus

  ASSERT_TRUE(c.SaveScheduleRecords(FALSE, FALSE));
  EXPECT_EQ(GetInt("Schedule002", "FBCounter"), 17);
  EXPECT_EQ(GetText("Schedule002", "NextDate"), "2028-02-29");
  // Only the time of day is stored; the date 2005-01-01 given above is dropped.
  EXPECT_EQ(GetText("Schedule000", "Time"), "21:30:15");
  EXPECT_EQ(GetInt("Schedule001", "PathBitsNotActive"), -12345);  // zero word: no value
  EXPECT_EQ(GetInt("Schedule001", "PathBitsNotActive1"), 1);
  EXPECT_EQ(GetInt("Schedule000", "PathBitsNotActive1"), -12345);
  // Three rules are saved, so the keys numbered 3 to 5 are surplus. A key left behind would be
  // read as a further rule by the next load.
  EXPECT_FALSE(ExistsRegistryKey(HKEY_CURRENT_USER, MyCString(kApp) + "Schedule003"));
  EXPECT_FALSE(ExistsRegistryKey(HKEY_CURRENT_USER, MyCString(kApp) + "Schedule005"));

  PointerArray before(1);
  // Makes records of its own for the comparison, as the reload below replaces those in the
  // configuration's list.
  c.CopyTargetList(before, c.Lock().Schedules());
  // The main rule's mask is not stored, nor a mask of zeros: a load reads zero words back.
  Rec(before, 0)->JobMask.assign(2, 0);
  Rec(before, 2)->JobMask.assign(2, 0);
  c.AllowScheduleReload();
  c.LoadScheduleRecords();
  ASSERT_EQ(c.Lock().Schedules().GetCount(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(Rec(before, i)->IsEqual(*Rec(c.Lock().Schedules(), i))) << i;
  c.ReleaseScheduleRecords(before);
}

// A new record starts with a counter of 45. The stored 2 has to pass through load and save
// unchanged, or a save would set the scheduler's count back.
TEST_F(JobConfigTest, ACounterMovedOnByTheSchedulerSurvivesLoadAndSave) {
  StoreRule("Schedule000", 1, 3, 5, "2037-12-31");
  PutInt("Schedule000", "FBCounter", 2);  // written by the scheduler
  JobConfiguration& c = JobConfig();
  c.LoadScheduleRecords();
  ASSERT_EQ(c.Lock().Schedules().GetCount(), 1);
  EXPECT_EQ(c.Lock().MainRule()->FBCounter, 2);
  ASSERT_TRUE(c.SaveScheduleRecords(FALSE, FALSE));
  EXPECT_EQ(GetInt("Schedule000", "FBCounter"), 2);
}

TEST_F(JobConfigTest, StopAfterMainWritesUpToTheFirstCopyRule) {
  JobConfiguration& c = JobConfig();
  TargetRecord* archive = c.NewScheduleRecord(4, 0);
  TargetRecord* main = c.NewScheduleRecord(1, 0);
  TargetRecord* other = c.NewScheduleRecord(8, 0);
  c.Lock().Schedules().Add(archive);
  c.Lock().Schedules().Add(main);
  c.Lock().Schedules().Add(other);
  StoreRule("Schedule003", 1, 1, 1, "2026-01-01");
  // The first argument ends the save after the first rule of kind 1, found by its kind, as no main
  // rule was set here. The archive rule before it is written, the one behind it is not, and the
  // removal of surplus keys is left out too.
  ASSERT_TRUE(c.SaveScheduleRecords(TRUE, FALSE));
  EXPECT_EQ(GetInt("Schedule000", "Target"), 4);
  EXPECT_EQ(GetInt("Schedule001", "Target"), 1);
  EXPECT_EQ(GetInt("Schedule002", "Target"), -12345);
  EXPECT_EQ(GetInt("Schedule003", "Target"), 1);  // surplus left alone
}

TEST_F(JobConfigTest, SavingTakesTheRulesKeptApartFromTheRegistry) {
  StoreJob(0, "C:\\a");
  StoreJob(1, "C:\\b");
  StoreRule("Schedule000", 1, 1, 1, "2026-06-20");
  StoreRule("Schedule001", 1, 2, 1, "2026-06-30");
  PutInt("Schedule001", "TimeSelection", 64);
  PutInt("Schedule001", "PathBitsNotActive", 2);
  JobConfiguration& c = JobConfig();
  // The list holds the main rule and three rules with time selection 64, while the registry has
  // one such rule. With the second argument TRUE the registry decides about these rules, so its
  // rule takes the place of the first and the other two are removed.
  TargetRecord* main = c.NewScheduleRecord(1, 0);
  TargetRecord* stale = c.NewScheduleRecord(1, 0);
  stale->TimeSelection = 64;
  TargetRecord* stale2 = c.NewScheduleRecord(1, 0);
  stale2->TimeSelection = 64;
  TargetRecord* archiveApart = c.NewScheduleRecord(4, 0);
  archiveApart->TimeSelection = 64;
  c.Lock().Schedules().Add(main);
  c.Lock().Schedules().Add(stale);
  c.Lock().Schedules().Add(stale2);
  c.Lock().Schedules().Add(archiveApart);
  c.Lock().SetMainRule(main);

  ASSERT_TRUE(c.SaveScheduleRecords(FALSE, TRUE));
  ASSERT_EQ(c.Lock().Schedules().GetCount(), 2);  // the stored rule replaced the first, the rest went
  TargetRecord* fresh = Rec(c.Lock().Schedules(), 1);
  EXPECT_EQ(fresh->TimeSelection, 64);
  EXPECT_EQ(fresh->DaySelection, 2);
  EXPECT_EQ(fresh->NextDate.Format(0).str(), "2026-06-30");
  EXPECT_EQ(fresh->JobMask, (std::vector<DWORD>{2}));
  EXPECT_EQ(GetInt("Schedule001", "PathBitsNotActive"), 2);
  EXPECT_EQ(GetInt("Schedule002", "Target"), -12345);
}

TEST_F(JobConfigTest, ArchiveDatesCountFromTheLastArchiving) {
  JobConfiguration& c = JobConfig();
  TargetRecord* r = c.NewScheduleRecord(4, 0);
  r->DaySelection = 7;
  r->Separation = 30;
  c.Lock().Schedules().Add(r);
  PutText("Settings", "LastArchDay", "2028-02-10");
  ASSERT_TRUE(c.UpdateArchiveScheduleDates());
  // 30 days after 2028-02-10: 19 days lead to 29 February and 11 more to 11 March. The record in
  // the list is changed in place and the date is stored as well.
  EXPECT_EQ(r->NextDate.Format(0).str(), "2028-03-11");
  EXPECT_EQ(GetText("Schedule000", "NextDate"), "2028-03-11");
  PutText("Settings", "LastArchDay", "none");
  ASSERT_TRUE(c.UpdateArchiveScheduleDates());
  // A text that is no date makes the count start from today, 2026-06-15, and 30 days later is
  // 2026-07-15.
  EXPECT_EQ(r->NextDate.Format(0).str(), "2026-07-15");
}

TEST_F(JobConfigTest, FailedWritesAreReported) {
  JobConfiguration& c = JobConfig();
  c.Lock().Schedules().Add(c.NewScheduleRecord(1, 0));
  SourcePathRecord* job = AddJob("C:\\a", "E:\\");
  // The number is needed for the check below: for a job without one, SaveJobScheduleRecords writes
  // nothing and reports success.
  job->JobNumber = 0;
  PointerArray rules(1);
  rules.Add(c.NewScheduleRecord(2, 0));
  BreakRegistry();
  // Cleared first, so that the code read after the save comes from that save and not from an
  // earlier call.
  SetLastError(0);
  EXPECT_FALSE(c.SaveScheduleRecords(FALSE, FALSE));
  EXPECT_NE(GetLastError(), 0u);
  EXPECT_FALSE(c.SaveJobScheduleRecords(job, rules));
  EXPECT_FALSE(c.SaveJobParameters());
  RepairRegistry();
  // The same list saves once the registry can be written again, so the failed attempt has not
  // spoiled the records.
  EXPECT_TRUE(c.SaveScheduleRecords(FALSE, FALSE));
  c.ReleaseScheduleRecords(rules);
}

// ---- Full-backup rules of a job ------------------------------------------------------------

TEST_F(JobConfigTest, JobRulesSaveAndLoadWithTheirCounter) {
  SourcePathRecord* job = AddJob("C:\\a", "E:\\");
  job->JobNumber = 0;
  JobConfiguration& c = JobConfig();
  PointerArray rules(1);
  TargetRecord* r = c.NewScheduleRecord(2, 0);
  r->FBCounter = 12;
  r->DaySelection = 5;
  r->DayInMonth = 31;
  r->Separation = 1;
  r->WeekDays = 0x60;
  rules.Add(r);
  rules.Add(c.NewScheduleRecord(2, 0));
  // Two rules are saved below, so these two keys are surplus and the save has to remove them.
  StoreRule("Path000\\Schedule002", 2, 2, 3, "2026-01-01");
  StoreRule("Path000\\Schedule003", 2, 2, 3, "2026-01-01");
  ASSERT_TRUE(c.SaveJobScheduleRecords(job, rules));
  EXPECT_EQ(GetInt("Path000\\Schedule000", "FBCounter"), 12);
  EXPECT_FALSE(ExistsRegistryKey(HKEY_CURRENT_USER, MyCString(kApp) + "Path000\\Schedule002"));
  EXPECT_FALSE(ExistsRegistryKey(HKEY_CURRENT_USER, MyCString(kApp) + "Path000\\Schedule003"));

  PointerArray loaded(1);
  c.LoadJobScheduleRecords(job, loaded);
  ASSERT_EQ(loaded.GetCount(), 2);
  EXPECT_EQ(Rec(loaded, 0)->FBCounter, 12);
  EXPECT_EQ(Rec(loaded, 0)->DayInMonth, 31);
  EXPECT_EQ(Rec(loaded, 0)->WeekDays, 0x60);
  for (int i = 0; i < 2; ++i) {
    Rec(rules, i)->Position = i;  // as the save left them
    EXPECT_TRUE(Rec(loaded, i)->IsEqual(*Rec(rules, i))) << i;
  }
  // A job not yet stored has no rules to load or save.
  SourcePathRecord fresh;
  // For a job without a number the load returns without touching the list. The two rules from the
  // load before are still there, whereas a stored job's load would have replaced them.
  c.LoadJobScheduleRecords(&fresh, loaded);
  EXPECT_EQ(loaded.GetCount(), 2);
  EXPECT_TRUE(c.SaveJobScheduleRecords(&fresh, rules));
  c.ReleaseScheduleRecords(rules);
  c.ReleaseScheduleRecords(loaded);
}

TEST_F(JobConfigTest, JobRulesOutOfRangeAreDroppedAndDefaultsApply) {
  SourcePathRecord* job = AddJob("C:\\a", "E:\\");
  job->JobNumber = 0;
  // Only the kind is stored, so the rule gets the defaults of a load: active, day selection 2,
  // separation 45, counter 1 and the earliest date. The counter differs from the 45 that
  // NewScheduleRecord sets.
  PutInt("Path000\\Schedule000", "Target", 2);  // nothing else stored
  StoreRule("Path000\\Schedule001", 2, 21, 3, "2026-01-01");
  StoreRule("Path000\\Schedule002", 2, 2, -4, "bad");
  PutInt("Path000\\Schedule002", "FBCounter", -3);
  PointerArray loaded(1);
  JobConfig().LoadJobScheduleRecords(job, loaded);
  ASSERT_EQ(loaded.GetCount(), 2);
  EXPECT_EQ(Rec(loaded, 0)->Active, 1);
  EXPECT_EQ(Rec(loaded, 0)->DaySelection, 2);
  EXPECT_EQ(Rec(loaded, 0)->Separation, 45);
  EXPECT_EQ(Rec(loaded, 0)->FBCounter, 1);
  EXPECT_EQ(Rec(loaded, 0)->NextDate, DateValue(MinimumTime));
  // The rule with day selection 21 was dropped, but the next one keeps its key number 2 as
  // Position. Its separation of -4 was raised to 1 and its counter of -3 to 0.
  EXPECT_EQ(Rec(loaded, 1)->Position, 2);
  EXPECT_EQ(Rec(loaded, 1)->Separation, 1);
  EXPECT_EQ(Rec(loaded, 1)->FBCounter, 0);
  JobConfig().ReleaseScheduleRecords(loaded);
}

// With the horizon H in days, the number of backups is H/10 but at least 1, and the age limit is
// H. The separation is held between 7 and the smaller of 2H and 182. Counter and next date are
// then limited by that separation, with lower bounds of 3 and 2 days. For H = 5 this gives 1
// backup and 5 days, and a separation of 45 comes down to 10, taking the counter of 45 with it.
TEST_F(JobConfigTest, SimpleDeletionRulesFollowTheTimeHorizon) {
  struct Case {
    int horizon, keepPeriod;
    int separation, fbCounter, nextDate;  // in, in, days from today
    int wantBackups, wantDays, wantSeparation, wantCounter, wantNext;
  } cases[] = {
      {120, 1, 400, 1, 0, 12, 120, 182, 3, 2},
      {120, 1, 3, 50, 300, 12, 120, 7, 7, 7},
      {5, 1, 45, 45, 10, 1, 5, 10, 10, 10},
      {120, 0, 90, 10, 30, 3, 30, 60, 10, 30},  // no recovery period: H becomes 30
      {1100000000, 1, 400, 1, 0, 110000000, 1100000000, 182, 3, 2},  // twice H is beyond an int
  };
  SetNow(2028, 2, 27, 10, 0, 0);
  const DateValue today(GetCurrentDateTime());
  for (const Case& c : cases) {
    SourcePathRecord job;
    job.Keep_Zeithorizont = c.horizon;
    job.KeepRecoveryPeriod = c.keepPeriod;
    job.DeleteOverSpace = 1;
    job.KeepFileVersions = 1;
    job.FullBackupNext = 1;
    job.FullBackupEvenUnchanged = 1;
    job.DetailedFullBackupPlan = 1;
    PointerArray rules(1);
    TargetRecord* copy = JobConfig().NewScheduleRecord(1, 0);
    TargetRecord* first = JobConfig().NewScheduleRecord(2, 0);
    TargetRecord* second = JobConfig().NewScheduleRecord(2, 0);
    first->Active = 0;
    first->DaySelection = 4;
    first->Separation = c.separation;
    first->FBCounter = c.fbCounter;
    first->NextDate = today.PlusDays(c.nextDate);
    // The copy rule comes first to show that the method looks for kind 2 and not just for the
    // first entry. The first full-backup rule is switched on and adjusted, and the second is
    // switched off.
    rules.Add(copy);
    rules.Add(first);
    rules.Add(second);
    JobConfig().ApplySimpleDeletionRules(job, rules);
    EXPECT_EQ(job.Del_AfterBackups, c.wantBackups) << c.horizon;
    EXPECT_EQ(job.Del_AfterDays, c.wantDays) << c.horizon;
    EXPECT_EQ(job.SimpleMode, 1);
    EXPECT_EQ(job.KeepRecoveryPeriod, 1);
    EXPECT_EQ(job.DeleteOverCount + job.DeleteOverAge, 2);
    // These five options do not belong to the simple mode. They were all set to 1 above, and a sum
    // of 0 shows that each was cleared.
    EXPECT_EQ(job.DeleteOverSpace + job.KeepFileVersions + job.FullBackupNext + job.FullBackupEvenUnchanged +
                  job.DetailedFullBackupPlan,
              0);
    EXPECT_EQ(first->Active, 1);
    EXPECT_EQ(second->Active, 0);
    EXPECT_EQ(first->DaySelection, 3);
    EXPECT_EQ(first->Separation, c.wantSeparation) << c.horizon;
    EXPECT_EQ(first->FBCounter, c.wantCounter) << c.horizon;
    EXPECT_EQ(first->NextDate, today.PlusDays(c.wantNext)) << c.horizon;
    JobConfig().ReleaseScheduleRecords(rules);
  }
  // Without a full-backup rule one is added.
  SourcePathRecord job;
  PointerArray rules(1);
  // The added rule is a record the caller's list now holds, so the caller releases it like the
  // others.
  JobConfig().ApplySimpleDeletionRules(job, rules);
  ASSERT_EQ(rules.GetCount(), 1);
  EXPECT_EQ(Rec(rules, 0)->Target, 2);
  EXPECT_EQ(Rec(rules, 0)->Separation, 45);
  EXPECT_EQ(Rec(rules, 0)->NextDate.Format(0).str(), "2028-04-12");  // today + 45 across 29 February
  JobConfig().ReleaseScheduleRecords(rules);
}

// ---- Questions on records ------------------------------------------------------------------

TEST_F(JobConfigTest, StillDueTodayByTimeRule) {
  TargetRecord r(1, 0);
  r.TimeSelection = TIME_CLOCK;
  // The rule is due while its time lies at least 600 seconds ahead. At 09:49 there are 660 seconds
  // left, at 09:51 only 540. The date of 2005 does not matter.
  r.Time = TimeValue(2005, 1, 1, 10, 0, 0, -1);
  SetNow(2026, 6, 15, 9, 49, 0);
  EXPECT_TRUE(r.IsStillDueToday(600));
  SetNow(2026, 6, 15, 9, 51, 0);
  EXPECT_FALSE(r.IsStillDueToday(600));
  // On the days of the clock changes the time of day still counts as local time.
  SetNow(2026, 3, 29, 9, 49, 0);
  EXPECT_TRUE(r.IsStillDueToday(600));
  SetNow(2026, 3, 29, 9, 51, 0);
  EXPECT_FALSE(r.IsStillDueToday(600));
  SetNow(2026, 10, 25, 9, 49, 0);
  EXPECT_TRUE(r.IsStillDueToday(600));
  SetNow(2026, 10, 25, 9, 51, 0);
  EXPECT_FALSE(r.IsStillDueToday(600));

  for (int ts : {1, 2, 8, 16, 32, 64}) {
    r.TimeSelection = ts;
    EXPECT_TRUE(r.IsStillDueToday(600)) << ts;
  }
  // Values that are 0 or combine several bits, as 3 = 1 + 2, name no single time rule and are not
  // due.
  for (int ts : {0, 3, 5, 127}) {
    r.TimeSelection = ts;
    EXPECT_FALSE(r.IsStillDueToday(600)) << ts;
  }
  // A full-backup rule is due without a time rule: the same 0 that is refused for kind 1 above is
  // accepted here.
  TargetRecord full(2, 0);
  full.TimeSelection = 0;
  EXPECT_TRUE(full.IsStillDueToday(600));
}

// The kind is tested by its bits and the time selection as a whole value. Kind 6 counts because it
// contains 4, although 2 alone does not, while time selection 12 is refused although both 4 and 8
// alone are accepted.
TEST_F(JobConfigTest, ActiveTimedScheduleQuestion) {
  struct Case {
    int target, active, timeSelection;
    BOOL want;
  } cases[] = {{1, 1, 4, TRUE},  {4, 1, 8, TRUE},  {8, 1, 16, TRUE}, {2, 1, 4, FALSE},
               {1, 0, 4, FALSE}, {1, 1, 1, FALSE}, {1, 1, 12, FALSE}, {6, 1, 4, TRUE}};
  for (const Case& c : cases) {
    PointerArray list(1);
    TargetRecord r(c.target, 0);
    r.Active = c.active;
    r.TimeSelection = c.timeSelection;
    // The list only holds the address of a local record, so it must not be given to
    // ReleaseScheduleRecords.
    list.Add(&r);
    EXPECT_EQ(HasActiveTimedSchedule(list), c.want) << c.target << " " << c.timeSelection;
  }
  EXPECT_FALSE(HasActiveTimedSchedule(PointerArray(1)));
}

TEST_F(JobConfigTest, CopiedListsAreTheSameUntilARecordChanges) {
  PointerArray a(1), b(1);
  TargetRecord* r = JobConfig().NewScheduleRecord(2, 0);
  r->SetJobMaskWords(1);
  r->JobMask[0] = 9;
  a.Add(r);
  JobConfig().CopyTargetList(b, a);
  EXPECT_TRUE(JobConfiguration::IsSameTargetList(a, b));
  // The copy has records of its own, so the changes to b below leave a as it was. This includes
  // the job mask.
  EXPECT_NE(b.GetAt(0), a.GetAt(0));
  Rec(b, 0)->JobMask[0] = 8;
  EXPECT_FALSE(JobConfiguration::IsSameTargetList(a, b));
  // Puts the mask back, so that the next difference can come from the date alone.
  Rec(b, 0)->JobMask[0] = 9;
  Rec(b, 0)->NextDate.AddDays(1);
  EXPECT_FALSE(JobConfiguration::IsSameTargetList(a, b));
  // Both lists are released, since each holds its own record.
  JobConfig().ReleaseScheduleRecords(a);
  JobConfig().ReleaseScheduleRecords(b);
}

}  // namespace
