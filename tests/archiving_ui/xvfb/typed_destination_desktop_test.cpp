// A folder typed on the Archive Media page and started at once, on a desktop (Xvfb with openbox),
// as an ordinary user whose home lies in a folder it cannot write (support/ordinary_user.h): the
// real copy program backs up a job of the user's, and in the real Chronoarchive A opens the
// archiving group, "Archive today's backups too" is ticked, the second tab shows the Archive
// Media page, a new folder is typed into the Directory field, Tab, and the page's Start (Alt+T)
// and OK on the External Media dialog run the archiving; the result log comes up in the viewer.
// Three times in a row from the state the last left, each time into a folder of its own, the
// third started on the first tab after the edit. Each run writes into the folder typed just
// before, and none into the folder of the run before.
#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>

#include "fileio/program_paths.h"
#include "interop/window_messages.h"
#include "settings/app_context.h"
#include "settings/registry_access.h"
#include "settings/registry_keys.h"
#include "shell/registry_upgrade.h"
#include "shell_ui/page_numbers.h"
#include "support/drive_form.h"
#include "support/tree_paths.h"
#include "ui/desktop_driver.h"
#include "ui/user_desktop.h"
#include "ui/window_titles.h"

namespace {

namespace fs = std::filesystem;
using ui_test::Exactly;
using ui_test::PageTitle;

// The group's tabs (client coordinates of the page): first, second.
const int kGroupTabX[] = {287, 401};
constexpr int kGroupTabY = 31;
// Client coordinates of the controls (their layout rows' centres).
constexpr QPoint kTodayBox{330, 365};
constexpr QPoint kDirectoryField{478, 142};

class TypedDestinationDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string skip, error;
    if (!desk_.Start(&skip, &error)) {
      if (!skip.empty()) GTEST_SKIP() << skip;
      FAIL() << error;
    }
    if (!fs::exists(tree::kChronoCopy)) GTEST_SKIP() << "ChronoCopy is not built";
    WriteRegistryInt(HKEY_LOCAL_MACHINE, "Software\\Talvo\\Chronoarchive\\Settings\\LastProgramVersion", kProgramVersion);
    App().profileName = "Chronoarchive";
    App().parSet = 0;
    WriteAppProfileInt("Settings", "RunRetryDelay", 0, FALSE);
    WriteAppProfileInt("Settings", "RunRetryCount", 0, FALSE);
    const std::string source = user_.InHome("letters");
    fs::create_directories(source + "/old");
    std::ofstream(source + "/a.txt") << "alpha";
    std::ofstream(source + "/old/b.txt") << "beta";
    WriteAppProfileString(MakePathName(0).str().c_str(), "SourcePath", (DriveForm(source).str() + "\\").c_str(), FALSE);
    WriteAppProfileString(MakePathName(0).str().c_str(), "DestPath", (DriveForm(user_.InHome("backup")).str() + "\\").c_str(),
                          FALSE);
    WriteAppProfileString(MakePathName(0).str().c_str(), "Bezeichnung", "Letters", FALSE);
    WriteAppProfileInt(MakePathName(0).str().c_str(), "Flags", 0, FALSE);
    // The user takes every day each time (archived days too) and switched the question whether
    // to off earlier; the destination stored is the program's default one.
    WriteAppProfileInt("Settings", "GenFlags", 0x800, FALSE);
    WriteAppProfileInt("Settings", "HideDialogs", 1 << 22, FALSE);
  }
  int RunCopy() {
    std::string out;
    const int rc = user_.Run({tree::kChronoCopy, "/V"}, &out);
    if (rc != 0) ADD_FAILURE() << "ChronoCopy /V ended with " << rc << ": " << out;
    return rc;
  }
  unsigned long Window(const std::string& pattern) {
    const std::optional<unsigned long> w = desktop_.WaitForWindow(pattern);
    EXPECT_TRUE(w) << pattern << ", active: " << desktop_.ActiveName();
    return w ? *w : 0;
  }
  // Clicks a tab of the group and waits for its page.
  void Tab(int tab, int page) {
    ASSERT_TRUE(desktop_.Click(Window(PageTitle(current_)), {kGroupTabX[tab], kGroupTabY}));
    ASSERT_TRUE(session_.WaitForActiveWindowNamed(PageTitle(page))) << page << ", active: " << desktop_.ActiveName();
    current_ = page;
  }
  // The files archived below `folder` (the job's folder, its day, the files).
  static std::set<std::string> Archived(const std::string& folder) {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(folder, ec))
      if (e.is_regular_file()) names.insert(e.path().filename().string());
    return names;
  }
  // Start on the page shown (Alt+T), the medium named with OK, a box on the way answered with its
  // default button; the result log comes up in the viewer, which is closed again.
  void StartAndWaitForTheResult(const std::string& picture) {
    ASSERT_TRUE(desktop_.Key("alt+t"));
    const std::string viewer = Exactly(GetViewerWindowTitle(GetArchiveLogPath(), 0));
    for (int step = 0;; ++step) {
      ASSERT_LT(step, 10) << "no result log, active: " << desktop_.ActiveName();
      const std::optional<unsigned long> shown =
          session_.WaitForActiveWindowNamed("^(Chronoarchive|External Media)$|" + viewer);
      ASSERT_TRUE(shown) << "active: " << desktop_.ActiveName();
      const std::string name = session_.WindowName(*shown);
      if (name == "External Media") {
        desktop_.Picture(picture + "_medium");
        ASSERT_TRUE(desktop_.KeyUntil("^External Media$", "alt+o",
                                      [this] { return session_.WindowsNamed("^External Media$").empty(); }));
      } else if (name == "Chronoarchive") {
        desktop_.Picture(picture + "_box_" + std::to_string(step));
        ASSERT_TRUE(desktop_.KeyUntil("^Chronoarchive$", "Return",
                                      [this, shown] { return session_.WindowName(*shown) != "Chronoarchive" ||
                                                             !desktop_.Geometry(*shown).isValid(); }));
      } else {
        break;
      }
    }
    desktop_.Picture(picture + "_result_log");
    ASSERT_TRUE(desktop_.CloseWindow(viewer));
    ASSERT_TRUE(session_.WaitForActiveWindowNamed(PageTitle(current_))) << desktop_.ActiveName();
  }

  ui_test::UserDesktop desk_;
  const ui_test::XvfbSession& session_ = desk_.session;
  OrdinaryUser& user_ = desk_.user;
  ui_test::DesktopDriver desktop_{session_, "typed_destination_desktop_"};
  int current_ = 30;
};

TEST_F(TypedDestinationDesktop, EachStartArchivesIntoTheFolderTypedJustBefore) {
  ASSERT_TRUE(user_.HandOver());
  ASSERT_EQ(RunCopy(), 0);
  const pid_t program = user_.Start({tree::kChronoarchive});
  ASSERT_GT(program, 0);
  const std::string main = Exactly(GetConfigWindowTitle(0, 0));
  ASSERT_TRUE(session_.WaitForActiveWindowNamed(main));
  ASSERT_TRUE(desktop_.KeyUntil(main, "a", [this] { return !session_.WindowsNamed(PageTitle(30)).empty(); }));
  ASSERT_TRUE(session_.WaitForActiveWindowNamed(PageTitle(30)));
  // Today's backup goes too.
  ASSERT_TRUE(desktop_.ClickUntil(Window(PageTitle(30)), kTodayBox,
                                  [] { return (GetParSetRegistryInt(0, "Settings", "GenFlags", 0) & 0x8000) != 0; }));
  Tab(1, 31);
  if (HasFatalFailure()) return;

  const std::string folders[] = {user_.InHome("archive one"), user_.InHome("archive two"), user_.InHome("archive three")};
  for (int pass = 0; pass < 3; ++pass) {
    SCOPED_TRACE(folders[pass]);
    const std::string picture = "pass" + std::to_string(pass + 1);
    if (current_ != 31) Tab(1, 31);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(desktop_.TypeInto(Window(PageTitle(31)), kDirectoryField, folders[pass], 12));
    ASSERT_TRUE(desktop_.Key("Tab"));
    desktop_.Picture(picture + "_typed");
    // The third start is the first tab's, after the edit here.
    if (pass == 2) Tab(0, 30);
    if (HasFatalFailure()) return;
    const std::set<std::string> before = pass > 0 ? Archived(folders[pass - 1]) : std::set<std::string>();
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForTheResult(picture));
    const std::set<std::string> archived = Archived(folders[pass]);
    EXPECT_TRUE(archived.count("a.txt") && archived.count("b.txt")) << "not archived into the folder typed: "
                                                                    << testing::PrintToString(archived);
    // The folder of the run before got nothing more.
    if (pass > 0) {
      EXPECT_EQ(Archived(folders[pass - 1]), before);
    }
    // Stored in the user's drive form, where the home is C:.
    const std::string stored = GetParSetRegistryString(0, "Settings", "ArchPath", "").str();
    const std::string name = fs::path(folders[pass]).filename().string();
    EXPECT_EQ(stored, "C:\\" + name);
  }
  // The default folder stored when the page first opened was never written into.
  EXPECT_FALSE(fs::exists(user_.InHome("CX_Arch")));
}

}  // namespace
