/*
 * Checks that the manager decodes the stored password text when it is built, and that an empty,
 * cut or damaged text leaves an empty password. The first test goes through the application's
 * settings; the second hands the text straight to the constructor, without an application.
 */
#include "copyrun/backup_password_manager.h"

#include <gtest/gtest.h>

#include "base/password_text.h"
#include "copy_run_fixture.h"
#include "settings/app_context.h"

namespace {

using BackupPasswordManagerTest = CopyRunTest;

TEST_F(BackupPasswordManagerTest, TheStoredTextOfTheSettingsIsDecodedOnce) {
  App().WriteProfileString("Settings", "VP", EncodeStoredPassword("zip pass", TRUE));
  BackupPasswordManager manager(app_.get());
  // Emptying the setting after construction shows that GetPassword does not go back to it.
  App().WriteProfileString("Settings", "VP", "");
  EXPECT_EQ(manager.GetPassword(), "zip pass");
}

TEST(BackupPasswordManager, AMissingOrDamagedTextLeavesNoPassword) {
  const MyCString good = EncodeStoredPassword("abc", TRUE);
  struct Case {
    MyCString stored;
    const char* password;
  } cases[] = {
      {"", ""},
      {good.Left(58), ""},                          // shorter than 20 pairs
      {good.Left(57) + "zz", ""},                   // a pair that is no hexadecimal number
      {EncodeStoredPassword("abc", FALSE), nullptr},  // stored without the complement: another text
      {good, "abc"},
  };
  for (const Case& c : cases) {
    BackupPasswordManager manager(nullptr, c.stored);
    if (c.password)
      EXPECT_EQ(manager.GetPassword(), c.password) << c.stored;
    else
      EXPECT_NE(manager.GetPassword(), "abc") << c.stored;
  }
}

}  // namespace
