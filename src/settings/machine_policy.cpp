/*
 * Reads policy values from HKEY_LOCAL_MACHINE and turns their raw bytes into text or a number. One
 * helper opens the key anew for each value, so nothing is cached; a missing value or one of
 * another type yields the caller's default.
 */
#include "settings/machine_policy.h"

#include <vector>

#include "settings/app_context.h"
#include "platform/registry/registry.h"

namespace {

// Reads one value of the policy key of HKLM; FALSE when it is missing.
BOOL ReadPolicyValue(LPCTSTR name, DWORD* type, std::vector<BYTE>* data) {
  CString path = "Software\\";
  path += App().registryKey;
  path += "\\Chronoarchive\\Settings";
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return FALSE;
  DWORD size = 0;
  // Asks for the size only; the second call fetches the bytes and sets size to the count
  // delivered.
  LONG rc = RegQueryValueEx(key, name, nullptr, type, nullptr, &size);
  if (rc == ERROR_SUCCESS) {
    data->assign(size, 0);
    rc = RegQueryValueEx(key, name, nullptr, type, data->data(), &size);
    data->resize(size);
  }
  RegCloseKey(key);
  return rc == ERROR_SUCCESS;
}

}  // namespace

MyCString GetMachinePolicyString(LPCTSTR name, LPCTSTR defaultText) {
  DWORD type = 0;
  std::vector<BYTE> data;
  if (!ReadPolicyValue(name, &type, &data) || (type != REG_SZ && type != REG_EXPAND_SZ)) return defaultText;
  // Registry text may be stored with or without its ending null, so it is cut at the first one
  // found. REG_EXPAND_SZ text keeps its %names% unexpanded.
  std::string text(data.begin(), data.end());
  auto nul = text.find('\0');
  if (nul != std::string::npos) text.resize(nul);
  return MyCString(text);
}

int GetMachinePolicyInt(LPCTSTR name, int defaultValue) {
  DWORD type = 0;
  std::vector<BYTE> data;
  if (!ReadPolicyValue(name, &type, &data) || type != REG_DWORD || data.size() < 4) return defaultValue;
  // Lowest byte first: 10 0E 00 00 gives 0x0E10, which is 3600.
  DWORD value = static_cast<DWORD>(data[0]) | static_cast<DWORD>(data[1]) << 8 | static_cast<DWORD>(data[2]) << 16 |
                static_cast<DWORD>(data[3]) << 24;
  return static_cast<int>(value);
}

MachinePolicy MachinePolicy::Read() {
  MachinePolicy policy;
  policy.shutdownForbidden = GetMachinePolicyInt(kPolicyShutdownForbidden, 0) != 0;
  policy.noManualFileDelete = GetMachinePolicyInt(kPolicyNoManualFileDelete, 0) != 0;
  policy.noManualBackupDelete = GetMachinePolicyInt(kPolicyNoManualBackupDelete, 0) != 0;
  return policy;
}
