// The job settings window's rules without windows: moving between pages, the pattern form of
// the type rules, the destination proposal, who uses a destination, and saving the working copy
// of a job into the job list and its keys (read back by the loader).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pages/job_settings_rules.h"
#include "pages/type_rule_patterns.h"
#include "settings/app_context.h"
#include "settings/job_configuration.h"
#include "settings/registry_access.h"
#include "settings/registry_keys.h"
#include "settings/schedule_records.h"
#include "shell/old_destinations.h"
#include "shell/shell_state.h"
#include "support/drive_form.h"
#include "support/registry_dump.h"
#include "support/screen_path_cases.h"
#include "support/temp_dir.h"

namespace {

using pages::JobNavInput;
using pages::JobNavStep;

MyCString AppPath(const std::string& key, const std::string& name) {
  return MyCString("Software\\Talvo\\%%App%%\\") + key.c_str() + "\\" + name.c_str();
}

SourcePathRecord Job(const char* source, const char* destination) {
  SourcePathRecord job;
  job.SourcePath = source;
  job.DestPath = destination;
  job.SimpleMode = 0;
  return job;
}

class JobRulesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    IsolateEnvironment(dir_);
    App().parSet = 0;
    JobConfig().DeleteJobs();
  }
  void TearDown() override { JobConfig().DeleteJobs(); }
  // Stores `jobs` as the parameter set's jobs and loads them as the program does.
  void Store(std::initializer_list<SourcePathRecord> jobs) {
    {
      JobConfiguration::View view = JobConfig().Lock();
      for (const SourcePathRecord& j : jobs) view.AddJob(new SourcePathRecord(j));
    }
    ASSERT_TRUE(JobConfig().SaveJobParameters());
    JobConfig().LoadParSets();
  }
  std::string StoredSource(int n) { return GetRegistryString(HKEY_CURRENT_USER, AppPath(MakePathName(n).str(), "SourcePath"), "").str(); }

  TempDir dir_;
  ShellState shell_;
};

TEST(JobNavigation, ArrowsKeysAndTabLeadWhereTheWindowSays) {
  using S = JobNavStep;
  struct Row {
    JobNavInput input;
    int page;
    bool simple;
    JobNavStep step;
  };
  const S close{S::kClose, 0, -1};
  const Row rows[] = {
      {JobNavInput::kLeftButton, 11, false, close},
      {JobNavInput::kLeftButton, 12, false, {S::kPage, 11, -1}},
      {JobNavInput::kLeftButton, 16, true, {S::kPage, 15, -1}},
      {JobNavInput::kRightButton, 13, true, {S::kPage, 14, -1}},  // the button ignores the simple mode
      {JobNavInput::kRightButton, 15, false, close},
      {JobNavInput::kRightButton, 16, true, close},
      {JobNavInput::kLeftKey, 11, false, close},
      {JobNavInput::kLeftKey, 15, false, {S::kPage, 14, -1}},
      {JobNavInput::kLeftKey, 16, true, {S::kPage, 13, -1}},
      {JobNavInput::kRightKey, 12, false, {S::kPage, 13, -1}},
      {JobNavInput::kRightKey, 13, true, {S::kPage, 16, -1}},
      {JobNavInput::kRightKey, 13, false, {S::kPage, 14, -1}},
      {JobNavInput::kRightKey, 15, false, {}},
      {JobNavInput::kRightKey, 16, true, {}},
      {JobNavInput::kSideKey, 11, false, close},
      {JobNavInput::kShiftSideKey, 12, false, {S::kPage, 13, -1}},
      {JobNavInput::kUpKey, 14, false, {S::kPreviousJob, 0, -1}},
      {JobNavInput::kDownButton, 11, false, {S::kNextJob, 0, -1}},
      {JobNavInput::kTab, 12, false, {S::kClose, 0, 20}},
      {JobNavInput::kShiftTab, 12, false, {S::kClose, 0, 0}},
      {JobNavInput::kLeftButton, 10, false, {}},
      {JobNavInput::kRightKey, 17, false, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(r.input) << " on " << r.page);
    EXPECT_EQ(pages::JobNavigation(r.input, r.page, r.simple), r.step);
  }
}

TEST(TypeRulePatterns, TypedTextsComeBackInThePatternForm) {
  const std::pair<const char*, const char*> rows[] = {
      {"Temp\\", "*\\Temp\\*"},       {"\\Temp", "*\\Temp"},         {"Temp/Cache/", "*\\Temp\\Cache\\*"},
      {"*.tmp", "*.tmp"},             {"D:\\Data\\", "D:\\Data\\*"}, {"\\\\srv\\share\\x", "\\\\srv\\share\\x"},
      {"", ""},                       {"\\", "*"},                    {"a[1]?.txt", "*\\a[1]?.txt"},
  };
  for (const auto& [typed, form] : rows) {
    SCOPED_TRACE(typed);
    MyCString text = pages::PatternFromTyped(typed);
    pages::ToPatternForm(text);
    EXPECT_EQ(text.str(), form);
  }
}

// A stored pattern is shown with "/" between its names (a drive pattern as its Linux path), and
// the shown text taken back as typed gives the stored pattern again.
TEST(TypeRulePatterns, StoredPatternsAreShownWithSlashesAndComeBackAsStored) {
  TempDir dir;
  IsolateEnvironment(dir);
  const auto drives = InstallScreenPathDrives(dir);
  const std::string home = dir / "home";
  const std::pair<std::string, std::string> rows[] = {
      {"*\\.cache\\*", "*/.cache/*"},
      {"*\\Temp\\keep.txt", "*/Temp/keep.txt"},
      {"*.tmp", "*.tmp"},
      {"C:\\Documents\\*.bak", home + "/Documents/*.bak"},
  };
  for (const auto& [stored, shown] : rows) {
    SCOPED_TRACE(stored);
    EXPECT_EQ(pages::PatternShown(MyCString(stored)).str(), shown);
    EXPECT_EQ(pages::PatternFromTyped(pages::PatternShown(MyCString(stored)), MyCString(stored)).str(), stored);
  }
  platform::SetVolumeSource(nullptr);
}

// A pattern typed as a Linux path is carried in its stored form, its "*" kept as the wild card; a
// stored pattern shown in the field and left alone comes back exactly.
TEST(TypeRulePatterns, LinuxPathsTypedKeepTheirWildCard) {
  TempDir dir;
  IsolateEnvironment(dir);
  const auto drives = InstallScreenPathDrives(dir);
  for (const ScreenPathCase& c : ScreenPathCases(dir)) {
    SCOPED_TRACE(c.what);
    std::string stored = c.stored;
    for (size_t at; (at = stored.find(PrivateUse('*'))) != std::string::npos;)
      stored = stored.substr(0, at) + "*" + stored.substr(at + 3);
    if (stored.back() != '\\') stored += '\\';
    const std::string shown = c.shown == "/" ? "" : c.shown;
    MyCString typed = pages::PatternFromTyped(MyCString(shown + "/*.tmp"));
    pages::ToPatternForm(typed);
    EXPECT_EQ(typed.str(), stored + "*.tmp");
    MyCString folder = pages::PatternFromTyped(MyCString(shown + "/"));
    pages::ToPatternForm(folder);
    EXPECT_EQ(folder.str(), stored + "*");
    EXPECT_EQ(pages::PatternFromTyped(MyCString(c.shown), MyCString(c.stored)).str(), c.stored) << "left alone";
  }
  platform::SetVolumeSource(nullptr);
}

TEST(TypeRulePatterns, WizardPagesAndTheSourcePathCheck) {
  EXPECT_EQ(pages::FileNamePageResult("Calc*.XLS").str(), "*\\Calc*.XLS");
  EXPECT_EQ(pages::FileNamePageResult("*.xls").str(), "*.xls");
  EXPECT_EQ(pages::SubdirectoryPageResult("Temp").str(), "*\\Temp\\*");
  EXPECT_EQ(pages::SubdirectoryPageResult("Windows\\Temp").str(), "*\\Windows\\Temp\\*");
  EXPECT_EQ(pages::SubdirectoryPageResult("D:\\Data").str(), "D:\\Data\\*");
  // An empty field finishes with "\*", which the pattern form makes the bare "*" that is refused.
  MyCString empty = pages::SubdirectoryPageResult("");
  EXPECT_EQ(empty.str(), "\\*");
  pages::ToPatternForm(empty);
  EXPECT_TRUE(pages::PatternMatchesEverything(empty));
  EXPECT_TRUE(pages::PatternMatchesEverything("*\\*"));
  EXPECT_FALSE(pages::PatternMatchesEverything("*.*"));
  // The source itself, in any of its spellings, is no pattern; an empty text passes.
  for (const char* same : {"d:\\data", "D:\\Data\\", "D:\\Data\\*", "D:\\DATA*"}) EXPECT_TRUE(pages::PatternIsSourcePath(same, "D:\\Data"));
  EXPECT_FALSE(pages::PatternIsSourcePath("", "D:\\Data"));
  EXPECT_FALSE(pages::PatternIsSourcePath("D:\\Data\\Temp", "D:\\Data"));
  EXPECT_EQ(pages::WizardStartFolder("*\\Temp", "D:\\Data").str(), "D:\\Data\\");
  EXPECT_EQ(pages::WizardStartFolder("E:\\x*", "D:\\Data").str(), "E:\\x\\");
  EXPECT_EQ(pages::LastFolderName("D:\\Data\\Temp\\").str(), "Temp");
}

TEST(TypeRulePatterns, ListsStaySortedWithoutDuplicates) {
  CStringList list;
  EXPECT_EQ(pages::AddPattern(list, "*\\b"), 0);
  EXPECT_EQ(pages::AddPattern(list, "*\\a"), 0);
  EXPECT_EQ(pages::AddPattern(list, "*\\B"), 1);  // the same entry, once
  EXPECT_EQ(list.GetCount(), 2);
  pages::ReplacePattern(list, 0, "*\\z");
  EXPECT_EQ(pages::PatternAt(list, 0).str(), "*\\b");
  EXPECT_EQ(pages::PatternAt(list, 1).str(), "*\\z");
  EXPECT_TRUE(pages::RemovePatternAt(list, 1));
  EXPECT_FALSE(pages::RemovePatternAt(list, 1));
  EXPECT_EQ(pages::PatternAt(list, 5).str(), "");
}

TEST(DestinationProposal, TheSourcesLastPartBehindTheDestinationFolder) {
  struct Row {
    const char *source, *field, *last, *proposal;
  };
  const Row rows[] = {
      {"D:\\Data", "", "E:\\Backup\\", "E:\\Backup\\Data"},
      {"D:\\", "", "E:\\Backup\\", "E:\\Backup\\D"},
      {"C:\\Work", "E:\\Backup\\Old", "E:\\Backup\\", "E:\\Backup\\Work"},
      {"D:\\Data\\", "", "C:\\Chronoarchive\\", "C:\\Chronoarchive\\Data"},
  };
  for (const Row& r : rows) EXPECT_EQ(pages::ProposeDestination(r.source, r.field, r.last).str(), r.proposal);
  EXPECT_EQ(pages::DefaultDestinationPrefix(3).str(), "C:\\Chronoarchive3\\");
  EXPECT_EQ(pages::LocalRootFromLastZielPre("E:\\Backup\\", 0).str(), "E:\\");
  EXPECT_EQ(pages::LocalRootFromLastZielPre("\\\\nas\\b\\x\\", 0).str(), "\\\\nas\\");
  EXPECT_EQ(pages::LocalRootFromLastZielPre("x", 0).str(), "C:\\");
}

TEST_F(JobRulesTest, ADestinationIsInUseUnlessBothJobsFindDifferentVolumes) {
  SourcePathRecord bySerial = Job("D:\\A", "E:\\Backup\\A");
  bySerial.LocateBySerial = 1;
  bySerial.DestDriveLocSNr = 111;
  Store({Job("D:\\X", "E:\\Backup\\X"), bySerial});
  SourcePathRecord edited = Job("D:\\New", "");
  EXPECT_TRUE(pages::IsDestinationInUse("E:\\Backup\\X\\", -1, edited, -1));
  EXPECT_FALSE(pages::IsDestinationInUse("E:\\Backup\\X", -1, edited, 0));  // its own
  EXPECT_FALSE(pages::IsDestinationInUse("E:\\Backup\\x", -1, edited, -1));  // names are case-sensitive
  edited.LocateBySerial = 1;
  edited.DestDriveLocSNr = 222;
  EXPECT_FALSE(pages::IsDestinationInUse("-:\\Backup\\A", -1, edited, -1));
  EXPECT_TRUE(pages::IsSourceUsedElsewhere("D:\\X\\", -1));
  EXPECT_FALSE(pages::IsSourceUsedElsewhere("D:\\X", 0));
}

TEST_F(JobRulesTest, ANewJobSavedAtARowMovesTheFollowingKeysAndAnUnchangedOneWritesNothing) {
  SourcePathRecord first = Job("D:\\One", "E:\\B\\One"), second = Job("D:\\Two", "E:\\B\\Two");
  Store({first, second});
  ASSERT_TRUE(WriteRegistryInt(HKEY_CURRENT_USER, AppPath("Path001", "RunDuration"), 77));
  {
    pages::JobWorkingCopy copy;
    copy.LoadNew(Job("", ""));
    copy.working.SourcePath = "D:\\Mid";
    copy.working.DestPath = "E:\\B\\Mid";
    copy.working.ExcludeList.AddTail("*\\Temp\\*");
    EXPECT_EQ(pages::SaveWorkingCopy(copy, 1, &shell_), 1);
    EXPECT_FALSE(copy.isNew);
  }
  EXPECT_EQ(StoredSource(0), "D:\\One");
  EXPECT_EQ(StoredSource(1), "D:\\Mid");
  EXPECT_EQ(StoredSource(2), "D:\\Two");
  // The moved job took its values along; the new one starts without them.
  EXPECT_EQ(GetRegistryInt(HKEY_CURRENT_USER, AppPath("Path002", "RunDuration"), 0), 77);
  EXPECT_EQ(GetRegistryInt(HKEY_CURRENT_USER, AppPath("Path001", "RunDuration"), 0), 0);
  EXPECT_EQ(GetRegistryString(HKEY_CURRENT_USER, AppPath("Path001", "Exclude000"), "").str(), "*\\Temp\\*");

  JobConfig().LoadParSets();
  const std::string before = DumpStore();
  {
    pages::JobWorkingCopy copy;
    ASSERT_TRUE(copy.LoadStored(2));
    EXPECT_FALSE(copy.ChangedForCancel());
    EXPECT_EQ(pages::SaveWorkingCopy(copy, -1, &shell_), 2);
  }
  EXPECT_EQ(DumpStore(), before);
  {
    pages::JobWorkingCopy copy;
    ASSERT_TRUE(copy.LoadStored(2));
    copy.working.ForceList.AddTail("*\\Temp\\keep.txt");
    EXPECT_TRUE(copy.ChangedForCancel());
    EXPECT_EQ(pages::SaveWorkingCopy(copy, -1, &shell_), 2);
  }
  EXPECT_EQ(GetRegistryString(HKEY_CURRENT_USER, AppPath("Path002", "Force000"), "").str(), "*\\Temp\\keep.txt");
}

TEST_F(JobRulesTest, OlderFullBackupValuesBecomeTheJobsFirstRule) {
  Store({Job("D:\\Old", "E:\\B\\Old")});
  // Values of a job stored before full-backup rules existed.
  const int flags = GetRegistryInt(HKEY_CURRENT_USER, AppPath("Path000", "Flags"), 0);
  ASSERT_TRUE(WriteRegistryInt(HKEY_CURRENT_USER, AppPath("Path000", "Flags"), flags | 0x80 | 0x20));
  ASSERT_TRUE(WriteRegistryString(HKEY_CURRENT_USER, AppPath("Path000", "FB_NextTime"), "2026-03-01 00:00:00"));
  ASSERT_TRUE(WriteRegistryInt(HKEY_CURRENT_USER, AppPath("Path000", "FullBackupSep"), 0));
  ASSERT_TRUE(WriteRegistryInt(HKEY_CURRENT_USER, AppPath("Path000", "FB_Counter"), 4));
  JobConfig().LoadParSets();
  pages::JobWorkingCopy copy;
  ASSERT_TRUE(copy.LoadStored(0));
  TargetRecord* rule = copy.FirstFullBackupRule();
  ASSERT_NE(rule, nullptr);
  EXPECT_EQ(rule->DaySelection, 2);
  EXPECT_EQ(rule->NextDate.Format(0).str(), "2026-03-01");
  EXPECT_EQ(rule->Separation, 1);
  EXPECT_EQ(rule->FBCounter, 4);
  EXPECT_EQ(rule->Active, 1);
  EXPECT_EQ(copy.working.DetailedFullBackupPlan, 0);
  // The made rule counts as loaded: opening and cancelling is no change.
  EXPECT_FALSE(copy.ChangedForCancel());
}

TEST_F(JobRulesTest, ARunsValuesSurviveTheWindowsSave) {
  Store({Job("D:\\Run", "E:\\B\\Run")});
  {
    pages::JobWorkingCopy stored;
    ASSERT_TRUE(stored.LoadStored(0));
    stored.FirstFullBackupRule()->Active = 1;
    ASSERT_TRUE(JobConfig().SaveJobScheduleRecords(&stored.working, stored.schedules));
  }
  pages::JobWorkingCopy copy;
  ASSERT_TRUE(copy.LoadStored(0));
  // A copy run ends while the window is open.
  ASSERT_TRUE(WriteRegistryString(HKEY_CURRENT_USER, AppPath("Path000", "LocalDBPath"), "C:\\db\\Run\\"));
  ASSERT_TRUE(WriteRegistryInt(HKEY_CURRENT_USER, AppPath("Path000", "FullBackupNext"), 1));
  const MyCString rule = BuildScheduleKeyPath(0, 0);
  ASSERT_TRUE(WriteRegistryString(HKEY_CURRENT_USER, rule + "NextDate", "2027-01-02"));
  ASSERT_TRUE(WriteRegistryInt(HKEY_CURRENT_USER, rule + "FBCounter", 9));
  pages::RefreshRunValues(copy);
  copy.working.Bezeichnung = "renamed";
  ASSERT_EQ(pages::SaveWorkingCopy(copy, -1, &shell_), 0);
  EXPECT_EQ(GetRegistryString(HKEY_CURRENT_USER, AppPath("Path000", "LocalDBPath"), "").str(), "C:\\db\\Run\\");
  EXPECT_EQ(GetRegistryInt(HKEY_CURRENT_USER, AppPath("Path000", "FullBackupNext"), 0), 1);
  EXPECT_EQ(GetRegistryString(HKEY_CURRENT_USER, rule + "NextDate", "").str(), "2027-01-02");
  EXPECT_EQ(GetRegistryInt(HKEY_CURRENT_USER, rule + "FBCounter", 0), 9);
}

}  // namespace

namespace {

// Nobody tells the window that a run ended: the save itself keeps what the run wrote (also for
// the other jobs written with it), while a value the window changed is the window's.
TEST_F(JobRulesTest, ARunsValuesSurviveASaveNobodyToldAboutTheRunAndTheWindowsOwnChangesWin) {
  SourcePathRecord mine = Job("D:\\Run", "E:\\B\\Run"), other = Job("D:\\Other", "E:\\B\\Other");
  mine.FullBackupNext = 1;
  Store({mine, other});
  {
    pages::JobWorkingCopy stored;
    ASSERT_TRUE(stored.LoadStored(0));
    TargetRecord* rule = stored.FirstFullBackupRule();
    rule->Active = 1;
    rule->DaySelection = 3;
    rule->Separation = 6;
    rule->FBCounter = 5;
    ASSERT_TRUE(JobConfig().SaveJobScheduleRecords(&stored.working, stored.schedules));
  }
  const MyCString rule = BuildScheduleKeyPath(0, 0);
  struct Row {
    const char* name;
    bool windowSetsCounter;  // the window changed FBCounter to 3 itself
    int counter;             // stored after the save
  };
  const Row rows[] = {{"the run's counter", false, 9}, {"the window's counter", true, 3}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    pages::JobWorkingCopy copy;
    ASSERT_TRUE(copy.LoadStored(0));
    // A copy run of both jobs ends while the window is open.
    ASSERT_TRUE(WriteRegistryString(HKEY_CURRENT_USER, AppPath("Path000", "LocalDBPath"), "C:\\db\\Run\\"));
    ASSERT_TRUE(WriteRegistryInt(HKEY_CURRENT_USER, AppPath("Path000", "FullBackupNext"), 0));
    ASSERT_TRUE(WriteRegistryString(HKEY_CURRENT_USER, rule + "NextDate", "2027-01-02"));
    ASSERT_TRUE(WriteRegistryInt(HKEY_CURRENT_USER, rule + "FBCounter", 9));
    ASSERT_TRUE(WriteRegistryString(HKEY_CURRENT_USER, AppPath("Path001", "LocalDBPath"), "C:\\db\\Other\\"));
    copy.working.Bezeichnung = r.name;
    if (r.windowSetsCounter) copy.FirstFullBackupRule()->FBCounter = 3;
    ASSERT_EQ(pages::SaveWorkingCopy(copy, -1, &shell_), 0);
    EXPECT_EQ(GetRegistryString(HKEY_CURRENT_USER, AppPath("Path000", "Bezeichnung"), "").str(), r.name);
    EXPECT_EQ(GetRegistryString(HKEY_CURRENT_USER, AppPath("Path000", "LocalDBPath"), "").str(), "C:\\db\\Run\\");
    EXPECT_EQ(GetRegistryInt(HKEY_CURRENT_USER, AppPath("Path000", "FullBackupNext"), -1), 0);
    EXPECT_EQ(GetRegistryString(HKEY_CURRENT_USER, rule + "NextDate", "").str(), "2027-01-02");
    EXPECT_EQ(GetRegistryInt(HKEY_CURRENT_USER, rule + "FBCounter", 0), r.counter);
    EXPECT_EQ(GetRegistryString(HKEY_CURRENT_USER, AppPath("Path001", "LocalDBPath"), "").str(), "C:\\db\\Other\\");
    // The window that stays open counts the saved values as read: the next run's are kept too.
    ASSERT_TRUE(WriteRegistryInt(HKEY_CURRENT_USER, rule + "FBCounter", 2));
    ASSERT_TRUE(WriteRegistryInt(HKEY_CURRENT_USER, AppPath("Path000", "FullBackupNext"), 1));
    copy.working.Bezeichnung = "again";
    ASSERT_EQ(pages::SaveWorkingCopy(copy, -1, &shell_), 0);
    EXPECT_EQ(GetRegistryInt(HKEY_CURRENT_USER, rule + "FBCounter", 0), 2);
    EXPECT_EQ(GetRegistryInt(HKEY_CURRENT_USER, AppPath("Path000", "FullBackupNext"), -1), 1);
    JobConfig().LoadParSets();
  }
  // A window that changed the destination drops a data path of another form, also one a run
  // wrote meanwhile.
  pages::JobWorkingCopy copy;
  ASSERT_TRUE(copy.LoadStored(0));
  ASSERT_TRUE(WriteRegistryString(HKEY_CURRENT_USER, AppPath("Path000", "LocalDBPath"), "C:\\elsewhere\\"));
  copy.working.DestPath = "E:\\B\\Moved";
  ASSERT_EQ(pages::SaveWorkingCopy(copy, -1, &shell_), 0);
  EXPECT_EQ(GetRegistryString(HKEY_CURRENT_USER, AppPath("Path000", "LocalDBPath"), "<none>").str(), "<none>");
}

}  // namespace

namespace {

// A folder holding what a run leaves: a database part and a date directory.
MyCString BackupsAt(const std::string& folder) {
  std::filesystem::create_directories(folder + "/2026-03-01");
  std::ofstream(folder + "/ChronarkData-26-1.dat") << "2 Chronoarchive Database\r\n# <EOF>\r\n";
  return DriveForm(folder);
}

// The former destinations OldDirs holds, as a program start reads them.
std::vector<std::string> FormerDestinationsAtStart() {
  ShellState state;
  OldDestinations service(state);
  service.StartLoad();
  EXPECT_TRUE(service.WaitLoaded(120000));
  std::vector<std::string> listed;
  for (const OldDestinationEntry& e : service.Snapshot()) listed.push_back(e.job->DestPath.str());
  return listed;
}

// A destination changed in the job window is recorded when the change is saved, so the next
// start still lists its backups; changed twice, both are; changed back, the entry that is the
// job again goes.
TEST_F(JobRulesTest, AChangedDestinationIsRecordedWhenSavedAndListedAtTheNextStart) {
  const MyCString first = BackupsAt(dir_ / "first"), second = BackupsAt(dir_ / "second");
  std::filesystem::create_directories(dir_ / "third");  // looked at: holds no backups
  const MyCString third = DriveForm(dir_ / "third");
  Store({Job("D:\\Src", first)});
  struct Step {
    MyCString destination;
    std::vector<std::string> recorded;
  };
  // The last save renames the job and keeps its destination: it records nothing.
  const Step steps[] = {
      {second, {first.str()}}, {third, {first.str(), second.str()}}, {first, {second.str()}}, {first, {second.str()}}};
  int saves = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.destination.str());
    {
      OldDestinations service(shell_);
      shell_.SetOldDestinations(&service);
      service.StartLoad();
      ASSERT_TRUE(service.WaitLoaded(120000));
      pages::JobWorkingCopy copy;
      ASSERT_TRUE(copy.LoadStored(0));
      copy.working.DestPath = step.destination;
      copy.working.Bezeichnung.Format("save %d", ++saves);
      ASSERT_EQ(pages::SaveWorkingCopy(copy, -1, &shell_), 0);
      EXPECT_TRUE(service.WaitWritten(120000));
      shell_.SetOldDestinations(nullptr);
    }
    EXPECT_EQ(FormerDestinationsAtStart(), step.recorded);
  }
}

}  // namespace
