/*
 * Checks that policy values count only when they stand in the machine's part of the registry. The
 * helpers write directly with the registry functions, so a test can put a value of either root and
 * of a right or wrong kind in place before it asks. Reading is tested both value by value and
 * through the MachinePolicy record. Ordinary machine reads fall back to the user's root; policy
 * reads must not, or a user could set the policy.
 */
#include "settings/machine_policy.h"

#include <gtest/gtest.h>

#include "platform/registry/registry.h"
#include "support/temp_dir.h"

namespace {

// Creates the key if needed. A failed ASSERT ends only this helper, not the calling test.
void WriteValue(HKEY root, LPCTSTR name, DWORD type, const void* data, DWORD size) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyEx(root, "Software\\Talvo\\Chronoarchive\\Settings", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                           &key, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueEx(key, name, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
  RegCloseKey(key);
}

void WriteInt(HKEY root, LPCTSTR name, DWORD value) { WriteValue(root, name, REG_DWORD, &value, 4); }
void WriteText(HKEY root, LPCTSTR name, const std::string& text) {
  // The stored size of a text includes its closing zero byte.
  WriteValue(root, name, REG_SZ, text.c_str(), static_cast<DWORD>(text.size() + 1));
}

class MachinePolicyTest : public ::testing::Test {
 protected:
  // Runs before each test, so values written by one test are not found by the next.
  void SetUp() override { IsolateEnvironment(dir_); }
  TempDir dir_;
};

TEST_F(MachinePolicyTest, ValuesOfTheUsersPartNeverCount) {
  WriteInt(HKEY_CURRENT_USER, kPolicyShutdownForbidden, 1);
  WriteInt(HKEY_CURRENT_USER, kPolicyNoRunInterrupt, 1);
  WriteInt(HKEY_CURRENT_USER, kPolicyNoManualFileDelete, 0);
  WriteText(HKEY_CURRENT_USER, kPolicyForcedRunPath, "C:\\Evil");
  EXPECT_EQ(GetMachinePolicyInt(kPolicyShutdownForbidden), 0);
  EXPECT_EQ(GetMachinePolicyInt(kPolicyNoRunInterrupt, 0), 0);
  // The user's value is 0 and the default 7, so getting 7 shows that the user's part was not even
  // consulted.
  EXPECT_EQ(GetMachinePolicyInt(kPolicyNoManualFileDelete, 7), 7);
  EXPECT_EQ(GetMachinePolicyString(kPolicyForcedRunPath).str(), "");
  WriteInt(HKEY_CURRENT_USER, kPolicyNoManualBackupDelete, 1);
  const MachinePolicy policy = MachinePolicy::Read();
  EXPECT_FALSE(policy.shutdownForbidden || policy.noManualFileDelete || policy.noManualBackupDelete);
}

TEST_F(MachinePolicyTest, MachineValuesAreRead) {
  WriteInt(HKEY_LOCAL_MACHINE, kPolicyShutdownForbidden, 1);
  // The contrary value for the user must not override the machine's 1.
  WriteInt(HKEY_CURRENT_USER, kPolicyShutdownForbidden, 0);
  WriteText(HKEY_LOCAL_MACHINE, kPolicyForcedRunPath, "D:\\Progs");
  EXPECT_EQ(GetMachinePolicyInt(kPolicyShutdownForbidden), 1);
  EXPECT_EQ(GetMachinePolicyString(kPolicyForcedRunPath).str(), "D:\\Progs");
  WriteInt(HKEY_LOCAL_MACHINE, kPolicyNoManualBackupDelete, 1);
  const MachinePolicy policy = MachinePolicy::Read();
  EXPECT_TRUE(policy.shutdownForbidden);
  // Nothing was written for this one, and a missing value reads as not forbidden.
  EXPECT_FALSE(policy.noManualFileDelete);
  EXPECT_TRUE(policy.noManualBackupDelete);
}

TEST_F(MachinePolicyTest, ValueOfTheWrongKindGivesTheDefault) {
  // The text "1" is not converted to a number, nor the number 5 below to text; both reads give the
  // caller's default.
  WriteText(HKEY_LOCAL_MACHINE, kPolicyNoRunInterrupt, "1");
  WriteInt(HKEY_LOCAL_MACHINE, kPolicyForcedRunPath, 5);
  EXPECT_EQ(GetMachinePolicyInt(kPolicyNoRunInterrupt, 0), 0);
  EXPECT_EQ(GetMachinePolicyString(kPolicyForcedRunPath, "none").str(), "none");
}

}  // namespace
