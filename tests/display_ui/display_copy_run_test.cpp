// The display window with a real ChronoCopy run on a sample tree: the window follows the run,
// Pause holds it until Resume, Stop ends it, and the series ends with its notice.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <QAbstractButton>
#include <QTest>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "display_ui/display_app.h"
#include "platform/process/process.h"
#include "settings/registry_access.h"
#include "support/app_values.h"
#include "support/drive_form.h"
#include "support/spawn_child.h"
#include "support/temp_dir.h"
#include "toolkit/message_box_dialog.h"
#include "toolkit/program_message_box.h"
#include "ui/gui_test.h"
#include "ui/screenshot.h"
#include "support/tree_paths.h"

namespace {

namespace fs = std::filesystem;


using support::SetAppValue;

class DisplayCopyRunTest : public ui_test::GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    IsolateEnvironment(dir_);
    InstallProgramMessageBoxes();
    for (int i = 0; i < 300; ++i) dir_.WriteFile("src/part" + std::to_string(i / 50) + "/file" + std::to_string(i) + ".dat",
                                                 std::string(32768, static_cast<char>('a' + i % 26)));
    SetAppValue("Path000\\SourcePath", DriveForm(dir_ / "src").str() + "\\");
    SetAppValue("Path000\\DestPath", DriveForm(dir_ / "dest").str() + "\\");
    SetAppValue("Path000\\Flags", 0);
    SetAppValue("Settings\\RunRetryDelay", 0);
    SetAppValue("Settings\\RunRetryCount", 0);
    SetAppValue("Settings\\CopyLogFilePath", DriveForm(dir_ / "logs/ChronoarchiveCopy.Log").str());
    // The run waits in its pre-run line until the test lets it go on, so the test acts while it
    // is surely under way.
    SetAppValue("Settings\\ScriptPreCommands", "while [ ! -e '" + Gate() + "' ]; do sleep 0.05; done");
    SetAppValue("Settings\\ScriptTimeout", 120);
    DisplayWindowOptions options;
    log_ = std::fopen((dir_ / "display.log").c_str(), "a");
    options.log = log_;
    program_ = std::make_unique<DisplayWindowProgram>(options);
    ASSERT_EQ(program_->Start(), 0);
    ui_test::TestApp().m_pMainWnd = &program_->Window();
  }
  void TearDown() override {
    if (copy_ > 0) KillChild(copy_);
    ui_test::TestApp().m_pMainWnd = nullptr;
    program_.reset();
    if (log_) std::fclose(log_);
    SetMessageBoxService(nullptr);
    GuiTest::TearDown();
  }
  CDisplayWindow& Window() { return program_->Window(); }
  std::string Gate() const { return dir_ / "go"; }
  void OpenGate() { dir_.WriteFile("go", ""); }
  void StartCopy() { ASSERT_TRUE(platform::SpawnProgram(tree::kChronoCopy, {}, &copy_)); }
  bool CopyEnded() {
    int status = 0;
    if (copy_ <= 0 || waitpid(copy_, &status, WNOHANG) != copy_) return false;
    copy_ = -1;
    return true;
  }
  // Looks at the mailbox as the window's timer does, until `done` (or two minutes).
  bool LookUntil(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    for (;;) {
      program_->Look();
      ui_test::ProcessEvents();
      TakePictures();
      if (done()) return true;
      if (std::chrono::steady_clock::now() > end) return false;
      QTest::qWait(20);
    }
  }
  // One picture of each phase the window goes through.
  void TakePictures() {
    const DisplayMailbox& m = mailbox_;
    std::string phase;
    if (m.HasBits("Visible", display::kVerifying)) {
      phase = "verifying";
    } else if (m.GetInt("AnzFilesProc") > 0 || m.GetInt("EinzelProgress") > 0) {
      phase = "copying";
    } else if (m.HasBits("Visible", display::kWriterActive)) {
      phase = "scanning";
    }
    if (phase.empty() || !pictured_.insert(phase).second) return;
    ui_test::SaveScreenshot(Window().GetWidget(), "display_run_" + phase);
  }
  QAbstractButton* Button(int id) { return qobject_cast<QAbstractButton*>(Window().GetDlgItem(id)->GetWidget()); }
  std::string CopyLog() const { return TempDir::ReadFile(dir_ / "logs/ChronoarchiveCopy.Log"); }

  TempDir dir_;
  DisplayMailbox mailbox_;
  std::unique_ptr<DisplayWindowProgram> program_;
  std::FILE* log_ = nullptr;
  pid_t copy_ = -1;
  std::set<std::string> pictured_;
};

TEST_F(DisplayCopyRunTest, PauseHoldsTheRunResumeFreesItAndTheSeriesEndsWithItsNotice) {
  mailbox_.SetBits("Visible", display::kShowsDetails);
  StartCopy();
  // A copy program's writer became active: the window came forward.
  ASSERT_TRUE(LookUntil([&] { return Window().IsWindowVisible() != FALSE; }));
  QTest::mouseClick(Button(1020), Qt::LeftButton);
  // The copy program takes the pause: its help topic of a paused run.
  ASSERT_TRUE(LookUntil([&] { return mailbox_.GetInt("HelpID") == 3881; }))
      << TempDir::ReadFile(dir_ / "display.log") << CopyLog();
  // Let the run go on past its pre-run line: while paused it does not end.
  OpenGate();
  mailbox_.SetInt("AC_Req", mailbox_.GetInt("AC_Req") + 1);
  ASSERT_TRUE(LookUntil([&] { return mailbox_.GetInt("AC_Res") == mailbox_.GetInt("AC_Req"); }));
  EXPECT_FALSE(CopyEnded());
  EXPECT_TRUE(mailbox_.HasBits("Warte", display::kUserPause));
  EXPECT_EQ(Window().FieldText(1020).str(), "&Resume");
  ui_test::SaveScreenshot(Window().GetWidget(), "display_run_paused");

  QTest::mouseClick(Button(1020), Qt::LeftButton);
  ASSERT_TRUE(LookUntil([&] { return mailbox_.GetInt("HelpID") != 3881; }));
  ASSERT_TRUE(LookUntil([&] { return CopyEnded(); }));
  // The copy program's last command: the series ended, shown as the closing notice.
  ASSERT_TRUE(LookUntil([&] { return Window().NoticeBox() != nullptr; })) << TempDir::ReadFile(dir_ / "display.log");
  ui_test::SaveScreenshot(Window().NoticeBox()->GetWidget(), "display_run_end");
  ui_test::SaveScreenshot(Window().GetWidget(), "display_run_window_at_end");
  EXPECT_EQ(mailbox_.GetInt("Command"), 0);
  EXPECT_TRUE(pictured_.count("scanning") || pictured_.count("copying"));
  std::size_t copied = 0;
  for (const auto& e : fs::recursive_directory_iterator(dir_ / "dest")) copied += e.path().extension() == ".dat" && e.path().filename().string().rfind("file", 0) == 0;
  EXPECT_EQ(copied, 300u);
}

TEST_F(DisplayCopyRunTest, StopAsksAndThenEndsTheRun) {
  StartCopy();
  ASSERT_TRUE(LookUntil([&] { return Window().IsWindowVisible() != FALSE; }));
  QTest::mouseClick(Button(1021), Qt::LeftButton);
  ASSERT_NE(Window().StopBox(), nullptr);
  MSG msg{};
  msg.hwnd = Window().StopBox()->GetSafeHwnd();
  msg.message = WM_KEYDOWN;
  msg.wParam = 'Y';
  Window().StopBox()->PreTranslateMessage(&msg);
  EXPECT_EQ(mailbox_.GetInt("Beende"), 1);
  ASSERT_TRUE(LookUntil([&] { return CopyEnded(); }));
  ASSERT_TRUE(LookUntil([&] { return Window().NoticeBox() != nullptr; }));
  EXPECT_NE(CopyLog().find("User Break"), std::string::npos) << CopyLog();
}

}  // namespace
