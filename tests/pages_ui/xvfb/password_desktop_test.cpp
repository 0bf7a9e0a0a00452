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
#include "ui/screenshot.h"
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
  // Waits for the window `title` to become the active one.
  bool Active(const char* title, unsigned long* window) {
    const std::optional<unsigned long> shown = session_.WaitForWindowNamed(title);
    if (!shown) {
      ui_test::SaveScreenshot(session_.Screen(), "pages_xvfb_missing_window");
      return false;
    }
    *window = *shown;
    // A box over a hidden main window may come up behind: bring it forward as a click would.
    if (!session_.WaitForActiveWindowNamed(title, 2000))
      session_.RunClient({"xdotool", "windowactivate", "--sync", std::to_string(*window)});
    if (session_.WaitForActiveWindowNamed(title)) return true;
    const std::optional<unsigned long> active = session_.ActiveWindow();
    ADD_FAILURE() << title << " is not active; active: " << (active ? session_.WindowName(*active) : "none");
    ui_test::SaveScreenshot(session_.Screen(), "pages_xvfb_inactive_window");
    return false;
  }
  void Run(std::vector<std::string> args) { EXPECT_EQ(session_.RunClient(args), 0) << args[1]; }
  // Clicks into the edit at client point (x, y) of `window` and types `text` over its content.
  void TypeInto(unsigned long window, int x, int y, const std::string& text) {
    const std::string w = std::to_string(window);
    Run({"xdotool", "mousemove", "--window", w, std::to_string(x), std::to_string(y), "click", "1"});
    Run({"xdotool", "key", "--window", w, "ctrl+a", "BackSpace"});
    Run({"xdotool", "type", "--window", w, "--delay", "10", text});
  }
  void Click(unsigned long window, int x, int y) {
    Run({"xdotool", "mousemove", "--window", std::to_string(window), std::to_string(x), std::to_string(y), "click", "1"});
  }
  // A key as the keyboard gives it, to the active window (`window` must be the active one).
  void Key(unsigned long window, const char* key) {
    (void)window;
    Run({"xdotool", "key", key});
  }
  void Picture(const std::string& name) { ui_test::SaveScreenshot(session_.WaitForScreen(ui_test::ShowsAWindow), name); }

  TempDir dir_;
  XvfbSession session_;
  pid_t host_ = -1;
};

TEST_F(PasswordDesktop, SetWithHideOnThenSixWrongOldPasswordsLockAlsoAfterARestart) {
  // The first password: typed, masked, typed again.
  StartHost();
  unsigned long enter = 0, repeat = 0, notice = 0, box = 0, locked = 0;
  ASSERT_TRUE(Active(kEnterTitle, &enter));
  TypeInto(enter, 200, 96, "Kp4secret");
  Picture("pages_xvfb_enter_password_set");
  Click(enter, 219, 318);  // OK
  ASSERT_TRUE(Active(kRepeatTitle, &repeat));
  TypeInto(repeat, 210, 38, "Kp4secret");
  Picture("pages_xvfb_password_input");
  Click(repeat, 112, 87);  // OK
  ASSERT_TRUE(Active(kBoxTitle, &notice));
  Picture("pages_xvfb_box_6049");
  Key(notice, "Return");
  EXPECT_EQ(HostEnds(), 0);
  EXPECT_EQ(BackupPassword(), "Kp4secret");

  // A change with a wrong old password, six times in a row.
  StartHost();
  ASSERT_TRUE(Active(kEnterTitle, &enter));
  for (int attempt = 1; attempt <= 6; ++attempt) {
    SCOPED_TRACE(attempt);
    TypeInto(enter, 200, 96, "wrong" + std::to_string(attempt));
    TypeInto(enter, 200, 122, "Newpass9");
    if (attempt == 1) Picture("pages_xvfb_enter_password_change");
    Click(enter, 219, 344);  // OK
    ASSERT_TRUE(Active(kBoxTitle, &box));
    if (attempt == 6) Picture("pages_xvfb_box_6036");
    Key(box, "Return");
    if (attempt < 6) {
      ASSERT_TRUE(Active(kEnterTitle, &enter));
    }
  }
  EXPECT_EQ(HostEnds(), 0);
  EXPECT_EQ(BackupPassword(), "Kp4secret");
  EXPECT_GT(GetRegistryInt(HKEY_CURRENT_USER, App0("DynData\\PasswordLockUntil"), 0), 0);

  // Started again during the lock: the dialog says so and cancels itself.
  StartHost();
  ASSERT_TRUE(Active(kBoxTitle, &locked));
  Picture("pages_xvfb_box_2909");
  Key(locked, "Return");
  EXPECT_EQ(HostEnds(), 0);
  EXPECT_EQ(BackupPassword(), "Kp4secret");
}

}  // namespace
