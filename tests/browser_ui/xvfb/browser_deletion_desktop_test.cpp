// Deleting stored versions on a desktop (Xvfb with openbox), the real programs: the copy program
// backs up a folder on five days (its file changes every day); Chronoarchive /B shows the folder,
// the file list's menu deletes its versions, "only some" opens the date choice, two dates are
// ticked and OK deletes them; the result is confirmed, the destination keeps the other three
// days and the maintenance program started by the browser works off its batch file. Then the
// oldest day left goes with Delete Backup and the database is repaired from the control files,
// each with its questions and result. Pictures of each step.
#include <gtest/gtest.h>

#include "browser_desktop_fixture.h"
#include "support/drive_form.h"

namespace {

using namespace browser_desktop;
const char* const kDays[] = {"2026-03-10", "2026-03-11", "2026-03-12", "2026-03-13", "2026-03-14"};

class BrowserDeletionDesktop : public BrowserDesktopTest {
 protected:
  void SetUp() override {
    BrowserDesktopTest::SetUp();
    if (IsSkipped()) return;
    Source("src/docs/report.txt", "day 0");
    Source("src/notes.txt", "notes");
    Put(MakePathName(0).str(), "SourcePath", DriveForm(dir_ / "src").str() + "\\");
    Put(MakePathName(0).str(), "DestPath", DriveForm(dir_ / "dest").str() + "\\");
    Put(MakePathName(0).str(), "Bezeichnung", "Job 0");
    Set(MakePathName(0).str(), "Flags", 0);
  }
};

TEST_F(BrowserDeletionDesktop, TwoChosenDatesThenTheOldestDayAndARepair) {
  for (int d = 0; d < 5; ++d) {
    Put("Settings", "Testdatum", kDays[d]);
    if (d > 0) {
      dir_.WriteFile("src/docs/report.txt", "day " + std::to_string(d));
      struct timeval times[2] = {{1772366400 + 86400 * d, 0}, {1772366400 + 86400 * d, 0}};
      ::utimes((dir_ / "src/docs/report.txt").c_str(), times);
    }
    ASSERT_EQ(RunCopy(), 0) << kDays[d];
  }
  for (const char* day : kDays) ASSERT_TRUE(fs::exists(fs::path(dir_ / "dest") / day / "docs/report.txt")) << day;

  unsigned long browser = 0;
  ASSERT_NO_FATAL_FAILURE(StartTheBrowser(&browser));
  // The source path's item opens its folder once the first scan lets the controls take clicks.
  const QRect firstFile = FileRow(0);
  ASSERT_TRUE(OpenFirstSourceFolder(browser, "browser_desktop_delete_no_folder"));
  ASSERT_TRUE(WaitForBrowserActive(browser)) << "the browser's scan did not end";

  // The folder row "docs" is chosen; its menu's "Delete File" asks all or only some.
  desktop_.Picture("browser_desktop_delete_folder");
  desktop_.Click(browser, QPoint(300, 121));
  const bool chosen = desktop_.WaitForPixels(browser, firstFile, qRgb(49, 106, 197), 200);
  desktop_.Picture("browser_desktop_delete_folder_chosen");
  ASSERT_TRUE(chosen) << "the folder row is not chosen";
  desktop_.Click(browser, {300, 121}, 3);
  desktop_.Picture("browser_desktop_delete_menu");
  desktop_.Key("d");
  ASSERT_TRUE(session_.WaitForActiveMessageBox("^Chronoarchive$", 60000)) << "no question";
  desktop_.Picture("browser_desktop_delete_question");
  desktop_.Key("s");  // only some
  const std::optional<unsigned long> dates = session_.WaitForWindowNamed("^Version Selection$", 60000);
  ASSERT_TRUE(dates.has_value()) << "no date choice";
  ASSERT_TRUE(session_.WaitForActiveWindowNamed("^Version Selection$"));
  desktop_.Picture("browser_desktop_delete_dates");
  // Rows of 16 pixels below the header, newest first: the two newest days are ticked.
  const auto row = [](int n) { return 75 + 16 * n; };
  desktop_.Click(*dates, {41, row(0)});
  desktop_.Click(*dates, {41, row(1)});
  desktop_.Picture("browser_desktop_delete_dates_ticked");
  desktop_.Key("alt+o");
  ASSERT_TRUE(desktop_.WaitUntilGone("^Version Selection$"));
  ASSERT_TRUE(session_.WaitForActiveMessageBox("^Chronoarchive$", 60000)) << "no result";
  desktop_.Picture("browser_desktop_delete_result");
  EXPECT_FALSE(fs::exists(fs::path(dir_ / "dest") / kDays[4] / "docs/report.txt"));
  EXPECT_FALSE(fs::exists(fs::path(dir_ / "dest") / kDays[3] / "docs/report.txt"));
  for (int d = 0; d < 3; ++d) EXPECT_TRUE(fs::exists(fs::path(dir_ / "dest") / kDays[d] / "docs/report.txt")) << kDays[d];
  desktop_.Key("Return");
  ASSERT_TRUE(session_.WaitForActiveWindowNamed("^Backup-Browser $"));
  desktop_.Picture("browser_desktop_delete_done");
  // The maintenance program started by the browser works off the batch file.
  const fs::path batch = dir_ / "dest/CXMaintenanceBatch.dat";
  EXPECT_TRUE(ui_test::WaitFor([&] { return !fs::exists(batch) || fs::file_size(batch) == 0; }))
      << TempDir::ReadFile(batch.string());
  for (int d = 3; d < 5; ++d) {
    const std::string control = TempDir::ReadFile(fs::path(dir_ / "dest") / kDays[d] / "Chronoarchive.txt");
    EXPECT_EQ(control.find("X "), std::string::npos) << kDays[d] << " still marks a file stored:\n" << control;
  }

  // The oldest day left (the last of the three dates) goes with Delete Backup from the date
  // list's menu: the job choice, the question, the result.
  const QPoint oldest = DateRow(2).center();
  desktop_.Click(browser, oldest);
  const bool picked = desktop_.WaitForPixels(browser, DateRow(2), qRgb(49, 106, 197), 200);
  desktop_.Picture("browser_desktop_delete_day_chosen");
  ASSERT_TRUE(picked) << "the oldest date is not chosen";
  desktop_.Click(browser, {oldest.x(), oldest.y()}, 3);
  desktop_.Key("b");
  ASSERT_TRUE(session_.WaitForActiveWindowNamed("^Backup Job Selection$", 60000)) << "no job choice";
  desktop_.Picture("browser_desktop_delete_day_jobs");
  desktop_.Key("alt+o");
  ASSERT_TRUE(session_.WaitForActiveMessageBox("^Chronoarchive$", 60000)) << "no question";
  desktop_.Picture("browser_desktop_delete_day_question");
  desktop_.Key("y");
  ASSERT_TRUE(ui_test::WaitFor([&] { return !fs::exists(fs::path(dir_ / "dest") / kDays[0]); }, 60000))
      << "the oldest day is still there";
  ASSERT_TRUE(session_.WaitForActiveMessageBox("^Chronoarchive$", 60000)) << "no result";
  desktop_.Picture("browser_desktop_delete_day_result");
  desktop_.Key("Return");
  ASSERT_TRUE(session_.WaitForActiveWindowNamed("^Backup-Browser $"));
  EXPECT_TRUE(fs::exists(fs::path(dir_ / "dest") / kDays[1]));

  // The repair from the control files: Data Base, Repair Data Base, the mode as offered.
  desktop_.Key("alt+d");
  desktop_.Key("r");
  ASSERT_TRUE(session_.WaitForActiveWindowNamed("^Data Base Repair$", 60000)) << "no repair options";
  desktop_.Picture("browser_desktop_repair_options");
  desktop_.Key("alt+o");
  ASSERT_TRUE(desktop_.WaitUntilGone("^Data Base Repair$"));
  ASSERT_TRUE(session_.WaitForActiveMessageBox("^Chronoarchive$", 120000)) << "no repair result";
  desktop_.Picture("browser_desktop_repair_result");
  desktop_.Key("Return");
  ASSERT_TRUE(session_.WaitForActiveWindowNamed("^Backup-Browser $"));
  desktop_.Picture("browser_desktop_repaired");
  for (int d = 1; d < 3; ++d) EXPECT_TRUE(fs::exists(fs::path(dir_ / "dest") / kDays[d] / "docs/report.txt")) << kDays[d];
}

}  // namespace
