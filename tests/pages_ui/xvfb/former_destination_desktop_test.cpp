// A job's destination changed on the Paths page of the real program, as an ordinary user whose
// home lies in a folder it cannot write (support/ordinary_user.h) does it: the job list, Right
// into the job's settings, the destination field typed anew, OK, the program ended. Started
// again (Chronoarchive /B), the Backup-Browser still shows the backups at the former destination
// and Recover brings the job's folder back from them byte for byte; the next run of a second job
// whose source holds the former destinations stores none of their files. Twice, the second
// change from the state the first left, so two former destinations are kept. And a new job
// whose destination holds another parameter set's backups is asked about before it is stored.
#include <gtest/gtest.h>
#include <sys/time.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "interop/window_messages.h"
#include "settings/app_context.h"
#include "settings/job_configuration.h"
#include "settings/registry_access.h"
#include "settings/registry_keys.h"
#include "shell/registry_upgrade.h"
#include "shell_ui/page_numbers.h"
#include "support/drive_form.h"
#include "support/tree_paths.h"
#include "ui/browser_screen.h"
#include "ui/desktop_driver.h"
#include "ui/desktop_store.h"
#include "ui/user_desktop.h"
#include "ui/window_titles.h"

namespace {

namespace fs = std::filesystem;
using ui_test::BrowserScreen;
using ui_test::PageTitle;

// The job settings window's source and destination fields and OK button (layout 629), in its
// client area.
constexpr QPoint kSourceField{340, 130};
constexpr QPoint kDestinationField{340, 190};
constexpr QPoint kOkButton{343, 465};

class FormerDestinationDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string skip, error;
    if (!desk_.Start(&skip, &error)) {
      if (!skip.empty()) GTEST_SKIP() << skip;
      FAIL() << error;
    }
    if (!fs::exists(tree::kChronoCopy)) GTEST_SKIP() << "ChronoCopy is not built";
    WriteRegistryInt(HKEY_LOCAL_MACHINE, "Software\\Talvo\\Chronoarchive\\Settings\\LastProgramVersion", kProgramVersion);
    App().parSet = 0;
    ui_test::DesktopStore::WriteRunSettings();
    // Written over the years, as a home's files are (2019, 2024, 2026).
    const std::map<std::string, std::pair<std::string, time_t>> files{{"docs/a.txt", {"alpha", 1552219200}},
                                                                       {"docs/sub/b.txt", {"beta", 1715947200}},
                                                                       {"store/note.txt", {"a note", 1772366400}}};
    for (const auto& [file, written] : files) {
      fs::create_directories(fs::path(user_.InHome(file)).parent_path());
      std::ofstream(user_.InHome(file)) << written.first;
      struct timeval times[2] = {{written.second, 0}, {written.second, 0}};
      ::utimes(user_.InHome(file).c_str(), times);
    }
    // The job whose destination moves, and a job whose source holds its destinations.
    Job(0, "Docs", user_.InHome("docs"), user_.InHome("store/first"));
    Job(1, "Store", user_.InHome("store"), user_.InHome("store-backup"));
  }
  static void Job(int n, const char* name, const std::string& source, const std::string& dest) {
    const std::string key = MakePathName(n).str();
    WriteAppProfileString(key.c_str(), "SourcePath", (DriveForm(source).str() + "\\").c_str(), FALSE);
    WriteAppProfileString(key.c_str(), "DestPath", DriveForm(dest).str().c_str(), FALSE);
    WriteAppProfileString(key.c_str(), "Bezeichnung", name, FALSE);
    WriteAppProfileInt(key.c_str(), "Flags", 0, FALSE);
  }
  // The copy program, run by the same user; once the display program runs (the configuration
  // program started it), the user answers its notice of the finished backups.
  void RunCopy(bool notice) {
    std::string out;
    ASSERT_EQ(user_.Run({tree::kChronoCopy, "/V"}, &out), 0) << out;
    if (notice) {
      ASSERT_TRUE(desktop_.WaitForActive("^Chronoarchive$", 60000)) << "no notice of the finished backups";
      ASSERT_TRUE(desktop_.Key("Return"));
      ASSERT_TRUE(desktop_.WaitUntilGone("^Chronoarchive$", 20000));
    }
    // The copy run's notice for the display program is not this road's matter.
    DeleteRegistryKeyTree(HKEY_CURRENT_USER, "Software\\Talvo\\Chronoarchive\\Display");
  }
  // Ends the program as a person does: Alt+F4 on its window, Yes to the question.
  void Quit(pid_t program, const std::string& window) {
    ASSERT_TRUE(session_.WaitForActiveWindowNamed(window)) << desktop_.ActiveName();
    ASSERT_TRUE(desktop_.Key("alt+F4"));
    if (session_.WaitForActiveWindowNamed("^Chronoarchive$", 5000)) {
      desktop_.Picture("_quit_question");
      ASSERT_TRUE(desktop_.Key("Return"));
    }
    EXPECT_EQ(WaitForChild(program, 120000), 0);
  }

  ui_test::UserDesktop desk_;
  const ui_test::XvfbSession& session_ = desk_.session;
  OrdinaryUser& user_ = desk_.user;
  ui_test::DesktopDriver desktop_{session_, "desktop_former_destination"};
  BrowserScreen browser_{desktop_};
};

TEST_F(FormerDestinationDesktop, AChangedDestinationIsBrowsedAfterARestartAndNeverBackedUp) {
  ASSERT_TRUE(user_.HandOver());
  ASSERT_NO_FATAL_FAILURE(RunCopy(false));
  const std::map<std::string, std::string> docs = BrowserScreen::Files(user_.InHome("docs"));
  const char* const moves[] = {"store/second", "store/third"};
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    const std::string name = "_round" + std::to_string(round);
    // The job list, Right into the first job's settings, the destination typed anew, OK.
    const pid_t program = user_.Start({tree::kChronoarchive});
    ASSERT_GT(program, 0);
    // The first time on the start page, later on the job list it was left on.
    if (round == 1) {
      ASSERT_TRUE(session_.WaitForActiveWindowNamed(PageTitle(kStartPage))) << desktop_.ActiveName();
      ASSERT_TRUE(desktop_.Key("Down"));
    }
    ASSERT_TRUE(session_.WaitForActiveWindowNamed(PageTitle(10))) << desktop_.ActiveName();
    ASSERT_TRUE(desktop_.Key("Right"));
    const std::optional<unsigned long> job =
        session_.WaitForActiveWindowNamed(ui_test::Exactly(GetConfigWindowTitle(App().parSet, 0)));
    ASSERT_TRUE(job) << desktop_.ActiveName();
    ASSERT_TRUE(desktop_.TypeInto(*job, kDestinationField, user_.InHome(moves[round - 1])));
    desktop_.Picture(name + "_changed");
    ASSERT_TRUE(desktop_.Click(*job, kOkButton));
    ASSERT_NO_FATAL_FAILURE(Quit(program, PageTitle(10)));
    const std::string stored = GetAppRegistryString("Path000", "DestPath", "").str();
    EXPECT_EQ(stored.substr(stored.size() - std::string(moves[round - 1]).size()),
              std::string(moves[round - 1]).replace(5, 1, "\\"));

    // Started again: the browser shows the job's folder from the former destination's backups.
    const pid_t again = user_.Start({tree::kChronoarchive, "/B"});
    ASSERT_GT(again, 0);
    const std::optional<unsigned long> browser = desktop_.WaitForWindow(BrowserScreen::kBrowserTitle, 20000);
    ASSERT_TRUE(browser) << desktop_.ActiveName();
    ASSERT_TRUE(browser_.OpenFirstSourceFolder(*browser, name + "_no_folder", name + "_tree"));
    ASSERT_TRUE(browser_.ChooseRow(*browser, BrowserScreen::DateRow(0), name + "_date"));
    const fs::path restored = user_.InHome("restored" + std::to_string(round));
    fs::create_directories(restored);
    ASSERT_TRUE(user_.HandOver());
    ASSERT_NO_FATAL_FAILURE(browser_.RecoverAndWaitForTheEnd(restored, name + "_settings", name + "_recovered"));
    std::map<std::string, std::string> back;
    for (const auto& [path, content] : BrowserScreen::Files(restored)) {
      const size_t at = ("/" + path).rfind("/docs/");
      back[at == std::string::npos ? path : path.substr(at + 5)] = content;
    }
    EXPECT_TRUE(back == docs) << "the restored folder differs from the source's";
    ASSERT_TRUE(desktop_.Key("Return"));
    ASSERT_NO_FATAL_FAILURE(Quit(again, BrowserScreen::kBrowserTitle));

    // The next run: the job backs up into its new destination, and the job whose source holds
    // the former ones stores nothing of them.
    ASSERT_NO_FATAL_FAILURE(RunCopy(true));
    EXPECT_FALSE(BrowserScreen::Files(user_.InHome(moves[round - 1])).empty());
    for (const auto& [path, content] : BrowserScreen::Files(user_.InHome("store-backup"))) {
      for (const char* held : {"first/", "second/", "third/", "a.txt", "b.txt"})
        EXPECT_EQ(path.find(held), std::string::npos) << path;
    }
    // The store's own file is backed up as ever.
    bool note = false;
    for (const auto& [path, content] : BrowserScreen::Files(user_.InHome("store-backup")))
      note = note || (fs::path(path).filename() == "note.txt" && content == "a note");
    EXPECT_TRUE(note) << "the store's own file was not backed up";
  }
}

// A new job made in the job settings window (N on the job list) whose destination holds backups
// of another parameter set: OK names them and asks; No keeps the window and stores nothing, Yes
// stores the job. Twice, the second from the state the first left.
TEST_F(FormerDestinationDesktop, ANewJobsDestinationWithOtherBackupsIsTakenOnlyOnYes) {
  // Two folders of another parameter set's jobs, one for each new job.
  const auto foreign = [&](int round) { return user_.InHome("other-set" + std::to_string(round)); };
  for (int round = 1; round <= 2; ++round) {
    for (const auto& [file, content] : std::map<std::string, std::string>{
             {"ChronarkData-26-1.dat", "2 Chronoarchive Database\r\n# <EOF>\r\n"},
             {"2026-03-01/Chronoarchive.txt", "Chronoarchive-Run -- Processing Time: 2026-03-01 10:00\r\n"},
             {"2026-03-01/x.txt", "another set's backup"}}) {
      fs::create_directories(fs::path(foreign(round) + "/" + file).parent_path());
      std::ofstream(foreign(round) + "/" + file) << content;
    }
    fs::create_directories(user_.InHome("new" + std::to_string(round)));
  }
  SetDialogHidden(18);  // the user let the question about deletion settings go long ago
  ASSERT_TRUE(user_.HandOver());
  const std::map<std::string, std::string> before = BrowserScreen::Files(foreign(1));
  const pid_t program = user_.Start({tree::kChronoarchive});
  ASSERT_GT(program, 0);
  ASSERT_TRUE(session_.WaitForActiveWindowNamed(PageTitle(kStartPage))) << desktop_.ActiveName();
  ASSERT_TRUE(desktop_.Key("Down"));
  const std::string jobWindow = ui_test::Exactly(GetConfigWindowTitle(App().parSet, 0));
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    const std::string name = "_new_round" + std::to_string(round);
    ASSERT_TRUE(session_.WaitForActiveWindowNamed(PageTitle(10))) << desktop_.ActiveName();
    ASSERT_TRUE(desktop_.Key("n"));
    const std::optional<unsigned long> job = session_.WaitForActiveWindowNamed(jobWindow);
    ASSERT_TRUE(job) << desktop_.ActiveName();
    ASSERT_TRUE(desktop_.TypeInto(*job, kSourceField, user_.InHome("new" + std::to_string(round))));
    ASSERT_TRUE(desktop_.TypeInto(*job, kDestinationField, foreign(round)));
    for (const char* answer : {"n", "y"}) {
      ASSERT_TRUE(desktop_.Click(*job, kOkButton));
      ASSERT_TRUE(session_.WaitForActiveWindowNamed("^Chronoarchive$")) << "no question, active: " << desktop_.ActiveName();
      desktop_.Picture(name + "_question_" + answer);
      ASSERT_TRUE(desktop_.Key(answer));
      if (std::string(answer) == "n") {
        ASSERT_TRUE(session_.WaitForActiveWindowNamed(jobWindow)) << "No closed the window";
        JobConfig().LoadParSets();
        EXPECT_EQ(JobConfig().GetJobCount(), round + 1) << "No stored the job";
      }
    }
    ASSERT_TRUE(session_.WaitForActiveWindowNamed(PageTitle(10))) << desktop_.ActiveName();
    ASSERT_TRUE(ui_test::WaitFor([&] {
      JobConfig().LoadParSets();
      return JobConfig().GetJobCount() == round + 2;
    })) << "Yes did not store the job";
  }
  ASSERT_NO_FATAL_FAILURE(Quit(program, PageTitle(10)));
  for (int round = 1; round <= 2; ++round) EXPECT_TRUE(BrowserScreen::Files(foreign(round)) == before) << round;
}

}  // namespace
