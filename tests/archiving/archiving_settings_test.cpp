// The archiving values of the pages as stored: every value of the table comes back as saved,
// values stored by earlier versions are read as before, and an empty drive identity is removed.
#include <gtest/gtest.h>

#include "archiving/archiving_options.h"
#include "archiving/archiving_settings.h"
#include "settings/registry_access.h"
#include "support/temp_dir.h"

namespace {

using namespace archiving;

// Each row carries a pointer to either a number or a text member, so the loops reach every setting
// without naming it, and a row added to the table is tested at once. The values are checked twice,
// through the loader and straight from the registry, which also catches a saver and loader that
// agree on a wrong value name.
TEST(ArchivingSettings, EveryValueOfTheTableComesBackAsSaved) {
  TempDir dir;
  IsolateEnvironment(dir);
  ArchivingSettings saved;
  int n = 0;
  for (const ArchivingSettingValue& v : ArchivingSettingValues()) {
    ++n;
    // A null number pointer marks a text row. Adding 1000 times the row count moves each number
    // off its fallback (row 3 stores fallback + 3000), so a value that was never saved cannot pass
    // as its default.
    if (v.number) saved.*v.number = v.fallback + 1000 * n;
    else saved.*v.text = MyCString("X:\\value ") + v.name;
  }
  SaveArchivingSettings(2, saved);
  const ArchivingSettings back = LoadArchivingSettings(2);
  for (const ArchivingSettingValue& v : ArchivingSettingValues()) {
    if (v.number) {
      EXPECT_EQ(back.*v.number, saved.*v.number) << v.name;
      EXPECT_EQ(GetParSetRegistryInt(2, "Settings", v.name, -1), saved.*v.number) << v.name;
    } else {
      EXPECT_EQ(back.*v.text, saved.*v.text) << v.name;
      EXPECT_EQ(GetParSetRegistryString(2, "Settings", v.name, "<none>"), saved.*v.text) << v.name;
    }
  }
  // One value saved alone leaves the others as they are.
  ArchivingSettings edited = back;
  edited.mediaSizeMB = 4480;
  // Changed in memory only: the old path must still come back below, which fails if the single
  // save writes the whole structure.
  edited.archPath = "D:\\not saved";
  EXPECT_TRUE(SaveArchivingSetting(2, edited, &ArchivingSettings::mediaSizeMB));
  const ArchivingSettings after = LoadArchivingSettings(2);
  EXPECT_EQ(after.mediaSizeMB, 4480);
  EXPECT_EQ(after.archPath, saved.archPath);
}

TEST(ArchivingSettings, MissingValuesGiveTheDefaultsAndAnEmptyDriveIdentityIsRemoved) {
  TempDir dir;
  IsolateEnvironment(dir);
  const ArchivingSettings fresh = LoadArchivingSettings(0);
  for (const ArchivingSettingValue& v : ArchivingSettingValues()) {
    if (v.number) EXPECT_EQ(fresh.*v.number, v.fallback) << v.name;
    else EXPECT_EQ(fresh.*v.text, v.textFallback) << v.name;
  }
  // With no backup path stored either, the destination still comes out as a folder.
  EXPECT_EQ(fresh.DestinationOrBackupPath(), "C:\\CX_Arch");

  ArchivingSettings s = fresh;
  // The top bit is set, so the stored int is negative (-889318860), and DriveSerial() has to
  // return the same 32 bits unsigned.
  s.driveSerial = static_cast<int>(0xCAFE1234u);
  s.driveLabel = "STICK";
  SaveArchivingSetting(0, s, &ArchivingSettings::driveSerial);
  SaveArchivingSetting(0, s, &ArchivingSettings::driveLabel);
  EXPECT_EQ(LoadArchivingSettings(0).DriveSerial(), 0xCAFE1234u);
  s.driveSerial = 0;
  s.driveLabel = "";
  SaveArchivingSetting(0, s, &ArchivingSettings::driveSerial);
  SaveArchivingSetting(0, s, &ArchivingSettings::driveLabel);
  // Asked of the registry itself, because loading yields a value whether or not one is stored.
  EXPECT_FALSE(ExistsRegistryValue(HKEY_CURRENT_USER, GetParSetKeyPath(0) + "Settings\\ArchDriveLocSNr"));
  EXPECT_FALSE(ExistsRegistryValue(HKEY_CURRENT_USER, GetParSetKeyPath(0) + "Settings\\ArchDriveLocName"));
}

// Written by literal name instead of through the saver, so a renamed or retyped value in the table
// fails here.
TEST(ArchivingSettings, ValuesStoredByEarlierVersionsAreReadAsBefore) {
  TempDir dir;
  IsolateEnvironment(dir);
  // Written the way the pages and the engine always wrote them.
  WriteParSetRegistryString(0, "Settings", "BackupPath", "E:\\Backups", FALSE);
  WriteParSetRegistryInt(0, "Settings", "ArchiveMediaSize", -5, FALSE);
  WriteParSetRegistryInt(0, "Settings", "DisplayArchSize", 650, FALSE);
  WriteParSetRegistryInt(0, "Settings", "ArchDriveLocSNr", static_cast<int>(0x9ABCDEF0u), FALSE);
  WriteParSetRegistryString(0, "Settings", "ArchDriveLocName", "ARCHIVE", FALSE);
  WriteParSetRegistryString(0, "Settings", "ExternMediaPath", "R:\\Runs\\", FALSE);
  WriteParSetRegistryString(0, "Settings", "LastArchDay", "2008-03-14", FALSE);
  WriteParSetRegistryString(0, "Settings", "BurnerDrive", "/dev/sr1", FALSE);
  WriteParSetRegistryInt(0, "Settings", "GenFlags", static_cast<int>(kGenDiskDestination | kGenDriveBySerial), FALSE);
  // This one lies under DynData, not Settings, and is read by a function of its own.
  WriteParSetRegistryInt(0, "DynData", "ArchRefVolume2", 123456, FALSE);

  const ArchivingSettings s = LoadArchivingSettings(0);
  EXPECT_EQ(s.archPath, "");
  EXPECT_EQ(s.DestinationOrBackupPath(), "E:\\Backups");
  EXPECT_EQ(s.mediaSizeMB, -5);  // the pages see what is stored
  EXPECT_EQ(s.displaySizeMB, 650);
  EXPECT_EQ(s.DriveSerial(), 0x9ABCDEF0u);
  EXPECT_EQ(s.driveLabel, "ARCHIVE");
  EXPECT_EQ(s.lastArchiveDay, "2008-03-14");
  EXPECT_EQ(StoredArchiveReferenceVolumeKB(0), 123456);

  // The run's options: a size outside the range gives 700, the disc folder from ExternMediaPath.
  const ArchivingOptions o = LoadArchivingOptions(0);
  EXPECT_EQ(o.mediaSizeMB, 700);
  // With kGenDiskDestination set, the destination is taken from "R:\Runs\" without its drive.
  EXPECT_EQ(o.destination, "Runs\\");
  EXPECT_EQ(o.driveSerial, 0x9ABCDEF0u);
  EXPECT_EQ(o.driveLabel, "ARCHIVE");
  EXPECT_TRUE(o.bySerial);
  EXPECT_EQ(o.disc.burner, "/dev/sr1");

  WriteParSetRegistryString(0, "Settings", "ArchPath", "F:\\Arch", FALSE);
  // Clearing the flags switches the destination to ArchPath, although ExternMediaPath is still
  // stored.
  WriteParSetRegistryInt(0, "Settings", "GenFlags", 0, FALSE);
  EXPECT_EQ(LoadArchivingOptions(0).destination, "F:\\Arch");
}

}  // namespace
