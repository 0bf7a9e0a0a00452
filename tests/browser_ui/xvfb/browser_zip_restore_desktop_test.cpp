// A ZIP job's restore on a desktop (Xvfb with openbox), the real programs: the copy program backs
// up a source whose top folders are named with one character ("z", "1", "_") and with two
// ("zz") into a ZIP part; Chronoarchive /B opens the source's folder, the day is chosen and
// Recover brings the whole folder back into another one: every file as it was, the folders of
// one character too (an entry's name inside its part is no drive path). Pictures of each step.
#include <gtest/gtest.h>

#include "browser_desktop_fixture.h"
#include "support/drive_form.h"

namespace {

using namespace browser_desktop;

class BrowserZipRestoreDesktop : public BrowserDesktopTest {
 protected:
  void SetUp() override {
    BrowserDesktopTest::SetUp();
    if (IsSkipped()) return;
    for (const char* folder : {"z", "1", "_", "zz"})
      for (const char* file : {"f01.txt", "f02.txt"})
        Source(std::string("src/") + folder + "/" + file, std::string("in ") + folder + ": " + file);
    Put(MakePathName(0).str(), "SourcePath", DriveForm(dir_ / "src").str() + "\\");
    Put(MakePathName(0).str(), "DestPath", DriveForm(dir_ / "dest").str() + "\\");
    Put(MakePathName(0).str(), "Bezeichnung", "Job 0");
    Set(MakePathName(0).str(), "Flags", 0x800);  // ZIP parts, the wizard's default
  }
};

TEST_F(BrowserZipRestoreDesktop, AFolderWithOneCharacterFoldersComesBackWhole) {
  ASSERT_EQ(RunCopy(), 0);
  const std::map<std::string, std::string> source = Files(dir_ / "src");
  ASSERT_EQ(source.size(), 8u);
  ASSERT_TRUE(fs::exists(dir_ / "dest/2026-03-10/ChronoarchiveData_000.Zip"));

  unsigned long browser = 0;
  ASSERT_NO_FATAL_FAILURE(StartTheBrowser(&browser));
  ASSERT_TRUE(OpenFirstSourceFolder(browser, "zip_restore_desktop_no_folder", "zip_restore_desktop_tree"));
  ASSERT_TRUE(WaitForBrowserActive(browser)) << "the browser's scan did not end";
  ASSERT_TRUE(ChooseRow(browser, DateRow(0), "zip_restore_desktop_folder")) << "the date";

  const fs::path restored = dir_ / "restored";
  ASSERT_NO_FATAL_FAILURE(RecoverAndWaitForTheEnd(restored, "zip_restore_desktop_recovery_settings", "zip_restore_desktop_recovered"));
  // Each file below its folder, whatever folders the target holds above them.
  std::map<std::string, std::string> files;
  for (const auto& [name, content] : Files(restored)) {
    const fs::path p(name);
    files[p.parent_path().filename().string() + "/" + p.filename().string()] = content;
  }
  EXPECT_EQ(files, source);
  desktop_.Key("Return");
  ASSERT_TRUE(session_.WaitForActiveWindowNamed("^Backup-Browser $"));
}

}  // namespace
