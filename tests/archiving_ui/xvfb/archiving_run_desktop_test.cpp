// An archiving run on a desktop (Xvfb with openbox) as a user makes it: the real Chronoarchive
// over two jobs whose backups the copy pipeline wrote. The start page's A opens the archiving
// group, Alt+L the job selection, Alt+S ticks both jobs, Alt+O confirms, Alt+T starts; the
// progress dialog follows the run to its end and the log viewer shows the result log. A second
// run over all days to an FTP server that takes uploads slowly is broken off (Break, then Esc on
// the question): the destinations, the backups and the first medium are as they were.
#include <gtest/gtest.h>

#include <QImage>

#include <functional>

#include <map>
#include <string>

#include "archiving_desktop_fixture.h"
#include "base/password_text.h"
#include "fileio/program_paths.h"
#include "interop/window_messages.h"
#include "settings/job_configuration.h"
#include "shell/registry_upgrade.h"
#include "shell_ui/page_numbers.h"
#include "support/ftp_server.h"
#include "support/spawn_child.h"
#include "ui/desktop_driver.h"
#include "ui/xvfb_session.h"
#include "support/tree_paths.h"
#include "ui/window_titles.h"

namespace {

namespace fs = std::filesystem;

using archtest::D;

using ui_test::Exactly;

class ArchivingRunDesktop : public archtest::ArchivingDesktopTest {
 protected:
  bool Active(const std::string& pattern) { return session_.WaitForActiveWindowNamed(pattern).has_value(); }
  // What a key that opens or closes a window brings.
  std::function<bool()> Showing(const std::string& pattern) const {
    return [this, pattern] { return !session_.WindowsNamed(pattern).empty(); };
  }
  std::function<bool()> Gone(const std::string& pattern) const {
    return [this, pattern] { return session_.WindowsNamed(pattern).empty(); };
  }
  // The names of the windows shown, for a failure that says what came instead; the screen is kept
  // as a picture beside it.
  std::string ShownWindows() const {
    desktop_.Picture("archiving_desktop_shown_at_failure");
    std::string names;
    for (const unsigned long w : session_.WindowsNamed("")) names += "\"" + session_.WindowName(w) + "\" ";
    return names;
  }
  // A user's start names its medium: OK in the External Media dialog (Return there would click
  // the Yes box, which holds the keyboard). When the browser still reads its databases, a notice
  // says so first and is answered with OK.
  void NameTheMedium() {
    const std::optional<unsigned long> asked = session_.WaitForActiveWindowNamed("^(Chronoarchive|External Media)$");
    ASSERT_TRUE(asked);
    if (session_.WindowName(*asked) == "Chronoarchive") {
      desktop_.Key("Return");
      ASSERT_TRUE(Active("^External Media$"));
    }
    desktop_.Picture("archiving_desktop_medium");
    desktop_.Key("alt+o");
  }
  // Every file below the folder with its content.
  std::map<std::string, std::string> Snapshot(const std::string& rel) const {
    std::map<std::string, std::string> out;
    for (const std::string& f : Tree(rel)) out[f] = Read(rel + "/" + f);
    return out;
  }
};

TEST_F(ArchivingRunDesktop, TwoTickedJobsArchivedThenASecondRunBrokenOffLeavesEverythingAsItWas) {
  // Enough data that the run outlives the progress dialog's first tick.
  std::vector<std::string> files;
  for (int i = 0; i < 50; ++i) files.push_back("f" + std::to_string(i) + ".bin");
  const std::vector<DateValue> days = {D(2008, 11, 10), D(2008, 11, 12)};
  AddJob("Projects", days, files, 256 * 1024);
  AddJob("Letters", days, files, 256 * 1024);
  for (int n = 0; n < 2; ++n) {
    jobs_[static_cast<size_t>(n)]->SelectedInDialog = 0;
    ASSERT_TRUE(JobConfiguration::SaveJobValues(*jobs_[static_cast<size_t>(n)], n));
  }
  WriteParSetRegistryString(0, "Settings", "ArchPath", DriveForm(dir_ / "medium"), FALSE);
  WriteParSetRegistryInt(0, "Settings", "GenFlags", 0x2000, FALSE);  // the selected jobs only
  // The second run's medium: an FTP server that takes a file in seconds, so the run is still
  // copying whenever the Break comes, however busy the machine is.
  FtpServer::Options serverOptions;
  serverOptions.root = dir_ / "ftproot";
  serverOptions.uploadLimit = 64 * 1024;
  fs::create_directories(serverOptions.root);
  FtpServer server(serverOptions);
  ASSERT_TRUE(server.Start()) << server.error();
  WriteParSetRegistryInt(0, "FTP000", "Index", 1, FALSE);
  WriteParSetRegistryString(0, "FTP000", "Address", server.address().c_str(), FALSE);
  WriteParSetRegistryString(0, "FTP000", "UserName", server.user().c_str(), FALSE);
  WriteParSetRegistryString(0, "FTP000", "Password", EncodeStoredPassword(server.password().c_str(), FALSE), FALSE);
  WriteParSetRegistryInt(0, "FTP000", "PlainFtpAllowed", 1, FALSE);

  const pid_t program = session_.StartProgram({tree::kChronoarchive});
  ASSERT_GT(program, 0);
  started_.push_back(program);
  ASSERT_TRUE(Active(Exactly(GetConfigWindowTitle(0, 0))));
  const std::string pageTitle = Exactly(GetConfigWindowTitle(0, GetPageIndex(30, FALSE, FALSE)));
  ASSERT_TRUE(desktop_.KeyUntil(Exactly(GetConfigWindowTitle(0, 0)), "a", Showing(pageTitle)));
  ASSERT_TRUE(Active(pageTitle));
  desktop_.Picture("archiving_desktop_page");
  // Tick both jobs in the job selection.
  ASSERT_TRUE(desktop_.KeyUntil(pageTitle, "alt+l", Showing("^Backup Job Selection$")));
  ASSERT_TRUE(Active("Backup Job Selection"));
  desktop_.Picture("archiving_desktop_job_selection");
  desktop_.Key("alt+s");
  desktop_.Picture("archiving_desktop_jobs_ticked");
  ASSERT_TRUE(desktop_.KeyUntil("^Backup Job Selection$", "alt+o", Gone("^Backup Job Selection$")));
  ASSERT_TRUE(Active(pageTitle));
  const auto before = Snapshot("dest");
  // Start: the progress dialog, then the result log in the viewer.
  ASSERT_TRUE(desktop_.KeyUntil(pageTitle, "alt+t", Showing("^(Chronoarchive|External Media)$")));
  NameTheMedium();
  if (HasFatalFailure()) return;
  const std::string viewer = Exactly(GetViewerWindowTitle(GetArchiveLogPath(), 0));
  // The progress dialog, or already the result log when the run was quicker than a look.
  ASSERT_TRUE(session_.WaitForWindowNamed("(^Archive Copy$)|(" + viewer + ")"))
      << "neither the progress nor the result log came; shown: " << ShownWindows();
  desktop_.Picture("archiving_desktop_progress");
  ASSERT_TRUE(session_.WaitForWindowNamed(viewer)) << "shown: " << ShownWindows();
  EXPECT_TRUE(session_.WindowsNamed("^Archive Copy$").empty());
  desktop_.Picture("archiving_desktop_result_log");
  for (const char* job : {"Projects", "Letters"})
    for (const char* day : {"2008-11-10", "2008-11-12"}) {
      EXPECT_TRUE(Exists(std::string("dest/") + job + "/" + day + "/CX_Archived.txt")) << job << " " << day;
      EXPECT_TRUE(Exists(std::string("medium/") + job + "/" + day + "/f49.bin")) << job << " " << day;
    }
  EXPECT_NE(Read("logs/CX_ArchiveResult.Log").find("have been externally archived completely."), std::string::npos);

  // A second run over all days to the FTP server, broken off.
  const auto archived = Snapshot("dest");
  const auto medium = Snapshot("medium");
  EXPECT_NE(archived.size(), before.size());
  WriteParSetRegistryString(0, "Settings", "ArchPath", "FTP01:\\medium2", FALSE);
  // The result log's viewer is closed first; the page comes back.
  ASSERT_TRUE(desktop_.CloseWindow(viewer));
  const std::optional<unsigned long> page = session_.WaitForWindowNamed(pageTitle);
  ASSERT_TRUE(page);
  EXPECT_TRUE(desktop_.Activate(*page));
  ASSERT_TRUE(Active(pageTitle));
  desktop_.Click(*page, {292, 317});  // "All days"
  desktop_.Picture("archiving_desktop_all_days");
  // Days archived before go again: the start asks first, and No keeps the choice.
  ASSERT_TRUE(desktop_.KeyUntil(pageTitle, "alt+t", Showing("^Chronoarchive$")));
  ASSERT_TRUE(Active("^Chronoarchive$"));
  desktop_.Picture("archiving_desktop_only_once_question");
  desktop_.Key("n");
  NameTheMedium();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(session_.WaitForWindowNamed("^Archive Copy$"));
  ASSERT_TRUE(Active("^Archive Copy$"));
  ASSERT_TRUE(desktop_.KeyUntil("^Archive Copy$", "alt+b", Showing("^Chronoarchive$")));
  ASSERT_TRUE(Active("^Chronoarchive$"));
  desktop_.Picture("archiving_desktop_break_question");
  desktop_.Key("Escape");
  ASSERT_TRUE(desktop_.WaitUntilGone("^Archive Copy$"));
  desktop_.Picture("archiving_desktop_broken_off");
  // The backups and the first medium are as they were; what the broken run copied stays on the
  // server, marked nowhere.
  EXPECT_EQ(Snapshot("dest"), archived);
  EXPECT_EQ(Snapshot("medium"), medium);
  EXPECT_NE(Read("logs/CX_ArchiveResult.Log").find("has been aborted by user"), std::string::npos);
}

}  // namespace
