// A run whose destination folder cannot be made copies nothing and says so as an error: the
// closing message names the folder (as the Linux path the user knows) and the notice of the
// display program gets the error icon.
#include <cstring>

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

// A series of two jobs whose second cannot make its date folder: the message names that job
// with its folder and reason, and counts each job's files on its own (a sum over both would
// say "6 of 7" and hide which job failed).
TEST_F(DestinationNotMadeTest, InASeriesTheFailedJobIsNamedWithItsFolderAndEachJobCountsItsOwnFiles) {
  SetText("Path000\\Bezeichnung", "Projects");
  for (int i = 0; i < 6; ++i) Source("p" + std::to_string(i) + ".txt", "project " + std::to_string(i));
  SetText("Path001\\SourcePath", DriveForm(dir_ / "letters").str() + "\\");
  SetText("Path001\\DestPath", DriveForm(dir_ / "dest2").str() + "\\");
  SetText("Path001\\Bezeichnung", "Letters");
  SetInt("Path001\\Flags", 0);
  dir_.WriteFile("letters/letter.txt", "Dear Ann");
  // A file stands where the second job's date folder goes.
  dir_.WriteFile("dest2/2026-03-10", "a file where the date folder should be");
  EXPECT_EQ(Run(), 1) << LogText();
  // The message as one text: its lines are wrapped for the box.
  std::string messages = Messages();
  for (const char* wrap : {"\r\nME ", "\nME "})
    for (size_t at = messages.find(wrap); at != std::string::npos; at = messages.find(wrap, at))
      messages.replace(at, std::strlen(wrap), " ");
  EXPECT_TRUE(fs::exists(dir_ / "dest/2026-03-10/p5.txt")) << LogText();
  EXPECT_NE(messages.find("Backup Job \"Letters\": the folder >" + (dir_ / "dest2/2026-03-10") + "< could not be made (Error "),
            std::string::npos)
      << messages;
  EXPECT_NE(messages.find("Backup Job \"Projects\": 6 of 6 files have been copied."), std::string::npos) << messages;
  EXPECT_NE(messages.find("Backup Job \"Letters\": 0 of 1 files have been copied."), std::string::npos) << messages;
  EXPECT_EQ(messages.find("6 of 7"), std::string::npos) << messages;
  EXPECT_EQ(messages.find(":\\"), std::string::npos) << "no drive form on the screen: " << messages;
}

}  // namespace
