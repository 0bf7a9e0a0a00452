// A run whose destination folder cannot be made copies nothing and says so as an error: the
// closing message names the folder (as the Linux path the user knows) and the notice of the
// display program gets the error icon.
#include "backup_run_fixture.h"
#include "copyrun/display_mailbox.h"
#include "settings/registry_access.h"

using namespace backup_run;

namespace {

class DestinationNotMadeTest : public BackupRunTest {
 protected:
  std::string Messages() const {
    for (const auto& e : fs::recursive_directory_iterator(dir_.path()))
      if (e.path().filename() == "CX_CopyMessages.txt") return TempDir::ReadFile(e.path().string());
    return std::string();
  }
};

TEST_F(DestinationNotMadeTest, TheErrorNamesTheFolderAndCarriesTheErrorIcon) {
  // A file stands where the destination's folder would be.
  dir_.WriteFile("blocker", "a file where a folder should be");
  SetText("Path000\\DestPath", DriveForm(dir_ / "blocker/job").str() + "\\");
  Source("a.txt", "alpha");
  EXPECT_EQ(Run(), 1) << LogText();
  const std::string messages = Messages();
  EXPECT_NE(messages.find("ME Backup error:"), std::string::npos) << messages;
  EXPECT_NE(messages.find("Error creating >" + (dir_ / "blocker/job") + "<"), std::string::npos) << messages;
  EXPECT_NE(messages.find("No files have been copied."), std::string::npos) << messages;
  EXPECT_EQ(messages.find(":\\"), std::string::npos) << "no drive form on the screen: " << messages;
  EXPECT_EQ(GetRegistryInt(HKEY_CURRENT_USER, DisplayMailbox::KeyPath() + "\\AIcon", 0), display::kIconError);
}

}  // namespace
