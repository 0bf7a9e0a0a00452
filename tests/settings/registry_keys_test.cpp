/*
 * Checks how numbered registry key names are built and when a parameter set counts as used. The
 * name makers run from a table of calls and expected strings. The other tests plant raw values
 * under a set's application key, then ask IsParSetUsed about one set and IsAnyParSetUsed about the
 * sets as a whole, each in an environment isolated by SetUp.
 */
#include "settings/registry_keys.h"

#include <gtest/gtest.h>

#include "settings/app_context.h"
#include "settings/registry_access.h"
#include "support/temp_dir.h"

namespace {

// Numbers are padded to three digits, or two for MakeEPName, and grow when they need more: 3 gives
// EP03, 100 gives EP100. MakeScheduleName answers -1 with an empty name.
TEST(RegistryKeys, NumberedNames) {
  struct Case { MyCString (*make)(int); int number; const char* name; } cases[] = {
      {MakePathName, 0, "Path000"},          {MakePathName, 1234, "Path1234"},
      {MakeScheduleName, 7, "Schedule007"},  {MakeScheduleName, -1, ""},
      {MakeFTPName, 99, "FTP099"},           {MakeExcludeName, 9999, "Exclude9999"},
      {MakeForceName, 12, "Force012"},       {MakeATypeName, 5, "AType005"},
      {MakeCTypeName, 999, "CType999"},      {MakeOldSourceName, 3, "OldSource003"},
      {MakeOldDestName, 3, "OldDest003"},    {MakeOldFlagsName, 3, "OldFlags003"},
      {MakeOldArchVolumeName, 3, "OldArchVolume003"},
      {MakeOldLocalDBPathName, 3, "OldLocalDBPath003"},
      {MakeOldIdentifierName, 3, "OldIdentifier003"},
      {MakeEPName, 3, "EP03"},               {MakeEPName, 100, "EP100"},
      {MakeSentToClientKeyName, 42, "SentToClientKey042"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.make(c.number), c.name) << c.name;
}

class ParSetUse : public ::testing::Test {
 protected:
  void SetUp() override { IsolateEnvironment(dir_); }
  TempDir dir_;
};

TEST_F(ParSetUse, AParameterSetIsUsedWhenItsFirstJobHasASource) {
  EXPECT_FALSE(IsAnyParSetUsed());
  // The application key alone, then a first job without a source path.
  WriteRegistryInt(HKEY_CURRENT_USER, "Software\\Talvo\\Chronoarchi3\\Settings\\GenFlags", 0);
  EXPECT_FALSE(IsParSetUsed(3));
  WriteRegistryString(HKEY_CURRENT_USER, "Software\\Talvo\\Chronoarchi3\\Path000\\SourcePath", "");
  EXPECT_FALSE(IsParSetUsed(3));
  // A job that is not the first does not count.
  WriteRegistryString(HKEY_CURRENT_USER, "Software\\Talvo\\Chronoarchi4\\Path001\\SourcePath", "C:\\Data");
  EXPECT_FALSE(IsParSetUsed(4));
  EXPECT_FALSE(IsAnyParSetUsed());
  WriteRegistryString(HKEY_CURRENT_USER, "Software\\Talvo\\Chronoarchi3\\Path000\\SourcePath", "C:\\Data");
  EXPECT_TRUE(IsParSetUsed(3));
  EXPECT_TRUE(IsAnyParSetUsed());
  // Set 0 is stored under the name without a digit, Chronoarchive, while set 3 uses Chronoarchi3.
  WriteRegistryString(HKEY_CURRENT_USER, "Software\\Talvo\\Chronoarchive\\Path000\\SourcePath", "D:\\");
  EXPECT_TRUE(IsParSetUsed(0));
}

// Set 1 stays unused even with a source path in its first job; -1 and 10 lie outside the range.
TEST_F(ParSetUse, SetOneAndSetsOutsideTheRangeAreNeverUsed) {
  WriteRegistryString(HKEY_CURRENT_USER, "Software\\Talvo\\Chronoarchi1\\Path000\\SourcePath", "C:\\Data");
  EXPECT_FALSE(IsParSetUsed(1));
  EXPECT_FALSE(IsParSetUsed(-1));
  EXPECT_FALSE(IsParSetUsed(10));
  EXPECT_FALSE(IsAnyParSetUsed());
}

}  // namespace
