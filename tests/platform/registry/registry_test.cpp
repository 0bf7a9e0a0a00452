/*
 * Checks a registry-style store of keys and values kept in SQLite files, from plain create, read
 * and enumerate calls up to atomic updates, watches, read scopes and profile calls. The fixture
 * redirects the environment into a temporary directory before a test opens its first key, so the
 * tests can look at hkcu.db and hklm.db there as plain files. Where a second process is needed, a
 * test starts a function registered under a name with StartChild, and the child reports through
 * its exit code: 0 for success, another number for the check that failed. Both sides then meet
 * only in the database files.
 */
#include "platform/registry/registry.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/spawn_child.h"
#include "support/temp_dir.h"

namespace {

class Registry : public ::testing::Test {
 protected:
  // The database paths depend on environment variables such as TALVO_HKCU_DB, so the environment
  // is set here, before the test body makes its first registry call.
  void SetUp() override { IsolateEnvironment(dir_); }

  // The root may also be an open key, which makes the path relative to it. The caller owns the
  // returned handle and closes it. A failure is recorded with EXPECT, because ASSERT cannot be
  // used in a function that returns a value.
  static HKEY Create(HKEY root, const char* path) {
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyEx(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), ERROR_SUCCESS) << path;
    return key;
  }
  // The stored size includes the closing NUL, so "Ann" takes 4 bytes; the size checks further down
  // count on this. A failed ASSERT leaves only this helper, and the calling test goes on.
  static void SetText(HKEY key, const char* name, const std::string& text, DWORD type = REG_SZ) {
    ASSERT_EQ(RegSetValueEx(key, name, 0, type, reinterpret_cast<const BYTE*>(text.c_str()),
                            static_cast<DWORD>(text.size() + 1)),
              ERROR_SUCCESS);
  }
  static void SetDword(HKEY key, const char* name, DWORD value) {
    ASSERT_EQ(RegSetValueEx(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4), ERROR_SUCCESS);
  }
  // Any failure gives "<missing>", also a text that does not fit into the 512 bytes, so tests with
  // long values query them directly. The type is read but not checked.
  static std::string Text(HKEY key, const char* name) {
    char buffer[512] = {};
    DWORD size = sizeof buffer, type = 0;
    if (RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS)
      return "<missing>";
    return buffer;
  }
  // The start value 0xDEAD keeps a failed query from looking like a stored 0.
  static DWORD Dword(HKEY key, const char* name) {
    DWORD value = 0xDEAD, size = 4, type = 0;
    EXPECT_EQ(RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size), ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    return value;
  }

  // GoogleTest builds a new fixture object for each test, so no test sees the databases of another
  // one.
  TempDir dir_;
};

TEST_F(Registry, KeysAndValuesRoundTrip) {
  HKEY key = nullptr;
  DWORD disposition = 0;
  // None of the four levels exists yet; one call makes the whole path, and the disposition speaks
  // of the last key in it.
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Talvo\\App\\Settings", 0, nullptr, 0, KEY_ALL_ACCESS,
                           nullptr, &key, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
  SetText(key, "Name", "Ann");
  SetText(key, "Expand", "%HOME%", REG_EXPAND_SZ);
  SetDword(key, "Count", 42);
  // The zero in the middle shows that binary data is kept by its length and not cut at the first
  // NUL.
  const BYTE bytes[] = {1, 2, 3, 0, 5};
  ASSERT_EQ(RegSetValueEx(key, "Blob", 0, REG_BINARY, bytes, sizeof bytes), ERROR_SUCCESS);
  // With the NUL that the compiler adds this is 6 bytes: 'a', 0, 'b', 'c', 0, 0. That is two
  // strings and the empty one that ends a REG_MULTI_SZ list.
  const char multi[] = "a\0bc\0";
  ASSERT_EQ(RegSetValueEx(key, "Multi", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(multi), sizeof multi),
            ERROR_SUCCESS);
  RegCloseKey(key);

  // Names compare without case; the trailing backslash is ignored.
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "SOFTWARE\\talvo\\app\\settings\\", 0, nullptr, 0, KEY_READ, nullptr,
                           &key, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
  EXPECT_EQ(Text(key, "NAME"), "Ann");
  EXPECT_EQ(Dword(key, "count"), 42u);
  BYTE out[16] = {};
  DWORD size = sizeof out, type = 0;
  ASSERT_EQ(RegQueryValueEx(key, "Blob", nullptr, &type, out, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
  EXPECT_EQ(size, sizeof bytes);
  EXPECT_EQ(std::memcmp(out, bytes, sizeof bytes), 0);
  // Each query overwrites size with the length it found. Left at the 5 of Blob, it would be too
  // small for the 6 bytes of Multi.
  size = sizeof out;
  ASSERT_EQ(RegQueryValueEx(key, "Multi", nullptr, &type, out, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_MULTI_SZ));
  EXPECT_EQ(size, sizeof multi);
  // A null buffer asks only for type and size. "%HOME%" has 6 characters plus the NUL, so 7 shows
  // that the text is stored unexpanded.
  size = 0;
  ASSERT_EQ(RegQueryValueEx(key, "Expand", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_EXPAND_SZ));
  EXPECT_EQ(size, 7u);
  EXPECT_EQ(RegQueryValueEx(key, "Nothing", nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
  // A read-only handle cannot write.
  EXPECT_EQ(RegSetValueEx(key, "X", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&size), 4), ERROR_ACCESS_DENIED);
  RegCloseKey(key);
  EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Talvo\\Missing", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
}

TEST_F(Registry, SmallBufferGivesMoreDataAndTheSizeNeeded) {
  HKEY key = Create(HKEY_CURRENT_USER, "K");
  // 3000 characters and the NUL make 3001 bytes, exactly one more than the buffer holds. This
  // tests the boundary and also that the NUL is counted.
  SetText(key, "Long", std::string(3000, 'x'));
  char buffer[3000];
  DWORD size = sizeof buffer, type = 0;
  EXPECT_EQ(RegQueryValueEx(key, "Long", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 3001u);
  RegCloseKey(key);
}

TEST_F(Registry, EnumerationBySubkeyNameAndValueWriteOrder) {
  HKEY key = Create(HKEY_CURRENT_USER, "E");
  // The keys are made only to exist, so each handle is closed at once. The order differs from the
  // sorted one, so enumeration in creation order would be noticed.
  for (const char* name : {"beta", "Alpha", "gamma"}) RegCloseKey(Create(key, name));
  SetDword(key, "z", 1);
  SetDword(key, "a", 2);
  SetDword(key, "Z", 3);  // same value as "z": keeps its place and its first spelling
  std::vector<std::string> keys, values;
  char name[300];
  for (DWORD i = 0;; ++i) {
    // The size goes in as the room in the buffer and comes back as the name's length without the
    // NUL, so it has to be set again in every round.
    DWORD size = sizeof name;
    LONG r = RegEnumKeyEx(key, i, name, &size, nullptr, nullptr, nullptr, nullptr);
    if (r == ERROR_NO_MORE_ITEMS) break;
    ASSERT_EQ(r, ERROR_SUCCESS);
    EXPECT_EQ(size, std::strlen(name));
    keys.push_back(name);
  }
  for (DWORD i = 0;; ++i) {
    // The same holds for both sizes here: name and data lengths are overwritten by each call.
    DWORD size = sizeof name, type = 0, value = 0, dataSize = 4;
    LONG r = RegEnumValue(key, i, name, &size, nullptr, &type, reinterpret_cast<BYTE*>(&value), &dataSize);
    if (r == ERROR_NO_MORE_ITEMS) break;
    ASSERT_EQ(r, ERROR_SUCCESS);
    values.push_back(std::string(name) + "=" + std::to_string(value));
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"Alpha", "beta", "gamma"}));
  // Three writes leave two values. The write to "Z" replaced the 1 of "z" by 3 without moving it
  // behind "a".
  EXPECT_EQ(values, (std::vector<std::string>{"z=3", "a=2"}));

  // Buffers too small for the name or the data.
  DWORD size = 3;
  // Index 0 is "Alpha", which needs 6 bytes with its NUL; the call is told of only 3.
  EXPECT_EQ(RegEnumKeyEx(key, 0, name, &size, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
  SetText(key, "text", std::string(400, 't'));
  BYTE data[300];
  DWORD nameSize = sizeof name, dataSize = sizeof data, type = 0;
  // Index 2 is "text", written after "z" and "a". Its name fits, but its 401 bytes do not fit into
  // the 300 of data, and the needed size comes back.
  EXPECT_EQ(RegEnumValue(key, 2, name, &nameSize, nullptr, &type, data, &dataSize), ERROR_MORE_DATA);
  EXPECT_EQ(dataSize, 401u);
  DWORD subKeys = 0, values2 = 0, maxValueLen = 0, maxNameLen = 0;
  ASSERT_EQ(RegQueryInfoKey(key, nullptr, nullptr, nullptr, &subKeys, &maxNameLen, nullptr, &values2, nullptr,
                            &maxValueLen, nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(subKeys, 3u);
  // Name lengths are counted without the NUL ("Alpha" and "gamma" give 5), value data with it (400
  // characters give 401).
  EXPECT_EQ(maxNameLen, 5u);
  EXPECT_EQ(values2, 3u);
  EXPECT_EQ(maxValueLen, 401u);
  RegCloseKey(key);
}

TEST_F(Registry, KeyWithSubkeysIsNotDeletedAndHandlesOfDeletedKeysFail) {
  // Makes both D and Child. The handle to Child stays open across the deletion below on purpose.
  HKEY key = Create(HKEY_CURRENT_USER, "D\\Child");
  SetDword(key, "v", 1);
  // Deletion is not recursive: while Child exists, D is refused and stays as it is.
  EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, "D"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, "D\\Child"), ERROR_SUCCESS);
  DWORD v = 0, size = 4;
  // The old handle gets a code of its own, so a caller can tell a deleted key from a key that
  // merely lacks the value.
  EXPECT_EQ(RegQueryValueEx(key, "v", nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &size), ERROR_KEY_DELETED);
  RegCloseKey(key);
  // A key made again under the same name is a new key with no values.
  key = Create(HKEY_CURRENT_USER, "D\\Child");
  // The handle is valid again but "v" is not found: the 1 stored before the deletion has not come
  // back with the name.
  EXPECT_EQ(RegQueryValueEx(key, "v", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
  RegCloseKey(key);
  EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, "D\\Missing"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteValue(HKEY_CURRENT_USER, "none"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);  // closed twice
}

TEST_F(Registry, MalformedPathsAndArgumentsAreRefused) {
  HKEY key = nullptr;
  // A backslash in front of a name and an empty part between two backslashes are refused, while a
  // single backslash is accepted as a path.
  struct Case { const char* path; LONG code; } cases[] = {
      {"\\Lead", ERROR_BAD_PATHNAME}, {"a\\\\b", ERROR_BAD_PATHNAME}, {"\\", ERROR_SUCCESS},
  };
  for (auto c : cases) {
    EXPECT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, c.path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), c.code)
        << c.path;
    // The key is not reset between rounds, so the row that succeeds stands last; a refused row
    // after it could close the same handle a second time.
    if (key) RegCloseKey(key);
  }
  // A key name of 256 characters is one more than the 255 that Windows allows.
  EXPECT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, std::string(256, 'k').c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                           &key, nullptr),
            ERROR_INVALID_PARAMETER);
  DWORD v = 1;
  EXPECT_EQ(RegSetValueEx(HKEY_CURRENT_USER, "x", 0, 11 /* QWORD */, reinterpret_cast<BYTE*>(&v), 4),
            ERROR_INVALID_PARAMETER);
  // A REG_DWORD has to come with exactly 4 bytes; 2 are refused instead of being padded.
  EXPECT_EQ(RegSetValueEx(HKEY_CURRENT_USER, "x", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 2),
            ERROR_INVALID_PARAMETER);
  // The address of a local variable is not a handle that any call gave out, and it must be
  // recognised as such instead of being used as a key.
  EXPECT_EQ(RegQueryValueEx(reinterpret_cast<HKEY>(&v), "x", nullptr, nullptr, nullptr, nullptr), ERROR_INVALID_HANDLE);
}

TEST_F(Registry, NamesFromOutsideAreStoredAsTheyAre) {
  // The quote and the SQL after it would change a statement put together by pasting names into it.
  // The same text serves as key name, value name and data, so all three ways into the database are
  // covered.
  const char* name = "x'); DROP TABLE keys; --";
  HKEY key = Create(HKEY_CURRENT_USER, name);
  SetText(key, name, name);
  RegCloseKey(key);
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, name, 0, KEY_READ, &key), ERROR_SUCCESS);
  EXPECT_EQ(Text(key, name), name);
  RegCloseKey(key);
  // The comparison without case holds for such names too.
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "X'); drop TABLE KEYS; --", 0, KEY_READ, &key), ERROR_SUCCESS);
  RegCloseKey(key);
}

TEST_F(Registry, UserDatabaseIsPrivateAndFollowsXdgConfigHome) {
  ::unsetenv("TALVO_HKCU_DB");
  // With the variable gone the default place applies, below the configuration directory of the
  // isolated environment.
  std::string expected = dir_.path() + "/xdg/config/talvo/registry.db";
  EXPECT_EQ(platform::RegDatabasePath(HKEY_CURRENT_USER), expected);
  // Asking for the path makes nothing that this test checks; creating a key is what must bring the
  // directory and the file into being.
  RegCloseKey(Create(HKEY_CURRENT_USER, "Software"));
  struct stat st {};
  ASSERT_EQ(::stat(expected.c_str(), &st), 0);
  // The mask drops the file type bits that st_mode also carries. Only the owner may read or write
  // the file, and only the owner may enter its directory.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat((dir_.path() + "/xdg/config/talvo").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ::unsetenv("TALVO_HKLM_DB");
  // Only the path is asked for here; no key of this root is opened, so the system-wide file is not
  // touched.
  EXPECT_EQ(platform::RegDatabasePath(HKEY_LOCAL_MACHINE), "/var/lib/talvo/registry.db");
}

TEST_F(Registry, TheTwoRootsAreSeparate) {
  HKEY key = Create(HKEY_LOCAL_MACHINE, "Software\\Talvo");
  SetText(key, "Where", "machine");
  RegCloseKey(key);
  key = Create(HKEY_CURRENT_USER, "Software\\Talvo");
  // The same path was written under the other root just before, so a shared table or file would
  // give "machine" here.
  EXPECT_EQ(Text(key, "Where"), "<missing>");
  RegCloseKey(key);
  struct stat st {};
  ASSERT_EQ(::stat((dir_.path() + "/hklm.db").c_str(), &st), 0);
  // Other users may read the machine-wide file but not write it, unlike the user's file with its
  // 0600.
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_F(Registry, DamagedDatabaseFailsCleanly) {
  // Two blocks of 4096 letters without the header that SQLite expects at the start of a database.
  dir_.WriteFile("hkcu.db", std::string(8192, 'J'));
  HKEY key = nullptr;
  // Which error comes back is left open; it only must not be success. Create is tried as well,
  // because it is the call that might replace the file with a new one.
  EXPECT_NE(RegOpenKeyEx(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &key), ERROR_SUCCESS);
  EXPECT_NE(RegCreateKeyEx(HKEY_CURRENT_USER, "Software", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // Nothing was written over it.
  EXPECT_EQ(TempDir::ReadFile(dir_ / "hkcu.db"), std::string(8192, 'J'));
}

// ---- atomic updates ----

TEST_F(Registry, CompareAndSetAndAdd) {
  HKEY key = Create(HKEY_CURRENT_USER, "Software\\Talvo\\Chronoarchive\\DynData");
  DWORD previous = 99;
  ASSERT_EQ(platform::RegCompareAndSetDword(key, "Semaphore", 0, 5, &previous), ERROR_SUCCESS);
  EXPECT_EQ(previous, 0u);  // a missing value counts as 0
  EXPECT_EQ(Dword(key, "Semaphore"), 5u);
  // The value is 5 and not the expected 4, so nothing is written. The call still returns
  // ERROR_SUCCESS: a caller learns that it lost only by comparing previous with the value it
  // expected.
  ASSERT_EQ(platform::RegCompareAndSetDword(key, "Semaphore", 4, 9, &previous), ERROR_SUCCESS);
  EXPECT_EQ(previous, 5u);
  EXPECT_EQ(Dword(key, "Semaphore"), 5u);
  DWORD result = 0;
  ASSERT_EQ(platform::RegAddDword(key, "Counter", 3, &result), ERROR_SUCCESS);
  // Counter goes from missing to 3 and then to 3 - 5 = -2, which wraps around to 0xFFFFFFFE in an
  // unsigned 32-bit number.
  ASSERT_EQ(platform::RegAddDword(key, "Counter", -5, &result), ERROR_SUCCESS);
  EXPECT_EQ(result, 0xFFFFFFFEu);
  SetText(key, "Text", "7");
  // Neither call converts the text "7" to a number or replaces it; both refuse and leave the value
  // alone.
  EXPECT_EQ(platform::RegAddDword(key, "Text", 1, &result), ERROR_INVALID_DATA);
  EXPECT_EQ(platform::RegCompareAndSetDword(key, "Text", 0, 1, &previous), ERROR_INVALID_DATA);
  EXPECT_EQ(Text(key, "Text"), "7");
  RegCloseKey(key);
}

TEST_F(Registry, UpdateValuesKeepsAllOrNothing) {
  HKEY key = Create(HKEY_CURRENT_USER, "Software\\Talvo\\Chronoarchive\\DynData");
  SetDword(key, "Semaphore", 0);
  SetText(key, "Owner", "old");
  BOOL committed = FALSE;
  // Taken only while the value is 0: number, text and a deletion land together.
  auto take = [](platform::RegValueTransaction& v) -> BOOL {
    // Starting at 1 means that a read that stores nothing counts as taken, and the callback gives
    // up.
    DWORD s = 1;
    v.GetDword("Semaphore", &s);
    // FALSE drops the transaction without being an error: RegUpdateValues still returns
    // ERROR_SUCCESS, and committed tells the two outcomes apart.
    if (s != 0) return FALSE;
    v.SetDword("Semaphore", 1);
    v.SetString("Owner", "me");
    v.Delete("Gone");
    // Deleting a value that does not exist is no fault inside a transaction, although
    // RegDeleteValue reports ERROR_FILE_NOT_FOUND for it.
    v.Delete("NeverThere");
    return TRUE;
  };
  SetDword(key, "Gone", 4);
  ASSERT_EQ(platform::RegUpdateValues(key, take, &committed), ERROR_SUCCESS);
  EXPECT_TRUE(committed);
  EXPECT_EQ(Dword(key, "Semaphore"), 1u);
  EXPECT_EQ(Text(key, "Owner"), "me");
  EXPECT_EQ(Text(key, "Gone"), "<missing>");
  // Second take: refused, nothing changes.
  ASSERT_EQ(platform::RegUpdateValues(key, take, &committed), ERROR_SUCCESS);
  // Semaphore is 1 from the first take, so the callback returned FALSE before its first write.
  EXPECT_FALSE(committed);
  // A write that fails inside drops the writes made before it.
  SetText(key, "Text", "7");
  // The callback ignores the result of GetDword and returns TRUE. The transaction remembers the
  // failure itself, drops "half" and returns the error to the caller.
  LONG r = platform::RegUpdateValues(key, [](platform::RegValueTransaction& v) -> BOOL {
    v.SetString("Owner", "half");
    DWORD n = 0;
    v.GetDword("Text", &n);  // a text is not a number
    return TRUE;
  }, &committed);
  EXPECT_EQ(r, ERROR_INVALID_DATA);
  EXPECT_FALSE(committed);
  EXPECT_EQ(Text(key, "Owner"), "me");
  RegCloseKey(key);
}

TEST_F(Registry, KeyTreesMoveAndDeleteInsideOneTransaction) {
  HKEY app = Create(HKEY_CURRENT_USER, "Software\\Talvo\\App");
  HKEY a = Create(HKEY_CURRENT_USER, "Software\\Talvo\\App\\Path000\\Schedule000");
  SetDword(a, "Target", 2);
  HKEY b = Create(HKEY_CURRENT_USER, "Software\\Talvo\\App\\Path001");
  SetText(b, "SourcePath", "D:\\b");
  RegCloseKey(a);
  RegCloseKey(b);
  // Opens the path anew for each look, because the moves change which tree a path leads to. A
  // missing key and a missing value both give 0xDEAD.
  auto dwordAt = [](const char* path, const char* name) {
    HKEY k = nullptr;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, path, 0, KEY_READ, &k) != ERROR_SUCCESS) return DWORD{0xDEAD};
    DWORD value = 0, size = 4, type = 0;
    const LONG r = RegQueryValueEx(k, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(k);
    return r == ERROR_SUCCESS ? value : DWORD{0xDEAD};
  };
  // A swap through a temporary name: whole trees change places, the subkeys go along.
  BOOL committed = FALSE;
  // The order matters because a move refuses a target that exists. The temporary name is cleared
  // first, then Path001 moves away, Path000 takes its place, and the parked tree goes to Path000.
  ASSERT_EQ(platform::RegUpdateValues(app, [](platform::RegValueTransaction& v) -> BOOL {
    v.DeleteKeyTree("Path001_temp");
    v.MoveKeyTree("Path001", "Path001_temp");
    v.MoveKeyTree("Path000", "Path001");
    v.MoveKeyTree("Path001_temp", "Path000");
    return TRUE;
  }, &committed), ERROR_SUCCESS);
  EXPECT_TRUE(committed);
  // The subkey with Target 2 began under Path000, so finding it here proves that the move took
  // more than the top key.
  EXPECT_EQ(dwordAt("Software\\Talvo\\App\\Path001\\Schedule000", "Target"), 2u);
  HKEY moved = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Talvo\\App\\Path000", 0, KEY_READ, &moved), ERROR_SUCCESS);
  EXPECT_EQ(Text(moved, "SourcePath"), "D:\\b");
  RegCloseKey(moved);
  // Refusals: a taken target, a missing source, a key below itself. Each drops the whole
  // transaction, also the write before it.
  struct Refusal {
    const char* from;
    const char* to;
    LONG code;
  };
  // The last row has an empty source, which names the application key itself and cannot be moved.
  for (const Refusal& c : {Refusal{"Path000", "Path001", ERROR_ALREADY_EXISTS},
                           Refusal{"Path007", "Path008", ERROR_FILE_NOT_FOUND},
                           Refusal{"Path001", "Path001\\Schedule000\\Inner", ERROR_BAD_PATHNAME},
                           Refusal{"", "Path009", ERROR_BAD_PATHNAME}}) {
    // Marker is written before the move, and the move's result is ignored. A missing Marker
    // afterwards shows that the refusal undid an earlier write as well.
    LONG r = platform::RegUpdateValues(app, [&](platform::RegValueTransaction& v) -> BOOL {
      v.SetDword("Marker", 1);
      v.MoveKeyTree(c.from, c.to);
      return TRUE;
    }, &committed);
    EXPECT_EQ(r, c.code) << c.from << " -> " << c.to;
    EXPECT_FALSE(committed);
    EXPECT_EQ(dwordAt("Software\\Talvo\\App", "Marker"), 0xDEADu);
    EXPECT_EQ(dwordAt("Software\\Talvo\\App\\Path001\\Schedule000", "Target"), 2u);
  }
  // A deleted tree takes its subkeys and values along; a missing one is no error.
  ASSERT_EQ(platform::RegUpdateValues(app, [](platform::RegValueTransaction& v) -> BOOL {
    v.DeleteKeyTree("Path001");
    v.DeleteKeyTree("Path005");
    // HasKey looks at the state inside the transaction, so the deletion is already visible before
    // the commit. If it were not, FALSE would drop everything and committed would stay false.
    return v.HasKey("Path001") ? FALSE : TRUE;
  }, &committed), ERROR_SUCCESS);
  EXPECT_TRUE(committed);
  HKEY gone = nullptr;
  EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Talvo\\App\\Path001", 0, KEY_READ, &gone),
            ERROR_FILE_NOT_FOUND);
  RegCloseKey(app);
}

// The concurrent children and the tests that start them all use this one key, so they have to
// agree on its path.
constexpr const char* kSharedKey = "Software\\Talvo\\Shared";
// 16 words make 64 bytes. All of them carry the same number, so a read that mixed two writes would
// show different words.
constexpr int kPatternWords = 16;

// Adds 1 to Counter `count` times through compare-and-set, and after each success writes the
// new number into every word of Pattern.
int CompareAndSetChild(const std::vector<std::string>& args) {
  int count = std::stoi(args.at(0));
  HKEY key = nullptr;
  if (RegCreateKeyEx(HKEY_CURRENT_USER, kSharedKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr)) return 2;
  for (int done = 0; done < count;) {
    DWORD value = 0, size = 4;
    // When Counter is missing, value stays 0, which fits the compare-and-set call, where a missing
    // value also counts as 0.
    LONG r = RegQueryValueEx(key, "Counter", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size);
    if (r != ERROR_SUCCESS && r != ERROR_FILE_NOT_FOUND) return 3;
    DWORD previous = 0;
    if (platform::RegCompareAndSetDword(key, "Counter", value, value + 1, &previous) != ERROR_SUCCESS) return 4;
    // Another process changed Counter between the read and the set. If both read 41 and the other
    // one wrote 42, previous is 42 here and the round is repeated without being counted.
    if (previous != value) continue;
    ++done;
    DWORD pattern[kPatternWords];
    for (DWORD& word : pattern) word = value + 1;
    // Pattern is written apart from Counter, so the two may differ for a moment. The reader
    // therefore compares the words only with each other and not with Counter.
    if (RegSetValueEx(key, "Pattern", 0, REG_BINARY, reinterpret_cast<BYTE*>(pattern), sizeof pattern)) return 5;
  }
  RegCloseKey(key);
  return 0;
}

// Reads Counter and Pattern until Counter reaches the total; 1 when a read saw a pattern made
// of different numbers or a counter going back.
int ReaderChild(const std::vector<std::string>& args) {
  DWORD total = static_cast<DWORD>(std::stoul(args.at(0)));
  HKEY key = nullptr;
  while (RegOpenKeyEx(HKEY_CURRENT_USER, kSharedKey, 0, KEY_READ, &key) != ERROR_SUCCESS) usleep(1000);
  DWORD last = 0;
  for (long reads = 0;; ++reads) {
    DWORD value = 0, size = 4;
    // A failed read is passed over, since Counter does not exist until a writer has had its first
    // success.
    if (RegQueryValueEx(key, "Counter", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size) == ERROR_SUCCESS) {
      // The writers only add, so a smaller number than before or one above the total means a lost
      // or mixed-up write.
      if (value < last || value > total) return 1;
      last = value;
    }
    DWORD pattern[kPatternWords] = {};
    size = sizeof pattern;
    LONG r = RegQueryValueEx(key, "Pattern", nullptr, nullptr, reinterpret_cast<BYTE*>(pattern), &size);
    if (r == ERROR_SUCCESS) {
      if (size != sizeof pattern) return 1;
      for (DWORD word : pattern)
        if (word != pattern[0]) return 1;
    }
    // Reaching the total in the very first round gives 6: the reader then came too late to watch
    // any writing, and the run would prove nothing.
    if (last == total) return reads > 0 ? 0 : 6;
  }
}

// The arguments are the key path, the value name and the number in decimal. The key is made if it
// is missing.
int WriteValueChild(const std::vector<std::string>& args) {
  HKEY key = nullptr;
  if (RegCreateKeyEx(HKEY_CURRENT_USER, args.at(0).c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr)) return 2;
  DWORD value = static_cast<DWORD>(std::stoul(args.at(2)));
  LONG r = RegSetValueEx(key, args.at(1).c_str(), 0, REG_DWORD, reinterpret_cast<BYTE*>(&value), 4);
  RegCloseKey(key);
  return r == ERROR_SUCCESS ? 0 : 3;
}

// Runs as a user who cannot write the machine-wide file.
int MachineReadOnlyChild(const std::vector<std::string>&) {
  if (platform::RegIsRootWritable(HKEY_LOCAL_MACHINE)) return 2;
  HKEY key = nullptr;
  // The refusal has to be ERROR_ACCESS_DENIED, also for a key that does not exist yet, so that a
  // caller can tell missing rights from a missing key.
  if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\Talvo\\New", 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
      ERROR_ACCESS_DENIED)
    return 3;
  // On an existing key the requested rights decide: full access is refused at opening, while the
  // read access asked for next succeeds.
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Talvo", 0, KEY_ALL_ACCESS, &key) != ERROR_ACCESS_DENIED) return 4;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Talvo", 0, KEY_READ, &key) != ERROR_SUCCESS) return 5;
  char text[32] = {};
  DWORD size = sizeof text;
  LONG r = RegQueryValueEx(key, "Where", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size);
  RegCloseKey(key);
  // Relies on the test having stored "machine" under Where before this check starts.
  if (r != ERROR_SUCCESS || std::string(text) != "machine") return 6;
  // The user's own root stays writable.
  if (RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Talvo", 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr)) return 7;
  RegCloseKey(key);
  return 0;
}

// A process of its own for this write, so that its connection to the file is gone once it has
// ended. The size of text includes the NUL.
int WriteMachineChild(const std::vector<std::string>&) {
  HKEY key = nullptr;
  if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\Talvo", 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr)) return 2;
  const char text[] = "machine";
  LONG r = RegSetValueEx(key, "Where", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text);
  RegCloseKey(key);
  return r == ERROR_SUCCESS ? 0 : 3;
}

// The rights are dropped before the first registry call, so the files are opened as nobody. The
// code 98 lies outside the 2 to 7 of the check itself.
int MachineReadOnlyAsNobody(const std::vector<std::string>& args) {
  if (!DropToNobody()) return 98;
  return MachineReadOnlyChild(args);
}

// The tests pass these strings to StartChild, so a name changed here has to be changed there too.
const ChildRegistration kWriteMachine("write-machine", WriteMachineChild);
const ChildRegistration kCompareAndSet("cas", CompareAndSetChild);
const ChildRegistration kReader("reader", ReaderChild);
const ChildRegistration kWrite("write", WriteValueChild);
const ChildRegistration kMachineReadOnly("machine-read-only", MachineReadOnlyAsNobody);

TEST_F(Registry, CompareAndSetFromTwoProcessesLosesNoUpdate) {
  constexpr int kEach = 10000;
  HKEY key = Create(HKEY_CURRENT_USER, kSharedKey);
  RegCloseKey(key);
  // The reader starts before the writers so that it sees the counter grow; its total is 2 * 10000
  // = 20000.
  pid_t reader = StartChild("reader", {std::to_string(2 * kEach)});
  pid_t a = StartChild("cas", {std::to_string(kEach)});
  pid_t b = StartChild("cas", {std::to_string(kEach)});
  EXPECT_EQ(WaitForChild(a), 0);
  EXPECT_EQ(WaitForChild(b), 0);
  EXPECT_EQ(WaitForChild(reader), 0) << "the reader saw a torn value or a counter going back";
  key = Create(HKEY_CURRENT_USER, kSharedKey);
  // An update lost between a read and its write would leave less than 20000, although each writer
  // counted 10000 successes.
  EXPECT_EQ(Dword(key, "Counter"), static_cast<DWORD>(2 * kEach));
  RegCloseKey(key);
}

TEST_F(Registry, MachineRootIsNotWritableWhenItsFileIsNot) {
  HKEY key = Create(HKEY_LOCAL_MACHINE, "Software\\Talvo");
  SetText(key, "Where", "machine");
  // The answer must be true now and false once the file's rights have changed, so a result
  // remembered from here would fail the check below when it runs in this same process.
  EXPECT_TRUE(platform::RegIsRootWritable(HKEY_LOCAL_MACHINE));
  if (::geteuid() == 0) {
    // Root writes every file, so the check runs as nobody with a user root of its own.
    ASSERT_EQ(::chmod(dir_.path().c_str(), 0755), 0);
    std::string user = dir_.path() + "/nobody";
    // The child also has to write its own user root, so nobody gets a directory that belongs to
    // it; the temporary directory itself stays closed to its writes.
    ASSERT_EQ(::mkdir(user.c_str(), 0700), 0);
    ASSERT_EQ(::chown(user.c_str(), NobodyUid(), NobodyGid()), 0);
    ::setenv("TALVO_HKCU_DB", (user + "/hkcu.db").c_str(), 1);
    pid_t child = StartChild("machine-read-only", {});
    EXPECT_EQ(WaitForChild(child), 0);
  } else {
    // Without root the owner's write permission can simply be taken away, and the check runs
    // directly in this process.
    ASSERT_EQ(::chmod((dir_.path() + "/hklm.db").c_str(), 0444), 0);
    EXPECT_EQ(MachineReadOnlyChild({}), 0);
  }
  RegCloseKey(key);
}

TEST_F(Registry, MachineRootStaysReadableWithoutItsWalFiles) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a file that a normal user may only read";
  // Written by a process of its own, so this one holds no connection to the file.
  ASSERT_EQ(WaitForChild(StartChild("write-machine", {})), 0);
  std::string path = dir_ / "hklm.db";
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  // Copies the write-ahead log into the main file and empties it, so that deleting the log files
  // afterwards loses no data.
  ASSERT_EQ(sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  ::unlink((path + "-wal").c_str());
  ::unlink((path + "-shm").c_str());
  // Nobody may enter the directory and read the database but cannot create files there, so the
  // missing -wal and -shm files cannot be made again by the reading process.
  ASSERT_EQ(::chmod(dir_.path().c_str(), 0755), 0);
  std::string user = dir_ / "nobody";
  ASSERT_EQ(::mkdir(user.c_str(), 0700), 0);
  ASSERT_EQ(::chown(user.c_str(), NobodyUid(), NobodyGid()), 0);
  ::setenv("TALVO_HKCU_DB", (user + "/hkcu.db").c_str(), 1);
  EXPECT_EQ(WaitForChild(StartChild("machine-read-only", {})), 0);
}

// A read scope gives one view of plain reads; what several programs share still reads every
// commit of another process, in the scope and after it.
TEST_F(Registry, ReadScopeSharesOneViewAndSharedValuesStayFresh) {
  HKEY key = Create(HKEY_CURRENT_USER, kSharedKey);
  SetDword(key, "Setting", 1);
  SetDword(key, "Counter", 1);
  platform::RegistryWatch watch;
  // Armed before the children write, so that the check inside the scope can tell whether their
  // commits reach a watch.
  ASSERT_EQ(watch.Arm(key, FALSE), ERROR_SUCCESS);
  std::uint64_t before = 0, during = 0;
  ASSERT_EQ(platform::RegQueryChangeCount(HKEY_CURRENT_USER, &before), ERROR_SUCCESS);
  {
    platform::RegistryReadScope scope;
    // This read comes before the children write, so the scope's view holds Setting 1 and keeps
    // showing it after the 2 is committed.
    EXPECT_EQ(Dword(key, "Setting"), 1u);
    ASSERT_EQ(WaitForChild(StartChild("write", {kSharedKey, "Setting", "2"})), 0);
    ASSERT_EQ(WaitForChild(StartChild("write", {kSharedKey, "Counter", "7"})), 0);
    EXPECT_EQ(Dword(key, "Setting"), 1u) << "one view for the scope's reads";
    DWORD seen = 0;
    // The scope belongs to the thread that opened it; a thread started meanwhile is not bound to
    // its view.
    std::thread other([&] { seen = Dword(key, "Setting"); });
    other.join();
    EXPECT_EQ(seen, 2u) << "another thread reads as without a scope";
    ASSERT_EQ(platform::RegQueryChangeCount(HKEY_CURRENT_USER, &during), ERROR_SUCCESS);
    // Two child commits lie between the counts, and the scope must not hide them from the change
    // count.
    EXPECT_GE(during, before + 2);
    EXPECT_EQ(watch.Wait(0), static_cast<DWORD>(ERROR_SUCCESS));
    DWORD previous = 0, sum = 0;
    // In the scope's view Counter would still be 1. Success with 7 shows that the compare works on
    // the latest commit; then 7 becomes 8 and the addition makes it 9.
    ASSERT_EQ(platform::RegCompareAndSetDword(key, "Counter", 7, 8, &previous), ERROR_SUCCESS);
    EXPECT_EQ(previous, 7u);
    ASSERT_EQ(platform::RegAddDword(key, "Counter", 1, &sum), ERROR_SUCCESS);
    EXPECT_EQ(sum, 9u);
    EXPECT_EQ(Dword(key, "Counter"), 9u) << "a read after a write sees it";
    ASSERT_EQ(WaitForChild(StartChild("write", {kSharedKey, "Setting", "3"})), 0);
    // Writing an unrelated value is enough to end the old view, so Setting jumps from the 1 seen
    // so far to the 3 of the last commit.
    SetDword(key, "Other", 1);
    EXPECT_EQ(Dword(key, "Setting"), 3u) << "a read after a write sees every commit";
  }
  ASSERT_EQ(WaitForChild(StartChild("write", {kSharedKey, "Setting", "4"})), 0);
  EXPECT_EQ(Dword(key, "Setting"), 4u) << "after the scope every read is fresh";
  RegCloseKey(key);
}

// ---- change notification ----

TEST_F(Registry, WatchSeesChangesOfItsKeyOrTree) {
  HKEY parent = Create(HKEY_CURRENT_USER, "W");
  HKEY child = Create(parent, "Child");
  // Both watches sit on the same parent; they differ only in the second argument of Arm, which
  // includes the keys below.
  platform::RegistryWatch own, tree;
  ASSERT_EQ(own.Arm(parent, FALSE), ERROR_SUCCESS);
  ASSERT_EQ(tree.Arm(parent, TRUE), ERROR_SUCCESS);
  // Arming is not a change in itself, and a wait of 0 only looks without blocking.
  EXPECT_EQ(own.Wait(0), static_cast<DWORD>(ERROR_TIMEOUT));
  SetDword(child, "v", 1);
  EXPECT_EQ(tree.Wait(0), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(tree.Wait(0), static_cast<DWORD>(ERROR_TIMEOUT));  // seen once
  EXPECT_EQ(own.Wait(0), static_cast<DWORD>(ERROR_TIMEOUT));   // below the key, not in it
  SetDword(parent, "v", 1);
  EXPECT_EQ(own.Wait(0), static_cast<DWORD>(ERROR_SUCCESS));
  RegCloseKey(Create(parent, "New"));
  EXPECT_EQ(own.Wait(0), static_cast<DWORD>(ERROR_SUCCESS));  // a new subkey changes the key

  platform::RegistryWatch gone;
  // Deleting the watched key must count as a change, or a waiter would never learn that its key is
  // gone.
  ASSERT_EQ(gone.Arm(child, FALSE), ERROR_SUCCESS);
  ASSERT_EQ(RegDeleteKey(parent, "Child"), ERROR_SUCCESS);
  EXPECT_EQ(gone.Wait(0), static_cast<DWORD>(ERROR_SUCCESS));
  RegCloseKey(child);
  RegCloseKey(parent);
}

TEST_F(Registry, AValueWrittenAsItStandsChangesNothing) {
  HKEY key = Create(HKEY_CURRENT_USER, "Software\\Talvo\\Chronoarchive\\Display");
  SetDword(key, "GesamtProgress", 250);
  SetText(key, "Textfeld1", "Copying files");
  std::uint64_t before = 0, after = 0;
  ASSERT_EQ(platform::RegQueryChangeCount(HKEY_CURRENT_USER, &before), ERROR_SUCCESS);
  platform::RegistryWatch watch;
  ASSERT_EQ(watch.Arm(key, TRUE), ERROR_SUCCESS);
  // The same kinds and bytes again, by every way of writing: no change, no wake-up.
  SetDword(key, "GesamtProgress", 250);
  SetText(key, "Textfeld1", "Copying files");
  DWORD previous = 0, result = 0;
  // The compare succeeds and writes 250 over 250; the addition of 0 below does the same in its own
  // way.
  ASSERT_EQ(platform::RegCompareAndSetDword(key, "GesamtProgress", 250, 250, &previous), ERROR_SUCCESS);
  ASSERT_EQ(platform::RegAddDword(key, "GesamtProgress", 0, &result), ERROR_SUCCESS);
  BOOL committed = FALSE;
  ASSERT_EQ(platform::RegUpdateValues(
                key, [](platform::RegValueTransaction& t) { return t.SetDword("GesamtProgress", 250) == ERROR_SUCCESS; },
                &committed),
            ERROR_SUCCESS);
  // The callback agreed, so the transaction counts as committed even though it left everything as
  // it was.
  EXPECT_TRUE(committed);
  ASSERT_EQ(platform::RegQueryChangeCount(HKEY_CURRENT_USER, &after), ERROR_SUCCESS);
  EXPECT_EQ(after, before);
  EXPECT_EQ(watch.Wait(0), static_cast<DWORD>(ERROR_TIMEOUT));

  // Another value, another kind with the same bytes, or one more byte: each is one change.
  struct Case {
    const char* what;
    std::function<void()> write;
  };
  const DWORD number = 250;
  const Case cases[] = {
      {"another number", [&] { SetDword(key, "GesamtProgress", 251); }},
      {"the same bytes as binary",
       [&] { ASSERT_EQ(RegSetValueEx(key, "GesamtProgress", 0, REG_BINARY, reinterpret_cast<const BYTE*>(&number), 4), ERROR_SUCCESS); }},
      {"a longer text", [&] { SetText(key, "Textfeld1", "Copying files."); }},
      {"a new value", [&] { SetDword(key, "GSecondsFin", 0); }},
  };
  for (const Case& c : cases) {
    // The count after one case is the start for the next, so each case has to add exactly one.
    before = after;
    c.write();
    ASSERT_EQ(platform::RegQueryChangeCount(HKEY_CURRENT_USER, &after), ERROR_SUCCESS);
    EXPECT_EQ(after, before + 1) << c.what;
    // The wait also uses up the change, so the next case starts with a quiet watch.
    EXPECT_EQ(watch.Wait(0), static_cast<DWORD>(ERROR_SUCCESS)) << c.what;
  }
  EXPECT_EQ(Text(key, "Textfeld1"), "Copying files.");
  RegCloseKey(key);
}

TEST_F(Registry, WatchWaitIsCancelledFromAnotherThread) {
  HKEY key = Create(HKEY_CURRENT_USER, "W");
  platform::RegistryWatch watch;
  ASSERT_EQ(watch.Arm(key, TRUE), ERROR_SUCCESS);
  // The cancel may come before or during the wait below. Both orders must end the same way, so the
  // test needs no delay.
  std::thread canceller([&] { watch.Cancel(); });
  EXPECT_EQ(watch.Wait(kInfiniteWait), static_cast<DWORD>(ERROR_CANCELLED));
  canceller.join();
  // The cancelled state stays until Reset, so even a wait without limit returns at once.
  EXPECT_EQ(watch.Wait(kInfiniteWait), static_cast<DWORD>(ERROR_CANCELLED));
  watch.Reset();
  // After Reset the watch waits normally again; with no change made, the limit runs out.
  EXPECT_EQ(watch.Wait(10), static_cast<DWORD>(ERROR_TIMEOUT));
  RegCloseKey(key);
}

TEST_F(Registry, ValueWrittenByAnotherProcessIsSeenWithinOneWait) {
  HKEY key = Create(HKEY_CURRENT_USER, "Software\\Talvo\\Chronoarchive\\Display");
  platform::RegistryWatch watch;
  // Armed before the child starts, so a write that lands before the wait begins is still noticed.
  ASSERT_EQ(watch.Arm(key, TRUE), ERROR_SUCCESS);
  pid_t child = StartChild("write", {"Software\\Talvo\\Chronoarchive\\Display", "Command", "130"});
  // The long limit is there for slow machines only; the write itself ends the wait. The value can
  // be read right after waking.
  EXPECT_EQ(watch.Wait(60000), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(Dword(key, "Command"), 130u);
  EXPECT_EQ(WaitForChild(child), 0);
  RegCloseKey(key);
}

// ---- profile calls ----

TEST_F(Registry, ProfileCallsUseTheApplicationKey) {
  using namespace platform;
  EXPECT_EQ(ProfileGetString("Talvo", "Chronoarchive", "Settings", "Name", "dflt"), "dflt");
  EXPECT_EQ(ProfileGetInt("Talvo", "Chronoarchive", "Settings", "NoBubbleHelp", 7), 7u);
  ASSERT_TRUE(ProfileWriteString("Talvo", "Chronoarchive", "Settings", "Name", "Ann"));
  ASSERT_TRUE(ProfileWriteInt("Talvo", "Chronoarchive", "Settings", "NoBubbleHelp", -1));
  EXPECT_EQ(ProfileGetString("Talvo", "Chronoarchive", "Settings", "Name", ""), "Ann");
  // The -1 is stored as a 32-bit number and read back unsigned, so it appears as 0xFFFFFFFF.
  EXPECT_EQ(ProfileGetInt("Talvo", "Chronoarchive", "Settings", "NoBubbleHelp", 0), 0xFFFFFFFFu);
  // Kinds do not mix.
  EXPECT_EQ(ProfileGetInt("Talvo", "Chronoarchive", "Settings", "Name", 3), 3u);
  EXPECT_EQ(ProfileGetString("Talvo", "Chronoarchive", "Settings", "NoBubbleHelp", "d"), "d");
  HKEY key = nullptr;
  // The first three arguments become Software\Talvo\Chronoarchive\Settings under the user root, so
  // the plain calls reach the same values.
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Talvo\\Chronoarchive\\Settings", 0, KEY_READ, &key),
            ERROR_SUCCESS);
  EXPECT_EQ(Text(key, "Name"), "Ann");
  RegCloseKey(key);
  // A null text deletes the value instead of storing an empty one, so the default comes back.
  ASSERT_TRUE(ProfileWriteString("Talvo", "Chronoarchive", "Settings", "Name", nullptr));
  EXPECT_EQ(ProfileGetString("Talvo", "Chronoarchive", "Settings", "Name", "gone"), "gone");
  // A null entry name goes one step further and removes the whole section, NoBubbleHelp included.
  ASSERT_TRUE(ProfileWriteString("Talvo", "Chronoarchive", "Settings", nullptr, nullptr));
  EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Talvo\\Chronoarchive\\Settings", 0, KEY_READ, &key),
            ERROR_FILE_NOT_FOUND);
}

}  // namespace
