/*
 * Turns registry paths into calls on the platform's registry. A typical call copies its path, lets
 * ExpandRegistryPath fill in the placeholders and the portable key, splits off the value name and
 * then queries, writes or deletes. Queries and writes that fail under HKEY_LOCAL_MACHINE may move
 * on to HKEY_CURRENT_USER, through QueryWithFallback and CreateRegistryPath. The App and ParSet
 * variants mostly just build a path under HKEY_CURRENT_USER and hand it to the general functions.
 * The outcome of an expansion depends on the application object's profileName, registryKey and
 * portable at the moment of the call, so the same path can lead to different keys.
 */
#include "settings/registry_access.h"
#include "settings/display_key.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "settings/app_context.h"
#include "base/path_strings.h"

namespace {

// Size of the stack buffer in GetRegistryString; a longer text makes the query fail, and the
// caller gets its default.
constexpr int kTextBuffer = 3000;
constexpr int kNumberBuffer = 8;
// Smallest buffer for names met while enumerating. ReadAllValues and ReadAllSubkeys enlarge theirs
// on demand, DeleteRegistryKeyTree uses this size as it is.
constexpr int kNameBuffer = 300;
// The doubled percent signs are literal characters that ExpandRegistryPath searches for, not
// printf escapes. The closing backslash lets callers append a subkey directly.
constexpr const char* kAppPath = "Software\\Talvo\\%%App%%\\";

// Atomic because the switch may be thrown on one thread while another is inside a registry call.
std::atomic<bool> g_diagnostics{false};

// The attribute makes the compiler check the arguments against the format, which a variadic
// function would otherwise accept unchecked.
void Diagnose(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Diagnose(const char* format, ...) {
  if (!g_diagnostics) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
}

// Callers run this before they touch the registry, even before the path is expanded. A listener
// that reads the value inside the callback still sees the old one, and it is also told of writes
// that fail afterwards.
void ChangeNotice(BOOL flag) {
  if (flag && App().configurationChanged) App().configurationChanged();
}

// ASCII case-blind search, as registry names compare.
int FindNoCaseAscii(const MyCString& text, const char* search) {
  const std::string& s = text.str();
  std::size_t n = std::strlen(search);
  // Written as i + n <= size because size - n would wrap around to a huge unsigned number when the
  // search text is longer than the path.
  for (std::size_t i = 0; i + n <= s.size(); ++i) {
    std::size_t j = 0;
    // The casts matter: tolower is undefined for negative values, which a plain char can have for
    // non-ASCII letters.
    while (j < n && std::tolower(static_cast<unsigned char>(s[i + j])) == std::tolower(static_cast<unsigned char>(search[j])))
      ++j;
    if (j == n) return static_cast<int>(i);
  }
  return -1;
}

// The search restarts at the beginning after each replacement, so `value` must not contain the
// placeholder itself, or the loop would not end.
void ReplaceAll(MyCString& path, const char* placeholder, const CString& value) {
  for (int pos = path.Find(placeholder); pos >= 0; pos = path.Find(placeholder)) {
    // 7 is the length of both placeholders in use, "%%App%%" and "%%Com%%"; one of another length
    // would need its own skip.
    path = path.Left(pos) + value + path.Mid(pos + 7);
  }
}

// Key path and value name of a value path: split at the last backslash.
void SplitValuePath(const MyCString& path, MyCString& keyPath, MyCString& name) {
  // "Software\Talvo\X\Size" gives the key "Software\Talvo\X" and the name "Size". A path ending in
  // a backslash gives an empty name, which is why functions that work on whole keys strip that
  // backslash first.
  int slash = path.ReverseFind('\\');
  if (slash < 0) {
    keyPath.Empty();
    name = path;
  } else {
    keyPath = path.Left(slash);
    name = path.Mid(slash + 1);
  }
}

// Adds a backslash only where one is needed: an empty key gives the bare name, and "A\" with "B"
// gives "A\B", not "A\\B".
MyCString JoinKey(const MyCString& key, const MyCString& name) {
  if (key.IsEmpty() || key[key.GetLength() - 1] == '\\') return key + name;
  return key + "\\" + name;
}

// Opens the key and queries the value into the buffer; the platform's code.
LONG QueryOnce(HKEY root, const MyCString& keyPath, LPCTSTR name, BYTE* buffer, DWORD bufferSize, DWORD* type) {
  // Clearing first gives short values a defined rest: a text stored without its terminator still
  // ends, and a binary value of one byte can be read as a four-byte number.
  std::memset(buffer, 0, bufferSize);
  HKEY key = nullptr;
  LONG r = RegOpenKeyEx(root, keyPath, 0, KEY_READ, &key);
  if (r != ERROR_SUCCESS) return r;
  DWORD size = bufferSize;
  r = RegQueryValueEx(key, name, nullptr, type, buffer, &size);
  RegCloseKey(key);
  return r;
}

// Any failure under HKEY_LOCAL_MACHINE leads to the second try, not just a missing value. The
// second try overwrites buffer and type, and its code is the one returned.
LONG QueryWithFallback(HKEY root, const MyCString& keyPath, LPCTSTR name, BYTE* buffer, DWORD bufferSize,
                       DWORD* type) {
  LONG r = QueryOnce(root, keyPath, name, buffer, bufferSize, type);
  if (r != ERROR_SUCCESS && root == HKEY_LOCAL_MACHINE)
    r = QueryOnce(HKEY_CURRENT_USER, keyPath, name, buffer, bufferSize, type);
  return r;
}

// Writes one value below an expanded key path, creating the key (with the HKLM fallback).
LONG WriteValueAt(HKEY root, const MyCString& keyPath, const MyCString& name, DWORD type, const void* data,
                  DWORD size, BOOL noFallback) {
  // keyPath must be expanded already, since CreateRegistryPath takes it literally. The key may
  // come back from HKEY_CURRENT_USER although root is HKEY_LOCAL_MACHINE, unless noFallback is
  // set.
  HKEY key = CreateRegistryPath(root, keyPath, noFallback);
  // A null key must never turn into a success code here, so a last error of zero is replaced by
  // ERROR_ACCESS_DENIED.
  if (!key) return GetLastError() != ERROR_SUCCESS ? static_cast<LONG>(GetLastError()) : static_cast<LONG>(ERROR_ACCESS_DENIED);
  LONG r = RegSetValueEx(key, name, 0, type, static_cast<const BYTE*>(data), size);
  RegCloseKey(key);
  return r;
}

// Kind mark of a binary value longer than a number: copied as its first four bytes.
constexpr DWORD kTruncatedBinary = 0x100 + REG_BINARY;

// One value held in memory between reading the source key and writing the target. `text` is filled
// for the two text kinds, `number` for REG_DWORD and REG_BINARY; for other kinds only kind and
// name count.
struct ValueRecord {
  DWORD kind = REG_NONE;
  MyCString name;
  MyCString text;
  DWORD number = 0;
};

// Reads every value of an open key, with buffers as large as the key's longest name and value.
LONG ReadAllValues(HKEY key, std::vector<ValueRecord>* values) {
  DWORD maxName = 0, maxData = 0;
  LONG r = RegQueryInfoKey(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &maxName, &maxData,
                           nullptr, nullptr);
  if (r != ERROR_SUCCESS) return r;
  // The reported longest name does not count the terminating zero, hence the extra character.
  std::vector<char> name(std::max<DWORD>(maxName + 1, kNameBuffer));
  std::vector<BYTE> data(std::max<DWORD>(maxData + 1, kNameBuffer));
  for (DWORD index = 0;;) {
    DWORD nameSize = static_cast<DWORD>(name.size());
    // Offering one byte less than the buffer holds keeps a zero behind the data even when the
    // value fills the rest.
    DWORD dataSize = static_cast<DWORD>(data.size() - 1);
    DWORD type = REG_NONE;
    // Needed for each value, as the buffer still holds the previous one; a two-byte binary value
    // would otherwise pick up foreign bytes in its number.
    std::memset(data.data(), 0, data.size());
    r = RegEnumValue(key, index, name.data(), &nameSize, nullptr, &type, data.data(), &dataSize);
    if (r == ERROR_NO_MORE_ITEMS) return ERROR_SUCCESS;
    if (r == ERROR_MORE_DATA) {  // grew meanwhile
      name.resize(name.size() * 2);
      // dataSize may now hold the size the value needs, so the larger of that and the doubled
      // buffer is taken. The index stays put, and the same value is read again.
      data.resize(std::max<std::size_t>(data.size() * 2, dataSize + 1));
      continue;
    }
    if (r != ERROR_SUCCESS) return r;
    ValueRecord v;
    v.kind = type;
    v.name = MyCString(name.data());
    if (type == REG_DWORD || type == REG_BINARY) {
      // The buffer has at least 300 bytes, so copying four is within bounds even for an empty
      // value; missing bytes are zero.
      std::memcpy(&v.number, data.data(), sizeof v.number);
      // A binary value longer than a number loses its rest in the copy.
      if (type == REG_BINARY && dataSize > sizeof(DWORD)) v.kind = kTruncatedBinary;
    } else if (type == REG_SZ || type == REG_EXPAND_SZ) {
      // The stored size usually includes the terminator. Going through c_str() cuts at the first
      // zero, so the three bytes of "ab" and its zero become a text of length 2.
      v.text = MyCString(std::string(reinterpret_cast<const char*>(data.data()), dataSize).c_str());
    }
    values->push_back(std::move(v));
    ++index;
  }
}

LONG ReadAllSubkeys(HKEY key, std::vector<MyCString>* names) {
  std::vector<char> name(kNameBuffer);
  // The index moves on only after a name was stored; after ERROR_MORE_DATA the same subkey is
  // asked for again with a doubled buffer.
  for (DWORD index = 0;;) {
    DWORD size = static_cast<DWORD>(name.size());
    LONG r = RegEnumKeyEx(key, index, name.data(), &size, nullptr, nullptr, nullptr, nullptr);
    if (r == ERROR_NO_MORE_ITEMS) return ERROR_SUCCESS;
    if (r == ERROR_MORE_DATA) {
      name.resize(name.size() * 2);
      continue;
    }
    if (r != ERROR_SUCCESS) return r;
    names->push_back(MyCString(name.data()));
    ++index;
  }
}

// The copy behind CopyRegistryKeyTree; `lossy` counts the values not copied as they are.
BOOL CopyTree(HKEY root, const MyCString& sourcePath, const MyCString& targetPath, int* lossy) {
  MyCString source = sourcePath, target = targetPath;
  // The source has to pass as writable too, so in portable mode nothing is copied from
  // HKEY_LOCAL_MACHINE.
  if (!ExpandRegistryPath(root, source) || !ExpandRegistryPath(root, target)) {
    SetLastError(ERROR_BAD_PATHNAME);
    return FALSE;
  }
  HKEY key = nullptr;
  LONG r = RegOpenKeyEx(root, source, 0, KEY_READ, &key);
  if (r != ERROR_SUCCESS) {
    SetLastError(r);
    return FALSE;
  }
  // Values and subkey names are collected completely and the key is closed before the first write,
  // so writing cannot shift an enumeration that is still running.
  std::vector<ValueRecord> values;
  std::vector<MyCString> subkeys;
  r = ReadAllValues(key, &values);
  if (r == ERROR_SUCCESS) r = ReadAllSubkeys(key, &subkeys);
  RegCloseKey(key);
  if (r != ERROR_SUCCESS) {
    SetLastError(r);
    return FALSE;
  }

  // A failed value or subkey does not stop the copy; the rest is still tried, and the first error
  // is kept for the result.
  LONG kept = ERROR_SUCCESS;
  MyCString targetKey = target;
  RemoveTrailingBackslash(targetKey);
  for (const ValueRecord& v : values) {
    LONG w = ERROR_SUCCESS;
    // Numbers are written as REG_DWORD whatever they were. A binary value of up to four bytes
    // changes its kind this way without counting as lossy; a longer one counts.
    if (v.kind == REG_DWORD || v.kind == REG_BINARY || v.kind == kTruncatedBinary) {
      if (v.kind == kTruncatedBinary) ++*lossy;
      w = WriteValueAt(root, targetKey, v.name, REG_DWORD, &v.number, sizeof v.number, FALSE);
    } else if (v.kind == REG_SZ || v.kind == REG_EXPAND_SZ) {
      // The size includes the terminating zero. REG_EXPAND_SZ becomes REG_SZ with its text
      // unchanged, and this is not counted as lossy either.
      w = WriteValueAt(root, targetKey, v.name, REG_SZ, v.text.str().c_str(),
                       static_cast<DWORD>(v.text.GetLength() + 1), FALSE);
    } else {
      ++*lossy;  // kinds the configuration never holds are not copied
    }
    if (w != ERROR_SUCCESS && kept == ERROR_SUCCESS) kept = w;
  }
  for (const MyCString& name : subkeys) {
    if (!CopyTree(root, JoinKey(source, name), JoinKey(target, name), lossy) && kept == ERROR_SUCCESS)
      kept = GetLastError() != ERROR_SUCCESS ? static_cast<LONG>(GetLastError()) : static_cast<LONG>(ERROR_INVALID_FUNCTION);
  }
  // Set last, because the writes and the nested calls have changed the last error since; on
  // success it becomes ERROR_SUCCESS.
  SetLastError(kept);
  return kept == ERROR_SUCCESS;
}

// TRUE when `inner` is `outer` itself or a key below it.
bool IsSameOrBelow(const MyCString& inner, const MyCString& outer) {
  MyCString a = inner, b = outer;
  RemoveTrailingBackslash(a);
  RemoveTrailingBackslash(b);
  if (a.GetLength() < b.GetLength()) return false;
  if (a.Left(b.GetLength()).CompareNoCase(b) != 0) return false;
  // The character after the common part decides: "A\BC" begins with "A\B" but is a sibling, while
  // "A\B\C" lies below it.
  return a.GetLength() == b.GetLength() || a[b.GetLength()] == '\\';
}

}  // namespace

void SetRegistryDiagnostics(BOOL on) { g_diagnostics = on != FALSE; }

// Even when the answer is FALSE the path may have been rewritten, and several readers ignore the
// answer and use the path. In portable mode HKEY_LOCAL_MACHINE is never writable, whatever the
// path.
BOOL ExpandRegistryPath(HKEY root, MyCString& path) {
  ReplaceAll(path, "%%App%%", App().profileName);
  ReplaceAll(path, "%%Com%%", App().registryKey);
  if (!App().portable) return TRUE;
  const BOOL writable = root != HKEY_LOCAL_MACHINE;
  static const int kMailboxLength = static_cast<int>(std::strlen(kDisplayMailboxKey));
  // The match must start the path and end at its end or at a backslash, so a key whose name merely
  // begins the same way is not let through. This key keeps its name in portable mode.
  if (FindNoCaseAscii(path, kDisplayMailboxKey) == 0 &&
      (path.GetLength() == kMailboxLength || path.GetAt(kMailboxLength) == '\\'))
    return writable;
  // Must come before the product test below: that prefix matches a portable key too, and the "G"
  // behind it would then be refused.
  if (FindNoCaseAscii(path, "Software\\Talvo\\ChronoarchiG") >= 0) return writable;
  static const char kProduct[] = "Software\\Talvo\\Chronoarchi";
  int pos = FindNoCaseAscii(path, kProduct);
  if (pos < 0) return FALSE;
  // sizeof counts the terminating zero, so one is taken off; `behind` is the first character after
  // "Chronoarchi".
  int behind = pos + static_cast<int>(sizeof kProduct) - 1;
  // "Software\Talvo\Chronoarchive\Settings" becomes "Software\Talvo\ChronoarchiG\Settings"; the
  // "ve" is dropped, not kept behind the "G".
  if (path.Mid(behind, 2).CompareNoCase("ve") == 0) {
    path = path.Left(behind) + "G" + path.Mid(behind + 2);
    return writable;
  }
  // The blank stands for the end of the path and is no digit, so a bare "Chronoarchi" is refused.
  // "Chronoarchi3\Settings" becomes "ChronoarchiG3\Settings". Both forms must agree with the names
  // GetAppKeyName builds.
  char next = behind < path.GetLength() ? path.GetAt(behind) : ' ';
  if (next < '0' || next > '9') return FALSE;
  path = path.Left(behind) + "G" + path.Mid(behind);
  return writable;
}

MyCString GetRegistryString(HKEY root, const MyCString& path, const MyCString& defaultText, BOOL valueInPath) {
  MyCString full = path, keyPath, name;
  ExpandRegistryPath(root, full);
  if (valueInPath) {
    SplitValuePath(full, keyPath, name);
  } else {
    keyPath = full;
  }
  BYTE buffer[kTextBuffer];
  DWORD type = REG_NONE;
  // A null name asks for the key's unnamed value. Its kind is not requested then, and so not
  // checked below.
  LONG r = QueryWithFallback(root, keyPath, valueInPath ? static_cast<LPCTSTR>(name) : nullptr, buffer,
                             sizeof buffer, valueInPath ? &type : nullptr);
  if (r == ERROR_MORE_DATA) Diagnose("** GetRegistryString: String too long in >%s<\n", static_cast<LPCTSTR>(full));
  if (r != ERROR_SUCCESS) return defaultText;
  if (valueInPath && type != REG_SZ && type != REG_EXPAND_SZ) {
    Diagnose("** GetRegistryString: Wrong Data type in >%s<\n", static_cast<LPCTSTR>(full));
    return defaultText;
  }
  const char* text = reinterpret_cast<const char*>(buffer);
  // strnlen keeps within the buffer when a value fills all 3000 bytes without a terminator.
  // Variables in a REG_EXPAND_SZ text are returned as written, not expanded.
  return MyCString(std::string(text, strnlen(text, sizeof buffer)));
}

int GetRegistryInt(HKEY root, const MyCString& path, int defaultValue) {
  MyCString full = path, keyPath, name;
  ExpandRegistryPath(root, full);
  SplitValuePath(full, keyPath, name);
  BYTE buffer[kNumberBuffer];
  DWORD type = REG_NONE;
  // A value longer than eight bytes fails here with ERROR_MORE_DATA and gives the default.
  LONG r = QueryWithFallback(root, keyPath, name, buffer, sizeof buffer, &type);
  if (r == ERROR_MORE_DATA) Diagnose("** GetRegistryInt: Too many Data in >%s<\n", static_cast<LPCTSTR>(full));
  if (r != ERROR_SUCCESS) return defaultValue;
  if (type != REG_DWORD && type != REG_BINARY) {
    Diagnose("** GetRegistryInt: Wrong Data type in >%s<\n", static_cast<LPCTSTR>(full));
    return defaultValue;
  }
  std::int32_t value = 0;
  // Copied bytewise since the buffer is only a byte array. On a little-endian machine a binary
  // value with the single byte 05 reads as 5, as QueryOnce cleared the rest.
  std::memcpy(&value, buffer, sizeof value);
  return value;
}

HKEY CreateRegistryPath(HKEY root, const MyCString& keyPath, BOOL noFallback) {
  HKEY key = nullptr;
  DWORD disposition = 0;
  char noClass[] = "";
  LONG r = ERROR_SUCCESS;
  // The same root is tried twice before the fallback; the numbers 1, 2 and 3 in the messages tell
  // which try failed.
  for (int attempt = 1; attempt <= 2; ++attempt) {
    r = RegCreateKeyEx(root, keyPath, 0, noClass, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key, &disposition);
    if (r == ERROR_SUCCESS) return key;
    Diagnose("*** CreateRegistryPath: Key Open Error %d:  >%s<\n", attempt, static_cast<LPCTSTR>(keyPath));
  }
  if (root != HKEY_LOCAL_MACHINE || noFallback) {
    // Set after the messages, so that writing them cannot replace the code that WriteValueAt reads
    // back.
    SetLastError(r);
    return nullptr;
  }
  r = RegCreateKeyEx(HKEY_CURRENT_USER, keyPath, 0, noClass, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key,
                     &disposition);
  if (r == ERROR_SUCCESS) return key;
  Diagnose("*** CreateRegistryPath: Key Open Error 3:  >%s<\n", static_cast<LPCTSTR>(keyPath));
  SetLastError(r);
  return nullptr;
}

BOOL WriteRegistryString(HKEY root, const MyCString& path, const MyCString& text, BOOL changeNotice) {
  ChangeNotice(changeNotice);
  MyCString full = path, keyPath, name;
  if (!ExpandRegistryPath(root, full)) return FALSE;
  SplitValuePath(full, keyPath, name);
  // The length plus one stores the terminating zero with the text.
  LONG r = WriteValueAt(root, keyPath, name, REG_SZ, text.str().c_str(), static_cast<DWORD>(text.GetLength() + 1),
                        FALSE);
  if (r != ERROR_SUCCESS) {
    Diagnose("*** WriteRegistryString: Write Error in >%s<\n", static_cast<LPCTSTR>(full));
    SetLastError(r);
  }
  return r == ERROR_SUCCESS;
}

BOOL WriteRegistryInt(HKEY root, const MyCString& path, int value, BOOL changeNotice, BOOL noFallback) {
  ChangeNotice(changeNotice);
  MyCString full = path, keyPath, name;
  if (!ExpandRegistryPath(root, full)) return FALSE;
  SplitValuePath(full, keyPath, name);
  // The cast keeps the bits: -1 is stored as 0xFFFFFFFF, and GetRegistryInt gives -1 back.
  DWORD number = static_cast<DWORD>(value);
  LONG r = WriteValueAt(root, keyPath, name, REG_DWORD, &number, sizeof number, noFallback);
  if (r != ERROR_SUCCESS) {
    Diagnose("*** WriteRegistryInt: Write Error in >%s<\n", static_cast<LPCTSTR>(full));
    SetLastError(r);
  }
  return r == ERROR_SUCCESS;
}

namespace {

// Deletes `name` under the key `parent` with `remove` (a value or a subkey); the Win32 code, also
// left in the last-error value. `opened` tells whether `parent` could be opened at all.
LONG DeleteUnderKey(HKEY root, const MyCString& parent, const MyCString& name, LONG (*remove)(HKEY, LPCTSTR),
                    bool& opened) {
  HKEY key = nullptr;
  LONG r = RegOpenKeyEx(root, parent, 0, KEY_ALL_ACCESS, &key);
  opened = r == ERROR_SUCCESS;
  if (opened) {
    r = remove(key, name);
    RegCloseKey(key);
  }
  // Comes after RegCloseKey, so the code of the deletion is what the caller finds.
  SetLastError(r);
  return r;
}

}  // namespace

BOOL DeleteRegistryValue(HKEY root, const MyCString& path, BOOL changeNotice) {
  ChangeNotice(changeNotice);
  MyCString full = path, keyPath, name;
  if (!ExpandRegistryPath(root, full)) return FALSE;
  SplitValuePath(full, keyPath, name);
  bool opened = false;
  // There is no fallback to HKEY_CURRENT_USER: a value that a write placed there must be deleted
  // under that root.
  LONG r = DeleteUnderKey(root, keyPath, name, RegDeleteValue, opened);
  if (!opened) return FALSE;
  if (r != ERROR_SUCCESS) Diagnose("*** DeleteRegistryValue: Error (%d) deleting >%s<\n", static_cast<int>(r),
                                   static_cast<LPCTSTR>(full));
  return r == ERROR_SUCCESS;
}

BOOL DeleteRegistryKey(HKEY root, const MyCString& keyPath) {
  MyCString full = keyPath, parent, name;
  ExpandRegistryPath(root, full);
  // Without this, "A\B\" would split into the parent "A\B" and an empty name instead of "A" and
  // "B".
  RemoveTrailingBackslash(full);
  SplitValuePath(full, parent, name);
  bool opened = false;
  LONG r = DeleteUnderKey(root, parent, name, RegDeleteKey, opened);
  if (!opened) {
    Diagnose("*** DeleteRegistryKey: Error opening >%s<\n", static_cast<LPCTSTR>(full));
    SetLastError(r);
    return FALSE;
  }
  if (r != ERROR_SUCCESS) Diagnose("*** DeleteRegistryKey: Error (%d) deleting >%s<\n", static_cast<int>(r),
                                   static_cast<LPCTSTR>(full));
  return r == ERROR_SUCCESS;
}

// Empties the key from the inside out, since RegDeleteKey refuses a key that still has subkeys.
// TRUE may also mean a partial deletion; callers who need the key gone have to check with
// ExistsRegistryKey.
BOOL DeleteRegistryKeyTree(HKEY root, const MyCString& keyPath) {
  MyCString full = keyPath;
  if (!ExpandRegistryPath(root, full)) return FALSE;
  RemoveTrailingBackslash(full);
  if (full.IsEmpty()) {  // never the whole root
    SetLastError(ERROR_BAD_PATHNAME);
    return FALSE;
  }
  HKEY key = nullptr;
  LONG r = RegOpenKeyEx(root, full, 0, KEY_ALL_ACCESS, &key);
  if (r != ERROR_SUCCESS) {
    SetLastError(r);
    return FALSE;
  }
  BOOL deleted = FALSE;
  char name[kNameBuffer];
  // Index 0 is asked for each time, because deleting an entry moves the next one into its place.
  // The bound of 1000 ends the loop even if a subkey keeps reporting partial deletions without
  // vanishing.
  for (int i = 0; i < 1000; ++i) {
    DWORD size = sizeof name;
    if (RegEnumKeyEx(key, 0, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    if (!DeleteRegistryKeyTree(root, full + "\\" + name)) break;  // an undeletable subkey must not loop
    deleted = TRUE;
  }
  for (int i = 0; i < 1000; ++i) {
    DWORD size = sizeof name;
    if (RegEnumValue(key, 0, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    // Passes TRUE for the change notice, so listeners are called once for each value and not once
    // for the whole tree.
    if (!DeleteRegistryValue(root, full + "\\" + name, TRUE)) break;
    deleted = TRUE;
  }
  // The handle is released before the key itself is deleted through its parent.
  RegCloseKey(key);
  if (DeleteRegistryKey(root, full)) deleted = TRUE;
  return deleted;
}

BOOL ExistsRegistryKey(HKEY root, const MyCString& keyPath) {
  MyCString full = keyPath;
  ExpandRegistryPath(root, full);
  RemoveTrailingBackslash(full);
  HKEY key = nullptr;
  if (RegOpenKeyEx(root, full, 0, KEY_READ, &key) != ERROR_SUCCESS) return FALSE;
  RegCloseKey(key);
  return TRUE;
}

// A path that may not be written counts as missing, so in portable mode the answer is FALSE for
// everything under HKEY_LOCAL_MACHINE.
BOOL ExistsRegistryValue(HKEY root, const MyCString& path) {
  MyCString full = path, keyPath, name;
  if (!ExpandRegistryPath(root, full)) return FALSE;
  SplitValuePath(full, keyPath, name);
  HKEY key = nullptr;
  if (RegOpenKeyEx(root, keyPath, 0, KEY_READ, &key) != ERROR_SUCCESS) return FALSE;
  DWORD type = REG_NONE, size = 0;
  // With no data buffer only kind and size are fetched, so a value of any length is found without
  // ERROR_MORE_DATA.
  const LONG r = RegQueryValueEx(key, name, nullptr, &type, nullptr, &size);
  RegCloseKey(key);
  return r == ERROR_SUCCESS ? TRUE : FALSE;
}

BOOL CopyRegistryKeyTree(HKEY root, const MyCString& source, const MyCString& target) {
  int lossy = 0;
  // The count of lossy values is dropped here: TRUE can be returned although values were skipped
  // or cut. MoveRegistryKeyTree uses the count.
  return CopyTree(root, source, target, &lossy);
}

BOOL MoveRegistryKeyTree(HKEY root, const MyCString& sourcePath, const MyCString& targetPath) {
  MyCString source = sourcePath, target = targetPath;
  // Expanded up front so that the checks below compare the real keys; two different spellings can
  // mean the same one.
  if (!ExpandRegistryPath(root, source) || !ExpandRegistryPath(root, target)) {
    SetLastError(ERROR_BAD_PATHNAME);
    return FALSE;
  }
  // This check is what permits the clean-up further down: with no target beforehand, what stands
  // there after a failure came from the copy.
  if (ExistsRegistryKey(root, target)) {
    SetLastError(ERROR_ALREADY_EXISTS);
    return FALSE;
  }
  // Moving a key below itself would delete the copy with the source.
  if (IsSameOrBelow(target, source)) {
    SetLastError(ERROR_BAD_PATHNAME);
    return FALSE;
  }
  int lossy = 0;
  BOOL copied = CopyTree(root, source, target, &lossy);
  if (!copied || lossy > 0) {
    // The target did not exist before: take the partial copy away, keep the source whole.
    DWORD code = copied ? static_cast<DWORD>(ERROR_NOT_SUPPORTED) : GetLastError();
    // The code was saved above because this deletion overwrites the last error. The target may be
    // absent if not a single value could be written.
    if (ExistsRegistryKey(root, target)) DeleteRegistryKeyTree(root, target);
    SetLastError(code);
    return FALSE;
  }
  DeleteRegistryKeyTree(root, source);
  return TRUE;
}

// Does not fall back to HKEY_CURRENT_USER: programs sharing the number would otherwise update two
// separate values. *previous is set only on success and may be null.
BOOL CompareAndSetRegistryInt(HKEY root, const MyCString& path, int expected, int desired, int* previous) {
  MyCString full = path, keyPath, name;
  if (!ExpandRegistryPath(root, full)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  SplitValuePath(full, keyPath, name);
  HKEY key = nullptr;
  // The key is created if missing, so the first program to arrive needs no separate set-up.
  LONG r = RegCreateKeyEx(root, keyPath, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE, nullptr, &key,
                          nullptr);
  DWORD before = 0;
  if (r == ERROR_SUCCESS) {
    r = platform::RegCompareAndSetDword(key, name, static_cast<DWORD>(expected), static_cast<DWORD>(desired), &before);
    RegCloseKey(key);
  }
  SetLastError(r);
  if (r != ERROR_SUCCESS) return FALSE;
  if (previous) *previous = static_cast<int>(before);
  return TRUE;
}

// Same frame as CompareAndSetRegistryInt, again without fallback. *result stays untouched on
// failure, and the last error is ERROR_SUCCESS after a success.
BOOL AddRegistryInt(HKEY root, const MyCString& path, int delta, int* result) {
  MyCString full = path, keyPath, name;
  if (!ExpandRegistryPath(root, full)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  SplitValuePath(full, keyPath, name);
  HKEY key = nullptr;
  LONG r = RegCreateKeyEx(root, keyPath, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE, nullptr, &key,
                          nullptr);
  DWORD after = 0;
  if (r == ERROR_SUCCESS) {
    // The read and the write happen inside this one call; GetRegistryInt followed by
    // WriteRegistryInt could lose another program's change in between.
    r = platform::RegAddDword(key, name, delta, &after);
    RegCloseKey(key);
  }
  SetLastError(r);
  if (r != ERROR_SUCCESS) return FALSE;
  if (result) *result = static_cast<int>(after);
  return TRUE;
}

MyCString GetAppRegistryString(const MyCString& subkey, const MyCString& name, const MyCString& defaultText) {
  // subkey is given without backslashes at its ends: "Settings" and "Size" make
  // "Software\Talvo\%%App%%\Settings\Size", which GetRegistryString then expands.
  return GetRegistryString(HKEY_CURRENT_USER, kAppPath + subkey + "\\" + name, defaultText, TRUE);
}

int GetAppRegistryInt(const MyCString& subkey, const MyCString& name, int defaultValue) {
  return GetRegistryInt(HKEY_CURRENT_USER, kAppPath + subkey + "\\" + name, defaultValue);
}

MyCString GetAppRegistryStringOrResource(const MyCString& subkey, const MyCString& name, UINT id) {
  // The empty default makes a missing value and a stored empty text look alike, so both lead to
  // the resource.
  MyCString text = GetAppRegistryString(subkey, name, "");
  if (text.IsEmpty()) text.LoadString(id, TRUE);
  return text;
}

BOOL ExistsAppRegistryValue(const MyCString& subkey, const MyCString& name) {
  return ExistsRegistryValue(HKEY_CURRENT_USER, kAppPath + subkey + "\\" + name);
}

BOOL DeleteAppRegistryValue(const MyCString& subkey, const MyCString& name, BOOL changeNotice) {
  return DeleteRegistryValue(HKEY_CURRENT_USER, kAppPath + subkey + "\\" + name, changeNotice);
}

BOOL WriteAppProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR value, BOOL changeNotice) {
  ChangeNotice(changeNotice);
  return App().WriteProfileString(section, entry, value);
}

BOOL WriteAppProfileInt(LPCTSTR section, LPCTSTR entry, int value, BOOL changeNotice) {
  ChangeNotice(changeNotice);
  return App().WriteProfileInt(section, entry, value);
}

// Names the set explicitly, unlike kAppPath, which stands for the running one. In portable mode
// the name already carries its "G", and ExpandRegistryPath leaves it as it is.
MyCString GetParSetKeyPath(int parSet, BOOL callerFlag) {
  return MyCString("Software\\Talvo\\") + GetAppKeyName(parSet, callerFlag) + "\\";
}

MyCString GetParSetRegistryString(int parSet, const MyCString& subkey, const MyCString& name,
                                  const MyCString& defaultText) {
  return GetRegistryString(HKEY_CURRENT_USER, GetParSetKeyPath(parSet) + subkey + "\\" + name, defaultText, TRUE);
}

int GetParSetRegistryInt(int parSet, const MyCString& subkey, const MyCString& name, int defaultValue) {
  return GetRegistryInt(HKEY_CURRENT_USER, GetParSetKeyPath(parSet) + subkey + "\\" + name, defaultValue);
}

BOOL WriteParSetRegistryString(int parSet, const MyCString& subkey, const MyCString& name, const MyCString& text,
                               BOOL changeNotice) {
  return WriteRegistryString(HKEY_CURRENT_USER, GetParSetKeyPath(parSet) + subkey + "\\" + name, text, changeNotice);
}

BOOL WriteParSetRegistryInt(int parSet, const MyCString& subkey, const MyCString& name, int value,
                            BOOL changeNotice) {
  return WriteRegistryInt(HKEY_CURRENT_USER, GetParSetKeyPath(parSet) + subkey + "\\" + name, value, changeNotice,
                          FALSE);
}

BOOL DeleteParSetRegistryValue(int parSet, const MyCString& subkey, const MyCString& name, BOOL changeNotice) {
  return DeleteRegistryValue(HKEY_CURRENT_USER, GetParSetKeyPath(parSet) + subkey + "\\" + name, changeNotice);
}

MyCString GetAppKeyName(int parSet, BOOL callerFlag) {
  // Numbers outside 0 to 9 fall back to set 0, which also keeps the digit below a single
  // character: 12 gives the same name as 0.
  if (parSet < 0 || parSet > 9) parSet = 0;
  if (parSet == 0 && !callerFlag && !App().portable) return "Chronoarchive";
  // Set 3 gives "Chronoarchi3", in portable mode "ChronoarchiG3", with the caller flag as well
  // "ChronoarchiGC3". The order G, C, digit is part of the key name, so changing it would lose
  // stored settings.
  MyCString name = "Chronoarchi";
  if (App().portable) name += 'G';
  if (callerFlag) name += 'C';
  if (parSet != 0) name += static_cast<char>('0' + parSet);
  return name;
}

BOOL TestRegistryWriteAccess() {
  // Write, read back and remove the test value in one transaction: programs starting together
  // (two copy runs, the scheduler) would otherwise read each other's value and one of them would
  // wrongly fall back to the user's root, and with it to a semaphore of its own.
  auto ticks = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now().time_since_epoch()).count();
  // The mask keeps 31 bits and the | 1 makes the value odd, so never 0: ticks of 1000 give 1001.
  // `read` starts at 0 and therefore cannot match by accident.
  const DWORD value = static_cast<DWORD>(ticks & 0x7FFFFFFF) | 1;
  MyCString key = "Software\\Talvo\\Chronoarchive\\DynData";
  // In portable mode this is FALSE for HKEY_LOCAL_MACHINE, so the test ends without touching the
  // registry.
  if (!ExpandRegistryPath(HKEY_LOCAL_MACHINE, key)) return FALSE;
  BOOL committed = FALSE;
  platform::RegUpdateValues(
      HKEY_LOCAL_MACHINE,
      [&](platform::RegValueTransaction& v) -> BOOL {
        DWORD read = 0;
        if (v.Open(key) != ERROR_SUCCESS) return FALSE;
        if (v.SetDword("TestValue", value) != ERROR_SUCCESS) return FALSE;
        if (v.GetDword("TestValue", &read) != ERROR_SUCCESS || read != value) return FALSE;
        // Deleting the value is part of the test, so a successful run leaves no TestValue behind.
        return v.Delete("TestValue") == ERROR_SUCCESS ? TRUE : FALSE;
      },
      &committed);
  // The answer is whether the transaction was committed, not merely whether the steps inside it
  // succeeded.
  return committed;
}

void SetInstInfoBits(DWORD bits) {
  static const char kPath[] = "Software\\Talvo\\Chronoarchive\\Settings\\InstInfo";
  DWORD current = static_cast<DWORD>(GetRegistryInt(HKEY_LOCAL_MACHINE, kPath, 0));
  DWORD updated = current | bits;
  // Written only when a bit is new: 5 with bits 4 stays 5 and causes no write, 5 with bits 2
  // becomes 7. Bits are never cleared here.
  if (updated != current) WriteRegistryInt(HKEY_LOCAL_MACHINE, kPath, static_cast<int>(updated), FALSE, FALSE);
}
