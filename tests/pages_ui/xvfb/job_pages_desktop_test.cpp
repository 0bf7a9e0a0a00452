// A stored job's option, deletion and full-backup pages on a desktop (Xvfb with openbox), used as
// a user uses them in the real Chronoarchive: ZIP packing with a password and verification
// ticked, a simple deletion horizon of 45 days typed, Switch to the detailed pages, a line added
// in the schedule editor of detailed full backups, then full backups every 10 runs next after 3,
// OK. The copy program's loader reads what the pages stored, and a real ChronoCopy run of the job
// writes ZIP parts that an outside unzip opens with the password only. A picture of the screen
// after each step; every step waits for the window it leads to.
#include <gtest/gtest.h>
#include <sys/time.h>

#include <QImage>
#include <filesystem>
#include <string>
#include <vector>

#include "interop/window_messages.h"
#include "platform/process/process.h"
#include "settings/app_context.h"
#include "settings/job_configuration.h"
#include "settings/registry_access.h"
#include "settings/registry_keys.h"
#include "settings/schedule_records.h"
#include "shell/registry_upgrade.h"
#include "shell_ui/job_tab_row.h"
#include "shell_ui/page_numbers.h"
#include "support/drive_form.h"
#include "support/registry_dump.h"
#include "support/spawn_child.h"
#include "support/temp_dir.h"
#include "ui/desktop_driver.h"
#include "ui/xvfb_session.h"
#include "support/tree_paths.h"
#include "ui/window_titles.h"

namespace {

namespace fs = std::filesystem;
using ui_test::XvfbSession;
const std::string kBin = tree::Binary() + "/bin/";

using ui_test::PageTitle;

// Client pixels of the job settings window: its tabs (options, full backups, simple deletion),
// where the job list has them, and OK; the middle of the controls of the pages' templates.
QPoint TabMiddle(int id) {
  for (const JobTabPlace& tab : kJobTabs)
    if (tab.id == id) return {JobTabRect(tab).CenterPoint().x, JobTabRect(tab).CenterPoint().y};
  return {0, 0};
}
const QPoint kOptionsTab = TabMiddle(1124), kFullBackupTab = TabMiddle(1125), kSimpleTab = TabMiddle(4891);
constexpr QPoint kOk{343, 465};
constexpr QPoint kZip{126, 188}, kVerify{126, 290}, kProtect{126, 240};
constexpr QPoint kHorizon{500, 206}, kSwitch{480, 106};
constexpr QPoint kRegular{130, 134}, kByRuns{153, 167}, kRunInterval{228, 168}, kRunCounter{448, 168},
    kDetailed{153, 231};

class JobPagesDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string missing;
    if (!XvfbSession::ToolsInstalled(false, &missing)) GTEST_SKIP() << missing << " is not installed (scripts/install-deps)";
    IsolateEnvironment(dir_);
    WriteRegistryInt(HKEY_LOCAL_MACHINE, "Software\\Talvo\\Chronoarchive\\Settings\\LastProgramVersion", kProgramVersion);
    App().parSet = 0;
    JobConfig().DeleteJobs();
    JobConfig().SetGenFlagOptions(0);  // no tray icon
    ASSERT_TRUE(JobConfig().WriteGenFlags(FALSE));
    WriteAppProfileString("Settings", "Testdatum", "2026-03-10", FALSE);
    WriteAppProfileString("Settings", "DayChangeTime", "00:00:00", FALSE);
    WriteAppProfileInt("Settings", "RunRetryCount", 0, FALSE);
    WriteAppProfileInt("Settings", "DateRule", 0, FALSE);
    WriteAppProfileString("Settings", "CopyLogFilePath", DriveForm(dir_ / "copy.log"), FALSE);
    for (const char* f : {"src/one.txt", "src/Docs/two.txt"}) {
      const std::string path = dir_.WriteFile(f, f);
      struct timeval times[2] = {{1772366400, 0}, {1772366400, 0}};
      ::utimes(path.c_str(), times);
    }
    fs::create_directories(dir_ / "dest/Job");
    // One plain job in the simple deletion mode.
    auto* job = new SourcePathRecord;
    job->SourcePath = DriveForm(dir_ / "src");
    job->DestPath = DriveForm(dir_ / "dest/Job");
    job->ZipPacking = 0;
    job->Verify = 0;
    job->SimpleMode = 1;
    job->DeleteEnabled = 1;
    job->JobNumber = 0;
    JobConfig().Lock().AddJob(job);
    ASSERT_TRUE(JobConfig().SaveJobParameters());
    std::string error;
    ASSERT_TRUE(session_.Start({}, &error)) << error;
  }
  void TearDown() override {
    if (pid_ > 0) KillChild(pid_);
    StopProgramsOfThisStore(kBin);
  }
  // The ZIP parts below the destination.
  std::vector<std::string> ZipParts() const {
    std::vector<std::string> parts;
    for (const auto& e : fs::recursive_directory_iterator(dir_ / "dest"))
      if (e.path().extension() == ".Zip") parts.push_back(e.path().string());
    return parts;
  }

  TempDir dir_;
  XvfbSession session_;
  ui_test::DesktopDriver desktop_{session_, "desktop_job_pages_"};
  pid_t pid_ = -1;
};

TEST_F(JobPagesDesktop, OptionsHorizonAndFullBackupsSetByKeysAndClicksReachTheCopyProgram) {
  pid_ = session_.StartProgram({kBin + "Chronoarchive"});
  ASSERT_GT(pid_, 0);
  ASSERT_TRUE(session_.WaitForActiveWindowNamed(PageTitle(kStartPage))) << desktop_.ActiveName();
  desktop_.Key("Down");
  const std::optional<unsigned long> listPage = session_.WaitForActiveWindowNamed(PageTitle(kJobListPage));
  ASSERT_TRUE(listPage) << desktop_.ActiveName();
  const unsigned long list = *listPage;
  desktop_.Picture("job_list");
  // The right arrow opens the selected job's settings window on its paths page. Each page is a
  // window of its own, all of one title: a click on a tab leads to another window of that title.
  desktop_.Key("Right");
  std::optional<unsigned long> page = desktop_.WaitForOtherActive({list}, PageTitle(kStartPage));
  ASSERT_TRUE(page);
  desktop_.Picture("paths");
  const auto pageAfterClick = [&](QPoint at) {
    desktop_.Click(*page, at);
    return desktop_.WaitForOtherActive({*page}, PageTitle(kStartPage));
  };

  // The options page: ZIP packing and verification.
  page = pageAfterClick(kOptionsTab);
  ASSERT_TRUE(page);
  desktop_.Click(*page, kZip);
  desktop_.Click(*page, kProtect);
  // The first backup password: entered, then repeated.
  const std::optional<unsigned long> entryBox = session_.WaitForActiveWindowNamed("Enter Password");
  ASSERT_TRUE(entryBox) << desktop_.ActiveName();
  const unsigned long entry = *entryBox;
  desktop_.Picture("enter_password");
  desktop_.Type("Secret12");
  desktop_.Key("Return");
  const std::optional<unsigned long> repeat = desktop_.WaitForOtherActive({entry, *page});
  ASSERT_TRUE(repeat);
  desktop_.Picture("repeat_password");
  desktop_.Type("Secret12");
  desktop_.Key("Return");
  // The two notes that follow (keep the password safe; one password for all jobs), confirmed;
  // then the page is active again.
  unsigned long last = *repeat;
  for (int note = 0; note < 2; ++note) {
    const std::optional<unsigned long> shown = desktop_.WaitForOtherActive({last, *page});
    ASSERT_TRUE(shown);
    desktop_.Picture("password_note_" + std::to_string(note));
    desktop_.Key("Return");
    last = *shown;
  }
  ASSERT_TRUE(desktop_.WaitUntilActive(*page)) << desktop_.ActiveName();
  desktop_.Click(*page, kVerify);
  desktop_.Picture("options_zip_password_verify");

  // The simple deletion page: a horizon of 45 days; Switch leads to the detailed pages.
  page = pageAfterClick(kSimpleTab);
  ASSERT_TRUE(page);
  desktop_.TypeInto(*page, kHorizon, "45");
  desktop_.Picture("simple_deletion_45");
  page = pageAfterClick(kSwitch);
  ASSERT_TRUE(page);
  desktop_.Picture("after_switch");

  // Switch showed the detailed deletion page; the full backups page by its tab.
  page = pageAfterClick(kFullBackupTab);
  ASSERT_TRUE(page);
  desktop_.Picture("full_backups");
  // Detailed scheduling without a planned run opens the schedule editor at once: New adds a
  // line, OK hands it back to the page.
  desktop_.Click(*page, kDetailed);
  ASSERT_TRUE(desktop_.WaitForOtherActive({*page}));
  desktop_.Picture("schedule_editor");
  desktop_.Key("alt+n");
  desktop_.Picture("schedule_editor_new_line");
  desktop_.Key("alt+o");
  ASSERT_TRUE(desktop_.WaitUntilActive(*page)) << desktop_.ActiveName();
  // Back to every 10 runs, the next after 3: the editor's lines stay stored, switched off.
  desktop_.Click(*page, kByRuns);
  desktop_.TypeInto(*page, kRunInterval, "10");
  desktop_.TypeInto(*page, kRunCounter, "3");
  desktop_.Picture("full_backups_every_10");

  // OK saves the job and brings the job list back.
  desktop_.Click(*page, kOk);
  ASSERT_TRUE(session_.WaitForActiveWindowNamed(PageTitle(kJobListPage))) << desktop_.ActiveName();
  desktop_.Picture("saved");
  ASSERT_TRUE(ui_test::WaitFor([] { return GetAppRegistryInt("Path000\\Schedule000", "Separation", -1) == 10; }, 30000))
      << DumpStore();

  // What the copy program's loader reads.
  CopyProgramSettings settings;
  JobConfig().LoadCopyProgramParSets(settings);
  ASSERT_EQ(JobConfig().GetJobCount(), 1);
  const SourcePathRecord job = *JobConfig().JobCopy(0);
  EXPECT_TRUE(job.ZipPacking && job.ZipPassword && job.Verify) << DumpStore();
  EXPECT_FALSE(job.SimpleMode);
  EXPECT_TRUE(job.DeleteEnabled && job.DeleteOverAge && job.KeepRecoveryPeriod);
  EXPECT_EQ(job.Del_AfterDays, 45);
  EXPECT_EQ(job.Keep_Zeithorizont, 45);
  PointerArray rules;
  JobConfig().LoadJobScheduleRecords(&job, rules);
  ASSERT_GE(rules.GetCount(), 1);
  const auto* rule = static_cast<TargetRecord*>(rules.GetAt(0));
  EXPECT_EQ(rule->Target, TARGET_FULL_BACKUP);
  EXPECT_EQ(rule->DaySelection, 3);
  EXPECT_EQ(rule->Separation, 10);
  EXPECT_EQ(rule->FBCounter, 3);
  EXPECT_TRUE(rule->Active);
  ASSERT_GE(rules.GetCount(), 2) << DumpStore();
  for (int i = 1; i < rules.GetCount(); ++i) {
    const auto* planned = static_cast<TargetRecord*>(rules.GetAt(i));
    EXPECT_EQ(planned->Target, TARGET_FULL_BACKUP);
    EXPECT_FALSE(planned->Active) << "every N runs is the mode in use";
  }
  JobConfig().ReleaseScheduleRecords(rules);

  // A real copy run of the job packs its backup into ZIP parts.
  pid_t copy = -1;
  ASSERT_TRUE(platform::SpawnProgram(kBin + "ChronoCopy", {"/V"}, &copy));
  ASSERT_EQ(WaitForChild(copy, 120000), 0);
  const std::vector<std::string> parts = ZipParts();
  EXPECT_FALSE(parts.empty()) << TempDir::ReadFile(dir_ / "copy.log");
  // The parts open in an outside unzip with the password only.
  for (const std::string& part : parts)
    for (const auto& [password, opens] : {std::pair{"Secret12", true}, std::pair{"Wrong123", false}}) {
      pid_t unzip = -1;
      ASSERT_TRUE(platform::SpawnProgram("/usr/bin/unzip", {"-qq", "-t", "-P", password, part}, &unzip));
      EXPECT_EQ(WaitForChild(unzip, 60000) == 0, opens) << part << " " << password;
    }
  EXPECT_EQ(GetAppRegistryInt("Path000\\Schedule000", "FBCounter", -1), 2) << "the run counts down to the full backup";
}

}  // namespace
