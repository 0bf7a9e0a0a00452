#pragma once
// The registry: two roots (HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER), each a tree of keys with named
// values, kept in one SQLite database per root and shared by every process of the user.
//
//   HKCU: $TALVO_HKCU_DB, else $XDG_CONFIG_HOME/talvo/registry.db (file 0600, folder 0700)
//   HKLM: $TALVO_HKLM_DB, else /var/lib/talvo/registry.db (file 0644, writable by its owner)
//
// HKLM counts as not writable exactly when this process cannot write its database file; then
// creating keys and writing values there fail with ERROR_ACCESS_DENIED, reads still work.
// Key and value names compare without case for ASCII letters. Functions return the Win32 code
// (ERROR_SUCCESS on success) and never throw.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/afx/cstring.h"
#include "platform/errors/errors.h"
#include "platform/errors/wintypes.h"

struct RegKeyHandle;
using HKEY = RegKeyHandle*;
using PHKEY = HKEY*;
using REGSAM = DWORD;

inline const HKEY HKEY_CURRENT_USER = reinterpret_cast<HKEY>(std::uintptr_t{0x80000001});
inline const HKEY HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(std::uintptr_t{0x80000002});

// Value kinds
enum : DWORD {
  REG_NONE = 0,
  REG_SZ = 1,
  REG_EXPAND_SZ = 2,
  REG_BINARY = 3,
  REG_DWORD = 4,
  REG_MULTI_SZ = 7,
};

// Access rights
enum : REGSAM {
  KEY_QUERY_VALUE = 0x0001,
  KEY_SET_VALUE = 0x0002,
  KEY_CREATE_SUB_KEY = 0x0004,
  KEY_ENUMERATE_SUB_KEYS = 0x0008,
  KEY_NOTIFY = 0x0010,
  KEY_CREATE_LINK = 0x0020,
  KEY_DELETE = 0x00010000,
  KEY_READ = 0x00020019,
  KEY_WRITE = 0x00020006,
  KEY_EXECUTE = 0x00020019,
  KEY_ALL_ACCESS = 0x000F003F,
};

enum : DWORD {
  REG_OPTION_NON_VOLATILE = 0,
  REG_OPTION_VOLATILE = 1,
  REG_CREATED_NEW_KEY = 1,
  REG_OPENED_EXISTING_KEY = 2,
  REG_NOTIFY_CHANGE_NAME = 1,
  REG_NOTIFY_CHANGE_ATTRIBUTES = 2,
  REG_NOTIFY_CHANGE_LAST_SET = 4,
  REG_NOTIFY_CHANGE_SECURITY = 8,
};

inline constexpr DWORD kInfiniteWait = 0xFFFFFFFF;

// Creates (with every missing key on the way) or opens `subKey` below `key`. `subKey` has no
// leading backslash and no empty parts; a trailing backslash is ignored. The class, options and
// security arguments are accepted and ignored.
LONG RegCreateKeyEx(HKEY key, LPCTSTR subKey, DWORD reserved, LPTSTR keyClass, DWORD options,
                    REGSAM access, void* security, PHKEY result, DWORD* disposition);
// Opens an existing key; ERROR_FILE_NOT_FOUND when it is missing. An empty or null `subKey`
// opens `key` itself again.
LONG RegOpenKeyEx(HKEY key, LPCTSTR subKey, DWORD options, REGSAM access, PHKEY result);
LONG RegCloseKey(HKEY key);

// Reads a value (a null or empty name: the key's unnamed value). With `data` null only the kind
// and size are returned. A buffer too small gives ERROR_MORE_DATA and the size needed.
LONG RegQueryValueEx(HKEY key, LPCTSTR valueName, DWORD* reserved, DWORD* type, BYTE* data,
                     DWORD* dataSize);
// Stores a value of one of the kinds above, replacing any value of that name. A value that
// holds this kind and these bytes already is left as it is: nothing is written, and watches
// (RegistryWatch) see no change. This holds for every write below too.
LONG RegSetValueEx(HKEY key, LPCTSTR valueName, DWORD reserved, DWORD type, const BYTE* data,
                   DWORD dataSize);
LONG RegDeleteValue(HKEY key, LPCTSTR valueName);
// Deletes a key with its values; a key that still has subkeys is not deleted (ERROR_ACCESS_DENIED).
LONG RegDeleteKey(HKEY key, LPCTSTR subKey);

// Subkeys by index in name order. `nameSize` holds the buffer size in characters with the NUL and
// returns the name's length without it; ERROR_MORE_DATA when the name does not fit,
// ERROR_NO_MORE_ITEMS after the last one. Class and time arguments may be null.
LONG RegEnumKeyEx(HKEY key, DWORD index, LPTSTR name, DWORD* nameSize, DWORD* reserved,
                  LPTSTR keyClass, DWORD* classSize, void* lastWriteTime);
// Values by index in the order they were first written. ERROR_MORE_DATA when the name or the data
// does not fit (`dataSize` then holds the size needed).
LONG RegEnumValue(HKEY key, DWORD index, LPTSTR name, DWORD* nameSize, DWORD* reserved, DWORD* type,
                  BYTE* data, DWORD* dataSize);
// Counts and longest lengths of a key's subkeys and values (every out argument may be null).
LONG RegQueryInfoKey(HKEY key, LPTSTR keyClass, DWORD* classSize, DWORD* reserved, DWORD* subKeys,
                     DWORD* maxSubKeyLen, DWORD* maxClassLen, DWORD* values, DWORD* maxValueNameLen,
                     DWORD* maxValueLen, DWORD* securityDescriptor, void* lastWriteTime);
LONG RegFlushKey(HKEY key);

// Blocks until something below `key` changes (its values, its subkeys, with `watchSubtree` the
// whole tree). Only the synchronous form exists: `event` must be null and `async` FALSE; use
// platform::RegistryWatch for timed and cancellable waits.
LONG RegNotifyChangeKeyValue(HKEY key, BOOL watchSubtree, DWORD filter, void* event, BOOL async);

namespace platform {

// Atomic updates of a REG_DWORD value, each in one transaction of the root's database, for values
// that several programs change at once. A missing value counts as 0; a value of another kind
// gives ERROR_INVALID_DATA and is left alone.
//
// Stores `desired` when the value equals `expected`; `previous` receives the value found, so the
// update happened exactly when *previous == expected.
LONG RegCompareAndSetDword(HKEY key, LPCTSTR valueName, DWORD expected, DWORD desired,
                           DWORD* previous);
// Adds `delta` (wrapping at 32 bits); `result` receives the new value.
LONG RegAddDword(HKEY key, LPCTSTR valueName, LONG delta, DWORD* result);

// The values of one key inside a write transaction of RegUpdateValues. A missing value reads
// as 0 or "" (FALSE from Has); a value of another kind gives ERROR_INVALID_DATA.
class RegValueTransaction {
 public:
  struct Impl;
  explicit RegValueTransaction(Impl& impl) : impl_(impl) {}
  BOOL Has(LPCTSTR valueName);
  LONG GetDword(LPCTSTR valueName, DWORD* value);
  LONG GetString(LPCTSTR valueName, std::string* value);
  LONG SetDword(LPCTSTR valueName, DWORD value);
  LONG SetString(LPCTSTR valueName, const std::string& value);
  // A missing value is no error.
  LONG Delete(LPCTSTR valueName);
  // Makes `subKey` (below the key the transaction was started on, created when missing) the key
  // of the following calls; null or "" goes back to that key. Keys made here are kept only
  // when the transaction is.
  LONG Open(LPCTSTR subKey);
  // Key trees below the key the transaction was started on (paths relative to it, never that
  // key itself), so that a renumbering of keys is kept whole or not at all.
  BOOL HasKey(LPCTSTR subKey);
  // Deletes `subKey` with everything below it; a missing key is no error.
  LONG DeleteKeyTree(LPCTSTR subKey);
  // Gives `subKey` and everything below it the path `target` (its parent made when missing):
  // ERROR_FILE_NOT_FOUND without the source, ERROR_ALREADY_EXISTS when the target exists,
  // ERROR_BAD_PATHNAME for a target below the source.
  LONG MoveKeyTree(LPCTSTR subKey, LPCTSTR target);

 private:
  Impl& impl_;
};
// Reads and changes several values of `key` in one transaction, so that no other process
// writes between the reads and the writes. `update` answers TRUE to keep its changes, FALSE
// to drop them; a failed read or write inside it drops them too and is answered. `committed`
// (may be null) tells whether the changes were kept.
LONG RegUpdateValues(HKEY key, const std::function<BOOL(RegValueTransaction&)>& update,
                     BOOL* committed = nullptr);

// The number of changes committed to the database of `root` by every process so far (each write
// that changed something counts once). ERROR_FILE_NOT_FOUND for a machine-wide database that does
// not exist yet.
LONG RegQueryChangeCount(HKEY root, std::uint64_t* count);

// TRUE when this process can write the database of `root` (for HKLM: the machine-wide file).
BOOL RegIsRootWritable(HKEY root);
// The database file of a root, as chosen from the environment.
std::string RegDatabasePath(HKEY root);

// Reads of the calling thread while the scope lasts (values, keys, enumeration) share one read
// transaction per root, taken at the first of them: for a program that loads its configuration
// in many small reads, one consistent view at a fraction of the locking. Writes, the atomic
// updates above, RegQueryChangeCount and watches still see every commit, and end the shared
// transaction, as does a call of another thread: the reads after them see the state after them.
// Other threads read as without a scope. Scopes of one thread nest; a scope while another thread
// holds one has no effect.
class RegistryReadScope {
 public:
  RegistryReadScope();
  ~RegistryReadScope();
  RegistryReadScope(const RegistryReadScope&) = delete;
  RegistryReadScope& operator=(const RegistryReadScope&) = delete;
};

// A watch on keys for changes made by any process, with a timed wait that another thread can
// cancel. Arm it on one or more keys; Wait returns ERROR_SUCCESS when one of them (or, with
// watchSubtree, a key below it) changed since it was armed or since the last successful Wait,
// ERROR_TIMEOUT when the time ran out and ERROR_CANCELLED after Cancel. A deleted key counts as
// changed.
class RegistryWatch {
 public:
  RegistryWatch();
  ~RegistryWatch();
  RegistryWatch(const RegistryWatch&) = delete;
  RegistryWatch& operator=(const RegistryWatch&) = delete;

  LONG Arm(HKEY key, BOOL watchSubtree,
           DWORD filter = REG_NOTIFY_CHANGE_NAME | REG_NOTIFY_CHANGE_LAST_SET);
  DWORD Wait(DWORD timeoutMs);
  // Safe from any thread; the running and every later Wait return ERROR_CANCELLED until Reset.
  void Cancel();
  void Reset();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The class library's profile calls of an application object: values below
// HKCU\Software\<registryKey>\<profileName>\<section>.
// A null entry deletes the section key, a null value deletes the entry.
BOOL ProfileWriteString(LPCTSTR registryKey, LPCTSTR profileName, LPCTSTR section, LPCTSTR entry,
                        LPCTSTR value);
BOOL ProfileWriteInt(LPCTSTR registryKey, LPCTSTR profileName, LPCTSTR section, LPCTSTR entry,
                     int value);
// The default when the value is missing or not a text (a number for the int form).
CString ProfileGetString(LPCTSTR registryKey, LPCTSTR profileName, LPCTSTR section, LPCTSTR entry,
                         LPCTSTR defaultValue);
UINT ProfileGetInt(LPCTSTR registryKey, LPCTSTR profileName, LPCTSTR section, LPCTSTR entry,
                   int defaultValue);

}  // namespace platform
