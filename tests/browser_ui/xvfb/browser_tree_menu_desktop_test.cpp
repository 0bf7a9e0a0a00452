// The directory tree's context menu on a desktop (Xvfb with openbox), the real programs: two
// jobs backed up by the copy program on two days; Chronoarchive /B shows both source paths. A
// right click on the first source path's item opens the tree's menu, its Delete asks, and with
// the answers given the source path's backups are gone from the disk and from its database,
// while the other job's backups stay and the volume waiting for archiving counts them no more.
// The Menu key and Shift+F10 open the same menu on the chosen item, and the file list's and the
// date list's menus on their chosen rows.
#include <gtest/gtest.h>

#include "browser_desktop_fixture.h"
#include "catalog/primary_backup_section.h"
#include "support/drive_form.h"

namespace {

using namespace browser_desktop;
const char* const kTreeMenuDays[] = {"2026-03-10", "2026-03-11"};

class BrowserTreeMenuDesktop : public BrowserDesktopTest {
 protected:
  void SetUp() override {
    BrowserDesktopTest::SetUp();
    if (IsSkipped()) return;
    // "a-src" sorts first: the tree's first row.
    Source("a-src/docs/report.txt", "report");
    Source("a-src/notes.txt", "notes");
    Source("b-src/keep.txt", "keep");
    const char* const names[] = {"a", "b"};
    for (int j = 0; j < 2; ++j) {
      const std::string job = MakePathName(j).str();
      Put(job, "SourcePath", DriveForm(dir_ / (std::string(names[j]) + "-src")).str() + "\\");
      Put(job, "DestPath", DriveForm(dir_ / (std::string(names[j]) + "-dest")).str() + "\\");
      Put(job, "Bezeichnung", "Job " + std::string(names[j]));
      Set(job, "Flags", 0);
    }
  }
  // Both days backed up; the browser shown with its scan ended.
  void BackUpAndBrowse(unsigned long* browser) {
    for (int d = 0; d < 2; ++d) {
      Put("Settings", "Testdatum", kTreeMenuDays[d]);
      if (d > 0) {
        dir_.WriteFile("a-src/notes.txt", "notes of day 1");
        struct timeval times[2] = {{1772366400 + 86400, 0}, {1772366400 + 86400, 0}};
        ::utimes((dir_ / "a-src/notes.txt").c_str(), times);
      }
      ASSERT_EQ(RunCopy(), 0) << kTreeMenuDays[d];
    }
    for (const char* day : kTreeMenuDays) ASSERT_TRUE(fs::exists(fs::path(dir_ / "a-dest") / day)) << day;
    ASSERT_NO_FATAL_FAILURE(StartTheBrowser(browser));
    ASSERT_TRUE(OpenFirstSourceFolder(*browser, "browser_tree_menu_no_folder"));
    ASSERT_TRUE(WaitForBrowserActive(*browser)) << "the browser's scan did not end";
  }
  // The primary-backup lines of a destination's newest database part; "(none)" without one.
  static std::string PrimaryBackups(const fs::path& dest) {
    CStringList lines;
    if (!ReadPrimaryBackupSection(DriveForm(dest), lines)) return "(none)";
    std::string out;
    for (POSITION p = lines.GetHeadPosition(); p;) out += MyCString(lines.GetNext(p)).str() + "\n";
    return out;
  }
  static bool HoldsDateDirectory(const fs::path& dest) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dest, ec))
      if (e.is_directory() && e.path().filename().string().rfind("2026-", 0) == 0) return true;
    return false;
  }
};

TEST_F(BrowserTreeMenuDesktop, ARightClickOnASourcePathDeletesItsBackups) {
  unsigned long browser = 0;
  ASSERT_NO_FATAL_FAILURE(BackUpAndBrowse(&browser));
  ASSERT_NE(PrimaryBackups(fs::path(dir_ / "a-dest")), "(none)");
  const std::string kept = PrimaryBackups(fs::path(dir_ / "b-dest"));
  ASSERT_NE(kept, "(none)");
  // The volume waiting for archiving, per job, as the copy runs left it.
  const auto waiting = [](int job) { return GetAppRegistryInt(MakePathName(job), MyCString("ArchVolume"), -1); };
  ASSERT_GT(waiting(0), 0);
  const int keptVolume = waiting(1);

  // The first file row as it shows the source path's folder before the deletion.
  const QRect firstRow = FileRow(0).translated(desktop_.Origin(browser));
  const QImage rowBefore = session_.Screen().copy(firstRow);
  // The right click on the source path's item: its menu; D is its Delete.
  desktop_.Click(browser, {40, 121}, 3);
  desktop_.Picture("browser_tree_menu_open");
  desktop_.Key("d");
  ASSERT_TRUE(session_.WaitForActiveMessageBox("^Chronoarchive$", 60000)) << "the tree's menu asked nothing";
  desktop_.Picture("browser_tree_menu_question");
  // All days of the source path (two days: all, only some or Cancel). The browser alone has no
  // job list of the main window to take the job out of: it stays configured.
  desktop_.Key("a");
  EXPECT_TRUE(ui_test::WaitFor([&] { return !HoldsDateDirectory(fs::path(dir_ / "a-dest")); }, 60000))
      << "the source path's date directories are still there";
  ASSERT_TRUE(WaitForBrowserActive(browser)) << "the deletion did not end";
  // The deleted folder's files leave the file list: it is empty, or it shows the other source
  // path's folder, which the tree may have selected in its place.
  const auto emptied = [&](const QImage& screen) {
    return InkPixels(screen, firstRow) == 0 || screen.copy(firstRow) != rowBefore;
  };
  EXPECT_TRUE(emptied(desktop_.WaitForPicture(emptied, 30000))) << "the file list still shows the deleted folder";
  desktop_.Picture("browser_tree_menu_deleted");

  // Read back: no day of the source path is left in a database, the other job keeps its own.
  EXPECT_TRUE(ui_test::WaitFor([&] { return PrimaryBackups(fs::path(dir_ / "a-dest")) == "(none)"; }, 60000))
      << PrimaryBackups(fs::path(dir_ / "a-dest"));
  EXPECT_FALSE(fs::exists(fs::path(dir_ / "a-dest") / kTreeMenuDays[0] / "docs/report.txt"));
  EXPECT_EQ(PrimaryBackups(fs::path(dir_ / "b-dest")), kept);
  EXPECT_TRUE(fs::exists(fs::path(dir_ / "b-dest") / kTreeMenuDays[0] / "keep.txt"));
  // Nothing of the deleted days waits for archiving any more; the other job's volume stays.
  EXPECT_TRUE(ui_test::WaitFor([&] { return waiting(0) == 0; }, 60000)) << waiting(0);
  EXPECT_EQ(waiting(1), keptVolume);
  desktop_.Picture("browser_tree_menu_read_back");
  // The job was kept.
  EXPECT_EQ(GetAppRegistryString(MakePathName(0), MyCString("Bezeichnung"), MyCString()).str(), "Job a");
}

// The keyboard's ways to the menus: in each list the chosen row's menu opens, the tree's Find
// File shows the search, the file list's and the date list's Recover the recovery settings.
TEST_F(BrowserTreeMenuDesktop, TheMenuKeyAndShiftF10OpenTheMenu) {
  unsigned long browser = 0;
  ASSERT_NO_FATAL_FAILURE(BackUpAndBrowse(&browser));
  struct Case {
    const char* list;
    QPoint row;
    QRect chosen;        // where the chosen row shows its colour; empty: not looked at
    const char* entry;   // the menu entry's letter
    const char* window;  // what the entry opens
  } lists[] = {
      {"tree", {40, 121}, {}, "f", "^Find File$"},
      {"files", FileRow(1).center(), FileRow(1), "r", "^Recovery$"},
      {"dates", DateRow(0).center(), DateRow(0), "r", "^Recovery$"},
  };
  for (const Case& c : lists)
    for (const char* keys : {"Menu", "shift+F10"}) {
      SCOPED_TRACE(std::string(c.list) + " " + keys);
      // The focus to the list with the row chosen, and the screen settled after the click (the
      // chosen row and the focus drawn), so that what changes after the key is the menu. A list
      // that filled its rows again after the click (the window just came back from a dialog)
      // lost the choice: the person sees no chosen row and clicks again.
      const QRect chosenOnScreen = c.chosen.translated(desktop_.Origin(browser));
      QImage before;
      for (int click = 0; click < 5; ++click) {
        desktop_.Click(browser, c.row);
        ASSERT_TRUE(WaitForBrowserActive(browser));
        QImage last;
        before = desktop_.WaitForPicture([&](const QImage& now) {
          const bool settled = !last.isNull() && now == last;
          last = now;
          return settled;
        });
        if (c.chosen.isEmpty() || PixelsNear(before, chosenOnScreen, kChosen) >= 200) break;
      }
      if (!c.chosen.isEmpty()) {
        ASSERT_GE(PixelsNear(before, chosenOnScreen, kChosen), 200) << "the row is not chosen";
      }
      // The entry's letter goes to the menu once it shows, not to the list beneath it. A press the
      // browser did not take (the screen stays as it was while every program waits) is pressed
      // again, as a person does who sees no menu; the driver says so in the log.
      EXPECT_TRUE(desktop_.KeyUntil("^Backup-Browser $", keys, [&] { return session_.Screen() != before; }, 60000))
          << "no menu showed";
      desktop_.Picture(std::string("browser_tree_menu_key_") + c.list + (keys[0] == 'M' ? "_menu" : "_shift_f10"));
      desktop_.Key(c.entry);
      ASSERT_TRUE(session_.WaitForActiveWindowNamed(c.window, 30000)) << "the list's menu did not open";
      desktop_.Key("Escape");
      ASSERT_TRUE(desktop_.WaitUntilGone(c.window));
      ASSERT_TRUE(session_.WaitForActiveWindowNamed("^Backup-Browser $"));
    }
}

}  // namespace
