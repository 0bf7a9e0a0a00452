// The restore road on a desktop (Xvfb with openbox), the real programs: the copy program backs up
// three jobs on three days (a file changed, one added and changed again, one deleted);
// Chronoarchive /B shows their folders; a click opens a folder with its dates, F3 opens Find
// File, the typed pattern finds the added file, Select shows it in the browser, and the file
// comes back into another folder as it was on the day it was added. Pictures of each step.
#include <gtest/gtest.h>

#include "browser_desktop_fixture.h"
#include "support/drive_form.h"

namespace {

using namespace browser_desktop;
constexpr int kJobs = 3;

class BrowserFindDesktop : public BrowserDesktopTest {
 protected:
  void SetUp() override {
    BrowserDesktopTest::SetUp();
    if (IsSkipped()) return;
    for (int n = 0; n < kJobs; ++n) {
      const std::string src = "src/j" + std::to_string(n);
      Source(src + "/docs/report1.txt", "first");
      Source(src + "/docs/plan.doc", "plan");
      Source(src + "/notes.txt", "notes");
      Put(MakePathName(n).str(), "SourcePath", DriveForm(dir_ / src).str() + "\\");
      Put(MakePathName(n).str(), "DestPath", DriveForm(dir_ / ("dest/j" + std::to_string(n))).str() + "\\");
      Put(MakePathName(n).str(), "Bezeichnung", "Job " + std::to_string(n));
      Set(MakePathName(n).str(), "Flags", 0);
    }
  }
};

TEST_F(BrowserFindDesktop, FindAFileAndRestoreItAsOfADay) {
  ASSERT_EQ(RunCopy(), 0);  // every job's first backup
  Put("Settings", "Testdatum", "2026-03-11");
  for (int n = 0; n < kJobs; ++n) {
    const std::string src = "src/j" + std::to_string(n);
    dir_.WriteFile(src + "/docs/report1.txt", "changed");
    if (n == 1) dir_.WriteFile(src + "/docs/report2.txt", "added");
    fs::remove(dir_ / (src + "/docs/plan.doc"));
  }
  ASSERT_EQ(RunCopy(), 0);
  Put("Settings", "Testdatum", "2026-03-12");
  dir_.WriteFile("src/j1/docs/report2.txt", "added, then changed");
  ASSERT_EQ(RunCopy(), 0);

  unsigned long browser = 0;
  ASSERT_NO_FATAL_FAILURE(StartTheBrowser(&browser));
  // The browser shows before its first scan ends, with the source paths in its tree; the first
  // one's folder opens, its files showing once the scan has read them.
  ASSERT_TRUE(OpenFirstSourceFolder(browser, "browser_desktop_no_folder", "browser_desktop_tree"));
  ASSERT_TRUE(WaitForBrowserActive(browser)) << "the browser's scan did not end";
  desktop_.Picture("browser_desktop_folder");

  // F3 opens Find File over the browser; the pattern typed is the dialog's own (the browser's
  // letter keys do not take it); Enter searches, and the one hit comes selected.
  desktop_.Key("F3");
  const std::optional<unsigned long> find = session_.WaitForWindowNamed("^Find File$", 20000);
  ASSERT_TRUE(find.has_value()) << "F3 opened no Find File";
  ASSERT_TRUE(session_.WaitForActiveWindowNamed("^Find File$"));
  desktop_.Type("report2*", 30);
  desktop_.Key("Return");
  const bool ended = desktop_.WaitForPixels(*find, QRect(360, 25, 420, 45), qRgb(49, 106, 197), 3000);
  desktop_.Picture("browser_desktop_find_file");
  ASSERT_TRUE(ended) << "the search did not end";

  // Select shows the file in the browser: the dialog hides, the folder of the hit is open with
  // the file's two backup dates, the newest first.
  desktop_.Key("alt+e");
  ASSERT_TRUE(desktop_.WaitUntilGone("^Find File$"));
  ASSERT_TRUE(session_.WaitForActiveWindowNamed("^Backup-Browser $"));
  desktop_.Picture("browser_desktop_found_file");

  // The older date (the day the file was added) is chosen, and Recover restores the file as of
  // that day into another folder.
  desktop_.Click(browser, DateRow(1).center());
  ASSERT_TRUE(desktop_.WaitForPixels(browser, DateRow(1), qRgb(49, 106, 197), 200)) << "the older date is not chosen";
  desktop_.Picture("browser_desktop_older_date");
  const fs::path restored = dir_ / "restored";
  ASSERT_NO_FATAL_FAILURE(RecoverInto(restored, "browser_desktop_recovery_settings"));
  // The progress window goes and the closing message says what came back; Enter closes it.
  ASSERT_TRUE(desktop_.WaitUntilGone("^Recovery$"));
  const std::optional<unsigned long> message = session_.WaitForActiveMessageBox("^Chronoarchive", 20000);
  ASSERT_TRUE(message.has_value()) << "no closing message";
  // The file alone: the restore's record left the folder with the run's end.
  const std::map<std::string, std::string> files = Files(restored);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(fs::path(files.begin()->first).filename(), "report2.txt");
  EXPECT_EQ(files.begin()->second, "added");
  desktop_.Picture("browser_desktop_recovered");
  desktop_.Key("Return");
  ASSERT_TRUE(session_.WaitForActiveWindowNamed("^Backup-Browser $"));
  // Backspace goes up a folder.
  desktop_.Key("BackSpace");
  desktop_.Picture("browser_desktop_folder_up");
}

}  // namespace
