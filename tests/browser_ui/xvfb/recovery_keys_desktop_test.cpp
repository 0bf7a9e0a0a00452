// The Recovery dialog answered with the keyboard on a desktop (Xvfb with openbox), the real
// programs: the copy program backs up a folder, its files are deleted, Chronoarchive /B shows the
// folder; Recover opens the dialog with the keyboard on its first choice (the original folder).
// Esc cancels and nothing comes back; Return confirms as OK does, and the files are back.
#include <gtest/gtest.h>

#include "browser_desktop_fixture.h"
#include "support/drive_form.h"

namespace {

using namespace browser_desktop;

class RecoveryKeysDesktop : public BrowserDesktopTest {
 protected:
  void SetUp() override {
    BrowserDesktopTest::SetUp();
    if (IsSkipped()) return;
    Source("src/j0/docs/report1.txt", "first");
    Source("src/j0/notes.txt", "notes");
    Put(MakePathName(0).str(), "SourcePath", DriveForm(dir_ / "src/j0").str() + "\\");
    Put(MakePathName(0).str(), "DestPath", DriveForm(dir_ / "dest/j0").str() + "\\");
    Set(MakePathName(0).str(), "Flags", 0);
  }
  // Recover (Alt+R) and the Recovery dialog active.
  void OpenRecovery() {
    desktop_.Key("alt+r");
    ASSERT_TRUE(session_.WaitForWindowNamed("^Recovery$", 20000)) << "Recover asked nothing";
    ASSERT_TRUE(session_.WaitForActiveWindowNamed("^Recovery$"));
  }
};

TEST_F(RecoveryKeysDesktop, EscCancelsAndReturnRestoresIntoTheOriginalFolder) {
  ASSERT_EQ(RunCopy(), 0);
  fs::remove_all(dir_ / "src/j0/docs");
  fs::remove(dir_ / "src/j0/notes.txt");
  ASSERT_TRUE(Files(dir_ / "src/j0").empty());

  unsigned long browser = 0;
  ASSERT_NO_FATAL_FAILURE(StartTheBrowser(&browser));
  ASSERT_TRUE(OpenFirstSourceFolder(browser, "recovery_keys_no_folder"));
  ASSERT_TRUE(WaitForBrowserActive(browser)) << "the browser's scan did not end";

  ASSERT_NO_FATAL_FAILURE(OpenRecovery());
  desktop_.Picture("recovery_keys_dialog");
  desktop_.Key("Escape");
  ASSERT_TRUE(desktop_.WaitUntilGone("^Recovery$"));
  ASSERT_TRUE(session_.WaitForActiveWindowNamed("^Backup-Browser $"));
  EXPECT_TRUE(Files(dir_ / "src/j0").empty());

  ASSERT_NO_FATAL_FAILURE(OpenRecovery());
  desktop_.Key("Return");
  // The closing message says what came back, once every file has its name (a file is written
  // under a hidden work name first); Return closes it too.
  ASSERT_TRUE(desktop_.WaitUntilGone("^Recovery$"));
  ASSERT_TRUE(session_.WaitForActiveMessageBox("^Chronoarchive", 60000)) << "no closing message";
  const std::map<std::string, std::string> expected = {{"docs/report1.txt", "first"}, {"notes.txt", "notes"}};
  EXPECT_EQ(Files(dir_ / "src/j0"), expected);
  desktop_.Picture("recovery_keys_restored");
  desktop_.Key("Return");
  ASSERT_TRUE(session_.WaitForActiveWindowNamed("^Backup-Browser $"));
}

}  // namespace
