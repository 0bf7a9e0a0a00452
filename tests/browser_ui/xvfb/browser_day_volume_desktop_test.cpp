// A day's stored volume after one of its files was deleted by hand, on a desktop (Xvfb with
// openbox), the real programs: the copy program backs up a file of 293 kB and one of 14 bytes on
// one day; Chronoarchive /B shows them, Edit → Delete File takes the small one, and the day's
// line in the database keeps the volume of what the day still holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "browser_desktop_fixture.h"
#include "catalog/primary_backup_section.h"
#include "support/drive_form.h"

namespace {

using namespace browser_desktop;

class BrowserDayVolumeDesktop : public BrowserDesktopTest {
 protected:
  void SetUp() override {
    BrowserDesktopTest::SetUp();
    if (IsSkipped()) return;
    Source("src/big.bin", std::string(300000, 'b'));
    Source("src/small.txt", "fourteen bytes");
    Put(MakePathName(0).str(), "SourcePath", DriveForm(dir_ / "src").str() + "\\");
    Put(MakePathName(0).str(), "DestPath", DriveForm(dir_ / "dest").str() + "\\");
    Put(MakePathName(0).str(), "Bezeichnung", "Job 0");
    Set(MakePathName(0).str(), "Flags", 0);
  }
  // The day's line of the destination's newest database part; empty without one.
  std::string DayLine() {
    CStringList lines;
    if (!ReadPrimaryBackupSection(DriveForm(fs::path(dir_ / "dest")), lines)) return {};
    for (POSITION p = lines.GetHeadPosition(); p;) {
      const std::string line = MyCString(lines.GetNext(p)).str();
      if (line.rfind("2026-03-10", 0) == 0) return line;
    }
    return {};
  }
};

TEST_F(BrowserDayVolumeDesktop, DeletingASmallFileKeepsTheDaysVolume) {
  ASSERT_EQ(RunCopy(), 0);
  const std::string before = DayLine();
  ASSERT_EQ(before.rfind("2026-03-10 F 293 ", 0), 0u) << before;

  unsigned long browser = 0;
  ASSERT_NO_FATAL_FAILURE(StartTheBrowser(&browser));
  ASSERT_TRUE(OpenFirstSourceFolder(browser, "browser_day_volume_no_folder"));
  ASSERT_TRUE(WaitForBrowserActive(browser)) << "the browser's scan did not end";
  // Rows by name: big.bin, small.txt.
  desktop_.Click(browser, FileRow(1).center());
  const bool chosen = desktop_.WaitForPixels(browser, FileRow(1), qRgb(49, 106, 197), 200);
  desktop_.Picture("browser_day_volume_chosen");
  ASSERT_TRUE(chosen) << "the small file's row is not chosen";
  desktop_.Key("alt+e");
  desktop_.Key("f");
  // The deletion's progress shows the same caption as its boxes: the boxes are waited for.
  const auto gone = [&](unsigned long box) {
    return [this, box] {
      const std::vector<unsigned long> shown = session_.WindowsNamed("^Chronoarchive$");
      return std::find(shown.begin(), shown.end(), box) == shown.end();
    };
  };
  const std::optional<unsigned long> question = session_.WaitForActiveMessageBox("^Chronoarchive$", 60000);
  ASSERT_TRUE(question.has_value()) << "no question";
  desktop_.Picture("browser_day_volume_question");
  // One date: Yes deletes all its versions.
  ASSERT_TRUE(desktop_.KeyUntil("^Chronoarchive$", "y", gone(*question)));
  const std::optional<unsigned long> result = session_.WaitForActiveMessageBox("^Chronoarchive$", 60000);
  ASSERT_TRUE(result.has_value()) << "no result";
  desktop_.Picture("browser_day_volume_result");
  EXPECT_FALSE(fs::exists(fs::path(dir_ / "dest/2026-03-10/small.txt")));
  EXPECT_TRUE(fs::exists(fs::path(dir_ / "dest/2026-03-10/big.bin")));
  // The databases are written before the result shows: the day still holds its 293 kB.
  EXPECT_EQ(DayLine(), before);
  // Return closes the result; a press the box did not take while it stayed up is pressed again.
  ASSERT_TRUE(desktop_.KeyUntil("^Chronoarchive$", "Return", gone(*result)));
  ASSERT_TRUE(session_.WaitForActiveWindowNamed("^Backup-Browser $"));
}

}  // namespace
