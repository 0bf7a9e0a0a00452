// scripts/try-windows as the README gives it to a newcomer, on an empty store in a folder of the
// user's choice: an ordinary user whose home lies in a folder it cannot write starts it on a
// desktop, closes the help of the first steps and then the main window as a person does, and the
// script ends with the window, leaves no program of the trial running and nothing outside its
// folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "shell_ui/page_numbers.h"
#include "support/drive_form.h"
#include "support/ordinary_user.h"
#include "support/spawn_child.h"
#include "support/tree_paths.h"
#include "support/wait_until.h"
#include "ui/browser_screen.h"
#include "ui/desktop_driver.h"
#include "ui/first_start_help.h"
#include "ui/window_titles.h"
#include "ui/user_desktop.h"
#include "ui/wizard_road.h"
#include "ui/xvfb_session.h"

namespace {

namespace fs = std::filesystem;
using ui_test::PageTitle;

// An ordinary user's desktop for the trial.
class TryWindowsDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string skip, error;
    if (!desk.Start(&skip, &error)) {
      if (!skip.empty()) GTEST_SKIP() << skip;
      FAIL() << error;
    }
  }

  ui_test::UserDesktop desk;
  const ui_test::XvfbSession& session = desk.session;
  OrdinaryUser& user = desk.user;
};

TEST_F(TryWindowsDesktop, AnEmptyStoreOpensAndClosesLeavingNothingBehind) {
  ui_test::DesktopDriver desktop(session, "desktop_try_windows");

  const std::string trial = user.InHome("trial");
  const pid_t script =
      user.Start({"bash", tree::Source("/scripts/try-windows"), trial}, {"BUILD_DIR=" + tree::Binary()});
  ASSERT_GT(script, 0);
  ASSERT_TRUE(session.WaitForActiveWindowNamed(PageTitle(kStartPage))) << desktop.ActiveName();
  ASSERT_TRUE(ui_test::CloseFirstStartHelp(session, PageTitle(kStartPage)));
  desktop.Picture("_start_page");
  const std::string store = trial + "/hkcu.db";
  const std::string programs = tree::Binary("/bin");
  // The window runs on the trial's store (without a job it starts no scheduler).
  EXPECT_FALSE(ProgramsOfStore(programs, store).empty());

  // Closing asks; Yes ends the program, and with it the script.
  ASSERT_TRUE(desktop.Key("alt+F4"));
  ASSERT_TRUE(session.WaitForActiveWindowNamed("^Chronoarchive$")) << desktop.ActiveName();
  ASSERT_TRUE(desktop.Key("Return"));
  EXPECT_EQ(WaitForChild(script), 0);
  EXPECT_TRUE(support::WaitUntil([&] { return ProgramsOfStore(programs, store).empty(); }));
  // Everything the trial wrote lies in its folder: the home holds that folder alone.
  std::vector<std::string> inHome;
  for (const auto& e : fs::directory_iterator(user.Home())) inHome.push_back(e.path().filename().string());
  EXPECT_EQ(inHome, std::vector<std::string>{"trial"});
  EXPECT_TRUE(fs::exists(trial + "/config/autostart/chronoarchive.desktop"));
}

using ui_test::BrowserScreen;

// The trial beside a Chronoarchive set up for real, whose job keeps its backups where the wizard
// proposes them for real (~/Chronoarchive/<source's name>). Twice, the second time on the store
// the first left: the wizard's proposals, every one taken, put the trial's job into the trial's
// folder (its backups folder at first, then beside the destination chosen last) without a word,
// and its first backup lands there; the real job's folder typed as a
// destination is named as holding another job's backups and, answered No, left alone. The real
// backups are the same byte for byte at the end.
TEST_F(TryWindowsDesktop, TheTrialKeepsItsBackupsInItsFolderAndNamesARealJobsBackups) {
  ui_test::DesktopDriver desktop(session, "desktop_try_windows_backups");
  auto write = [](const std::string& path, const std::string& content) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << content;
  };
  const std::string real = user.InHome("Chronoarchive");
  for (int round = 1; round <= 2; ++round) {
    const std::string name = "docs" + std::to_string(round);
    write(user.InHome(name + "/a.txt"), "alpha " + name);
    write(real + "/" + name + "/ChronarkData-26-1.dat", "2 Chronoarchive Database\r\n# <EOF>\r\n");
    write(real + "/" + name + "/2026-03-01/Chronoarchive.txt", "Chronoarchive-Run -- Processing Time: 2026-03-01 10:00\r\n");
    write(real + "/" + name + "/2026-03-01/a.txt", "the real backup of " + name);
  }
  for (int round = 1; round <= 2; ++round) write(user.InHome("pictures" + std::to_string(round) + "/p.txt"), "a picture");
  ASSERT_TRUE(user.HandOver());
  const std::map<std::string, std::string> realBackups = BrowserScreen::Files(real);
  const std::string trial = user.InHome("trial");
  // The trial's backup, run on its store as the scheduler would.
  const std::string runTrial = ". " + tree::Source("/scripts/lib/own-state.sh") + " && use_own_state " + trial +
                               " && exec " + tree::Binary("/bin/ChronoCopy") + " /V";

  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    const std::string name = "docs" + std::to_string(round);
    const auto picture = [&](const std::string& what) {
      std::string file = "_round" + std::to_string(round);
      for (char c : what) file += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      desktop.Picture(file);
    };
    const pid_t script =
        user.Start({"bash", tree::Source("/scripts/try-windows"), trial}, {"BUILD_DIR=" + tree::Binary()});
    ASSERT_GT(script, 0);
    ASSERT_TRUE(session.WaitForActiveWindowNamed(PageTitle(kStartPage))) << desktop.ActiveName();
    if (round == 1) {
      ASSERT_TRUE(ui_test::CloseFirstStartHelp(session, PageTitle(kStartPage)));
    }

    // Every proposal taken: no box on the way, and the backup lands in the trial's folder.
    ASSERT_TRUE(ui_test::TakeEveryWizardProposal(session, desktop, user.InHome(name), picture));
    std::string out;
    ASSERT_EQ(user.Run({"bash", "-c", runTrial}, &out), 0) << out;
    ASSERT_TRUE(desktop.WaitForActive("^Chronoarchive$", 60000)) << "no notice of the finished backup";
    ASSERT_TRUE(desktop.Key("Return"));
    ASSERT_TRUE(desktop.WaitUntilGone("^Chronoarchive$", 20000));
    // The first time in the folder the trial proposes; later beside the destination chosen last,
    // which lies in the trial's folder too.
    const std::string proposed = round == 1 ? trial + "/backups/" + name : trial + "/" + name;
    bool stored = false;
    for (const auto& [path, content] : BrowserScreen::Files(proposed)) {
      // Packed into a ZIP part (the proposed answer), or a plain copy.
      std::string extension = fs::path(path).extension().string();
      for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      stored = stored || (extension == ".zip" && content.find("a.txt") != std::string::npos) ||
               (fs::path(path).filename() == "a.txt" && content == "alpha " + name);
    }
    EXPECT_TRUE(stored) << "no backup of a.txt in " << proposed;

    // The real job's folder typed as the destination of a new job: named, and No keeps the page.
    ASSERT_TRUE(session.WaitForActiveWindowNamed(PageTitle(kStartPage))) << desktop.ActiveName();
    const auto typeTheRealFolder = [&]() -> ::testing::AssertionResult {
      if (!desktop.Key("ctrl+a") || !desktop.Type(DriveForm(real + "/" + name).str(), 5) || !desktop.Key("alt+n"))
        return ::testing::AssertionFailure() << "the destination was not typed";
      if (!session.WaitForActiveWindowNamed("^Chronoarchive$"))
        return ::testing::AssertionFailure() << "no question about the other job's backups, active: " << desktop.ActiveName();
      picture(" other backups question");
      if (!desktop.Key("Return")) return ::testing::AssertionFailure() << "Return was not typed";  // No
      if (!session.WaitForActiveWindowNamed(ui_test::WizardTitle("Destination Path")))
        return ::testing::AssertionFailure() << "No left the page, active: " << desktop.ActiveName();
      if (!desktop.Key("ctrl+a") || !desktop.Type(DriveForm(trial + "/mine" + std::to_string(round)).str(), 5))
        return ::testing::AssertionFailure() << "the trial's folder was not typed";
      return ::testing::AssertionSuccess();
    };
    ASSERT_TRUE(ui_test::TakeEveryWizardProposal(session, desktop, user.InHome("pictures" + std::to_string(round)), picture,
                                                 typeTheRealFolder));

    ASSERT_TRUE(desktop.Key("alt+F4"));
    ASSERT_TRUE(session.WaitForActiveWindowNamed("^Chronoarchive$")) << desktop.ActiveName();
    ASSERT_TRUE(desktop.Key("Return"));
    EXPECT_EQ(WaitForChild(script), 0);
    EXPECT_TRUE(BrowserScreen::Files(real) == realBackups) << "the real backups changed";
  }
  // Nothing of the trial outside its folder but what the user made.
  std::vector<std::string> inHome;
  for (const auto& e : fs::directory_iterator(user.Home())) inHome.push_back(e.path().filename().string());
  std::sort(inHome.begin(), inHome.end());
  EXPECT_EQ(inHome, (std::vector<std::string>{"Chronoarchive", "docs1", "docs2", "pictures1", "pictures2", "trial"}));
}

}  // namespace
