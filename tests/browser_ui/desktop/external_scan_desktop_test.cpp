// Scan External Media on a desktop (Xvfb with openbox), the real programs: the copy program backs
// a job up on two days; the backups go onto a stick (each date directory with the database, as
// the archiving leaves them) and leave the destination; Chronoarchive /B, Alt+S opens Scan
// External Media, Browse shows the folders on the stick that lead to backups, OK takes the
// folder, the scan reads it and External Media names the medium; the browser then keeps the
// medium. Pictures of each step.
#include <gtest/gtest.h>

#include <regex>

#include "platform/volumes/volumes.h"
#include "browser_desktop_fixture.h"
#include "support/drive_form.h"

namespace {

using namespace browser_desktop;

class ExternalScanDesktop : public BrowserDesktopTest {
 protected:
  void SetUp() override {
    BrowserDesktopTest::SetUp();
    if (IsSkipped()) return;
    Source("src/docs/report.txt", "first");
    Source("src/notes.txt", "notes");
    Put(MakePathName(0).str(), "SourcePath", DriveForm(dir_ / "src").str() + "\\");
    Put(MakePathName(0).str(), "DestPath", DriveForm(dir_ / "dest").str() + "\\");
    Put(MakePathName(0).str(), "Bezeichnung", "Job 0");
    Set(MakePathName(0).str(), "Flags", 0);
  }
  // No progress window (the product name as caption) is up and `name` is the active window.
  bool ActiveWithoutProgress(const std::string& name) {
    return ui_test::WaitFor([&] {
      const std::optional<unsigned long> active = session_.ActiveWindow();
      return session_.WindowsNamed("^Chronoarchive$").empty() && active &&
             std::regex_search(session_.WindowName(*active), std::regex(name));
    }, 60000);
  }
  // The job's backups moved onto the stick below `folder`: each date directory with the
  // database files; the destination keeps nothing.
  void MoveBackupsToStick(const std::string& folder) {
    const fs::path to = dir_ / ("stick/" + folder);
    fs::create_directories(to);
    for (const auto& e : fs::directory_iterator(dir_ / "dest"))
      if (e.is_directory()) fs::copy(e.path(), to / e.path().filename(), fs::copy_options::recursive);
    for (const auto& e : fs::directory_iterator(dir_ / "dest")) {
      if (!e.is_regular_file()) continue;
      for (const auto& d : fs::directory_iterator(to)) fs::copy_file(e.path(), d.path() / e.path().filename(), fs::copy_options::skip_existing);
    }
    for (const auto& e : fs::directory_iterator(dir_ / "dest")) fs::remove_all(e.path());
  }
};

TEST_F(ExternalScanDesktop, AStickIsChosenScannedAndNamed) {
  ASSERT_EQ(RunCopy(), 0);
  Put("Settings", "Testdatum", "2026-03-11");
  dir_.WriteFile("src/docs/report.txt", "changed");
  ASSERT_EQ(RunCopy(), 0);
  DeleteRegistryKeyTree(HKEY_CURRENT_USER, "Software\\Talvo\\Chronoarchive\\Display");
  MoveBackupsToStick("Box/Data");
  ASSERT_TRUE(platform::SetUserDrive('E', dir_ / "stick"));

  std::string error;
  ASSERT_TRUE(session_.Start({}, &error)) << error;
  program_ = session_.StartProgram({kProgram, "/B"});
  ASSERT_GT(program_, 0);
  ASSERT_TRUE(session_.WaitForWindowNamed("^Backup-Browser $", 20000).has_value());

  // Alt+S: the Scan button's key. While the browser's own scan runs the button is off and the
  // key is lost, so the user presses it again.
  bool asked = false;
  for (int attempt = 0; attempt < 5 && !asked; ++attempt) {
    ASSERT_TRUE(ActiveWithoutProgress("^Backup-Browser $")) << "the browser's scan did not end";
    if (attempt == 0) Picture("external_scan_desktop_browser");
    Keys("alt+s");
    asked = session_.WaitForActiveWindowNamed("^Scan External Media$", 15000);
  }
  ASSERT_TRUE(asked) << "Alt+S opened no Scan External Media";
  // The scan's path, typed; Browse (Alt+R) searches the stick for folders with backups.
  Keys("ctrl+a");
  Type("E:\\");
  Picture("external_scan_desktop_path");
  Keys("alt+r");
  ASSERT_TRUE(session_.WaitForWindowNamed("^Select Directory$", 20000).has_value()) << "Browse opened no folder choice";
  ASSERT_TRUE(ActiveWithoutProgress("^Select Directory$")) << "the folder search did not end";
  Picture("external_scan_desktop_tree");
  Keys("alt+o");
  ASSERT_TRUE(session_.WaitForActiveWindowNamed("^Scan External Media$")) << "OK did not close the folder choice";
  Picture("external_scan_desktop_path_chosen");
  Keys("alt+o");

  // The scan reads the stick and External Media asks for the medium's identifier.
  const std::optional<unsigned long> identifier = session_.WaitForWindowNamed("^External Media$", 60000);
  ASSERT_TRUE(identifier.has_value()) << "the scan asked for no identifier";
  ASSERT_TRUE(session_.WaitForActiveWindowNamed("^External Media$"));
  ClickAt(*identifier, QPoint(260, 217));  // the comment
  Keys("ctrl+a");
  Type("stick");
  Picture("external_scan_desktop_identifier");
  Keys("Return");
  ASSERT_TRUE(ActiveWithoutProgress("^Backup-Browser $")) << "the scan did not end";
  ASSERT_TRUE(ui_test::WaitFor([] { return GetAppRegistryString("Media\\M000", "Comment", "").str() == "stick"; }, 60000))
      << "the medium was not stored";
  EXPECT_EQ(GetAppRegistryString("Media\\M000", "DatPath", "").str().rfind("E:\\", 0), 0u)
      << GetAppRegistryString("Media\\M000", "DatPath", "").str();
  Picture("external_scan_desktop_scanned");
}

}  // namespace
