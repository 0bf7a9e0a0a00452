// The Backup-Browser's stored values, read and written through their typed functions in the
// stored form the program always used.
#include "settings/browser_values.h"

#include <gtest/gtest.h>

#include <string>

#include "settings/app_context.h"
#include "settings/registry_access.h"
#include "support/temp_dir.h"

namespace {

// The key ends in a backslash because the tests append the sub-key and value name directly to it.
const MyCString kBrowserAppKey = "Software\\Talvo\\%%App%%\\";

// Reads the registry without the typed functions under test, so a wrong name or form in them
// cannot hide itself. The result -12345 stands for a missing value.
int StoredInt(const char* key, const char* name) {
  return GetRegistryInt(HKEY_CURRENT_USER, kBrowserAppKey + key + "\\" + name, -12345);
}

class BrowserValuesTest : public ::testing::Test {
 protected:
  // The environment has to be isolated before the first registry access, so that a value stored by
  // one test is not found by the next.
  void SetUp() override {
    IsolateEnvironment(dir_);
    App().parSet = 0;
  }
  TempDir dir_;
};

TEST_F(BrowserValuesTest, ThePanesKeepTheirStoredFormAndDefaults) {
  const BrowserPaneWidths missing = StoredBrowserPaneWidths();
  EXPECT_EQ(missing.sepLeft, 200);
  EXPECT_EQ(missing.timeWidth, 110);
  EXPECT_EQ(missing.sizeWidth, 60);
  StoreBrowserPaneWidths({250, 90, 40});
  EXPECT_EQ(StoredInt("DynData", "SepLeftPos"), 250);
  EXPECT_EQ(StoredInt("DynData", "FileTimeWidth"), 90);
  EXPECT_EQ(StoredInt("DynData", "FileSizeWidth"), 40);
  EXPECT_EQ(StoredBrowserPaneWidths().sepLeft, 250);
}

TEST_F(BrowserValuesTest, TheDisplayIntervalIsCorrectedAndStored) {
  struct Case {
    int stored;  // -12345: missing
    int read;
  } cases[] = {{-12345, 183}, {-1, 183}, {92, 183}, {0, 0}, {30, 30}};
  for (const Case c : cases) {
    // The loop shares one registry, so the missing case has to delete the value instead of relying
    // on a fresh start.
    if (c.stored == -12345)
      DeleteAppRegistryValue("Settings", "DisplayIntervall", FALSE);
    else
      ASSERT_TRUE(WriteRegistryInt(HKEY_CURRENT_USER, kBrowserAppKey + "Settings\\DisplayIntervall", c.stored));
    EXPECT_EQ(ReadDisplayInterval(), c.read) << c.stored;
    // The read itself writes the corrected value back: a stored 92 is returned as 183 and
    // afterwards stands in the registry as 183, while 0 and 30 stay as they are.
    EXPECT_EQ(StoredInt("Settings", "DisplayIntervall"), c.read) << c.stored;
  }
}

TEST_F(BrowserValuesTest, TheLastCopyTimeIsReadAsTheCopyProgramWritesIt) {
  // Nothing is stored yet, and a missing time reads as MinimumTime.
  EXPECT_EQ(StoredLastCopyTime(), MinimumTime);
  ASSERT_TRUE(WriteRegistryString(HKEY_CURRENT_USER, kBrowserAppKey + "DynData\\LastCopyTime", "2026-03-04 05:06:07"));
  EXPECT_EQ(StoredLastCopyTime(), TimeValue(2026, 3, 4, 5, 6, 7, -1));
  StoreLastCopyTime(TimeValue(2026, 12, 1, 8, 9, 10, -1));
  EXPECT_EQ(GetRegistryString(HKEY_CURRENT_USER, kBrowserAppKey + "DynData\\LastCopyTime", "").str(),
            "2026-12-01 08:09:10");
}

TEST_F(BrowserValuesTest, ThePlacementAndTheTrayOptionUseTheirStoredNames) {
  StoreBrowserPlacement({10, 20, 810, 620});
  EXPECT_FALSE(GetRegistryString(HKEY_CURRENT_USER, kBrowserAppKey + "Format\\BrowseViewPos", "").IsEmpty());
  // Without GenFlags the option is off. Only bit 0x02 decides it, so 0x01 alone leaves it off as
  // well.
  EXPECT_FALSE(StoredTrayIconOption());
  ASSERT_TRUE(WriteRegistryInt(HKEY_CURRENT_USER, kBrowserAppKey + "Settings\\GenFlags", 0x02));
  EXPECT_TRUE(StoredTrayIconOption());
  ASSERT_TRUE(WriteRegistryInt(HKEY_CURRENT_USER, kBrowserAppKey + "Settings\\GenFlags", 0x01));
  EXPECT_FALSE(StoredTrayIconOption());
}

}  // namespace
