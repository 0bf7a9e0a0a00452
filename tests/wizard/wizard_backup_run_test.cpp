// A job the wizard finished is the job the real copy program runs: the copy program's loader
// reads what the wizard stored and ChronoCopy backs the source up; a removable destination is
// stored with the identifier the copy program finds it by.
#include <gtest/gtest.h>

#include <sys/time.h>

#include <filesystem>
#include <set>
#include <string>

#include "base/numbers.h"
#include "base/string_lists.h"
#include "base/password_text.h"
#include "fileio/server_connection_edit.h"
#include "fileio/trace.h"
#include "platform/process/process.h"
#include "platform/volumes/volumes.h"
#include "settings/registry_access.h"
#include "support/drive_form.h"
#include "support/ftp_server.h"
#include "support/spawn_child.h"
#include "pages/backup_password_manager.h"
#include "pages/job_settings_rules.h"
#include "settings/schedule_records.h"
#include "support/run_tool.h"
#include "shell/standard_exclusions.h"
#include "wizard/option_steps.h"
#include "wizard/path_steps.h"
#include "wizard_fixture.h"
#include "support/tree_paths.h"

namespace wizard_test {
namespace {

namespace fs = std::filesystem;
using namespace wizard;


class WizardBackupRunTest : public WizardTest {
 protected:
  void SetUp() override {
    WizardTest::SetUp();
    WriteAppProfileInt("Settings", "RunRetryDelay", 0, FALSE);
    WriteAppProfileInt("Settings", "RunRetryCount", 0, FALSE);
    WriteAppProfileString("Settings", "DayChangeTime", "00:00:00", FALSE);
    WriteAppProfileInt("Settings", "DateRule", 0, FALSE);
    WriteAppProfileString("Settings", "Testdatum", "2026-03-10", FALSE);
    for (const char* f : {"src/a.txt", "src/sub/b.txt"}) {
      const std::string path = dir_.WriteFile(f, f);
      struct timeval times[2] = {{1772366400, 0}, {1772366400, 0}};
      ::utimes(path.c_str(), times);
    }
  }
  std::set<std::string> BackedUp(const std::string& destination) const {
    std::set<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(destination))
      if (e.is_regular_file() && e.path().extension() == ".txt" && e.path().filename() != "Chronoarchive.txt")
        names.insert(fs::relative(e.path(), destination).string());
    return names;
  }
  // The copy program's logs and messages, for a failure's report.
  std::string Log() const {
    std::string all;
    for (const auto& e : fs::recursive_directory_iterator(dir_.path()))
      if (e.is_regular_file() && (e.path().extension() == ".Log" || e.path().filename() == "CX_CopyMessages.txt"))
        all += TempDir::ReadFile(e.path().string());
    return all;
  }
  void RunCopy() {
    pid_t pid = -1;
    ASSERT_TRUE(platform::SpawnProgram(tree::kChronoCopy, {"/V"}, &pid));
    ASSERT_EQ(WaitForChild(pid, 120000), 0) << Log();
  }
};

// The password store the wizard's password page talks to, with the answers of its dialogs.
struct PasswordStand {
  pages_test::ScriptedQuestions questions;
  pages_test::FakeDisplay display;
  std::unique_ptr<pages::BackupPasswordManager> manager;
  explicit PasswordStand(const char* password) {
    display.present = false;
    questions.dialogs = {pages_test::Enter(password, 1)};
    questions.repeats = {{IDOK, password}};
    manager = std::make_unique<pages::BackupPasswordManager>(questions, display);
  }
};

// The user's answers on the pages from the exclusions to the full backups.
struct Road {
  const char* name;
  std::vector<std::string> exclude = {};  // what the editor's OK leaves; empty: the list is not edited
  std::vector<std::string> force = {};
  bool saveExisting = true;
  bool zip = false;
  bool protect = false;  // asked only with zip
  bool byHand = false;
  int horizon = 45;
  bool fullBackups = true;
  bool countChanges = true;
  int interval = 14;
  int calendarDaysFromToday = 1;
  bool anyway = false;
};

// Answers the pages as `road` says until the wizard has made the job.
void Drive(WizardController& w, const Road& road, pages::BackupPasswordManager* passwords,
           const std::function<void()>& tick) {
  auto next = [&](bool left, int expected) {
    ASSERT_TRUE(left) << road.name << " state " << w.State();
    tick();
    if (expected) {
      ASSERT_EQ(w.State(), expected);
    }
  };
  for (const std::string& e : road.exclude) w.Job().record.ExcludeList.AddTail(e.c_str());
  next(ExclusionNext(w), road.exclude.empty() ? kInitialCopyStep : kForceStep);
  if (!road.exclude.empty()) {
    for (const std::string& f : road.force) w.Job().record.ForceList.AddTail(f.c_str());
    next(ForceNext(w), kInitialCopyStep);
  }
  next(InitialCopyNext(w, road.saveExisting), kCompressStep);
  if (road.zip) {
    next(CompressNext(w, true), kPasswordStep);
    const bool yes = road.protect && ConfirmPasswordChoice(passwords, nullptr);
    ASSERT_EQ(yes, road.protect);
    next(PasswordNext(w, yes), kConfigurationModeStep);
  } else {
    // An earlier visit of the password page chose protection; ZIP is then switched off.
    w.Job().record.ZipPassword = 1;
    next(CompressNext(w, false), kConfigurationModeStep);
  }
  ConfigurationModeChoose(w, road.byHand);
  if (!road.byHand) {
    next(ConfigurationModeNext(w), kTimeHorizonStep);
    next(TimeHorizonNext(w, IntToString(road.horizon)), kArchiveStep);
    ArchiveChoose(w, false);
    next(ArchiveNext(w), 0);
    return;
  }
  next(ConfigurationModeNext(w), kFullBackupsStep);
  if (!road.fullBackups) {
    next(FullBackupsNext(w, false), 0);
    return;
  }
  next(FullBackupsNext(w, true), kFullBackupCriteriaStep);
  if (road.countChanges) {
    next(CriteriaNext(w, true), kChangeIntervalStep);
    next(ChangeIntervalNext(w, IntToString(road.interval)), kPostponeStep);
  } else {
    next(CriteriaNext(w, false), kCalendarIntervalStep);
    const TimeValue first = DateValue(GetCurrentDateTime()).PlusDays(road.calendarDaysFromToday);
    next(CalendarIntervalNext(w, IntToString(road.interval), first), kPostponeStep);
  }
  next(PostponeNext(w, road.anyway), 0);
}

TEST_F(WizardBackupRunTest, FinishOnTheSourcePageMakesAJobTheCopyProgramBacksUp) {
  WriteAppProfileString("Settings", "LastZielPre", (DriveForm(Linux("dest")) + "\\").str().c_str(), FALSE);
  WizardController& w = Start();
  SourceFinish(w, DriveForm(Linux("src")), "Work");
  EXPECT_EQ(w.State(), 9999);
  Tick();
  EXPECT_TRUE(host_.ended);

  CopyProgramSettings settings;
  JobConfig().LoadCopyProgramParSets(settings);
  ASSERT_EQ(JobConfig().GetJobCount(), 1);
  const SourcePathRecord job = *JobConfig().JobCopy(0);
  EXPECT_EQ(job.SourcePath.str(), DriveForm(Linux("src")).str());
  EXPECT_EQ(job.DestPath.str(), DriveForm(Linux("dest")).str() + "\\src");
  EXPECT_EQ(job.Bezeichnung.str(), "Work");
  EXPECT_EQ(job.ZipPacking, 0);
  EXPECT_EQ(job.DeleteEnabled, 1);
  EXPECT_EQ(GetAppRegistryString("Settings", "LastZielPre", "").str(), DriveForm(Linux("dest")).str() + "\\");
  // The job's full-backup rule was stored with it.
  PointerArray rules;
  JobConfig().LoadJobScheduleRecords(&job, rules);
  EXPECT_EQ(rules.GetCount(), 1);
  JobConfig().ReleaseScheduleRecords(rules);

  RunCopy();
  const std::set<std::string> expected = {"2026-03-10/a.txt", "2026-03-10/sub/b.txt"};
  EXPECT_EQ(BackedUp(Linux("dest/src")), expected);
}

TEST_F(WizardBackupRunTest, ARemovableDestinationIsStoredWithItsIdentifierAndRestart) {
  fs::create_directories(Linux("stick1"));
  fs::create_directories(Linux("stick2"));
  platform::MountEntry stick = Stick(Linux("stick1"), "5A5A-0003", 0x5A5A0003);
  stick.label = "WIZSTICK";
  sticks_->Set({stick});
  ResetDriveCaches();
  std::string drive;
  ASSERT_TRUE(platform::ToWindowsPath(Linux("stick1"), &drive));
  WizardController& w = Start();
  ASSERT_TRUE(SourceNext(w, DriveForm(Linux("src")), ""));
  Tick();
  ASSERT_TRUE(SubdirectoriesNext(w, true, false));
  Tick();
  boxes_.answers = {IDYES};  // find the drive by its name
  ASSERT_TRUE(DestinationNext(w, (drive + "Backup").c_str(), false));
  Tick();  // step 6 has no page: the job is made
  ASSERT_EQ(JobConfig().GetJobCount(), 1);
  const DWORD flags = static_cast<DWORD>(GetAppRegistryInt("Path000", "Flags", 0));
  EXPECT_EQ(flags & 0x600000u, 0x600000u);
  EXPECT_EQ(GetAppRegistryString("Path000", "DestDriveLocName", "").str(), "WIZSTICK");
  EXPECT_EQ(static_cast<DWORD>(GetAppRegistryInt("Path000", "DestDriveLocSNr", 0)), 0x5A5A0003u);

  // The copy program sees the same stick through the mounts file it inherits.
  const std::string mounts = Linux("mounts");
  WriteMountsFile(mounts, {stick});
  ::setenv("TALVO_MOUNTS_FILE", mounts.c_str(), 1);
  struct Unset {
    ~Unset() { ::unsetenv("TALVO_MOUNTS_FILE"); }
  } unset;
  const std::string destination = GetAppRegistryString("Path000", "DestPath", "").str();
  auto destinationNow = [&destination] {
    std::string at;
    EXPECT_TRUE(platform::ToLinuxPath(destination, &at)) << destination;
    return at;
  };
  EXPECT_EQ(destinationNow().rfind(Linux("stick1") + "/", 0), 0u) << destinationNow();
  RunCopy();
  const std::set<std::string> first = {"2026-03-10/a.txt", "2026-03-10/sub/b.txt"};
  EXPECT_EQ(BackedUp(destinationNow()), first) << Log();

  // Unplugged and plugged in again at another place, with a new file to copy: the next run
  // finds the stick there.
  fs::rename(Linux("stick1"), Linux("stick2"));
  stick.mountPoint = Linux("stick2");
  WriteMountsFile(mounts, {stick});
  sticks_->Set({stick});
  const std::string added = dir_.WriteFile("src/c.txt", "c");
  struct timeval times[2] = {{1772366400, 0}, {1772366400, 0}};
  ::utimes(added.c_str(), times);
  RunCopy();
  EXPECT_FALSE(fs::exists(Linux("stick1")));
  EXPECT_EQ(destinationNow().rfind(Linux("stick2") + "/", 0), 0u) << destinationNow();
  const std::set<std::string> both = {"2026-03-10/a.txt", "2026-03-10/sub/b.txt", "2026-03-10/c.txt"};
  EXPECT_EQ(BackedUp(destinationNow()), both) << Log();
}

TEST_F(WizardBackupRunTest, TheServerRoadStoresTheConnectionsPathAndBacksUpThere) {
  std::string why;
  if (!FtpServer::Available(FtpServerKind::Pyftpdlib, &why)) GTEST_SKIP() << why;
  FtpServer server;
  ASSERT_TRUE(server.Start()) << server.error();
  WriteAppProfileInt("FTP000", "Index", 1, FALSE);
  WriteAppProfileString("FTP000", "Address", server.address().c_str(), FALSE);
  WriteAppProfileString("FTP000", "UserName", server.user().c_str(), FALSE);
  WriteAppProfileString("FTP000", "Password", EncodeStoredPassword(server.password().c_str(), FALSE), FALSE);
  WriteAppProfileInt("FTP000", "PlainFtpAllowed", 1, FALSE);  // the test server has no TLS
  ReloadServerConnections();

  WizardController& w = Start();
  ASSERT_TRUE(SourceNext(w, DriveForm(Linux("src")), ""));
  Tick();
  ASSERT_TRUE(SubdirectoriesNext(w, true, false));
  Tick();
  DestinationFtpToggle(w, "D:\\backup", true);
  ASSERT_TRUE(DestinationNext(w, "", true));
  Tick();
  ASSERT_EQ(FtpServerInitialConnection(w), 1);
  ASSERT_TRUE(FtpServerNext(w));
  Tick();
  EXPECT_EQ(FtpPathInit(w).str(), "backup");
  ASSERT_TRUE(FtpPathNext(w, "backup\\work"));
  Tick();  // step 6 has no page: the job is made
  ASSERT_EQ(JobConfig().GetJobCount(), 1);
  EXPECT_EQ(GetAppRegistryString("Path000", "DestPath", "").str(), "FTP01:\\backup\\work");

  RunCopy();
  EXPECT_EQ(TempDir::ReadFile(server.root() + "/backup/work/2026-03-10/sub/b.txt"), "src/sub/b.txt");
}

TEST_F(WizardBackupRunTest, TheCopyProgramReadsTheOptionsRulesAndFullBackupScheduleTheWizardStored) {
  struct Case {
    Road road;
    DWORD flagsSet, flagsClear;
    std::function<void(const SourcePathRecord&, const TargetRecord&)> check;
  };
  const DateValue tomorrow = DateValue(GetCurrentDateTime()).PlusDays(1);
  const Case cases[] = {
      {{.name = "ZIP with the password, automatic retention over 45 days",
        .exclude = {"*\\skip\\*", "*.tmp"},
        .force = {"*\\skip\\keep.txt"},
        .zip = true,
        .protect = true},
       0x800 | 0x2000 | 0x800000,
       0x400 | 0x100,
       [](const SourcePathRecord& job, const TargetRecord& rule) {
         EXPECT_EQ(EncodeDeleteFlags(job), 0x407u);
         EXPECT_EQ(job.Keep_Zeithorizont, 45);
         EXPECT_EQ(job.Del_AfterDays, 45);
         EXPECT_EQ(job.Del_AfterBackups, 4);
         ASSERT_EQ(job.ExcludeList.GetCount(), 2);
         EXPECT_EQ(job.ExcludeList.GetHead().str(), "*\\skip\\*");
         ASSERT_EQ(job.ForceList.GetCount(), 1);
         EXPECT_EQ(job.ForceList.GetHead().str(), "*\\skip\\keep.txt");
         EXPECT_EQ(rule.Active, 1);
         EXPECT_EQ(rule.DaySelection, 3);
         EXPECT_GE(rule.Separation, 7);
       }},
      {{.name = "ZIP off drops the protection; only changes; full backups every 14 days with changes, made anyway",
        .saveExisting = false,
        .byHand = true,
        .anyway = true},
       0x400 | 0x100,
       0x800 | 0x2000 | 0x800000,
       [](const SourcePathRecord& job, const TargetRecord& rule) {
         // The list was never edited: the job has the standard exclusions the page proposes.
         CStringList standard;
         AddStandardExclusions(standard, job.SourcePath);
         EXPECT_EQ(job.ExcludeList.GetCount(), standard.GetCount());
         EXPECT_TRUE(FindStringExact(job.ExcludeList, "*\\.cache\\*"));
         EXPECT_EQ(rule.Target, 2);
         EXPECT_EQ(rule.Active, 1);
         EXPECT_EQ(rule.DaySelection, 3);
         EXPECT_EQ(rule.Separation, 14);
         EXPECT_EQ(rule.FBCounter, 14);
       }},
      {{.name = "full backups every 30 calendar days from tomorrow, postponed while nothing changed",
        .byHand = true,
        .countChanges = false,
        .interval = 30},
       0,
       0x100 | 0x800000 | 0x400,
       [tomorrow](const SourcePathRecord&, const TargetRecord& rule) {
         EXPECT_EQ(rule.Active, 1);
         EXPECT_EQ(rule.DaySelection, 2);
         EXPECT_EQ(rule.Separation, 30);
         EXPECT_TRUE(rule.NextDate == tomorrow) << rule.NextDate.Format(0).str();
       }},
      {{.name = "no full backups", .byHand = true, .fullBackups = false},
       0,
       0x800000,
       [](const SourcePathRecord&, const TargetRecord& rule) { EXPECT_EQ(rule.Active, 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.road.name);
    JobConfig().DeleteJobs();
    JobConfig().SaveJobParameters();
    PasswordStand passwords("Secret12");
    host_.pagesUpTo = 20;  // the first step after this range ends the run
    WizardController& w = AtExclusions();
    Drive(w, c.road, passwords.manager.get(), [this] { Tick(); });
    Tick();
    EXPECT_TRUE(host_.ended);

    CopyProgramSettings settings;
    JobConfig().LoadCopyProgramParSets(settings);
    ASSERT_EQ(JobConfig().GetJobCount(), 1);
    const DWORD flags = static_cast<DWORD>(GetAppRegistryInt("Path000", "Flags", 0));
    EXPECT_EQ(flags & c.flagsSet, c.flagsSet) << std::hex << flags;
    EXPECT_EQ(flags & c.flagsClear, 0u) << std::hex << flags;
    const SourcePathRecord job = *JobConfig().JobCopy(0);
    PointerArray rules;
    JobConfig().LoadJobScheduleRecords(&job, rules);
    ASSERT_GE(rules.GetCount(), 1);
    const TargetRecord& rule = *static_cast<TargetRecord*>(rules.GetAt(0));
    EXPECT_EQ(rule.Target, 2);
    c.check(job, rule);
    JobConfig().ReleaseScheduleRecords(rules);
  }
}

// A new job keeps the exclusions the wizard proposes: the copy program leaves out what a Linux
// desktop keeps for itself (caches, thumbnails, the trash, temporary, backup, swap and lock
// files) and backs up every ordinary file beside them.
TEST_F(WizardBackupRunTest, TheProposedExclusionsLeaveOutWhatTheDesktopKeepsForItself) {
  const std::vector<std::string> left = {
      ".cache/fontconfig/fonts.cache", ".cache/thumbnails/large/a.png", ".thumbnails/normal/b.png",
      ".local/share/Trash/files/old.odt", "Docs/draft.tmp", "Docs/letter.txt~", "Docs/.letter.txt.swp",
      "Docs/.~lock.report.odt#", ".mozilla/firefox/ab.default/.parentlock"};
  const std::vector<std::string> kept = {
      "Docs/report.odt", ".local/share/notes/n.txt", ".mozilla/firefox/ab.default/places.sqlite",
      "Docs/cache/plan.txt", "Docs/~start.txt"};
  for (const auto* names : {&left, &kept})
    for (const std::string& f : *names) {
      const std::string path = dir_.WriteFile("src/" + f, f);
      struct timeval times[2] = {{1772366400, 0}, {1772366400, 0}};
      ::utimes(path.c_str(), times);
    }
  host_.pagesUpTo = 20;  // the first step after this range ends the run
  WizardController& w = AtExclusions();
  CStringList proposed;
  w.Job().ExclusionsToEdit(proposed);
  Road road{.name = "the proposed exclusions"};
  for (POSITION p = proposed.GetHeadPosition(); p;) road.exclude.push_back(proposed.GetNext(p).str());
  ASSERT_FALSE(road.exclude.empty());
  Drive(w, road, nullptr, [this] { Tick(); });
  ASSERT_EQ(JobConfig().GetJobCount(), 1);

  RunCopy();
  std::set<std::string> backedUp;
  const std::string day = Linux("dest/src/2026-03-10");
  for (const auto& e : fs::recursive_directory_iterator(day))
    if (e.is_regular_file() && e.path().filename() != "Chronoarchive.txt" &&
        e.path().filename().string().rfind("ChronarkData", 0) != 0)
      backedUp.insert(fs::relative(e.path(), day).string());
  std::set<std::string> expected = {"a.txt", "sub/b.txt"};
  expected.insert(kept.begin(), kept.end());
  EXPECT_EQ(backedUp, expected) << Log();
  // The copy program's log names the system it ran on, kernel and distribution.
  const std::string log = Log();
  EXPECT_NE(log.find("----- Start  Creating Backup Copies " + GetVersionTag(0).str()), std::string::npos) << log;
  EXPECT_EQ(GetVersionTag(0).Find("Win"), -1);
}

TEST_F(WizardBackupRunTest, ProtectedZipPartsOpenOnlyWithThePasswordAndHoldTheForcedButNotTheExcludedFiles) {
  if (!HasTool("unzip")) GTEST_SKIP() << "Info-ZIP unzip is not installed";
  dir_.WriteFile("src/skip/keep.txt", "kept");
  dir_.WriteFile("src/skip/other.txt", "left out");
  PasswordStand passwords("Secret12");
  host_.pagesUpTo = 20;  // the first step after this range ends the run
  WizardController& w = AtExclusions();
  Road road{.name = "zip", .exclude = {"*\\skip\\*"}, .force = {"*\\skip\\keep.txt"}, .zip = true, .protect = true};
  Drive(w, road, passwords.manager.get(), [this] { Tick(); });
  ASSERT_EQ(JobConfig().GetJobCount(), 1);

  RunCopy();
  std::vector<std::string> parts;
  for (const auto& e : fs::recursive_directory_iterator(Linux("dest/src")))
    if (e.path().extension() == ".Zip") parts.push_back(e.path().string());
  ASSERT_FALSE(parts.empty()) << Log();
  std::set<std::string> names;
  for (const std::string& part : parts) {
    std::string out;
    ASSERT_EQ(RunTool({"unzip", "-Z1", part}, "", &out), 0) << out;
    for (size_t start = 0; start < out.size();) {
      size_t end = out.find('\n', start);
      if (end == std::string::npos) end = out.size();
      if (end > start) names.insert(out.substr(start, end - start));
      start = end + 1;
    }
    for (const auto& [password, opens] : {std::pair{"Secret12", true}, std::pair{"Wrong123", false}, std::pair{"", false}}) {
      EXPECT_EQ(RunTool({"unzip", "-qq", "-t", "-P", password, part}, "", &out) == 0, opens) << part << " '" << password << "'";
    }
  }
  auto has = [&names](const std::string& tail) {
    for (const std::string& n : names)
      if (n.size() >= tail.size() && n.compare(n.size() - tail.size(), tail.size(), tail) == 0) return true;
    return false;
  };
  EXPECT_TRUE(has("a.txt"));
  EXPECT_TRUE(has("sub/b.txt"));
  EXPECT_TRUE(has("skip/keep.txt"));
  EXPECT_FALSE(has("skip/other.txt"));
}

TEST_F(WizardBackupRunTest, OnlyChangesCopiesNoOldFileAndTheFullBackupComesOnItsDate) {
  const DateValue today(GetCurrentDateTime());
  PasswordStand passwords("Secret12");
  host_.pagesUpTo = 20;  // the first step after this range ends the run
  WizardController& w = AtExclusions();
  Road road{.name = "only changes",
            .saveExisting = false,
            .byHand = true,
            .countChanges = false,
            .interval = 30,
            .calendarDaysFromToday = 2,
            .anyway = true};
  Drive(w, road, passwords.manager.get(), [this] { Tick(); });
  ASSERT_EQ(JobConfig().GetJobCount(), 1);

  struct Run {
    int day;  // from today
    const char* change;  // the file changed before the run, or null
    std::set<std::string> saved;  // below the run's date folder
  };
  const Run runs[] = {
      {0, nullptr, {}},                                // the old files are only registered
      {1, "src/a.txt", {"a.txt"}},                     // what changed
      {2, nullptr, {"a.txt", "sub/b.txt"}},            // the full backup's date: every file
  };
  std::set<std::string> expected;
  for (const Run& r : runs) {
    SCOPED_TRACE(r.day);
    if (r.change) dir_.WriteFile(r.change, "changed on day " + std::to_string(r.day));
    const std::string day = today.PlusDays(r.day).Format(0).str();
    WriteAppProfileString("Settings", "Testdatum", day.c_str(), FALSE);
    RunCopy();
    for (const std::string& name : r.saved) expected.insert(day + "/" + name);
    EXPECT_EQ(BackedUp(Linux("dest/src")), expected) << Log();
  }
}

// Two jobs, each with every proposal of the wizard taken: the home folder and a folder below it
// or elsewhere, made in either order; or the other job made in the job window with a destination
// typed in the home. Every destination is proposed below the home's
// "Chronoarchive", so the home job's source holds the other job's backups; over three runs of
// the copy program no ZIP part of either job holds anything of a backup folder (the other's
// parts, database or control file; a part's own database entry lies in no folder), and the home
// job leaves out the caches and the trash.
TEST_F(WizardBackupRunTest, NoJobBacksUpTheOtherJobsBackupsWhicheverWasMadeFirst) {
  if (!HasTool("unzip")) GTEST_SKIP() << "Info-ZIP unzip is not installed";
  const std::string home = Linux("home");
  for (const char* f : {"a.txt", "Documents/d.txt", ".cache/thumbnails/t.png", ".local/share/Trash/files/old.txt"})
    dir_.WriteFile(std::string("home/") + f, f);
  dir_.WriteFile("elsewhere/e.txt", "e");
  // A file where the backup folder beside the home would be made: as for an ordinary user, who
  // cannot write the folder that holds the home, every destination is proposed inside the home.
  dir_.WriteFile("Chronoarchive", "");
  struct Case {
    const char* name;
    std::string other;  // the second job's source, Linux form
    bool homeFirst;
    const char* typed = nullptr;  // the other job made in the job window, with this destination
  };
  const Case cases[] = {
      {"the home, then a folder below it", home + "/Documents", true},
      {"a folder below the home, then the home", home + "/Documents", false},
      {"the home, then a folder elsewhere", Linux("elsewhere"), true},
      {"a folder elsewhere, then the home", Linux("elsewhere"), false},
      {"the home, then a folder elsewhere by the job window", Linux("elsewhere"), true, "C:\\Backups\\elsewhere"},
      {"a folder elsewhere by the job window, then the home", Linux("elsewhere"), false, "C:\\Backups\\elsewhere"},
  };
  templateRecord_.ZipPacking = 1;  // the wizard's proposal
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JobConfig().DeleteJobs();
    JobConfig().SaveJobParameters();
    DeleteAppRegistryValue("Settings", "LastZielPre", FALSE);
    fs::remove_all(home + "/Chronoarchive");
    fs::remove_all(home + "/Backups");
    const MyCString homeSource = "C:\\", otherSource = DriveForm(c.other);
    for (const MyCString& source : c.homeFirst ? std::vector{homeSource, otherSource} : std::vector{otherSource, homeSource}) {
      if (c.typed && source == otherSource) {
        // Saved as the job window's OK saves a new job.
        pages::JobWorkingCopy copy;
        copy.LoadNew(templateRecord_);
        copy.working.SourcePath = source;
        copy.working.DestPath = c.typed;
        ASSERT_GE(pages::SaveWorkingCopy(copy, -1, nullptr), 0);
        continue;
      }
      WizardController& w = Start();
      ASSERT_TRUE(SourceNext(w, source, ""));
      Tick();
      ASSERT_TRUE(SubdirectoriesNext(w, true, false));
      Tick();
      const DestinationField proposed = DestinationInit(w);
      ASSERT_FALSE(proposed.text.IsEmpty());
      ASSERT_TRUE(DestinationNext(w, proposed.text, false)) << boxes_.shown.size();
      Tick();  // step 6 has no page: the job is made
    }
    CopyProgramSettings settings;
    JobConfig().LoadCopyProgramParSets(settings);
    ASSERT_EQ(JobConfig().GetJobCount(), 2);
    std::vector<std::string> destinations;
    for (int i = 0; i < 2; ++i) {
      const SourcePathRecord job = *JobConfig().JobCopy(i);
      std::string at;
      ASSERT_TRUE(platform::ToLinuxPath(job.DestPath.str(), &at)) << job.DestPath.str();
      EXPECT_TRUE(at.rfind(home + "/Chronoarchive/", 0) == 0 || at.rfind(home + "/Backups/", 0) == 0) << at;
      destinations.push_back(at);
    }
    // Three runs on three days, a file changed before each: every run writes parts.
    for (int day = 10; day <= 12; ++day) {
      WriteAppProfileString("Settings", "Testdatum", ("2026-03-" + std::to_string(day)).c_str(), FALSE);
      for (const char* f : {"home/a.txt", "home/Documents/d.txt", "elsewhere/e.txt"}) {
        const std::string path = dir_.WriteFile(f, "day " + std::to_string(day));
        struct timeval times[2] = {{1772366400 + day * 86400, 0}, {1772366400 + day * 86400, 0}};
        ::utimes(path.c_str(), times);
      }
      RunCopy();
    }
    std::set<std::string> all;
    for (const std::string& destination : destinations) {
      int parts = 0;
      for (const auto& e : fs::recursive_directory_iterator(destination)) {
        std::string extension = e.path().extension().string();
        for (char& ch : extension) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        if (!e.is_regular_file() || extension != ".zip") continue;
        ++parts;
        std::string out;
        ASSERT_EQ(RunTool({"unzip", "-Z1", e.path().string()}, "", &out), 0) << out;
        for (size_t start = 0; start < out.size();) {
          size_t end = out.find('\n', start);
          if (end == std::string::npos) end = out.size();
          const std::string entry = out.substr(start, end - start);
          start = end + 1;
          if (entry.empty()) continue;
          all.insert(entry);
          // Entries are named from the job's source; a part's own database entry lies in no
          // folder. Nothing of a backup folder in the home is stored.
          for (const char* folder : {"Chronoarchive/", "Backups/"})
            EXPECT_NE(entry.rfind(folder, 0), 0u) << e.path() << ": " << entry;
          EXPECT_EQ(entry.find(".cache/"), std::string::npos) << e.path() << ": " << entry;
          EXPECT_EQ(entry.find("Trash/"), std::string::npos) << e.path() << ": " << entry;
          std::string tail = entry.size() > 4 ? entry.substr(entry.size() - 4) : entry;
          for (char& ch : tail) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
          EXPECT_NE(tail, ".zip") << e.path() << ": " << entry;
        }
      }
      EXPECT_GE(parts, 3) << destination << "\n" << Log();
    }
    // What the jobs are for is there: the home's own file and the other source's.
    auto has = [&all](const std::string& tail) {
      for (const std::string& n : all)
        if (n.size() >= tail.size() && n.compare(n.size() - tail.size(), tail.size(), tail) == 0) return true;
      return false;
    };
    EXPECT_TRUE(has("a.txt"));
    EXPECT_TRUE(has(c.other == home + "/Documents" ? "d.txt" : "e.txt"));
  }
}

}  // namespace
}  // namespace wizard_test
