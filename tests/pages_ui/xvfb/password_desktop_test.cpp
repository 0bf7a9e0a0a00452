// The password dialogs on a desktop (Xvfb with openbox), typed into as a user types: the
// backup password set with Hide on and typed twice; six wrong old passwords lock password
// input, and a program started again during the lock cancels the dialog after its message.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>

#include "base/password_text.h"
#include "base_ui/window_app.h"
#include "ui/host_app.h"
#include "interop/window_messages.h"
#include "pages/backup_password_manager.h"
#include "pages_ui/window_password_questions.h"
#include "settings/app_context.h"
#include "settings/job_configuration.h"
#include "settings/registry_access.h"
#include "support/spawn_child.h"
#include "support/temp_dir.h"
#include "toolkit/program_message_box.h"
#include "ui/desktop_driver.h"
#include "ui/xvfb_session.h"

namespace {

using ui_test::XvfbSession;

constexpr const char* kEnterTitle = "^Chronoarchive - Enter Password$";
constexpr const char* kRepeatTitle = "^Password Input$";
constexpr const char* kBoxTitle = "^Chronoarchive$";

using ui_test::HostApp;

// No display program on this desktop.
class NoDisplay : public pages::DisplayLink {
 public:
  bool Ensure() override { return false; }
  bool Known() override { return false; }
  LRESULT Send(UINT) override { return kSendWindowNotValid; }
};

// A test host of the password button: the manager with the program's windows, one
// EnterOrChangePassword, as the settings page starts it.
TALVO_CHILD_MAIN(PasswordButtonHost) {
  (void)args;
  int argc = 1;
  char name[] = "Chronoarchive";
  char* argv[] = {name, nullptr};
  QApplication qt(argc, argv);
  HostApp app;
  if (!app.InitApplication()) return 10;
  InstallProgramMessageBoxes();
  JobConfig().LoadParSets();
  CWnd main;
  main.Create(nullptr, "Password host", WS_OVERLAPPED, CRect(112, 84, 912, 684), nullptr, 0);
  app.m_pMainWnd = &main;
  pages::WindowPasswordQuestions questions(&main);
  NoDisplay display;
  int result = 0;
  {
    pages::BackupPasswordManager manager(questions, display);
    questions.SetManager(&manager);
    manager.EnterOrChangePassword(&main, pages::BackupPasswordManager::kFromSettings);
    result = manager.HasPassword() ? 0 : 1;
  }
  app.m_pMainWnd = nullptr;
  main.DestroyWindow();
  return result;
}

MyCString App0(const std::string& rest) { return MyCString("Software\\Talvo\\Chronoarchive\\") + rest.c_str(); }

std::string BackupPassword() {
  MyCString p;
  DecodeStoredPassword(p, GetRegistryString(HKEY_CURRENT_USER, App0("Settings\\VP"), ""), TRUE);
  return p.str();
}

class PasswordDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string missing;
    if (!XvfbSession::ToolsInstalled(false, &missing)) GTEST_SKIP() << missing << " is not installed (scripts/install-deps)";
    IsolateEnvironment(dir_);
    // A job that packs into ZIP parts with the backup password.
    WriteRegistryString(HKEY_CURRENT_USER, App0("Path000\\SourcePath"), "C:\\data\\");
    WriteRegistryString(HKEY_CURRENT_USER, App0("Path000\\DestPath"), "C:\\backup\\");
    WriteRegistryInt(HKEY_CURRENT_USER, App0("Path000\\Flags"), 0x800 | 0x2000);
    std::string error;
    ASSERT_TRUE(session_.Start({}, &error)) << error;
  }
  void TearDown() override {
    if (host_ > 0) KillChild(host_);
  }
  void StartHost() {
    host_ = session_.StartProgram({"/proc/self/exe", "--talvo-child", "PasswordButtonHost"});
    ASSERT_GT(host_, 0);
  }
  int HostEnds() {
    const int code = WaitForChild(host_, 120000);
    host_ = -1;
    return code;
  }
  // Waits for the window `title` to become the active one (a box over a hidden main window may
  // come up behind); its id.
  unsigned long Active(const char* title) {
    const std::optional<unsigned long> window = desktop_.WaitForActive(title);
    return window ? *window : 0;
  }

  TempDir dir_;
  XvfbSession session_;
  ui_test::DesktopDriver desktop_{session_, "pages_xvfb_"};
  pid_t host_ = -1;
};

TEST_F(PasswordDesktop, SetWithHideOnThenSixWrongOldPasswordsLockAlsoAfterARestart) {
  // The first password: typed, masked, typed again.
  StartHost();
  unsigned long enter = Active(kEnterTitle);
  ASSERT_NE(enter, 0u);
  desktop_.TypeInto(enter, {200, 96}, "Kp4secret");
  desktop_.Picture("enter_password_set");
  desktop_.Click(enter, {219, 318});  // OK
  const unsigned long repeat = Active(kRepeatTitle);
  ASSERT_NE(repeat, 0u);
  desktop_.TypeInto(repeat, {210, 38}, "Kp4secret");
  desktop_.Picture("password_input");
  desktop_.Click(repeat, {112, 87});  // OK
  ASSERT_NE(Active(kBoxTitle), 0u);
  desktop_.Picture("box_6049");
  desktop_.Key("Return");
  EXPECT_EQ(HostEnds(), 0);
  EXPECT_EQ(BackupPassword(), "Kp4secret");

  // A change with a wrong old password, six times in a row.
  StartHost();
  enter = Active(kEnterTitle);
  ASSERT_NE(enter, 0u);
  for (int attempt = 1; attempt <= 6; ++attempt) {
    SCOPED_TRACE(attempt);
    desktop_.TypeInto(enter, {200, 96}, "wrong" + std::to_string(attempt));
    desktop_.TypeInto(enter, {200, 122}, "Newpass9");
    if (attempt == 1) desktop_.Picture("enter_password_change");
    desktop_.Click(enter, {219, 344});  // OK
    ASSERT_NE(Active(kBoxTitle), 0u);
    if (attempt == 6) desktop_.Picture("box_6036");
    desktop_.Key("Return");
    if (attempt < 6) {
      enter = Active(kEnterTitle);
      ASSERT_NE(enter, 0u);
    }
  }
  EXPECT_EQ(HostEnds(), 0);
  EXPECT_EQ(BackupPassword(), "Kp4secret");
  EXPECT_GT(GetRegistryInt(HKEY_CURRENT_USER, App0("DynData\\PasswordLockUntil"), 0), 0);

  // Started again during the lock: the dialog says so and cancels itself.
  StartHost();
  ASSERT_NE(Active(kBoxTitle), 0u);
  desktop_.Picture("box_2909");
  desktop_.Key("Return");
  EXPECT_EQ(HostEnds(), 0);
  EXPECT_EQ(BackupPassword(), "Kp4secret");
}

}  // namespace
