#pragma once
// The registry access layer: every read and write of the system's registry values goes through
// these functions. A value path is a key path, a backslash and a value name in one text; it may
// hold "%%App%%" (the application key of the running parameter set) and "%%Com%%" (the maker's
// key word). Readers answer their default on any failure; nothing here throws.
#include "base/mycstring.h"
#include "platform/registry/registry.h"

// Fills in the placeholders; in portable mode also turns the product key into its portable twin.
// FALSE means nothing may be written to this path.
BOOL ExpandRegistryPath(HKEY root, MyCString& path);

// A text value (REG_SZ or REG_EXPAND_SZ) below 3000 bytes; with valueInPath FALSE the whole path
// is a key and its unnamed value is read. An HKLM read that fails is tried once under HKCU.
MyCString GetRegistryString(HKEY root, const MyCString& path, const MyCString& defaultText,
                            BOOL valueInPath = TRUE);
// A REG_DWORD, or the first four bytes of a REG_BINARY of up to 8 bytes; HKLM falls back to HKCU.
int GetRegistryInt(HKEY root, const MyCString& path, int defaultValue);

// Creates or opens a key for writing (the path as given, no placeholders); an HKLM key that
// cannot be made is made under HKCU unless noFallback. 0 on failure; the caller closes the key.
HKEY CreateRegistryPath(HKEY root, const MyCString& keyPath, BOOL noFallback = FALSE);
BOOL WriteRegistryString(HKEY root, const MyCString& path, const MyCString& text, BOOL changeNotice = FALSE);
BOOL WriteRegistryInt(HKEY root, const MyCString& path, int value, BOOL changeNotice = FALSE,
                      BOOL noFallback = FALSE);
// The last-error value holds the platform's code of the deletion.
BOOL DeleteRegistryValue(HKEY root, const MyCString& path, BOOL changeNotice = FALSE);
// Deletes one key without subkeys.
BOOL DeleteRegistryKey(HKEY root, const MyCString& keyPath);
// Deletes a key with everything below it; TRUE when anything was deleted.
BOOL DeleteRegistryKeyTree(HKEY root, const MyCString& keyPath);
BOOL ExistsRegistryKey(HKEY root, const MyCString& keyPath);
// TRUE when the value exists, whatever its kind (no fallback from HKLM to HKCU).
BOOL ExistsRegistryValue(HKEY root, const MyCString& path);
// Copies a key's values (texts as REG_SZ, numbers and binary values as REG_DWORD; other kinds
// are skipped) and its subkeys. Last error: 161 for a path that may not be written, else the
// first failing code.
BOOL CopyRegistryKeyTree(HKEY root, const MyCString& source, const MyCString& target);
// Copies, then deletes the source. Fails with 183 when the target exists; fails without deleting
// anything when a value could not be copied as it is (ERROR_NOT_SUPPORTED) or the copy failed.
BOOL MoveRegistryKeyTree(HKEY root, const MyCString& source, const MyCString& target);

// Atomic updates of a number value shared by several programs (missing counts as 0), under the
// given root only. FALSE with the last error on failure.
BOOL CompareAndSetRegistryInt(HKEY root, const MyCString& path, int expected, int desired, int* previous);
BOOL AddRegistryInt(HKEY root, const MyCString& path, int delta, int* result);

// Below HKCU Software\Talvo\%%App%%\<subkey>.
MyCString GetAppRegistryString(const MyCString& subkey, const MyCString& name, const MyCString& defaultText);
int GetAppRegistryInt(const MyCString& subkey, const MyCString& name, int defaultValue);
// An empty or missing value gives string-table text `id` (the part after the first bar).
MyCString GetAppRegistryStringOrResource(const MyCString& subkey, const MyCString& name, UINT id);
BOOL DeleteAppRegistryValue(const MyCString& subkey, const MyCString& name, BOOL changeNotice);
BOOL ExistsAppRegistryValue(const MyCString& subkey, const MyCString& name);
// The application object's profile writes, after the change notice.
BOOL WriteAppProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR value, BOOL changeNotice);
BOOL WriteAppProfileInt(LPCTSTR section, LPCTSTR entry, int value, BOOL changeNotice);

// "Software\Talvo\" + the application key of the parameter set + "\".
MyCString GetParSetKeyPath(int parSet, BOOL callerFlag = FALSE);
MyCString GetParSetRegistryString(int parSet, const MyCString& subkey, const MyCString& name,
                                  const MyCString& defaultText);
int GetParSetRegistryInt(int parSet, const MyCString& subkey, const MyCString& name, int defaultValue);
BOOL WriteParSetRegistryString(int parSet, const MyCString& subkey, const MyCString& name, const MyCString& text,
                               BOOL changeNotice);
BOOL WriteParSetRegistryInt(int parSet, const MyCString& subkey, const MyCString& name, int value,
                            BOOL changeNotice);
BOOL DeleteParSetRegistryValue(int parSet, const MyCString& subkey, const MyCString& name, BOOL changeNotice);

// The application key of a parameter set: "Chronoarchive", or "Chronoarchi" + "G" in portable
// mode + "C" with the caller flag + the digit of sets other than 0.
MyCString GetAppKeyName(int parSet, BOOL callerFlag);
// TRUE when the machine-wide DynData of parameter set 0 can be written.
BOOL TestRegistryWriteAccess();
// ORs usage bits into the machine-wide value InstInfo.
void SetInstInfoBits(DWORD bits);

// CXMaintenance's build reports failed registry calls on the debug output (standard error).
void SetRegistryDiagnostics(BOOL on);
