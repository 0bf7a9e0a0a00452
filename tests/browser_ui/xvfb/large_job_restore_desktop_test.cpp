// One folder out of a larger job on a desktop (Xvfb with openbox), as an ordinary user whose home
// lies in a folder it cannot write (support/ordinary_user.h): the real copy program backs up a job
// of some 73,000 files, enough for the browser's first scan to show the folders before it reads
// the versions; Chronoarchive /B shows the source path, the first folder below it is opened by
// the keys, and Recover brings that folder back as of the backup's day, twice in the same session
// (the second restore after the first), each into a folder of its own, byte for byte: once after
// the scan has read everything, and once from the first view, while the folders stand alone and
// their versions are still being read.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/time.h>
#include <unistd.h>

#include <QImage>
#include <QPoint>
#include <QRect>
#include <filesystem>
#include <map>
#include <string>

#include "base/password_text.h"
#include "settings/app_context.h"
#include "settings/registry_access.h"
#include "settings/registry_keys.h"
#include "shell/registry_upgrade.h"
#include "support/drive_form.h"
#include "support/ftp_server.h"
#include "support/tree_paths.h"
#include "ui/browser_screen.h"
#include "ui/desktop_driver.h"
#include "ui/user_desktop.h"

namespace {

namespace fs = std::filesystem;
using ui_test::BrowserScreen;

// The folder restored sorts first below the source path; the others only make the job large.
constexpr int kPickedFiles = 1223;
constexpr int kOtherFolders = 72;
constexpr int kFilesPerFolder = 1000;

class LargeJobRestoreDesktop : public ::testing::Test {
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
    WriteAppProfileString("Settings", "DayChangeTime", "00:00:00", FALSE);
    WriteAppProfileInt("Settings", "DateRule", 0, FALSE);
    WriteAppProfileString("Settings", "Testdatum", "2026-03-10", FALSE);
    source_ = user_.InHome("src");
    dest_ = user_.InHome("dest");
    WriteAppProfileString(MakePathName(0).str().c_str(), "SourcePath", (DriveForm(source_).str() + "\\").c_str(), FALSE);
    WriteAppProfileString(MakePathName(0).str().c_str(), "DestPath", (DriveForm(dest_).str() + "\\").c_str(), FALSE);
    WriteAppProfileString(MakePathName(0).str().c_str(), "Bezeichnung", "Large job", FALSE);
    WriteAppProfileInt(MakePathName(0).str().c_str(), "Flags", 0, FALSE);
  }
  // The files, each with contents of its own, written with plain calls (streams per file would
  // take longer than the backup).
  void MakeSource() {
    std::string content;
    const auto fill = [&](const std::string& folder, int count, int first) {
      fs::create_directories(folder);
      for (int i = 0; i < count; ++i) {
        content.assign(static_cast<size_t>((first + i) % 97 * 13), static_cast<char>('a' + (first + i) % 26));
        content += std::to_string(first + i);
        const std::string path = folder + "/file" + std::to_string(first + i) + ".txt";
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0) << path;
        ASSERT_EQ(::write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
        ::close(fd);
        struct timeval times[2] = {{1772366400, 0}, {1772366400, 0}};
        ::utimes(path.c_str(), times);
      }
    };
    ASSERT_NO_FATAL_FAILURE(fill(source_ + "/Apicked", kPickedFiles, 0));
    for (int f = 0; f < kOtherFolders; ++f)
      ASSERT_NO_FATAL_FAILURE(fill(source_ + "/folder" + std::to_string(f), kFilesPerFolder, kPickedFiles + f * kFilesPerFolder));
  }
  int RunCopy() {
    std::string out;
    const int rc = user_.Run({tree::kChronoCopy, "/V"}, &out);
    if (rc != 0) ADD_FAILURE() << "ChronoCopy /V ended with " << rc << ": " << out;
    return rc;
  }
  // The restored files by their path below the picked folder, whatever folders the target holds
  // above it.
  static std::map<std::string, std::string> BelowPicked(const fs::path& restored) {
    std::map<std::string, std::string> files;
    for (const auto& [path, content] : BrowserScreen::Files(restored)) {
      const std::string p = "/" + path;
      const size_t at = p.rfind("/Apicked/");
      files[at == std::string::npos ? path : p.substr(at + 9)] = content;
    }
    return files;
  }

  // Opens the first source path by a click on its tree item (the tree's first row) until the
  // file list shows its first row, the picked folder, and chooses that row.
  ::testing::AssertionResult ChooseThePickedFolder(unsigned long browser, const std::string& picture) {
    const QRect firstRow = BrowserScreen::FileRow(0);
    const QRect onScreen = firstRow.translated(desktop_.Origin(browser));
    if (!desktop_.ClickUntil(browser, {40, 121}, [&] { return BrowserScreen::ShowsTextRow(session_.Screen(), onScreen); },
                             60000)) {
      desktop_.Picture(picture + "_no_folder");
      return ::testing::AssertionFailure() << "the source path's folder did not open";
    }
    return browser_.ChooseRow(browser, firstRow, picture);
  }

  ui_test::UserDesktop desk_;
  const ui_test::XvfbSession& session_ = desk_.session;
  OrdinaryUser& user_ = desk_.user;
  ui_test::DesktopDriver desktop_{session_};
  BrowserScreen browser_{desktop_};
  std::string source_, dest_;
};

TEST_F(LargeJobRestoreDesktop, OneFolderComesBackTwiceByteForByte) {
  ASSERT_NO_FATAL_FAILURE(MakeSource());
  ASSERT_TRUE(user_.HandOver());
  ASSERT_EQ(RunCopy(), 0);
  // Large enough that the first scan shows the folders first.
  uintmax_t partBytes = 0;
  for (const auto& e : fs::directory_iterator(dest_))
    if (e.path().filename().string().rfind("ChronarkData-", 0) == 0) partBytes += e.file_size();
  ASSERT_GE(partBytes, 4u << 20);
  const std::map<std::string, std::string> picked = BrowserScreen::Files(source_ + "/Apicked");
  ASSERT_EQ(picked.size(), static_cast<size_t>(kPickedFiles));

  // The copy run's notice for the display program is not this road's matter.
  DeleteRegistryKeyTree(HKEY_CURRENT_USER, "Software\\Talvo\\Chronoarchive\\Display");
  const pid_t program = user_.Start({tree::kChronoarchive, "/B"});
  ASSERT_GT(program, 0);
  const std::optional<unsigned long> browser = desktop_.WaitForWindow(BrowserScreen::kBrowserTitle, 20000);
  ASSERT_TRUE(browser.has_value()) << desktop_.ActiveName();
  ASSERT_TRUE(browser_.OpenFirstSourceFolder(*browser, "large_job_no_folder", "large_job_tree"));
  ASSERT_TRUE(browser_.WaitForBrowserActive(*browser)) << "the browser's scan did not end";
  // The first row is the picked folder: a double click on it opens it, and its first row then is
  // a file (no folder's yellow).
  const QRgb folderYellow = qRgb(242, 199, 78);
  const QRect firstRow = BrowserScreen::FileRow(0).adjusted(-16, 0, 0, 0);  // with the row's icon
  ASSERT_TRUE(desktop_.WaitForPixels(*browser, firstRow, folderYellow, 40)) << "the first row is no folder";
  const QRect rowOnScreen = firstRow.translated(desktop_.Origin(*browser));
  const auto pickedShown = [&] {
    const QImage screen = session_.Screen();
    return ui_test::PixelsNear(screen, rowOnScreen, folderYellow) == 0 && ui_test::InkPixels(screen, rowOnScreen) >= 20;
  };
  const bool inPicked = desktop_.DoubleClickUntil(*browser, QPoint(300, 121), pickedShown, 60000);
  desktop_.Picture("large_job_picked");
  ASSERT_TRUE(inPicked) << "the double click did not open the folder";
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    const std::string name = "large_job_restore" + std::to_string(round);
    ASSERT_TRUE(browser_.ChooseRow(*browser, BrowserScreen::DateRow(0), name + "_day"));
    const fs::path restored = user_.InHome("restored" + std::to_string(round));
    fs::create_directories(restored);
    ASSERT_TRUE(user_.HandOver());
    ASSERT_NO_FATAL_FAILURE(browser_.RecoverAndWaitForTheEnd(restored, name + "_settings", name + "_recovered"));
    const std::map<std::string, std::string> files = BelowPicked(restored);
    EXPECT_EQ(files.size(), picked.size());
    EXPECT_TRUE(files == picked) << "the restored folder differs from the source's";
    ASSERT_TRUE(desktop_.Key("Return"));
    ASSERT_TRUE(session_.WaitForActiveWindowNamed(BrowserScreen::kBrowserTitle));
  }
}

// While the first view's folders stand alone, the picked folder is chosen in the source path's
// list and Recover brings it back as of the newest backup, twice in a row, byte for byte; the
// scan then ends as a whole read does. The scan is held with the folders alone: a second job
// keeps its database on an FTP server, which the scan fetches after reading the large job, and
// the server answers that listing only once the test lets it. The restores' own reads fetch
// nothing, so they do not wait for it.
TEST_F(LargeJobRestoreDesktop, OneFolderComesBackTwiceWhileTheFirstViewShowsItsFoldersAlone) {
  std::string why;
  if (!FtpServer::Available(FtpServerKind::Pyftpdlib, &why)) GTEST_SKIP() << why;
  ASSERT_NO_FATAL_FAILURE(MakeSource());
  ASSERT_TRUE(user_.HandOver());
  ASSERT_EQ(RunCopy(), 0);
  const std::map<std::string, std::string> picked = BrowserScreen::Files(source_ + "/Apicked");
  ASSERT_EQ(picked.size(), static_cast<size_t>(kPickedFiles));

  TempDir served;
  fs::create_directories(served / "slow");
  FtpServer::Options options;
  options.root = served.path();
  options.hold = "slow";
  options.release = served / "release";
  FtpServer server(options);
  ASSERT_TRUE(server.Start()) << server.error();
  WriteAppProfileInt("FTP000", "Index", 1, FALSE);
  WriteAppProfileString("FTP000", "Address", server.address().c_str(), FALSE);
  WriteAppProfileString("FTP000", "UserName", server.user().c_str(), FALSE);
  WriteAppProfileString("FTP000", "Password", EncodeStoredPassword(server.password().c_str(), FALSE).str().c_str(), FALSE);
  WriteAppProfileInt("FTP000", "PlainFtpAllowed", 1, FALSE);
  fs::create_directories(user_.InHome("src2"));
  const std::string job = MakePathName(1).str();
  WriteAppProfileString(job.c_str(), "SourcePath", (DriveForm(user_.InHome("src2")).str() + "\\").c_str(), FALSE);
  WriteAppProfileString(job.c_str(), "DestPath", "FTP01:\\slow\\", FALSE);
  WriteAppProfileString(job.c_str(), "Bezeichnung", "Server job", FALSE);
  WriteAppProfileInt(job.c_str(), "Flags", 0, FALSE);
  WriteAppProfileInt(job.c_str(), "LocalDataStorage", 1, FALSE);
  WriteAppProfileString(job.c_str(), "LocalDBPath", DriveForm(user_.InHome("slow-db")).str().c_str(), FALSE);
  ASSERT_TRUE(user_.HandOver());

  DeleteRegistryKeyTree(HKEY_CURRENT_USER, "Software\\Talvo\\Chronoarchive\\Display");
  const pid_t program = user_.Start({tree::kChronoarchive, "/B"});
  ASSERT_GT(program, 0);
  const std::optional<unsigned long> browser = desktop_.WaitForWindow(BrowserScreen::kBrowserTitle, 20000);
  ASSERT_TRUE(browser.has_value()) << desktop_.ActiveName();
  ASSERT_TRUE(ui_test::WaitFor([&] { return server.HoldReached(); }, 120000)) << "the scan never asked the server";
  const QRect firstDate = BrowserScreen::DateRow(0).translated(desktop_.Origin(*browser));
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    const std::string name = "first_view_restore" + std::to_string(round);
    ASSERT_TRUE(ChooseThePickedFolder(*browser, name + "_picked"));
    // The folders alone: no date is listed.
    const QImage screen = session_.Screen();
    EXPECT_EQ(ui_test::InkPixels(screen, firstDate), 0);
    EXPECT_EQ(ui_test::PixelsNear(screen, firstDate, BrowserScreen::kChosen), 0);
    const fs::path restored = user_.InHome("restored" + std::to_string(round));
    fs::create_directories(restored);
    ASSERT_TRUE(user_.HandOver());
    ASSERT_NO_FATAL_FAILURE(browser_.RecoverAndWaitForTheEnd(restored, name + "_settings", name + "_recovered"));
    const std::map<std::string, std::string> files = BelowPicked(restored);
    EXPECT_EQ(files.size(), picked.size());
    EXPECT_TRUE(files == picked) << "the restored folder differs from the source's";
    ASSERT_TRUE(desktop_.Key("Return"));
    ASSERT_TRUE(session_.WaitForActiveWindowNamed(BrowserScreen::kBrowserTitle));
  }
  // The restores went by while the scan waited for the server.
  EXPECT_FALSE(fs::exists(options.release));

  // The server answers: the scan ends, and the view is whole, its dates listed.
  server.Release();
  ASSERT_TRUE(browser_.WaitForBrowserActive(*browser)) << "the browser's scan did not end";
  const auto listed = [&](const QImage& screen) {
    return ui_test::InkPixels(screen, firstDate) > 0 || ui_test::PixelsNear(screen, firstDate, BrowserScreen::kChosen) > 0;
  };
  EXPECT_TRUE(listed(desktop_.WaitForPicture(listed, 60000))) << "no date is listed";
  desktop_.Picture("first_view_restore_whole");
}

}  // namespace
