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
#include "ui/screenshot.h"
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
std::pair<int, int> TabMiddle(int id) {
  for (const JobTabPlace& tab : kJobTabs)
    if (tab.id == id) return {JobTabRect(tab).CenterPoint().x, JobTabRect(tab).CenterPoint().y};
  return {0, 0};
}
const std::pair<int, int> kOptionsTab = TabMiddle(1124), kFullBackupTab = TabMiddle(1125), kSimpleTab = TabMiddle(4891);
constexpr std::pair<int, int> kOk{343, 465};
constexpr std::pair<int, int> kZip{126, 188}, kVerify{126, 290}, kProtect{126, 240};
constexpr std::pair<int, int> kHorizon{500, 206}, kSwitch{480, 106};
constexpr std::pair<int, int> kRegular{130, 134}, kByRuns{153, 167}, kRunInterval{228, 168}, kRunCounter{448, 168},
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
  void Run(std::vector<std::string> args) { ASSERT_EQ(session_.RunClient(args), 0) << args[1]; }
  void Key(const std::string& key) { Run({"xdotool", "key", key}); }
  void Click(unsigned long window, std::pair<int, int> at) {
    Run({"xdotool", "mousemove", "--window", std::to_string(window), std::to_string(at.first), std::to_string(at.second),
         "click", "1"});
  }
  void TypeInto(unsigned long window, std::pair<int, int> at, const std::string& text) {
    Click(window, at);
    // The number fields take no Ctrl+A: the old text is selected from its end.
    Key("End");
    Key("shift+Home");
    Key("BackSpace");
    Run({"xdotool", "type", "--delay", "10", text});
  }
  void Picture(const std::string& name) {
    ui_test::SaveScreenshot(session_.WaitForScreen(ui_test::ShowsAWindow), "desktop_job_pages_" + name);
  }
  // The active window's name, with a picture of the screen for a wait that gave up.
  std::string ActiveName() const {
    ui_test::SaveScreenshot(session_.Screen(), "desktop_job_pages_failed");
    const auto window = session_.ActiveWindow();
    return window ? session_.WindowName(*window) : std::string("(none)");
  }
  // A click that leads to another window of the job settings window (each page is a window of
  // its own, all of one title): the new one, 0 when none became active.
  unsigned long PageAfterClick(unsigned long page, std::pair<int, int> at) {
    Click(page, at);
    unsigned long next = 0;
    const bool shown = ui_test::WaitFor([&] {
      const auto window = session_.ActiveWindow();
      if (!window || *window == page || !session_.WaitForActiveWindowNamed(PageTitle(kStartPage), 0)) return false;
      next = *window;
      return true;
    });
    if (!shown) ADD_FAILURE() << "no other page became active; active: " << ActiveName();
    return next;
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
  pid_t pid_ = -1;
};

TEST_F(JobPagesDesktop, OptionsHorizonAndFullBackupsSetByKeysAndClicksReachTheCopyProgram) {
  pid_ = session_.StartProgram({kBin + "Chronoarchive"});
  ASSERT_GT(pid_, 0);
  ASSERT_TRUE(session_.WaitForActiveWindowNamed(PageTitle(kStartPage))) << ActiveName();
  Key("Tab");
  ASSERT_TRUE(session_.WaitForActiveWindowNamed(PageTitle(kJobListPage))) << ActiveName();
  const unsigned long list = *session_.ActiveWindow();
  Picture("job_list");
  // The right arrow opens the selected job's settings window on its paths page.
  Key("Right");
  unsigned long page = 0;
  ASSERT_TRUE(ui_test::WaitFor([&] {
    const auto window = session_.ActiveWindow();
    if (!window || *window == list || !session_.WaitForActiveWindowNamed(PageTitle(kStartPage), 0)) return false;
    page = *window;
    return true;
  })) << ActiveName();
  Picture("paths");

  // The options page: ZIP packing and verification.
  page = PageAfterClick(page, kOptionsTab);
  ASSERT_NE(page, 0u);
  Click(page, kZip);
  Click(page, kProtect);
  // The first backup password: entered, then repeated.
  ASSERT_TRUE(session_.WaitForActiveWindowNamed("Enter Password")) << ActiveName();
  const unsigned long entry = *session_.ActiveWindow();
  Picture("enter_password");
  Run({"xdotool", "type", "--delay", "10", "Secret12"});
  Key("Return");
  unsigned long repeat = 0;
  ASSERT_TRUE(ui_test::WaitFor([&] {
    const auto window = session_.ActiveWindow();
    if (!window || *window == entry || *window == page) return false;
    repeat = *window;
    return true;
  })) << ActiveName();
  Picture("repeat_password");
  Run({"xdotool", "type", "--delay", "10", "Secret12"});
  Key("Return");
  // The two notes that follow (keep the password safe; one password for all jobs), confirmed;
  // then the page is active again.
  unsigned long last = repeat;
  for (int note = 0; note < 2; ++note) {
    unsigned long shown = 0;
    ASSERT_TRUE(ui_test::WaitFor([&] {
      const auto window = session_.ActiveWindow();
      if (!window || *window == last || *window == page) return false;
      shown = *window;
      return true;
    })) << ActiveName();
    Picture("password_note_" + std::to_string(note));
    Key("Return");
    last = shown;
  }
  ASSERT_TRUE(ui_test::WaitFor([&] {
    const auto window = session_.ActiveWindow();
    return window && *window == page;
  })) << ActiveName();
  Click(page, kVerify);
  Picture("options_zip_password_verify");

  // The simple deletion page: a horizon of 45 days; Switch leads to the detailed pages.
  page = PageAfterClick(page, kSimpleTab);
  ASSERT_NE(page, 0u);
  TypeInto(page, kHorizon, "45");
  Picture("simple_deletion_45");
  page = PageAfterClick(page, kSwitch);
  ASSERT_NE(page, 0u);
  Picture("after_switch");

  // Switch showed the detailed deletion page; the full backups page by its tab.
  page = PageAfterClick(page, kFullBackupTab);
  ASSERT_NE(page, 0u);
  Picture("full_backups");
  // Detailed scheduling without a planned run opens the schedule editor at once: New adds a
  // line, OK hands it back to the page.
  Click(page, kDetailed);
  unsigned long editor = 0;
  ASSERT_TRUE(ui_test::WaitFor([&] {
    const auto window = session_.ActiveWindow();
    if (!window || *window == page) return false;
    editor = *window;
    return true;
  })) << ActiveName();
  Picture("schedule_editor");
  Key("alt+n");
  Picture("schedule_editor_new_line");
  Key("alt+o");
  ASSERT_TRUE(ui_test::WaitFor([&] {
    const auto window = session_.ActiveWindow();
    return window && *window == page;
  })) << ActiveName();
  // Back to every 10 runs, the next after 3: the editor's lines stay stored, switched off.
  Click(page, kByRuns);
  TypeInto(page, kRunInterval, "10");
  TypeInto(page, kRunCounter, "3");
  Picture("full_backups_every_10");

  // OK saves the job and brings the job list back.
  Click(page, kOk);
  ASSERT_TRUE(session_.WaitForActiveWindowNamed(PageTitle(kJobListPage))) << ActiveName();
  Picture("saved");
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
