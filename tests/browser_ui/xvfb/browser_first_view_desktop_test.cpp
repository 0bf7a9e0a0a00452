// The Backup-Browser's first view on a desktop (Xvfb with openbox), the real programs: the copy
// program backs a job up on three days in two quarters, so into two database parts, a file
// changing each day and one going; Chronoarchive /B shows the source path, its folder opens,
// and Recover brings the folder back as of each of the older days in turn, in the same session
// (the second restore after the first), each into a folder of its own, byte for byte as the
// source was that day. Pictures of each step.
#include <gtest/gtest.h>
#include <sys/time.h>

#include "browser_desktop_fixture.h"
#include "support/drive_form.h"

namespace {

using namespace browser_desktop;

// The days of the backups, the first two in one quarter and the third in the next, and what
// the source held on each (by path below the source).
struct BackupDay {
  const char* date;
  std::map<std::string, std::string> files;
};
const BackupDay kFirstViewDays[] = {
    {"2026-03-10", {{"docs/report.txt", "first draft"}, {"docs/old.txt", "old"}, {"notes.txt", "notes"}}},
    {"2026-03-20", {{"docs/report.txt", "second draft, longer"}, {"notes.txt", "notes"}}},
    {"2026-04-10", {{"docs/report.txt", "third"}, {"notes.txt", "notes, changed"}}},
};

class BrowserFirstViewDesktop : public BrowserDesktopTest {
 protected:
  void SetUp() override {
    BrowserDesktopTest::SetUp();
    if (IsSkipped()) return;
    Put(MakePathName(0).str(), "SourcePath", DriveForm(dir_ / "src").str() + "\\");
    Put(MakePathName(0).str(), "DestPath", DriveForm(dir_ / "dest").str() + "\\");
    Put(MakePathName(0).str(), "Bezeichnung", "Job 0");
    Set(MakePathName(0).str(), "Flags", 0);
  }
  // The source as it was on day `n` (changed files a day later each), backed up that day.
  void BackUpDay(size_t n) {
    if (n > 0)
      for (const auto& [name, content] : kFirstViewDays[n - 1].files)
        if (!kFirstViewDays[n].files.count(name)) fs::remove(dir_ / ("src/" + name));
    for (const auto& [name, content] : kFirstViewDays[n].files) {
      const std::string path = dir_.WriteFile("src/" + name, content);
      struct timeval times[2] = {{1772366400 + 86400 * static_cast<long>(n), 0},
                                 {1772366400 + 86400 * static_cast<long>(n), 0}};
      ::utimes(path.c_str(), times);
    }
    Put("Settings", "Testdatum", kFirstViewDays[n].date);
    ASSERT_EQ(RunCopy(), 0) << kFirstViewDays[n].date;
  }
};

TEST_F(BrowserFirstViewDesktop, TheFolderComesBackAsOfEachOlderDayFromTheFirstView) {
  for (size_t n = 0; n < std::size(kFirstViewDays); ++n) ASSERT_NO_FATAL_FAILURE(BackUpDay(n));
  // One part per quarter.
  ASSERT_TRUE(fs::exists(dir_ / "dest/ChronarkData-26-1.dat"));
  ASSERT_TRUE(fs::exists(dir_ / "dest/ChronarkData-26-2.dat"));

  unsigned long browser = 0;
  ASSERT_NO_FATAL_FAILURE(StartTheBrowser(&browser));
  ASSERT_TRUE(OpenFirstSourceFolder(browser, "first_view_desktop_no_folder", "first_view_desktop_tree"));
  ASSERT_TRUE(WaitForBrowserActive(browser)) << "the browser's scan did not end";
  // The date list, newest first: row 1 the second day, row 2 the first.
  for (int row : {2, 1}) {
    SCOPED_TRACE(row);
    const BackupDay& day = kFirstViewDays[std::size(kFirstViewDays) - 1 - static_cast<size_t>(row)];
    const std::string name = "first_view_desktop_day" + std::to_string(row);
    ASSERT_TRUE(ChooseRow(browser, DateRow(row), name)) << "the date " << day.date;
    const fs::path restored = dir_ / ("restored" + std::to_string(row));
    ASSERT_NO_FATAL_FAILURE(RecoverAndWaitForTheEnd(restored, name + "_settings", name + "_recovered"));
    // Each file below the source's folder, whatever folders the target holds above it.
    std::map<std::string, std::string> files;
    const std::string below = "/src/";
    for (const auto& [path, content] : Files(restored)) {
      const std::string p = "/" + path;
      const size_t at = p.rfind(below);
      files[at == std::string::npos ? path : p.substr(at + below.size())] = content;
    }
    EXPECT_EQ(files, day.files);
    desktop_.Key("Return");
    ASSERT_TRUE(session_.WaitForActiveWindowNamed("^Backup-Browser $"));
  }
}

}  // namespace
