// The Archive Media page's drive identity without a window, over a stick the test plugs in: a
// removable drive is identified by its serial number and label (both stored), a folder on a disk
// that cannot move is found by its letter, and a drive seen under another letter asks first.
#include "archiving_ui/archive_drive_identity.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "archiving/archiving_options.h"
#include "archiving_ui/archiving_page_base.h"
#include "fileio/screen_paths.h"
#include "plugged_sticks.h"
#include "settings/app_context.h"
#include "settings/registry_access.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

struct RecordedDriveView : ArchiveDriveView {
  bool FolderDestination() const override { return true; }
  MyCString Path() const override { return path; }
  void ShowPath(const MyCString& shown) override { path = shown; }
  MyCString FieldText(Field field) const override { return fields[field]; }
  void SetFieldText(Field field, const MyCString& text) override { fields[field] = text; }
  bool ByLetter() const override { return byLetter; }
  bool ByName() const override { return false; }
  void FindByLetterOnly() override { byLetter = true; }
  void EnableByName(bool) override {}
  bool AskFollowNewLetter(const MyCString& text) override {
    questions.push_back(text.str());
    return false;
  }
  bool Portable() const override { return false; }
  void UpdateControls() override {}

  MyCString path;
  MyCString fields[3];
  bool byLetter = false;
  std::vector<std::string> questions;
};

class ArchiveDriveIdentityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    IsolateEnvironment(dir_);
    App().parSet = 0;
  }

  TempDir dir_;
  PluggedSticks sticks_{dir_.path()};
  RecordedDriveView view_;
  ArchiveDriveIdentity drive_{view_};
};

TEST_F(ArchiveDriveIdentityTest, AStickIsIdentifiedAndAnotherLetterAsksFirst) {
  CArchivingPageBase::StoreGenFlags(archiving::kGenDriveBySerial, 0);
  const std::string stick = sticks_.Plug("stick", "stick-1", 0x1234ABCD, "ARCHIVE");
  view_.path = (stick + "\\Archive").c_str();
  drive_.Refresh(false);  // nothing stored yet: identified now
  EXPECT_FALSE(view_.byLetter);
  EXPECT_TRUE(drive_.Identifiable());
  EXPECT_EQ(view_.fields[ArchiveDriveView::kLetterField].str(), stick.substr(0, 2));
  EXPECT_EQ(view_.fields[ArchiveDriveView::kSerialField].str(), std::to_string(0x1234ABCDu));
  EXPECT_EQ(view_.fields[ArchiveDriveView::kNameField].str(), "ARCHIVE");
  EXPECT_EQ(GetParSetRegistryString(0, "Settings", "ArchDriveLocName", "<none>").str(), "ARCHIVE");
  EXPECT_TRUE(view_.questions.empty());

  // The same drive's path under another letter: the user is asked, and No keeps the identity.
  const std::string other = sticks_.Plug("other", "other-2", 0x5555, "OTHER");
  ASSERT_NE(other.substr(0, 1), stick.substr(0, 1));
  view_.path = (other + "\\Archive").c_str();
  drive_.Refresh(false);
  ASSERT_EQ(view_.questions.size(), 1u);
  // The question names the other drive as the folder the user knows.
  const std::string otherShown = ScreenPathOf(MyCString((other.substr(0, 1) + ":\\").c_str())).str();
  ASSERT_EQ(otherShown.front(), '/');
  EXPECT_NE(view_.questions[0].find(">" + otherShown + "<"), std::string::npos) << view_.questions[0];
  EXPECT_EQ(view_.fields[ArchiveDriveView::kNameField].str(), "ARCHIVE");
  EXPECT_EQ(CArchivingPageBase::GenFlags() & archiving::kGenDriveBySerial, archiving::kGenDriveBySerial);
}

TEST_F(ArchiveDriveIdentityTest, AFolderOnADiskThatCannotMoveIsFoundByItsLetter) {
  CArchivingPageBase::StoreGenFlags(archiving::kGenDriveBySerial | archiving::kGenAutoWhenDriveAppears, 0);
  fs::create_directories(dir_ / "home/Archive");
  std::string folder;
  ASSERT_TRUE(platform::ToWindowsPath(dir_ / "home/Archive", &folder));
  view_.path = folder.c_str();
  drive_.Refresh(false);
  EXPECT_TRUE(view_.byLetter);
  EXPECT_EQ(CArchivingPageBase::GenFlags() & (archiving::kGenDriveBySerial | archiving::kGenAutoWhenDriveAppears), 0u);
  EXPECT_TRUE(view_.fields[ArchiveDriveView::kSerialField].IsEmpty());
  // A resolved path is the path itself while the drive is found by its letter.
  EXPECT_EQ(drive_.Resolved(view_.path), view_.path);
}

}  // namespace
