// The main window on a desktop (Xvfb with openbox): the real Chronoarchive walked as a user walks
// it. The arrow keys move between the five groups and Tab stays on the page, a drag along the group
// column picks the group under the mouse, the title picture's menu opens About, the start page's
// O opens Select Configuration whose choice leads to its page, and closing with the tray icon
// off asks the quit question whose Yes ends the program. Every step waits for the window title
// that names the page shown (the page index as trailing blanks) or for the dialog's window; the
// dialogs open over the page. Help opens the program's own help window where no opener is.
#include <gtest/gtest.h>

#include <QImage>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "interop/window_messages.h"
#include "settings/app_context.h"
#include "settings/job_configuration.h"
#include "settings/registry_access.h"
#include "settings/registry_keys.h"
#include "shell/config_program_start.h"
#include "shell/registry_upgrade.h"
#include "shell_ui/main_window_base.h"
#include "shell_ui/page_numbers.h"
#include "shell_ui/start_page.h"
#include "support/spawn_child.h"
#include "support/temp_dir.h"
#include "toolkit/help_topics.h"
#include "ui/desktop_driver.h"
#include "ui/help_pages.h"
#include "ui/xvfb_session.h"
#include "support/tree_paths.h"
#include "ui/window_titles.h"

namespace {

using ui_test::XvfbSession;

// The title of the window showing `page`, as a pattern matching it alone.
using ui_test::PageTitle;

// Beside the group buttons, where a press starts a drag along the column.
constexpr int kDragX = 100;
int SlotMiddle(int slot) { return CMainWindowBase::kGroupColumnTop + CMainWindowBase::kGroupButtonHeight * slot + 27; }

class MainWindowDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string missing;
    if (!XvfbSession::ToolsInstalled(false, &missing)) GTEST_SKIP() << missing << " is not installed (scripts/install-deps)";
    IsolateEnvironment(dir_);
    WriteRegistryInt(HKEY_LOCAL_MACHINE, "Software\\Talvo\\Chronoarchive\\Settings\\LastProgramVersion", kProgramVersion);
    App().parSet = 0;
    JobConfig().SetGenFlagOptions(0);  // no tray icon: closing asks whether to end
    ASSERT_TRUE(JobConfig().WriteGenFlags(FALSE));
    // One job, so the first-start help does not open a viewer over the window.
    ASSERT_TRUE(WriteAppProfileString(MakePathName(0), "SourcePath", "D:\\data", FALSE));
    std::string error;
    ASSERT_TRUE(session_.Start({}, &error)) << error;
  }
  void TearDown() override {
    if (pid_ > 0) KillChild(pid_);
    // The run settings page wakes the scheduler, which would outlive the test.
    StopProgramsOfThisStore(tree::Binary() + "/bin");
  }

  unsigned long Active() const { return session_.ActiveWindow().value_or(0); }
  // Presses `key` and waits until the window of `page` is the active one.
  void KeyTo(const std::string& key, int page) {
    SCOPED_TRACE(key + " to page " + std::to_string(page));
    ASSERT_TRUE(desktop_.Key(key));
    ASSERT_TRUE(session_.WaitForActiveWindowNamed(PageTitle(page)));
  }
  // Moves the held mouse to the middle of `slot` on the page shown until the page of `page` is
  // active. A move that reaches the old page while it is being hidden is lost, so the pointer is
  // nudged by a pixel on each look until the new page has taken the drag.
  bool DragOnTo(int slot, int page) {
    int nudge = 0;
    return ui_test::WaitFor([&] {
      if (session_.WaitForActiveWindowNamed(PageTitle(page), 0)) return true;
      const unsigned long window = Active();
      if (window == 0) return false;
      nudge ^= 1;
      desktop_.MoveTo(window, {kDragX, SlotMiddle(slot) + nudge});
      return false;
    });
  }
  // The visible windows of the program (its pages, a popup menu, a dialog).
  size_t ProgramWindows() const { return desktop_.WindowsOf(pid_).size(); }
  // The active dialog opened over the window of `page`, not at a corner of the screen.
  void ExpectActiveOverPage(int page) {
    const auto dialog = session_.ActiveWindow();
    const std::vector<unsigned long> pages = session_.WindowsNamed(PageTitle(page));
    ASSERT_TRUE(dialog.has_value());
    ASSERT_EQ(pages.size(), 1u);
    // The middle of each window as xdotool places it.
    const QPoint d = desktop_.Geometry(*dialog).center(), p = desktop_.Geometry(pages[0]).center();
    EXPECT_LE(std::abs(d.x() - p.x()), 40) << "dialog middle x " << d.x() << ", page middle x " << p.x();
    EXPECT_LE(std::abs(d.y() - p.y()), 40) << "dialog middle y " << d.y() << ", page middle y " << p.y();
  }

  TempDir dir_;
  XvfbSession session_;
  ui_test::DesktopDriver desktop_{session_};
  pid_t pid_ = -1;
};

TEST_F(MainWindowDesktop, KeysDragAboutSelectConfigurationAndQuit) {
  pid_ = session_.StartProgram({tree::kChronoarchive});
  ASSERT_GT(pid_, 0);
  ASSERT_TRUE(session_.WaitForActiveWindowNamed(PageTitle(kStartPage)));
  desktop_.Picture("desktop_main_start_page");

  // Down walks the groups and wraps to the start page; Up walks back.
  const struct {
    const char* key;
    int page;
  } walk[] = {{"Down", 10}, {"Down", 20}, {"Down", 30}, {"Down", 40}, {"Down", 0},
              {"Up", 40},  {"Up", 30}, {"Down", 40},
              // Right and Left stay inside the group: the program settings' tabs.
              {"Right", 41}, {"Left", 40}};
  for (const auto& step : walk) {
    KeyTo(step.key, step.page);
    if (HasFatalFailure()) return;
  }
  desktop_.Picture("desktop_main_after_keys");

  // A drag from the start page's slot down the column, then back up.
  KeyTo("Down", kStartPage);
  if (HasFatalFailure()) return;
  desktop_.PressAt(Active(), {kDragX, SlotMiddle(0)});
  ASSERT_TRUE(DragOnTo(3, 30));
  desktop_.Picture("desktop_main_dragged_to_archiving");
  ASSERT_TRUE(DragOnTo(1, 10));
  desktop_.Release();
  ASSERT_TRUE(session_.WaitForActiveWindowNamed(PageTitle(10)));

  // The title picture's menu: its last item is About.
  const size_t before = ProgramWindows();
  desktop_.Click(Active(), {150, 20}, 3);
  ASSERT_TRUE(ui_test::WaitFor([&] { return ProgramWindows() > before; }));
  desktop_.Picture("desktop_main_title_menu");
  desktop_.Key("Up Return");
  ASSERT_TRUE(session_.WaitForActiveWindowNamed("^Info about Chronoarchive$"));
  ExpectActiveOverPage(10);
  desktop_.Picture("desktop_main_about");
  KeyTo("Return", 10);
  if (HasFatalFailure()) return;

  // Select Configuration from the start page: the program settings choice leads to its page.
  KeyTo("Up", kStartPage);
  if (HasFatalFailure()) return;
  desktop_.Key("o");
  ASSERT_TRUE(session_.WaitForActiveWindowNamed("^Select Configuration$"));
  ExpectActiveOverPage(kStartPage);
  desktop_.Key("a");
  desktop_.Picture("desktop_main_select_configuration");
  KeyTo("alt+o", 40);
  if (HasFatalFailure()) return;

  // Closing asks; Yes ends the program.
  desktop_.Key("alt+F4");
  ASSERT_TRUE(session_.WaitForActiveWindowNamed("^Chronoarchive$"));
  desktop_.Picture("desktop_main_quit_question");
  desktop_.Key("Return");
  EXPECT_EQ(WaitForChild(pid_, 120000), 0);
  pid_ = -1;
}

// On every group's page of the main window Tab walks the page's own controls and Shift+Tab walks
// them back: the page shown never changes. Each page is then left by a click on the next group's
// button, which leads from that page and no other (input is handled in the order it comes).
TEST_F(MainWindowDesktop, TabAndShiftTabStayOnEveryPage) {
  pid_ = session_.StartProgram({tree::kChronoarchive});
  ASSERT_GT(pid_, 0);
  ASSERT_TRUE(session_.WaitForActiveWindowNamed(PageTitle(kStartPage)));
  // More presses than any page has controls: the walk wraps around the page at least once.
  std::string tabs, backTabs;
  for (int i = 0; i < 30; ++i) {
    tabs += i ? " Tab" : "Tab";
    backTabs += i ? " shift+Tab" : "shift+Tab";
  }
  for (int group = 0; group < kGroupCount; ++group) {
    const int page = group * 10;
    SCOPED_TRACE("page " + std::to_string(page));
    if (group > 0) {
      ASSERT_TRUE(desktop_.Click(Active(), {50, SlotMiddle(group)}));
      ASSERT_TRUE(session_.WaitForActiveWindowNamed(PageTitle(page))) << desktop_.ActiveName();
    }
    ASSERT_TRUE(desktop_.Key(tabs));
    EXPECT_TRUE(session_.WaitForActiveWindowNamed(PageTitle(page), 0)) << desktop_.ActiveName();
    ASSERT_TRUE(desktop_.Key(backTabs));
    EXPECT_TRUE(session_.WaitForActiveWindowNamed(PageTitle(page), 0)) << desktop_.ActiveName();
  }
  ASSERT_TRUE(desktop_.Click(Active(), {50, SlotMiddle(0)}));
  ASSERT_TRUE(session_.WaitForActiveWindowNamed(PageTitle(kStartPage))) << desktop_.ActiveName();
}

// Help on a desktop without an opener for web pages (no xdg-open on the program's path): the
// Help button opens the program's own help window with the page's help.
TEST_F(MainWindowDesktop, HelpOpensTheProgramsOwnHelpWindowWithoutADesktopOpener) {
  pid_ = session_.StartProgram({tree::kChronoarchive}, {"PATH=" + dir_.path()});
  ASSERT_GT(pid_, 0);
  ASSERT_TRUE(session_.WaitForActiveWindowNamed(PageTitle(kStartPage)));
  desktop_.Key("alt+h");
  ASSERT_TRUE(session_.WaitForWindowNamed(ui_test::HelpWindowPattern(HelpPageForContext(CStartPage::kTemplate).str())));
  desktop_.Picture("desktop_main_help_window");
}

}  // namespace
