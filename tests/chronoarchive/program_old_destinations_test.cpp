// Former job destinations in the configuration program: ChronoCopy backs up two jobs, one of
// them goes (deleted in the main window with its backups kept, or dropped by a configuration file
// loaded with /L that lists it under OldDirs); after the program's next start the Backup-Browser
// shows that job's backups and a file of it comes back.
#include <gtest/gtest.h>

#include <QTest>
#include <sys/time.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/date_time.h"
#include "base/day_numbers.h"
#include "base/message_box.h"
#include "browser_ui/backup_browser_window.h"
#include "platform/process/process.h"
#include "platform/ui/window_messages.h"
#include "recovery/recovery_run.h"
#include "recovery/recovery_ui.h"
#include "settings/app_context.h"
#include "settings/job_configuration.h"
#include "settings/registry_access.h"
#include "shell/old_destinations.h"
#include "shell_ui/main_dialog.h"
#include "shell_ui/page_frame.h"
#include "shell_ui/page_numbers.h"
#include "shell_ui/start_page.h"
#include "support/drive_form.h"
#include "support/run_tool.h"
#include "support/spawn_child.h"
#include "support/temp_dir.h"
#include "ui/gui_test.h"
#include "pages_ui/shared_backup_passwords.h"
#include "wiring.h"
#include "support/tree_paths.h"

namespace fs = std::filesystem;

namespace {


// Yes to every question (the deletion of a job keeps its backups).
class YesBoxes : public MessageBoxService {
 public:
  std::vector<std::string> texts;
  int Show(CWnd*, const MyCString& text, UINT, UINT, int) override {
    texts.push_back(text.str());
    return IDYES;
  }
};

class ProgramOldDestinationsTest : public ui_test::GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    IsolateEnvironment(dir_);
    SetMessageBoxService(&boxes_);
    JobConfig().DeleteJobs();
    App().parSet = 0;
    App().portable = false;
    // The copy program's run date and the configuration program's clock are the same day.
    SetClockSource([] { return TimeValue(2026, 3, 10, 12, 0, 0, -1).GetTime(); });
    WriteAppProfileString("Settings", "Testdatum", "2026-03-10", FALSE);
    WriteAppProfileInt("Settings", "RunRetryDelay", 0, FALSE);
    WriteAppProfileInt("Settings", "RunRetryCount", 0, FALSE);
    WriteAppProfileString("Settings", "DayChangeTime", "00:00:00", FALSE);
    WriteAppProfileInt("Settings", "DateRule", 0, FALSE);
    fs::create_directories(dir_ / "tmp");
    WriteParSetRegistryString(0, "Settings", "TempDirPath", DriveForm(dir_ / "tmp") + "\\", FALSE);
    for (const char* job : {"kept", "gone"}) {
      const std::string file = dir_.WriteFile(std::string(job) + "/doc.txt", std::string("the file of ") + job);
      // Written before the backup day.
      struct timeval times[2] = {{1772366400, 0}, {1772366400, 0}};
      ::utimes(file.c_str(), times);
      WriteParSetRegistryString(0, Section(job), "SourcePath", Source(job), FALSE);
      WriteParSetRegistryString(0, Section(job), "DestPath", Dest(job), FALSE);
      WriteParSetRegistryInt(0, Section(job), "Flags", 0, FALSE);
    }
  }
  void TearDown() override {
    End();
    JobConfig().DeleteJobs();
    SetMessageBoxService(nullptr);
    SetClockSource(nullptr);
    GuiTest::TearDown();
  }

  static const char* Section(const std::string& job) { return job == "kept" ? "Path000" : "Path001"; }
  MyCString Source(const std::string& job) const { return DriveForm(dir_ / job) + "\\"; }
  MyCString Dest(const std::string& job) const { return DriveForm(dir_ / ("backup-" + job)) + "\\"; }

  void BackUp() {
    pid_t pid = -1;
    ASSERT_TRUE(platform::SpawnProgram(tree::kChronoCopy, {"/V"}, &pid));
    ASSERT_EQ(WaitForChild(pid, 120000), 0);
    for (const char* job : {"kept", "gone"}) ASSERT_TRUE(HasBackupsInDirectory(Dest(job))) << job;
  }

  // The program's start as far as the main window: the jobs, the start's old-destination list
  // as the program's wiring installs it, and the main window on the start page with the
  // program's browser behind it.
  void Start() {
    program_ = std::make_unique<ConfigProgram>();
    JobConfig().LoadParSets();
    const StartupWindows windows = ConfigProgramWindows();
    ASSERT_TRUE(windows.startOldDestinations);
    oldDestinations_ = windows.startOldDestinations(*program_);
    RegisterStartPage();
    frame_ = std::make_unique<PageFrame>();
    frame_->shell = &program_->shell;
    link_ = ProgramBrowserHooks(std::make_shared<pages::SharedBackupPasswords>())(*frame_);
    main_ = new CMainDialog(*program_, nullptr);
    main_->frame = frame_.get();
    ASSERT_TRUE(main_->Create(main_->GetTemplateId(), nullptr));
    frame_->pageWindowPlaced = TRUE;
    ui_test::TestApp().m_pMainWnd = main_;
    frame_->pageIsAppWindow = TRUE;
    main_->SwitchToPage(kStartPage);
    ui_test::ProcessEvents();
  }
  // The program's end: the main window and the browser, then its state.
  void End() {
    link_.reset();
    if (frame_) frame_->DestroyPages();
    frame_.reset();
    main_ = nullptr;
    ui_test::TestApp().m_pMainWnd = nullptr;
    ui_test::ProcessEvents();
    oldDestinations_.reset();
    program_.reset();
    JobConfig().DeleteJobs();
  }
  OldDestinations* Service() const { return dynamic_cast<OldDestinations*>(&program_->shell.OldDestinations()); }
  static std::string OldDirsValue(const char* name, int n) {
    return GetRegistryString(HKEY_CURRENT_USER, OldDirsValuePath(name, n), "<none>").str();
  }

  // The main window's job list: the row of the job whose source is `source`, chosen and deleted.
  void DeleteJob(const MyCString& source) {
    int row = -1;
    for (int r = 0; r < main_->JobList().GetCount() && row < 0; ++r) {
      const int job = main_->Jobs().JobAtRow(r);
      if (job >= 0 && JobConfig().JobsSnapshot()[job].SourcePath == source) row = r;
    }
    ASSERT_GE(row, 0);
    main_->Jobs().SelectRow(row);
    main_->OnDeleteJob();
    ASSERT_EQ(JobConfig().GetJobCount(), 1);
  }

  void BrowseAndRestoreTheJobThatWent();

  TempDir dir_;
  YesBoxes boxes_;
  std::unique_ptr<ConfigProgram> program_;
  std::shared_ptr<void> oldDestinations_;
  std::unique_ptr<PageFrame> frame_;
  std::shared_ptr<void> link_;
  CMainDialog* main_ = nullptr;
};

// The program's next start: the browser opened from the start page shows both jobs, and a file
// of the job that went comes back from the browser's index.
void ProgramOldDestinationsTest::BrowseAndRestoreTheJobThatWent() {
  ASSERT_TRUE(GetParSetRegistryString(0, "Path001", "SourcePath", "").IsEmpty());
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_EQ(JobConfig().GetJobCount(), 1);
  QTest::keyClick(dynamic_cast<CStartPage*>(frame_->pages[kStartPage])->GetWidget(), Qt::Key_B);
  ui_test::ProcessEvents();
  BackupBrowserWindow* browser = ProgramBrowserWindow();
  ASSERT_NE(browser, nullptr);
  ASSERT_TRUE(platform::ui::PumpUntil([browser] { return !browser->Commands().scans.Scanning(); }, 120000));
  for (const char* job : {"kept", "gone"})
    EXPECT_NE(browser->Work().Index().Read().FindRoot(Source(job).str()), kNoNode) << job;

  RecoveryRequest request;
  request.Folder = DriveForm(dir_ / "gone");
  request.Date = DaysFromCivil(2026, 3, 10);
  request.Destination = DriveForm(dir_ / "restored");
  HeadlessRecoveryUi headless;
  RecoveryEnvironment env(browser->Work().Index(), headless);
  env.ReportPath = DriveForm(dir_ / "Recovery.Log");
  const RecoveryOutcome outcome = RecoverFolder(env, request);
  EXPECT_TRUE(outcome.Success()) << outcome.Result;
  EXPECT_EQ(TempDir::ReadFile(dir_ / "restored/doc.txt"), "the file of gone");
  // The list stays as it was.
  EXPECT_EQ(OldDirsValue("OldDest", 0), Dest("gone").str());
  EXPECT_EQ(OldDirsValue("OldDest", 1), "<none>");
}

TEST_F(ProgramOldDestinationsTest, AJobDeletedInTheMainWindowStaysBrowsableAndRestorableAfterTheNextStart) {
  ASSERT_NO_FATAL_FAILURE(BackUp());
  ASSERT_NO_FATAL_FAILURE(Start());
  // The start checked which jobs hold backups.
  ASSERT_NE(Service(), nullptr);
  ASSERT_TRUE(Service()->WaitChecked(60000));
  EXPECT_EQ(Service()->BackupsPresent(Source("gone"), Dest("gone")), 1);
  ASSERT_NO_FATAL_FAILURE(DeleteJob(Source("gone")));
  ASSERT_TRUE(platform::ui::PumpUntil([this] { return OldDirsValue("OldDest", 0) == Dest("gone").str(); }, 60000));
  EXPECT_EQ(OldDirsValue("OldSource", 0), Source("gone").str());
  End();
  BrowseAndRestoreTheJobThatWent();
}

TEST_F(ProgramOldDestinationsTest, AJobThatAConfigurationFileListsUnderOldDirsIsBrowsableAndRestorable) {
  ASSERT_NO_FATAL_FAILURE(BackUp());
  const std::string file = dir_.WriteFile(
      "loaded.CXC", "-- Chronoarchive Registry Configuration --\r\n; 2026-03-10 12:30:45  [5.0.1.0]\r\n\r\n"
                    "[Path000]\r\nSourcePath=" + Source("kept").str() + "\r\nDestPath=" + Dest("kept").str() +
                    "\r\nFlags=0\r\n\r\n[Path001]\r\nSourcePath=\r\n\r\n"
                    "[OldDirs]\r\nOldSource000=" + Source("gone").str() + "\r\nOldDest000=" + Dest("gone").str() + "\r\n");
  std::string output;
  ASSERT_EQ(RunTool({tree::kChronoarchive, "/L", file}, "", &output), 0) << output;
  ASSERT_NO_FATAL_FAILURE(BrowseAndRestoreTheJobThatWent());

  // Its backups removed, the next rewrite drops the entry, and the browser's index lets go of it.
  BackupBrowserWindow* browser = ProgramBrowserWindow();
  ASSERT_NE(Service(), nullptr);
  ASSERT_EQ(Service()->Snapshot().size(), 1u);
  SourcePathRecord* old = Service()->Snapshot().front().job;
  auto nodesWithOld = [browser, old] {
    IndexReader view = browser->Work().Index().Read();
    int count = 0;
    for (size_t i = 1; i <= view.DataBaseNodeCount(); ++i)
      if (view.DataBaseNode(static_cast<uint16_t>(i))->Jobs.Find(old) >= 0) ++count;
    return count;
  };
  ASSERT_EQ(nodesWithOld(), 1);
  for (const auto& e : fs::directory_iterator(dir_ / "backup-gone")) fs::remove_all(e.path());
  Service()->StartWrite();
  // The list changes last, after the section and the browser.
  ASSERT_TRUE(platform::ui::PumpUntil([this] { return Service()->Snapshot().empty(); }, 60000));
  EXPECT_EQ(OldDirsValue("OldDest", 0), "<none>");
  EXPECT_EQ(nodesWithOld(), 0);
}

}  // namespace
