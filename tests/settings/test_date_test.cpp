/*
 * Combines a fixed clock with a date setting that is rewritten between calls, and expects each
 * call of GetCurrentDateTime to follow the setting as it stands at that moment.
 */
#include "settings/test_date.h"

#include "settings/app_context.h"
#include "platform/registry/registry.h"
#include "support/date_test_support.h"
#include "support/temp_dir.h"

using DateValues = BerlinDateTest;

TEST_F(DateValues, TestDateFromTheSettings) {
  TempDir dir;
  IsolateEnvironment(dir);
  const time_t fixed = Local(2024, 5, 17, 10, 20, 30).GetTime();
  SetClockSource([fixed] { return fixed; });
  UseTestDateSetting();
  EXPECT_EQ(Text(GetCurrentDateTime()), "2024-05-17 10:20:30");
  const AppContext& app = App();
  ASSERT_TRUE(platform::ProfileWriteString(app.registryKey, app.profileName, "Settings", "Testdatum",
                                           "2025-02-28 23:00:00"));
  // Only the date comes from the setting: its 23:00:00 is dropped and the clock's 10:20:30 stays.
  EXPECT_EQ(Text(GetCurrentDateTime()), "2025-02-28 10:20:30");
  ASSERT_TRUE(platform::ProfileWriteString(app.registryKey, app.profileName, "Settings", "Testdatum",
                                           "not a date"));
  // Text that is not a date leaves the clock's own date in force.
  EXPECT_EQ(Text(GetCurrentDateTime()), "2024-05-17 10:20:30");
  ASSERT_TRUE(platform::ProfileWriteString(app.registryKey, app.profileName, "Settings", "Testdatum",
                                           nullptr));
  EXPECT_EQ(Text(GetCurrentDateTime()), "2024-05-17 10:20:30");
}
