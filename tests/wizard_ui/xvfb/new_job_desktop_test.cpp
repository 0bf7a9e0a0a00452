// The new-job wizard on a desktop (Xvfb with openbox), as a newcomer meets it: the real
// Chronoarchive run by an ordinary user whose home lies in a folder it cannot write
// (support/ordinary_user.h), N on the start page, a source and a destination folder typed, ZIP
// off, retention left to the system, no timed start and no run now; Finish puts the job in the
// job list and the real copy program, run by the same user, backs it up. Every step waits for the
// title of the page it leads to.
#include <gtest/gtest.h>
#include <sys/time.h>
#include <unistd.h>

#include <QImage>

#include <string>
#include <vector>
#include <filesystem>
#include <cctype>
#include <algorithm>
#include <cstdlib>
#include <optional>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "base/string_lists.h"
#include "interop/window_messages.h"
#include "platform/process/process.h"
#include "settings/app_context.h"
#include "settings/job_configuration.h"
#include "settings/registry_access.h"
#include "shell/config_program_start.h"
#include "shell/registry_upgrade.h"
#include "shell_ui/job_tab_row.h"
#include "shell_ui/page_numbers.h"
#include "support/drive_form.h"
#include "support/ordinary_user.h"
#include "support/run_tool.h"
#include "support/spawn_child.h"
#include "support/temp_dir.h"
#include "support/tree_paths.h"
#include "ui/browser_screen.h"
#include "ui/desktop_driver.h"
#include "ui/first_start_help.h"
#include "ui/user_desktop.h"
#include "ui/window_titles.h"
#include "ui/wizard_road.h"
#include "ui/xvfb_session.h"

namespace {

namespace fs = std::filesystem;
using ui_test::XvfbSession;

using ui_test::PageTitle;

using ui_test::WizardTitle;

class NewJobDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string skip, error;
    if (!desk_.Start(&skip, &error)) {
      if (!skip.empty()) GTEST_SKIP() << skip;
      FAIL() << error;
    }
    // The machine's store as the installation left it (the user may only read it); this test reads
    // the user's stores.
    WriteRegistryInt(HKEY_LOCAL_MACHINE, "Software\\Talvo\\Chronoarchive\\Settings\\LastProgramVersion", kProgramVersion);
    App().parSet = 0;
    // The folder names carry the letters of the main window's Close and Help buttons: typed into a
    // wizard page they are the page's, never the start page's hot keys underneath.
    folder_ = user_.Home();
    fs::create_directories(folder_ + "/source-check");
    std::ofstream(folder_ + "/source-check/a.txt") << "alpha";
  }
  // The user's program; the fixture ends it (and its companions) at the end.
  void Start() {
    pid_ = user_.Start({tree::kChronoarchive});
    ASSERT_GT(pid_, 0);
  }
  // The first backup: the copy program, run by the same user.
  int RunCopy() {
    std::string out;
    const int rc = user_.Run({tree::kChronoCopy, "/V"}, &out);
    if (rc != 0)
      ADD_FAILURE() << "ChronoCopy /V ended with " << rc << ": " << out << "\nits messages:\n"
                    << TempDir::ReadFile(user_.InHome(".local/state/talvo/Chronoarchive/CX_CopyMessages.txt"))
                    << "\nits log:\n" << TempDir::ReadFile(user_.InHome(".local/state/talvo/Chronoarchive/ChronoarchiveCopy.Log"));
    return rc;
  }
  void Key(const std::string& key) { ASSERT_TRUE(desktop_.Key(key)); }
  // Every proposal taken through the wizard (tests/ui/wizard_road.h).
  void TakeEveryProposal(const std::string& source) {
    ASSERT_TRUE(ui_test::TakeEveryWizardProposal(session_, desktop_, source, [&](const std::string& what) { Picture(what); }));
  }
  // A newcomer's start: the program on an empty store, the first-start help closed, every
  // proposal of the wizard taken; the home job is then the store's only job.
  void MakeHomeJob() {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(session_.WaitForActiveWindowNamed(PageTitle(kStartPage)));
    ASSERT_TRUE(ui_test::CloseFirstStartHelp(session_, PageTitle(kStartPage)));
    ASSERT_NO_FATAL_FAILURE(TakeEveryProposal(""));
    ASSERT_TRUE(ui_test::WaitFor([] {
      JobConfig().LoadParSets();
      return JobConfig().GetJobCount() == 1;
    }));
  }
  // Every ZIP part below `folder`, each with the names of its entries.
  static std::map<std::string, std::vector<std::string>> PartEntries(const fs::path& folder) {
    std::map<std::string, std::vector<std::string>> parts;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(folder, ec)) {
      std::string extension = e.path().extension().string();
      for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (!e.is_regular_file() || extension != ".zip") continue;
      std::string out;
      EXPECT_EQ(RunTool({"unzip", "-Z1", e.path().string()}, "", &out), 0) << e.path() << ": " << out;
      std::vector<std::string>& names = parts[e.path().string()];
      for (size_t start = 0; start < out.size();) {
        size_t end = out.find('\n', start);
        if (end == std::string::npos) end = out.size();
        if (end > start) names.push_back(out.substr(start, end - start));
        start = end + 1;
      }
    }
    return parts;
  }
  // A picture of the screen named after `what`, letters and digits kept.
  void Picture(const std::string& what) {
    std::string name = "desktop_wizard";
    for (char c : what) name += std::isalnum(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(c)) : '_';
    desktop_.Picture(name);
  }

  ui_test::UserDesktop desk_;
  const XvfbSession& session_ = desk_.session;
  OrdinaryUser& user_ = desk_.user;
  std::string folder_;
  ui_test::DesktopDriver desktop_{session_};
  ui_test::BrowserScreen browser_{desktop_};
  pid_t pid_ = -1;
};

TEST_F(NewJobDesktop, KeysThroughTheWizardMakeAJobTheCopyProgramBacksUp) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_TRUE(session_.WaitForActiveWindowNamed(PageTitle(kStartPage)));
  ASSERT_TRUE(ui_test::CloseFirstStartHelp(session_, PageTitle(kStartPage)));
  Picture(" start page");
  Key("n");

  // Each page by its title: the keys the user presses there and the text typed after them,
  // then Alt+N (Next).
  const struct {
    const char* heading;
    std::string keys;
    std::string text;
  } road[] = {
      {"Source Path", "ctrl+a", DriveForm(folder_ + "/source-check").str()},
      {"Subdirectories", "", ""},
      {"Destination Path", "ctrl+a", DriveForm(folder_ + "/archive-hold").str()},
      {"Exclude?", "", ""},
      {"Initial Copy", "", ""},
      {"Compress?", "Down", ""},  // No
      {"Detailed Configuration?", "Down", ""},  // No: the system sets retention itself
      {"Time Horizon", "", ""},
      {"Archive it?", "", ""},
      {"Additional Input", "", ""},
      {"Switched off at night", "", ""},
      {"In the morning", "Down Down Down Down", ""},  // No automatic backup runs
  };
  for (const auto& page : road) {
    SCOPED_TRACE(page.heading);
    ASSERT_TRUE(session_.WaitForActiveWindowNamed(WizardTitle(page.heading)));
    ASSERT_TRUE(page.keys.empty() || desktop_.Key(page.keys));
    ASSERT_TRUE(page.text.empty() || desktop_.Type(page.text, 5));
    Picture(std::string(" ") + page.heading);
    Key("alt+n");
  }
  ASSERT_TRUE(session_.WaitForActiveWindowNamed("^Chronoarchive$", 15000)) << desktop_.ActiveName();
  // The caution that no run starts by itself any more: Yes.
  Picture(" no runs box");
  Key("Return");
  ASSERT_TRUE(session_.WaitForActiveWindowNamed(WizardTitle("Repeat"))) << desktop_.ActiveName();
  Picture(" repeat");
  Key("alt+n");
  // The last page without an immediate start (No is preselected), then Finish.
  ASSERT_TRUE(session_.WaitForActiveWindowNamed(WizardTitle("Immediate Start"), 15000)) << desktop_.ActiveName();
  Picture(" immediate start");
  Key("alt+f");
  ASSERT_TRUE(session_.WaitForActiveWindowNamed(PageTitle(kStartPage)));
  EXPECT_TRUE(session_.WindowsNamed("^New Backup Job").empty());

  // The new job in the job list.
  ASSERT_TRUE(ui_test::WaitFor([] {
    JobConfig().LoadParSets();
    return JobConfig().GetJobCount() == 1;
  }));
  const SourcePathRecord job = *JobConfig().JobCopy(0);
  EXPECT_EQ(job.SourcePath.str(), DriveForm(folder_ + "/source-check").str());
  EXPECT_EQ(job.DestPath.str(), DriveForm(folder_ + "/archive-hold").str());
  EXPECT_EQ(job.ZipPacking, 0);
  EXPECT_EQ(job.SimpleMode, 1);  // retention set by the system
  Key("Down");
  ASSERT_TRUE(session_.WaitForActiveWindowNamed(PageTitle(10)));
  Picture(" job list");

  // The copy program backs the job up into the destination.
  ASSERT_EQ(RunCopy(), 0);
  bool found = false;
  for (const auto& e : fs::recursive_directory_iterator(folder_ + "/archive-hold"))
    found = found || (e.is_regular_file() && e.path().filename() == "a.txt" && TempDir::ReadFile(e.path().string()) == "alpha");
  EXPECT_TRUE(found);
}

// A newcomer's first job: on an empty store every page's proposed answer taken with Next, up to
// Finish. The proposed source is the home folder; the user cannot write the folder that holds it,
// so the proposed destination lies in the home, named after it, and the job leaves it out of its
// scan: no message box on the way, and the first backup of the home folder lands there without
// backing up itself. The same user then opens the Backup-Browser from the start page and brings
// the home folder back as of that backup into a folder of its own.
TEST_F(NewJobDesktop, EveryProposedAnswerMakesAJobWhoseFirstBackupRuns) {
  std::ofstream(user_.InHome("a.txt")) << "alpha";
  ASSERT_NO_FATAL_FAILURE(MakeHomeJob());

  const SourcePathRecord job = *JobConfig().JobCopy(0);
  EXPECT_EQ(job.SourcePath.str(), "C:\\");  // the home folder
  EXPECT_EQ(job.DestPath.str(), "C:\\Chronoarchive\\" + user_.Name());

  // The first backup: the copy program backs the home folder up into the destination in it. The
  // display program tells the user that the backups are finished; the user answers OK.
  ASSERT_EQ(RunCopy(), 0);
  ASSERT_TRUE(desktop_.WaitForActive("^Chronoarchive$", 60000)) << "no notice of the finished backup, active: "
                                                                  << desktop_.ActiveName();
  Picture(" backups finished");
  Key("Return");
  ASSERT_TRUE(desktop_.WaitUntilGone("^Chronoarchive$", 20000));
  const fs::path destination = user_.InHome("Chronoarchive/" + user_.Name());
  EXPECT_TRUE(ui_test::WaitFor([&] {
    std::error_code ec;
    if (!fs::is_directory(destination, ec)) return false;
    for (const auto& e : fs::recursive_directory_iterator(destination, ec)) {
      if (!e.is_regular_file()) continue;
      // Packed into a ZIP archive (the proposed answer), or a plain copy.
      std::string extension = e.path().extension().string();
      for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (extension == ".zip" && TempDir::ReadFile(e.path().string()).find("a.txt") != std::string::npos) return true;
      if (e.path().filename() == "a.txt" && TempDir::ReadFile(e.path().string()) == "alpha") return true;
    }
    return false;
  })) << "no backup of a.txt below " << destination;
  // The backups are not backed up again, and nothing was written beside the home.
  for (const auto& e : fs::recursive_directory_iterator(destination))
    EXPECT_EQ(e.path().string().find("/Chronoarchive/" + user_.Name(), destination.string().size()), std::string::npos)
        << e.path();
  EXPECT_EQ(std::distance(fs::directory_iterator(user_.Root() + "/home"), fs::directory_iterator()), 1);

  // The restore: the start page's Backup-Browser button, the home folder (the job's source) opened
  // in the tree, its backup date chosen, and Recover brings the folder as of that date back into a
  // folder of the user's.
  const std::optional<unsigned long> main = session_.WaitForActiveWindowNamed(PageTitle(kStartPage));
  ASSERT_TRUE(main) << desktop_.ActiveName();
  const fs::path restored = user_.InHome("restored");
  fs::create_directories(restored);
  ASSERT_TRUE(user_.HandOver());
  ASSERT_TRUE(desktop_.Click(*main, {47, 431}));  // Backup-Browser
  const std::optional<unsigned long> browser = desktop_.WaitForWindow(ui_test::BrowserScreen::kBrowserTitle, 20000);
  ASSERT_TRUE(browser) << desktop_.ActiveName();
  ASSERT_TRUE(browser_.OpenFirstSourceFolder(*browser, "desktop_wizard_browser_no_folder", "desktop_wizard_browser"));
  ASSERT_TRUE(browser_.WaitForBrowserActive(*browser)) << "the browser's scan did not end";
  ASSERT_TRUE(browser_.ChooseRow(*browser, ui_test::BrowserScreen::DateRow(0), "desktop_wizard_browser_date"));
  ASSERT_NO_FATAL_FAILURE(browser_.RecoverAndWaitForTheEnd(restored, "desktop_wizard_recovery", "desktop_wizard_recovered"));
  // The home's files as they were backed up, in the same places below the target; the backups
  // themselves were never part of the home's backup, and nothing was written beside the home.
  const std::map<std::string, std::string> files = ui_test::BrowserScreen::Files(restored);
  for (const char* name : {"a.txt", "source-check/a.txt"}) {
    const auto file = files.find(name);
    ASSERT_NE(file, files.end()) << name << " did not come back";
    EXPECT_EQ(file->second, TempDir::ReadFile(user_.InHome(name))) << name;
  }
  for (const auto& [name, content] : files) EXPECT_NE(name.rfind("Chronoarchive/", 0), 0u) << name;
  EXPECT_EQ(std::distance(fs::directory_iterator(user_.Root() + "/home"), fs::directory_iterator()), 1);
  Key("Return");
  ASSERT_TRUE(session_.WaitForActiveWindowNamed(ui_test::BrowserScreen::kBrowserTitle));
}

// Two jobs by the wizard in one session, every proposal taken both times: the home folder first,
// then the user's Documents below it. The second job's proposed destination lies in the home,
// below the first job's "Chronoarchive"; over three backups by the real copy program no ZIP part
// of either job holds anything of a backup folder (another job's parts, database or control
// file), and the home job leaves out the caches and the trash. Each part is read with unzip.
TEST_F(NewJobDesktop, TwoWizardJobsNeverBackUpEachOthersBackups) {
  if (!HasTool("unzip")) GTEST_SKIP() << "Info-ZIP unzip is not installed";
  const std::vector<std::string> files = {"a.txt", "Documents/d.txt"};
  for (const std::string& f : files) {
    fs::create_directories(fs::path(user_.InHome(f)).parent_path());
    std::ofstream(user_.InHome(f)) << "first " << f;
  }
  for (const char* f : {".cache/thumbnails/large/t.png", ".local/share/Trash/files/old.txt"}) {
    fs::create_directories(fs::path(user_.InHome(f)).parent_path());
    std::ofstream(user_.InHome(f)) << f;
  }
  ASSERT_NO_FATAL_FAILURE(MakeHomeJob());
  // The second road, beside the first job.
  ASSERT_NO_FATAL_FAILURE(TakeEveryProposal(user_.InHome("Documents")));
  ASSERT_TRUE(ui_test::WaitFor([] {
    JobConfig().LoadParSets();
    return JobConfig().GetJobCount() == 2;
  }));
  const SourcePathRecord home = *JobConfig().JobCopy(0), documents = *JobConfig().JobCopy(1);
  EXPECT_EQ(home.SourcePath.str(), "C:\\");
  EXPECT_EQ(home.DestPath.str(), "C:\\Chronoarchive\\" + user_.Name());
  EXPECT_EQ(documents.DestPath.str(), "C:\\Chronoarchive\\Documents");
  EXPECT_TRUE(FindStringExact(home.ExcludeList, "*\\.cache\\*")) << "the home job backs up the caches";
  EXPECT_TRUE(FindStringExact(home.ExcludeList, "*\\.local\\share\\Trash\\*")) << "the home job backs up the trash";

  // Three backups, the files changed before each; the user answers the display's notice.
  for (int run = 1; run <= 3; ++run) {
    SCOPED_TRACE(run);
    for (const std::string& f : files) {
      std::ofstream(user_.InHome(f)) << "run " << run << " " << f;
      struct timeval times[2] = {{1772366400 + run * 3600, 0}, {1772366400 + run * 3600, 0}};
      ::utimes(user_.InHome(f).c_str(), times);
    }
    ASSERT_EQ(RunCopy(), 0);
    ASSERT_TRUE(desktop_.WaitForActive("^Chronoarchive$", 60000)) << "no notice of the finished backup, active: "
                                                                    << desktop_.ActiveName();
    Picture(" two jobs run " + std::to_string(run));
    Key("Return");
    ASSERT_TRUE(desktop_.WaitUntilGone("^Chronoarchive$", 20000));
  }
  std::set<std::string> homeEntries, documentsEntries;
  for (const auto& [destination, entries] :
       {std::pair{user_.InHome("Chronoarchive/" + user_.Name()), &homeEntries},
        std::pair{user_.InHome("Chronoarchive/Documents"), &documentsEntries}}) {
    const std::map<std::string, std::vector<std::string>> parts = PartEntries(destination);
    EXPECT_GE(parts.size(), 1u) << destination;
    for (const auto& [part, names] : parts)
      for (const std::string& name : names) {
        entries->insert(name);
        // Entries are named from the job's source; a part's own database entry lies in no
        // folder. Nothing of the backup folder in the home is stored.
        EXPECT_NE(name.rfind("Chronoarchive/", 0), 0u) << part << ": " << name;
        EXPECT_EQ(name.find(".cache/"), std::string::npos) << part << ": " << name;
        EXPECT_EQ(name.find("Trash/"), std::string::npos) << part << ": " << name;
        std::string tail = name.size() > 4 ? name.substr(name.size() - 4) : name;
        for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_NE(tail, ".zip") << part << ": " << name;
      }
  }
  const auto holds = [](const std::set<std::string>& names, const std::string& tail) {
    for (const std::string& n : names)
      if (n.size() >= tail.size() && n.compare(n.size() - tail.size(), tail.size(), tail) == 0) return true;
    return false;
  };
  EXPECT_TRUE(holds(homeEntries, "a.txt"));
  EXPECT_TRUE(holds(homeEntries, "Documents/d.txt"));
  EXPECT_TRUE(holds(documentsEntries, "d.txt"));
}

// The home job and the programs' own files in the home: the wizard's home job lists the
// programs' logs and settings store among its exclusions (the caches and the trash are left out
// already), and its Exclude page shows them; the home's backups then hold nothing the programs
// write for themselves, no run waits on one of them, and a run after an unchanged home stores
// nothing. The Exclude page and a backup, twice in a row, the second from what the first left.
TEST_F(NewJobDesktop, TheHomeJobLeavesOutTheProgramsOwnFilesAndAnUnchangedHomeStoresNothing) {
  if (!HasTool("unzip")) GTEST_SKIP() << "Info-ZIP unzip is not installed";
  std::ofstream(user_.InHome("a.txt")) << "alpha";
  ASSERT_NO_FATAL_FAILURE(MakeHomeJob());
  const SourcePathRecord home = *JobConfig().JobCopy(0);
  ASSERT_EQ(home.SourcePath.str(), "C:\\");
  for (const char* own : {"C:\\.local\\state\\talvo\\Chronoarchive\\*", "C:\\.config\\talvo\\registry.db*"})
    EXPECT_TRUE(FindStringExact(home.ExcludeList, own)) << own;
  QPoint exclusionTab;
  for (const JobTabPlace& tab : kJobTabs)
    if (tab.id == 1123) exclusionTab = {JobTabRect(tab).CenterPoint().x, JobTabRect(tab).CenterPoint().y};
  const std::string log = user_.InHome(".local/state/talvo/Chronoarchive/ChronoarchiveCopy.Log");
  // The job list: Down on the start page.
  Key("Down");
  for (int pass = 1; pass <= 2; ++pass) {
    SCOPED_TRACE(pass);
    // The job's settings (Right on the job list), its Exclude page by its tab; OK brings the job
    // list back.
    const std::optional<unsigned long> list = session_.WaitForActiveWindowNamed(PageTitle(kJobListPage));
    ASSERT_TRUE(list) << desktop_.ActiveName();
    Key("Right");
    std::optional<unsigned long> page = desktop_.WaitForOtherActive({*list}, PageTitle(kStartPage));
    ASSERT_TRUE(page);
    ASSERT_TRUE(desktop_.Click(*page, exclusionTab));
    page = desktop_.WaitForOtherActive({*page}, PageTitle(kStartPage));
    ASSERT_TRUE(page);
    // The list's end, where the home's own folders follow the desktop's patterns.
    ASSERT_TRUE(desktop_.Click(*page, {330, 240}));
    Key("End");
    Picture(" home exclusions " + std::to_string(pass));
    ASSERT_TRUE(desktop_.Click(*page, {343, 465}));
    ASSERT_TRUE(session_.WaitForActiveWindowNamed(PageTitle(kJobListPage))) << desktop_.ActiveName();
    JobConfig().LoadParSets();
    EXPECT_TRUE(FindStringExact(JobConfig().JobCopy(0)->ExcludeList, "C:\\.config\\talvo\\registry.db*"));

    // A backup of the home; the user answers the display's notice.
    const size_t logBefore = TempDir::ReadFile(log).size();
    ASSERT_EQ(RunCopy(), 0);
    ASSERT_TRUE(desktop_.WaitForActive("^Chronoarchive$", 60000)) << desktop_.ActiveName();
    Picture(" home backup " + std::to_string(pass));
    Key("Return");
    ASSERT_TRUE(desktop_.WaitUntilGone("^Chronoarchive$", 20000));
    const std::string run = TempDir::ReadFile(log).substr(logBefore);
    EXPECT_EQ(run.find("Retry"), std::string::npos) << run;
    EXPECT_EQ(run.find("Access Error"), std::string::npos) << run;
    if (pass == 2) {
      EXPECT_NE(run.find("  0 Files copied"), std::string::npos) << "the unchanged home stored files:\n" << run;
    }
    for (const auto& [part, names] : PartEntries(user_.InHome("Chronoarchive/" + user_.Name())))
      for (const std::string& name : names)
        for (const char* own : {".local/state/talvo/", ".config/talvo/registry.db", ".cache/talvo"})
          EXPECT_EQ(name.find(own), std::string::npos) << part << ": " << name;
  }
}

}  // namespace

namespace {

// The distance between two windows' centres, in pixels along the longer axis.
int CentreDistance(const QRect& a, const QRect& b) {
  const QPoint d = a.center() - b.center();
  return std::max(std::abs(d.x()), std::abs(d.y()));
}

// The wizard opens over the main window's centre, and the password boxes over the wizard's. On
// the Password? page Up chooses Yes and opens Enter Password; Alt+N pressed as it opens (the
// person's next command) types nothing into it, so the password typed there and again in Password
// Input is taken: the caution and the note follow, not the box about two different passwords.
TEST_F(NewJobDesktop, TheWizardAndItsPasswordBoxesOpenOverTheirOwnersAndAltNTypesNothing) {
  std::ofstream(user_.InHome("a.txt")) << "alpha";
  ASSERT_NO_FATAL_FAILURE(Start());
  const std::optional<unsigned long> main = session_.WaitForActiveWindowNamed(PageTitle(kStartPage));
  ASSERT_TRUE(main);
  ASSERT_TRUE(ui_test::CloseFirstStartHelp(session_, PageTitle(kStartPage)));
  Key("n");
  std::optional<unsigned long> page = session_.WaitForActiveWindowNamed(WizardTitle("Source Path"));
  ASSERT_TRUE(page);
  // Windows are placed by their frames and measured without them: a title bar's height apart at
  // most. The old places lay 160 pixels and more away.
  constexpr int kFrame = 24;
  EXPECT_LE(CentreDistance(desktop_.Geometry(*page), desktop_.Geometry(*main)), kFrame)
      << "wizard " << desktop_.Geometry(*page).center().x() << "," << desktop_.Geometry(*page).center().y() << " main "
      << desktop_.Geometry(*main).center().x() << "," << desktop_.Geometry(*main).center().y();
  Picture(" first page over the main window");
  for (const char* heading : {"Destination Path", "Exclude?", "Initial Copy", "Compress?", "Password?"}) {
    Key("alt+n");
    page = session_.WaitForActiveWindowNamed(WizardTitle(heading));
    ASSERT_TRUE(page) << heading << ", active: " << desktop_.ActiveName();
  }
  const QRect wizard = desktop_.Geometry(*page);
  Key("Up");
  ASSERT_TRUE(session_.WaitForActiveWindowNamed("Enter Password$")) << desktop_.ActiveName();
  Key("alt+n");
  ASSERT_TRUE(desktop_.Type("secret12", 20));
  Picture(" enter password");
  Key("Return");
  ASSERT_TRUE(session_.WaitForActiveWindowNamed("^Password Input$")) << desktop_.ActiveName();
  ASSERT_TRUE(desktop_.Type("secret12", 20));
  Key("Return");
  // The caution about keeping the password safe, over the wizard.
  const std::optional<unsigned long> caution = session_.WaitForActiveWindowNamed("^Chronoarchive$");
  ASSERT_TRUE(caution) << desktop_.ActiveName();
  Picture(" password caution");
  EXPECT_LE(CentreDistance(desktop_.Geometry(*caution), wizard), kFrame)
      << "caution " << desktop_.Geometry(*caution).center().x() << "," << desktop_.Geometry(*caution).center().y()
      << " wizard " << wizard.center().x() << "," << wizard.center().y();
  Key("Return");
  // The note that one password serves every job, then the page again: two different passwords
  // would have opened Enter Password once more.
  const std::optional<unsigned long> note =
      desktop_.WaitForOtherActive({*caution}, "^Chronoarchive$|Enter Password$|New Backup Job: Password\\?$");
  ASSERT_TRUE(note);
  ASSERT_EQ(session_.WindowName(*note), "Chronoarchive") << "after the caution";
  EXPECT_LE(CentreDistance(desktop_.Geometry(*note), wizard), kFrame);
  Key("Return");
  ASSERT_TRUE(session_.WaitForActiveWindowNamed(WizardTitle("Password?"))) << desktop_.ActiveName();
}

}  // namespace
