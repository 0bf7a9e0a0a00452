// The restore dialog's stored choices: each comes back as saved, the other-folder bit leaves the
// rest of GenFlags alone, and choices stored by earlier versions are read as before.
#include <gtest/gtest.h>

#include "recovery/restore_choices.h"
#include "settings/job_configuration.h"
#include "settings/registry_access.h"
#include "support/temp_dir.h"

namespace {

using recovery::RestoreChoices;

TEST(RestoreChoices, EveryChoiceOfTheTableComesBackAsSaved) {
  TempDir dir;
  IsolateEnvironment(dir);
  WriteAppProfileInt("Settings", "GenFlags", 0x8801, FALSE);
  RestoreChoices saved;
  for (const recovery::RestoreChoiceValue& v : recovery::RestoreChoiceValues()) {
    if (v.flag) saved.*v.flag = true;
    else saved.*v.text = MyCString("D:\\restored ") + v.name;
  }
  recovery::SaveRestoreChoices(saved);
  const RestoreChoices back = recovery::LoadRestoreChoices();
  for (const recovery::RestoreChoiceValue& v : recovery::RestoreChoiceValues()) {
    if (v.flag) EXPECT_EQ(back.*v.flag, saved.*v.flag) << v.name;
    else EXPECT_EQ(back.*v.text, saved.*v.text) << v.name;
  }
  EXPECT_EQ(GetAppRegistryInt("Settings", "GenFlags", 0), 0x40008801);
  RestoreChoices cleared = back;
  cleared.otherFolder = false;
  recovery::SaveRestoreChoice(cleared, &RestoreChoices::otherFolder);
  EXPECT_EQ(GetAppRegistryInt("Settings", "GenFlags", 0), 0x8801);
  EXPECT_EQ(recovery::LoadRestoreChoices().otherPath, saved.otherPath);
}

TEST(RestoreChoices, ChoicesStoredByEarlierVersionsAreReadAsBefore) {
  TempDir dir;
  IsolateEnvironment(dir);
  const RestoreChoices none = recovery::LoadRestoreChoices();
  EXPECT_FALSE(none.otherFolder);
  EXPECT_EQ(none.otherPath, "");
  WriteAppProfileInt("Settings", "GenFlags", 0x40000004, FALSE);
  WriteAppProfileString("Settings", "NewRestorePath", "E:\\Back", FALSE);
  const RestoreChoices old = recovery::LoadRestoreChoices();
  EXPECT_TRUE(old.otherFolder);
  EXPECT_EQ(old.otherPath, "E:\\Back");
}

// A page that writes the program options it loaded before the restore dialog stored its choice
// (the General page's save, the run pages') leaves that choice as the dialog stored it.
TEST(RestoreChoices, TheOtherFolderChoiceOutlivesAWriteOfTheProgramOptions) {
  TempDir dir;
  IsolateEnvironment(dir);
  WriteAppProfileInt("Settings", "GenFlags", 0x8, FALSE);
  JobConfig().LoadParSets();
  for (const bool other : {true, false, true}) {
    SCOPED_TRACE(other);
    RestoreChoices choices = recovery::LoadRestoreChoices();
    choices.otherFolder = other;
    recovery::SaveRestoreChoice(choices, &RestoreChoices::otherFolder);
    JobConfig().SetGenFlagOption(GENFLAG_TRAY_ICON, other);
    ASSERT_TRUE(JobConfig().WriteGenFlags(FALSE));
    EXPECT_EQ(recovery::LoadRestoreChoices().otherFolder, other);
    EXPECT_EQ((GetAppRegistryInt("Settings", "GenFlags", 0) & 0x2) != 0, other);  // the page's own option
  }
}

}  // namespace
