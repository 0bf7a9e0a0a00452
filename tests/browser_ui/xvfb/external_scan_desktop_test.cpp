// Scan External Media on a desktop (Xvfb with openbox), the real programs: the copy program backs
// a job up on two days; Chronoarchive's archiving page (A, Alt+T) puts both days onto a stick;
// the next day's backup, keeping one backup and letting only archived ones go, deletes them from
// the destination. Chronoarchive /B, Alt+S opens Scan External Media, Browse shows the folders on
// the stick that lead to backups, OK takes the folder, the scan reads it and External Media
// names the medium; the browser keeps the medium, its days show in the date list marked as on
// the stick, and a folder comes back from it as of the older day into another folder. Pictures
// of each step.
#include <gtest/gtest.h>

#include <map>
#include <regex>

#include "browser_desktop_fixture.h"
#include "catalog/destination_files.h"
#include "fileio/program_paths.h"
#include "interop/window_messages.h"
#include "platform/volumes/volumes.h"
#include "support/drive_form.h"
#include "support/tree_paths.h"

namespace {

using namespace browser_desktop;
// The two days archived onto the stick.
const char* const kScanDays[] = {"2026-03-10", "2026-03-11"};

class ExternalScanDesktop : public BrowserDesktopTest {
 protected:
  void SetUp() override {
    BrowserDesktopTest::SetUp();
    if (IsSkipped()) return;
    Source("src/docs/report.txt", "first");
    Source("src/docs/plan.txt", "plan");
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
  // The source file with new content and a modification time `day` days later.
  void Change(const std::string& name, const std::string& content, int day) {
    const std::string path = dir_.WriteFile(name, content);
    struct timeval times[2] = {{1772366400 + 86400 * day, 0}, {1772366400 + 86400 * day, 0}};
    ::utimes(path.c_str(), times);
  }
  // The archiving page of Chronoarchive: A opens it from the start page and Alt+T starts a run
  // over every job and the days before today; the result log in the viewer tells that it
  // ended. The viewer is closed, and the program with its quit question and its companions.
  void ArchiveWithTheProgram() {
    program_ = session_.StartProgram({tree::kChronoarchive});
    ASSERT_GT(program_, 0);
    ASSERT_TRUE(session_.WaitForActiveWindowNamed("^Chronoarchive $", 60000)) << "no main window";
    desktop_.Key("a");
    const std::string page = "^Chronoarchive  +$";  // the page index as trailing blanks
    const bool opened = session_.WaitForActiveWindowNamed(page).has_value();
    desktop_.Picture("external_scan_desktop_archiving");
    ASSERT_TRUE(opened) << "A opened no archiving page";
    desktop_.Key("alt+t");
    // The start names the new medium: the comment "stick", then OK (Return would click the Yes
    // box, which holds the keyboard). A notice that the browser still reads comes first when it
    // does.
    ASSERT_TRUE(session_.WaitForActiveWindowNamed("^(Chronoarchive|External Media)$"));
    if (const std::optional<unsigned long> w = session_.ActiveWindow(); w && session_.WindowName(*w) == "Chronoarchive") {
      desktop_.Key("Return");
      ASSERT_TRUE(session_.WaitForActiveWindowNamed("^External Media$"));
    }
    const std::optional<unsigned long> medium = session_.ActiveWindow();
    ASSERT_TRUE(medium.has_value());
    desktop_.TypeInto(*medium, {260, 217}, "stick", 20);  // the comment
    desktop_.Picture("external_scan_desktop_medium_named");
    desktop_.Key("alt+o");
    const std::string viewer = "^" + std::regex_replace(GetViewerWindowTitle(GetArchiveLogPath(), 0).str(),
                                                        std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") + "$";
    ASSERT_TRUE(session_.WaitForWindowNamed(viewer, 120000).has_value()) << "the run showed no result";
    ASSERT_TRUE(session_.WaitForActiveWindowNamed(viewer));
    desktop_.Picture("external_scan_desktop_archived");
    desktop_.Key("alt+F4");
    ASSERT_TRUE(desktop_.WaitUntilGone(viewer)) << "the viewer stays";
    ASSERT_TRUE(session_.WaitForActiveWindowNamed(page));
    desktop_.Key("alt+F4");
    ASSERT_TRUE(session_.WaitForActiveMessageBox("^Chronoarchive$")) << "no quit question";
    desktop_.Key("Return");
    EXPECT_EQ(WaitForChild(program_, 120000), 0);
    program_ = -1;
    // The display program it started would show the next backup's notices.
    StopProgramsOfThisStore(tree::Binary() + "/bin");
  }
};

TEST_F(ExternalScanDesktop, AStickIsChosenScannedAndNamed) {
  ASSERT_EQ(RunCopy(), 0);
  Put("Settings", "Testdatum", "2026-03-11");
  Change("src/docs/report.txt", "changed", 1);
  ASSERT_EQ(RunCopy(), 0);
  // The runs' notices for the display program are not this road's matter.
  DeleteRegistryKeyTree(HKEY_CURRENT_USER, "Software\\Talvo\\Chronoarchive\\Display");
  // On the next day both backups go onto the stick.
  const fs::path stick = dir_ / "stick";
  fs::create_directories(stick);
  ASSERT_TRUE(platform::SetUserDrive('E', stick));
  Put("Settings", "Testdatum", "2026-03-12");
  Put("Settings", "ArchPath", "E:\\");
  std::string error;
  ASSERT_TRUE(session_.Start({}, &error)) << error;
  ASSERT_NO_FATAL_FAILURE(ArchiveWithTheProgram());
  for (const char* day : kScanDays) {
    EXPECT_TRUE(fs::exists(fs::path(dir_ / "dest") / day / kArchivedMarkerName)) << day;
    EXPECT_EQ(Files(stick / "dest" / day).count("docs/report.txt"), 1u) << day;
  }
  // The day's backup under the rules "keep one backup; only archived ones go": the copy program
  // deletes the two archived days from the destination.
  Set(MakePathName(0).str(), "DeleteFlags", 1 | 2 | 128);
  Set(MakePathName(0).str(), "Del_AfterBackups", 1);
  Change("src/docs/report.txt", "third", 2);
  ASSERT_EQ(RunCopy(), 0);
  // The older versions of the changed file are gone; the day the files that never changed
  // were copied keeps them.
  EXPECT_FALSE(fs::exists(fs::path(dir_ / "dest") / kScanDays[1]));
  const std::map<std::string, std::string> kept = Files(fs::path(dir_ / "dest") / kScanDays[0]);
  EXPECT_EQ(kept.count("docs/report.txt"), 0u);
  EXPECT_EQ(kept.count("docs/plan.txt"), 1u);
  ASSERT_TRUE(fs::exists(dir_ / "dest/2026-03-12/docs/report.txt"));
  // The folder as of the older day: what the stick holds of it.
  const std::map<std::string, std::string> asOfD = Files(stick / "dest" / kScanDays[0] / "docs");
  ASSERT_EQ(asOfD.size(), 2u);
  ASSERT_EQ(asOfD.at("report.txt"), "first");
  DeleteRegistryKeyTree(HKEY_CURRENT_USER, "Software\\Talvo\\Chronoarchive\\Display");

  program_ = session_.StartProgram({tree::kChronoarchive, "/B"});
  ASSERT_GT(program_, 0);
  const std::optional<unsigned long> browser = session_.WaitForWindowNamed("^Backup-Browser $", 20000);
  ASSERT_TRUE(browser.has_value());

  // Alt+S: the Scan button's key. While the browser's own scan runs the button is off and the
  // key is lost, so the user presses it again.
  ASSERT_TRUE(ActiveWithoutProgress("^Backup-Browser $")) << "the browser's scan did not end";
  desktop_.Picture("external_scan_desktop_browser");
  ASSERT_TRUE(desktop_.KeyUntil("^Backup-Browser $", "alt+s",
                                [&] { return !session_.WindowsNamed("^Scan External Media$").empty(); }))
      << "Alt+S opened no Scan External Media";
  ASSERT_TRUE(session_.WaitForActiveWindowNamed("^Scan External Media$"));
  // The scan's path, typed; Browse (Alt+R) searches the stick for folders with backups.
  desktop_.Key("ctrl+a");
  desktop_.Type("E:\\", 20);
  desktop_.Picture("external_scan_desktop_path");
  desktop_.Key("alt+r");
  ASSERT_TRUE(session_.WaitForWindowNamed("^Select Directory$", 20000).has_value()) << "Browse opened no folder choice";
  ASSERT_TRUE(ActiveWithoutProgress("^Select Directory$")) << "the folder search did not end";
  desktop_.Picture("external_scan_desktop_tree");
  desktop_.Key("alt+o");
  ASSERT_TRUE(session_.WaitForActiveWindowNamed("^Scan External Media$")) << "OK did not close the folder choice";
  desktop_.Picture("external_scan_desktop_path_chosen");
  desktop_.Key("alt+o");

  // The scan reads the stick, which the archiving run named and stored: External Media asks
  // whether the medium it already knows is to be scanned again; OK.
  const std::optional<unsigned long> identifier = session_.WaitForWindowNamed("^External Media$", 60000);
  ASSERT_TRUE(identifier.has_value()) << "the scan asked for no identifier";
  ASSERT_TRUE(session_.WaitForActiveWindowNamed("^External Media$"));
  desktop_.Picture("external_scan_desktop_identifier");
  desktop_.Key("alt+o");
  ASSERT_TRUE(ActiveWithoutProgress("^Backup-Browser $")) << "the scan did not end";
  ASSERT_TRUE(ui_test::WaitFor([] { return GetAppRegistryString("Media\\M000", "Comment", "").str() == "stick"; }, 60000))
      << "the medium was not stored";
  EXPECT_EQ(GetAppRegistryString("Media\\M000", "DatPath", "").str().rfind("E:\\", 0), 0u)
      << GetAppRegistryString("Media\\M000", "DatPath", "").str();
  desktop_.Picture("external_scan_desktop_scanned");

  // The source path's item opens its folder; a double click on the row "docs" opens that one
  // (its first row then is a file: no folder's yellow) and the date list shows its three days,
  // the two older ones from the stick.
  ASSERT_TRUE(OpenFirstSourceFolder(*browser, "external_scan_desktop_no_folder"));
  desktop_.Picture("external_scan_desktop_folder");
  const QRgb folderYellow = qRgb(242, 199, 78);
  const QRect firstRow = FileRow(0).adjusted(-16, 0, 0, 0);  // with the row's icon
  ASSERT_TRUE(desktop_.WaitForPixels(*browser, firstRow, folderYellow, 40)) << "the first row is no folder";
  const QRect rowOnScreen = firstRow.translated(desktop_.Origin(*browser));
  const auto docsShown = [&](const QImage& screen) {
    return PixelsNear(screen, rowOnScreen, folderYellow) == 0 && InkPixels(screen, rowOnScreen) >= 20;
  };
  const bool inDocs =
      desktop_.DoubleClickUntil(*browser, QPoint(300, 121), [&] { return docsShown(session_.Screen()); }, 60000);
  desktop_.Picture("external_scan_desktop_docs");
  ASSERT_TRUE(inDocs) << "the double click did not open the folder";
  const bool dates = WaitForTextRow(*browser, DateRow(2));
  desktop_.Picture("external_scan_desktop_dates");
  ASSERT_TRUE(dates) << "the date list shows no third day";
  // Each date's mark tells where its versions lie: the newest day only in the destination
  // (blue), the day before only on the stick (orange), the oldest in both.
  const QRgb destination = qRgb(49, 106, 197), medium = qRgb(197, 106, 49);
  const auto mark = [](int n) { return QRect(DateRow(n).topLeft(), QSize(16, DateRow(n).height())); };
  EXPECT_TRUE(desktop_.WaitForPixels(*browser, mark(1), medium, 60)) << "the stick's day is not marked";
  EXPECT_TRUE(desktop_.WaitForPixels(*browser, mark(2), medium, 25)) << "the oldest day is not marked as on the stick";
  EXPECT_TRUE(desktop_.WaitForPixels(*browser, mark(2), destination, 25)) << "the oldest day is not marked as in the destination";
  const QImage screen = desktop_.WaitForPicture(ui_test::ShowsAWindow);
  EXPECT_EQ(PixelsNear(screen, mark(0).translated(desktop_.Origin(*browser)), medium), 0) << "the newest day is marked as on the stick";

  // The oldest day is chosen, and Recover restores the folder as of that day into another one.
  desktop_.Click(*browser, DateRow(2).center());
  const bool older = desktop_.WaitForPixels(*browser, DateRow(2), qRgb(49, 106, 197), 200);
  desktop_.Picture("external_scan_desktop_older_date");
  ASSERT_TRUE(older) << "the oldest date is not chosen";
  const fs::path restored = dir_ / "restored";
  ASSERT_NO_FATAL_FAILURE(RecoverAndWaitForTheEnd(restored, "external_scan_desktop_recovery_settings", "external_scan_desktop_recovered"));
  std::map<std::string, std::string> files;
  for (const auto& [name, content] : Files(restored)) files[fs::path(name).filename().string()] = content;
  EXPECT_EQ(files, asOfD);
  desktop_.Key("Return");
  ASSERT_TRUE(session_.WaitForActiveWindowNamed("^Backup-Browser $"));
}

}  // namespace
