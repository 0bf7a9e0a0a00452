// The values windows keep outside the settings pages, read and written through their typed
// functions in the stored form the program always used.
#include "settings/window_values.h"

#include <gtest/gtest.h>

#include <string>

#include "settings/app_context.h"
#include "settings/browser_values.h"
#include "settings/job_configuration.h"
#include "settings/registry_access.h"
#include "settings/registry_keys.h"
#include "support/temp_dir.h"

namespace {

// Ends in a backslash, so a key name can be appended directly. The raw reads and writes below go
// through this prefix and have to reach the same values as the typed functions.
const MyCString kAppKey = "Software\\Talvo\\%%App%%\\";

std::string Raw(const MyCString& key, const char* name) {
  return GetRegistryString(HKEY_CURRENT_USER, kAppKey + key + "\\" + name, "<none>").str();
}
// Here -12345 stands for a missing value, so no test may store that number itself.
int RawInt(const MyCString& key, const char* name) {
  return GetRegistryInt(HKEY_CURRENT_USER, kAppKey + key + "\\" + name, -12345);
}

class WindowValuesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    IsolateEnvironment(dir_);
    // The application context is shared between tests, so the set is chosen anew each time; the
    // raw keys are expected to belong to set 0.
    App().parSet = 0;
  }
  TempDir dir_;
};

TEST_F(WindowValuesTest, TheDefaultDriveAndTheStartMessageKeepTheirStoredForm) {
  EXPECT_EQ(StoredDefaultDrive(0), "");
  ASSERT_TRUE(StoreDefaultDrive(0, "D:"));
  EXPECT_EQ(Raw("Settings", "DefaultDrive"), "D:");
  EXPECT_EQ(StoredDefaultDrive(0), "D:");
  // A message another program left is shown once.
  EXPECT_EQ(TakeStartMessage(), "");
  ASSERT_TRUE(WriteRegistryString(HKEY_CURRENT_USER, kAppKey + "DynData\\StartMessage", "Updated."));
  // Taking the message also removes it from the registry, which is why the second call returns an
  // empty text.
  EXPECT_EQ(TakeStartMessage(), "Updated.");
  EXPECT_EQ(Raw("DynData", "StartMessage"), "<none>");
  EXPECT_EQ(TakeStartMessage(), "");
}

TEST_F(WindowValuesTest, AJobIsSwitchedInItsStoredFlagsAndItsRunValuesAreReadAsStored) {
  const MyCString job1 = MakePathName(1);
  // No Flags in the key: nothing is written.
  EXPECT_FALSE(JobConfiguration::StoreJobActive(1, false));
  EXPECT_EQ(RawInt(job1, "Flags"), -12345);
  ASSERT_TRUE(WriteRegistryInt(HKEY_CURRENT_USER, kAppKey + job1 + "\\Flags", 0x103));
  struct Case {
    bool on;
    int flags;
  };
  // The bit 0x40 is set while the job is off: 0x103 becomes 0x143 and returns to 0x103 when it is
  // switched on. The other bits must survive, and switching off twice must not flip the bit back.
  for (const Case c : {Case{false, 0x143}, Case{false, 0x143}, Case{true, 0x103}}) {
    EXPECT_TRUE(JobConfiguration::StoreJobActive(1, c.on));
    EXPECT_EQ(RawInt(job1, "Flags"), c.flags) << c.on;
  }
  ASSERT_TRUE(WriteRegistryString(HKEY_CURRENT_USER, kAppKey + job1 + "\\LocalDBPath", "C:\\db"));
  ASSERT_TRUE(WriteRegistryInt(HKEY_CURRENT_USER, kAppKey + job1 + "\\FullBackupNext", 5));
  const StoredRunValues run = JobConfiguration::ReadStoredRunValues(1);
  EXPECT_EQ(run.localDBPath, "C:\\db");
  // The stored 5 is read as 1. Job 2 below has no stored value and yields 0.
  EXPECT_EQ(run.fullBackupNext, 1);
  EXPECT_EQ(JobConfiguration::ReadStoredRunValues(2).fullBackupNext, 0);
  EXPECT_EQ(JobConfiguration::LastArchiveDay(), "");
  ASSERT_TRUE(WriteRegistryString(HKEY_CURRENT_USER, kAppKey + "Settings\\LastArchDay", "2026-05-01"));
  EXPECT_EQ(JobConfiguration::LastArchiveDay(), "2026-05-01");
}

// The Backup-Browser's values.

TEST_F(WindowValuesTest, ThePanesKeepTheirStoredFormAndDefaults) {
  const BrowserPaneWidths missing = StoredBrowserPaneWidths();
  EXPECT_EQ(missing.sepLeft, 200);
  EXPECT_EQ(missing.timeWidth, 110);
  EXPECT_EQ(missing.sizeWidth, 60);
  // The order is sepLeft, timeWidth, sizeWidth. Three different numbers are used so that swapped
  // names would be noticed.
  StoreBrowserPaneWidths({250, 90, 40});
  EXPECT_EQ(RawInt("DynData", "SepLeftPos"), 250);
  EXPECT_EQ(RawInt("DynData", "FileTimeWidth"), 90);
  EXPECT_EQ(RawInt("DynData", "FileSizeWidth"), 40);
  EXPECT_EQ(StoredBrowserPaneWidths().sepLeft, 250);
}

TEST_F(WindowValuesTest, TheDisplayIntervalIsCorrectedAndStored) {
  // A missing value, -1 and 92 all become 183, while 0 and 30 are kept; 0 is therefore a valid
  // setting and not a sign of a missing one.
  struct Case {
    int stored;  // -12345: missing
    int read;
  } cases[] = {{-12345, 183}, {-1, 183}, {92, 183}, {0, 0}, {30, 30}};
  for (const Case c : cases) {
    // The loop reuses one registry value, and each read may write to it, so the missing case has
    // to delete it first.
    if (c.stored == -12345)
      DeleteAppRegistryValue("Settings", "DisplayIntervall", FALSE);
    else
      ASSERT_TRUE(WriteRegistryInt(HKEY_CURRENT_USER, kAppKey + "Settings\\DisplayIntervall", c.stored));
    EXPECT_EQ(ReadDisplayInterval(), c.read) << c.stored;
    // Reading also writes: the corrected number replaces the stored one, even where nothing was
    // stored before.
    EXPECT_EQ(RawInt("Settings", "DisplayIntervall"), c.read) << c.stored;
  }
}

TEST_F(WindowValuesTest, TheLastCopyTimeIsReadAsTheCopyProgramWritesIt) {
  // Without a stored time the result is MinimumTime, so callers can compare against that.
  EXPECT_EQ(StoredLastCopyTime(), MinimumTime);
  ASSERT_TRUE(WriteRegistryString(HKEY_CURRENT_USER, kAppKey + "DynData\\LastCopyTime", "2026-03-04 05:06:07"));
  EXPECT_EQ(StoredLastCopyTime(), TimeValue(2026, 3, 4, 5, 6, 7, -1));
  // Single digits are written with a leading zero, 8:09:10 as 08:09:10, in the same layout that
  // the read above accepts.
  StoreLastCopyTime(TimeValue(2026, 12, 1, 8, 9, 10, -1));
  EXPECT_EQ(GetRegistryString(HKEY_CURRENT_USER, kAppKey + "DynData\\LastCopyTime", "").str(),
            "2026-12-01 08:09:10");
}

TEST_F(WindowValuesTest, ThePlacementAndTheTrayOptionUseTheirStoredNames) {
  StoreBrowserPlacement({10, 20, 810, 620});
  // Only the presence of a text under this name is checked here, not its content.
  EXPECT_FALSE(GetRegistryString(HKEY_CURRENT_USER, kAppKey + "Format\\BrowseViewPos", "").IsEmpty());
  EXPECT_FALSE(StoredTrayIconOption());
  // Bit 0x02 alone decides the option: missing flags and 0x01 both read as off.
  ASSERT_TRUE(WriteRegistryInt(HKEY_CURRENT_USER, kAppKey + "Settings\\GenFlags", 0x02));
  EXPECT_TRUE(StoredTrayIconOption());
  ASSERT_TRUE(WriteRegistryInt(HKEY_CURRENT_USER, kAppKey + "Settings\\GenFlags", 0x01));
  EXPECT_FALSE(StoredTrayIconOption());
}

}  // namespace
