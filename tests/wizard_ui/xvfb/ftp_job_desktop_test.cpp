// An FTP job made by the wizard and browsed in the same session, on a desktop (Xvfb with
// openbox): the real Chronoarchive run by an ordinary user (support/ordinary_user.h) who set up
// a connection to a real FTP server on 127.0.0.1 before. The wizard's destination is that
// server, Finish with an immediate start runs the real copy program, and the Backup-Browser
// opened afterwards in the same session shows the backup the run stored (its database lies in
// the local folder the run named in the job's key) and brings it back byte for byte. Then the
// same again with a second FTP job beside the first, in the same session.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "base/password_text.h"
#include "settings/app_context.h"
#include "settings/job_configuration.h"
#include "settings/registry_access.h"
#include "settings/registry_keys.h"
#include "shell/registry_upgrade.h"
#include "shell_ui/page_numbers.h"
#include "support/drive_form.h"
#include "support/ftp_server.h"
#include "support/ordinary_user.h"
#include "support/temp_dir.h"
#include "support/tree_paths.h"
#include "ui/browser_screen.h"
#include "ui/desktop_driver.h"
#include "ui/first_start_help.h"
#include "ui/user_desktop.h"
#include "ui/window_titles.h"
#include "ui/xvfb_session.h"

namespace ftp_job_road {

namespace fs = std::filesystem;
using ui_test::PageTitle;

std::string WizardTitle(const std::string& heading) {
  std::string pattern = "^New Backup Job: ";
  for (char c : heading) pattern += std::string(std::isalnum(static_cast<unsigned char>(c)) || c == ' ' ? "" : "\\") + c;
  return pattern + "$";
}

// The destination page's FTP box (resources/dialogs/243.dlg), in client coordinates.
constexpr QPoint kFtpBox{91, 186};
// The start page's Backup-Browser button.
constexpr QPoint kBrowserButton{47, 431};

class FtpJobDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string skip, error;
    if (!FtpServer::Available(FtpServerKind::Pyftpdlib, &skip)) GTEST_SKIP() << skip;
    if (!desk_.Start(&skip, &error)) {
      if (!skip.empty()) GTEST_SKIP() << skip;
      FAIL() << error;
    }
    ASSERT_TRUE(server_.Start()) << server_.error();
    WriteRegistryInt(HKEY_LOCAL_MACHINE, "Software\\Talvo\\Chronoarchive\\Settings\\LastProgramVersion", kProgramVersion);
    App().parSet = 0;
    // The connection the user set up before (FTP Connections), plain FTP allowed: the test
    // server has no TLS.
    WriteAppProfileInt("FTP000", "Index", 1, FALSE);
    WriteAppProfileString("FTP000", "ConnectionName", "Local server", FALSE);
    WriteAppProfileString("FTP000", "Address", server_.address().c_str(), FALSE);
    WriteAppProfileString("FTP000", "UserName", server_.user().c_str(), FALSE);
    WriteAppProfileString("FTP000", "Password", EncodeStoredPassword(server_.password().c_str(), FALSE), FALSE);
    WriteAppProfileInt("FTP000", "PlainFtpAllowed", 1, FALSE);
  }

  void Key(const std::string& key) { ASSERT_TRUE(desktop_.Key(key)); }
  // A picture of the screen named after `what`, letters and digits kept.
  void Picture(const std::string& what) {
    std::string name = "desktop_ftp_job_";
    for (char c : what) name += std::isalnum(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(c)) : '_';
    desktop_.Picture(name);
  }

  // The wizard from the start page: `source` as the source, the server as the destination (the
  // FTP box turned on when `turnOnFtp`; a second job's proposal follows the first onto the
  // server), `folder` on it, every other page's proposal, Finish with an immediate start. The
  // run's end is told by the display program; the user answers OK.
  void MakeJobAndRunIt(const std::string& source, const std::string& folder, bool turnOnFtp, int jobs) {
    ASSERT_TRUE(session_.WaitForActiveWindowNamed(PageTitle(kStartPage))) << desktop_.ActiveName();
    Key("n");
    ASSERT_TRUE(session_.WaitForActiveWindowNamed(WizardTitle("Source Path"))) << desktop_.ActiveName();
    Key("ctrl+a");
    ASSERT_TRUE(desktop_.Type(DriveForm(source).str(), 5));
    std::string shown = "New Backup Job: Source Path";
    while (shown != "New Backup Job: Immediate Start") {
      if (shown == "New Backup Job: Destination Path" && turnOnFtp) {
        const std::optional<unsigned long> page = session_.WaitForActiveWindowNamed(WizardTitle("Destination Path"));
        ASSERT_TRUE(page);
        ASSERT_TRUE(desktop_.Click(*page, kFtpBox));
      }
      if (shown == "New Backup Job: FTP Path") {
        Key("ctrl+a");
        ASSERT_TRUE(desktop_.Type(folder, 5));
      }
      Picture("job" + std::to_string(jobs) + "_" + shown.substr(16));
      Key("alt+n");
      std::string name;
      ASSERT_TRUE(ui_test::WaitFor([&] {
        name = desktop_.ActiveName();
        return name == "Chronoarchive" || (name.rfind("New Backup Job: ", 0) == 0 && name != shown);
      })) << "no page after " << shown << ", active: " << name;
      if (name == "Chronoarchive") {
        Picture("unexpected_box");
        FAIL() << "a message box after " << shown;
      }
      // The server's pages follow the destination page.
      if (shown == "New Backup Job: Destination Path") {
        ASSERT_EQ(name, "New Backup Job: FTP Server");
      }
      if (shown == "New Backup Job: FTP Server") {
        ASSERT_EQ(name, "New Backup Job: FTP Path");
      }
      shown = name;
    }
    Key("Up");  // Yes: start the backup now
    Picture("job" + std::to_string(jobs) + "_immediate_start");
    Key("alt+f");
    // The run's jobs to confirm: the new one, chosen; OK.
    ASSERT_TRUE(desktop_.WaitForActive("^Start Backup Creation$", 60000)) << desktop_.ActiveName();
    Picture("job" + std::to_string(jobs) + "_start_backup_creation");
    Key("Return");
    ASSERT_TRUE(ui_test::WaitFor([&] {
      JobConfig().LoadParSets();
      return JobConfig().GetJobCount() == jobs;
    }));
    EXPECT_EQ(JobConfig().JobCopy(jobs - 1)->DestPath.str(), "FTP01:\\" + folder);
    // The run stores on the server and names its local database folder in the job's key.
    ASSERT_TRUE(desktop_.WaitForActive("^Chronoarchive$", 120000)) << "no notice of the finished backup, active: "
                                                                    << desktop_.ActiveName();
    Picture("job" + std::to_string(jobs) + "_backups_finished");
    Key("Return");
    ASSERT_TRUE(desktop_.WaitUntilGone("^Chronoarchive$", 20000));
    EXPECT_FALSE(GetAppRegistryString(MakePathName(jobs - 1), "LocalDBPath", "").IsEmpty());
    bool stored = false;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(server_.root() + "/" + folder, ec))
      stored = stored || e.is_regular_file();
    EXPECT_TRUE(stored) << "nothing on the server below " << folder;
  }

  // The browser from the start page: the source folder that sorts first opened (clicked until
  // the file list shows its `rows` entries: a browser opened again shows the folder chosen
  // before until then), its newest date, Recover into `target`; the files that came back.
  std::map<std::string, std::string> BrowseAndRestore(const fs::path& target, const std::string& name, int rows) {
    std::map<std::string, std::string> none;
    const std::optional<unsigned long> main = session_.WaitForActiveWindowNamed(PageTitle(kStartPage));
    EXPECT_TRUE(main) << desktop_.ActiveName();
    if (!main) return none;
    fs::create_directories(target);
    EXPECT_TRUE(user_.HandOver());
    EXPECT_TRUE(desktop_.Click(*main, kBrowserButton));
    const std::optional<unsigned long> browser = desktop_.WaitForWindow(ui_test::BrowserScreen::kBrowserTitle, 20000);
    EXPECT_TRUE(browser) << desktop_.ActiveName();
    if (!browser) return none;
    EXPECT_TRUE(browser_.WaitForBrowserActive(*browser)) << "the browser's scan did not end";
    Picture(name + "_browser");
    const QRect lastRow = ui_test::BrowserScreen::FileRow(rows - 1).translated(desktop_.Origin(*browser));
    const bool opened = desktop_.ClickUntil(
        *browser, {40, 121}, [&] { return ui_test::BrowserScreen::ShowsTextRow(session_.Screen(), lastRow); }, 60000);
    if (!opened) Picture(name + "_no_folder");
    EXPECT_TRUE(opened) << "the browser shows no backup of the FTP job";
    if (!opened) return none;
    EXPECT_TRUE(browser_.WaitForBrowserActive(*browser));
    EXPECT_TRUE(browser_.ChooseRow(*browser, ui_test::BrowserScreen::DateRow(0), "desktop_ftp_job_" + name + "_date"));
    browser_.RecoverAndWaitForTheEnd(target, "desktop_ftp_job_" + name + "_recovery",
                                     "desktop_ftp_job_" + name + "_recovered");
    std::map<std::string, std::string> files = ui_test::BrowserScreen::Files(target);
    Key("Return");
    EXPECT_TRUE(session_.WaitForActiveWindowNamed(ui_test::BrowserScreen::kBrowserTitle));
    EXPECT_TRUE(desktop_.CloseWindow(ui_test::BrowserScreen::kBrowserTitle));
    return files;
  }

  // A source folder with a text and a binary file.
  std::map<std::string, std::string> MakeSource(const std::string& folder, char seed, int extraFiles) {
    std::map<std::string, std::string> files;
    for (int i = 0; i < extraFiles; ++i) files["extra" + std::to_string(i) + ".txt"] = std::string(i + 1, seed);
    std::string binary;
    for (int i = 0; i < 70000; ++i) binary += static_cast<char>((i * 131 + seed) & 0xFF);
    files["notes.txt"] = std::string("notes of ") + seed;
    files["sub/data.bin"] = binary;
    for (const auto& [name, content] : files) {
      fs::create_directories(fs::path(folder + "/" + name).parent_path());
      std::ofstream(folder + "/" + name, std::ios::binary) << content;
    }
    return files;
  }

  ui_test::UserDesktop desk_;
  const ui_test::XvfbSession& session_ = desk_.session;
  OrdinaryUser& user_ = desk_.user;
  ui_test::DesktopDriver desktop_{session_};
  ui_test::BrowserScreen browser_{desktop_};
  FtpServer server_;
};

// The restored files by their names, wherever below the target the restore put the folder.
std::map<std::string, std::string> ByName(const std::map<std::string, std::string>& files) {
  std::map<std::string, std::string> out;
  for (const auto& [path, content] : files) out[fs::path(path).filename().string()] = content;
  return out;
}

TEST_F(FtpJobDesktop, TwoWizardFtpJobsAreEachBrowsedAndRestoredInTheSessionThatMadeThem) {
  // The second job's source sorts first, so the tree's first folder is the job just made; it
  // holds one entry more, so that its folder shown is told from the first job's.
  const struct {
    const char* source;
    const char* folder;
    char seed;
    int extraFiles;
  } rounds[] = {{"src-b", "backup-b", 'b', 0}, {"src-a", "backup-a", 'a', 1}};
  ASSERT_GT(user_.Start({tree::kChronoarchive}), 0);
  ASSERT_TRUE(session_.WaitForActiveWindowNamed(PageTitle(kStartPage)));
  ASSERT_TRUE(ui_test::CloseFirstStartHelp(session_, PageTitle(kStartPage)));
  int jobs = 0;
  for (const auto& round : rounds) {
    SCOPED_TRACE(round.source);
    const std::map<std::string, std::string> files = MakeSource(user_.InHome(round.source), round.seed, round.extraFiles);
    ++jobs;
    ASSERT_NO_FATAL_FAILURE(MakeJobAndRunIt(user_.InHome(round.source), round.folder, jobs == 1, jobs));
    const std::map<std::string, std::string> restored =
        ByName(BrowseAndRestore(user_.InHome(std::string("restored-") + round.seed), round.source,
                                static_cast<int>(files.size())));
    ASSERT_FALSE(HasFatalFailure());
    for (const auto& [name, content] : files) {
      const auto it = restored.find(fs::path(name).filename().string());
      ASSERT_NE(it, restored.end()) << name << " did not come back";
      EXPECT_TRUE(it->second == content) << name << " came back different (" << it->second.size() << " bytes)";
    }
  }
}

}  // namespace ftp_job_road
