/*
 * Implements the Win32-style registry calls on SQLite databases, one for the user root and one for
 * the machine root. A call resolves its handle through OpenKey, which checks rights and that the
 * key still exists, then reads or changes rows of the keys and vals tables. Changes run in a
 * WriteTransaction and mark the touched key with TouchKey before Commit. RegUpdateValues lends one
 * such transaction to a callback, so several changes succeed or fail together. RegistryWatch
 * compares key stamps with a remembered baseline and uses folder events to wake early. The profile
 * calls at the end are a thin layer over the Reg functions.
 */
#include "platform/registry/registry.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <set>

#include "platform/registry/store.h"

using namespace platform::reg;

namespace {

// A handle asked for with one of these rights makes RegOpenKeyEx open the store for writing; a
// plain KEY_READ has none of them.
constexpr REGSAM kWriteRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | KEY_DELETE |
                                0x00040000 /* WRITE_DAC */ | 0x00080000 /* WRITE_OWNER */;

// The value kinds RegSetValueEx accepts; another kind is turned down before the store is opened.
bool KnownKind(DWORD type) {
  return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_BINARY || type == REG_DWORD ||
         type == REG_MULTI_SZ;
}

// A null name and "" mean the same value, the key's unnamed one.
std::string NameOf(LPCTSTR name) { return name ? std::string(name) : std::string(); }

// Copies `text` with its NUL into a caller's name buffer of *size characters.
LONG PutName(const std::string& text, LPTSTR buffer, DWORD* size) {
  // The size counts the NUL on the way in but not on the way out: "Run" needs *size of at least 4
  // and comes back with 3. When the buffer is too small *size stays as it was, unlike in PutData.
  if (!buffer || !size) return ERROR_INVALID_PARAMETER;
  if (text.size() + 1 > *size) return ERROR_MORE_DATA;
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  *size = static_cast<DWORD>(text.size());
  return ERROR_SUCCESS;
}

// Copies value data into a caller's buffer; with no buffer only the size is told.
LONG PutData(const std::string& blob, BYTE* data, DWORD* dataSize) {
  // With neither buffer nor size the caller just asks whether the value exists, or for its type,
  // and that succeeds.
  if (!dataSize) return data ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
  DWORD needed = static_cast<DWORD>(blob.size());
  if (data) {
    // The needed size is told with the error, so the caller can enlarge its buffer and ask again;
    // nothing has been copied yet.
    if (*dataSize < needed) {
      *dataSize = needed;
      return ERROR_MORE_DATA;
    }
    if (needed) std::memcpy(data, blob.data(), needed);
  }
  *dataSize = needed;
  return ERROR_SUCCESS;
}

// TRUE when the value is stored with this kind and these bytes already.
bool HoldsValueLocked(Store& store, std::int64_t key, const std::string& name, DWORD type, const void* data,
                      std::size_t size) {
  // The kind counts as well as the bytes: the same text stored as REG_SZ and now written as
  // REG_EXPAND_SZ is a change. A missing row or a failed read answers false, so the write goes
  // ahead and reports its own error.
  Statement st(store, "SELECT kind, data FROM vals WHERE key = ?1 AND name = ?2");
  if (st.Bind(1, key).Bind(2, name).Step() != SQLITE_ROW || st.Int(0) != static_cast<std::int64_t>(type)) return false;
  const std::string blob = st.Blob(1);
  // The size test before memcmp matters for empty values, where `data` may be null.
  return blob.size() == size && (size == 0 || std::memcmp(blob.data(), data, size) == 0);
}

LONG SetValueLocked(Store& store, WriteTransaction& txn, std::int64_t key, const std::string& name,
                    DWORD type, const void* data, std::size_t size) {
  // A value written as it stands changes nothing: no journal write, no change seen by watchers.
  // (Programs that poll their mailbox rewrite most values unchanged, several times a second.)
  if (HoldsValueLocked(store, key, name, type, data, size)) return ERROR_SUCCESS;
  // An update, else an insert: single-row statements need no statement journal.
  {
    Statement up(store, "UPDATE vals SET kind = ?3, data = ?4 WHERE key = ?1 AND name = ?2");
    int rc = up.Bind(1, key).Bind(2, name).Bind(3, static_cast<std::int64_t>(type)).BindBlob(4, data, size).Step();
    if (rc != SQLITE_DONE) return FromSqlite(rc);
  }
  // SQLite counts the rows an UPDATE matched, even when the new content is equal, so 0 means that
  // the value does not exist yet. The count belongs to the last change on this connection and must
  // be read before another statement changes rows.
  if (sqlite3_changes(store.db) == 0) {
    Statement ins(store, "INSERT INTO vals(key, name, kind, data) VALUES(?1, ?2, ?3, ?4)");
    int rc = ins.Bind(1, key).Bind(2, name).Bind(3, static_cast<std::int64_t>(type)).BindBlob(4, data, size).Step();
    if (rc != SQLITE_DONE) return FromSqlite(rc);
  }
  // The key is marked in the same transaction as its value, so other processes see both or
  // neither.
  return TouchKey(store, txn, key);
}

// Opens the store of a handle's root and checks that the key still exists.
// The reads of a call share one read transaction; a call that writes ends it before it takes the
// write lock.
struct OpenKey {
  KeyRef ref;
  std::unique_ptr<StoreLock> lock;
  // Declared after `lock` on purpose: members are destroyed in reverse order, so the read
  // transaction ends while the lock and its store still exist.
  std::unique_ptr<ReadTransaction> read;
  LONG error = ERROR_SUCCESS;

  // Stops at the first failure and leaves it in `error`. The caller must test `error` before
  // store(), because `lock` is still null when the handle or its rights were refused.
  OpenKey(HKEY key, REGSAM needed, bool forWrite) {
    error = ResolveHandle(key, &ref);
    if (error != ERROR_SUCCESS) return;
    // All the bits of `needed` must be there. A caller that passes 0 skips this test, as
    // RegCreateKeyEx does, which looks at the rights later when it knows whether it has to create
    // something.
    if ((ref.access & needed) != needed) {
      error = ERROR_ACCESS_DENIED;
      return;
    }
    lock = std::make_unique<StoreLock>(ref.root, forWrite, forWrite ? kFresh : kScoped);
    error = lock->error();
    if (error != ERROR_SUCCESS) return;
    read = std::make_unique<ReadTransaction>(lock->store(), !forWrite);
    error = CheckKeyAlive(lock->store(), ref);
  }
  Store& store() const { return lock->store(); }
};

// A DWORD value read inside a write transaction: missing counts as 0, other kinds are refused.
LONG ReadDwordLocked(Store& store, std::int64_t key, const std::string& name, DWORD* value) {
  Statement st(store, "SELECT kind, data FROM vals WHERE key = ?1 AND name = ?2");
  int rc = st.Bind(1, key).Bind(2, name).Step();
  *value = 0;
  if (rc == SQLITE_DONE) return ERROR_SUCCESS;
  if (rc != SQLITE_ROW) return FromSqlite(rc);
  std::string blob = st.Blob(1);
  // Kind and length must both fit: four bytes stored as REG_BINARY are refused, so a counter is
  // never built on data of another meaning.
  if (st.Int(0) != REG_DWORD || blob.size() != sizeof(DWORD)) return ERROR_INVALID_DATA;
  std::memcpy(value, blob.data(), sizeof(DWORD));
  return ERROR_SUCCESS;
}

}  // namespace

// Opens the key when it exists and creates the missing parts of the path otherwise. The class,
// option and security arguments are ignored. `result` is null after a failure.
LONG RegCreateKeyEx(HKEY key, LPCTSTR subKey, DWORD, LPTSTR, DWORD, REGSAM access, void*, PHKEY result,
                    DWORD* disposition) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  std::vector<std::string> parts;
  LONG r = SplitKeyPath(subKey, &parts);
  if (r != ERROR_SUCCESS) return r;
  OpenKey open(key, 0, true);
  if (open.error != ERROR_SUCCESS) return open.error;
  Store& store = open.store();
  std::int64_t id = 0;
  bool created = false;
  // First a walk that creates nothing: a key that is already there is opened without a write
  // transaction.
  r = WalkKeys(store, open.ref.id, parts, false, nullptr, &id, nullptr);
  if (r == ERROR_FILE_NOT_FOUND) {
    // The right to create is asked for just when something is missing, so a handle without it can
    // still open existing keys through this call.
    if (!(open.ref.access & KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
    WriteTransaction txn(store);
    if (txn.begin() != ERROR_SUCCESS) return txn.begin();
    // The path is walked again inside the transaction, since another process may have created the
    // key after the first look. `created` comes from this second walk and decides the disposition.
    r = WalkKeys(store, open.ref.id, parts, true, &txn, &id, &created);
    if (r == ERROR_SUCCESS) r = txn.Commit();
  }
  if (r != ERROR_SUCCESS) return r;
  *result = NewHandle(KeyRef{open.ref.root, id, access, store.generation});
  if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  return ERROR_SUCCESS;
}

LONG RegOpenKeyEx(HKEY key, LPCTSTR subKey, DWORD, REGSAM access, PHKEY result) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  std::vector<std::string> parts;
  LONG r = SplitKeyPath(subKey, &parts);
  if (r != ERROR_SUCCESS) return r;
  // The rights asked for the new handle, not those of `key`, decide whether the store is opened
  // for writing.
  OpenKey open(key, 0, (access & kWriteRights) != 0);
  if (open.error != ERROR_SUCCESS) return open.error;
  std::int64_t id = 0;
  r = WalkKeys(open.store(), open.ref.id, parts, false, nullptr, &id, nullptr);
  if (r != ERROR_SUCCESS) return r;
  *result = NewHandle(KeyRef{open.ref.root, id, access, open.store().generation});
  return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key) {
  // The two roots are fixed handles that were not made by NewHandle, so closing them succeeds and
  // frees nothing.
  if (key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE) return ERROR_SUCCESS;
  return FreeHandle(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LONG RegQueryValueEx(HKEY key, LPCTSTR valueName, DWORD*, DWORD* type, BYTE* data, DWORD* dataSize) {
  if (data && !dataSize) return ERROR_INVALID_PARAMETER;
  OpenKey open(key, KEY_QUERY_VALUE, false);
  if (open.error != ERROR_SUCCESS) return open.error;
  Statement st(open.store(), "SELECT kind, data FROM vals WHERE key = ?1 AND name = ?2");
  int rc = st.Bind(1, open.ref.id).Bind(2, NameOf(valueName)).Step();
  if (rc == SQLITE_DONE) return ERROR_FILE_NOT_FOUND;
  if (rc != SQLITE_ROW) return FromSqlite(rc);
  // The type is stored before the buffer is looked at, so a caller that gets ERROR_MORE_DATA, or
  // passed no buffer to learn the size, knows the kind too.
  if (type) *type = static_cast<DWORD>(st.Int(0));
  return PutData(st.Blob(1), data, dataSize);
}

LONG RegSetValueEx(HKEY key, LPCTSTR valueName, DWORD, DWORD type, const BYTE* data, DWORD dataSize) {
  // A REG_DWORD must have its exact size, which ReadDwordLocked relies on later. Null data is fine
  // with size 0 and stores an empty value.
  if (!KnownKind(type) || (!data && dataSize) || (type == REG_DWORD && dataSize != sizeof(DWORD)))
    return ERROR_INVALID_PARAMETER;
  OpenKey open(key, KEY_SET_VALUE, true);
  if (open.error != ERROR_SUCCESS) return open.error;
  Store& store = open.store();
  // Looked at before the write lock is taken: a writer of another process that changes the
  // value meanwhile comes after this write, which changed nothing.
  if (HoldsValueLocked(store, open.ref.id, NameOf(valueName), type, data, dataSize)) return ERROR_SUCCESS;
  WriteTransaction txn(store);
  if (txn.begin() != ERROR_SUCCESS) return txn.begin();
  // SetValueLocked compares once more, now under the write transaction: another process may have
  // stored the same content since the look above.
  LONG r = SetValueLocked(store, txn, open.ref.id, NameOf(valueName), type, data, dataSize);
  return r == ERROR_SUCCESS ? txn.Commit() : r;
}

LONG RegDeleteValue(HKEY key, LPCTSTR valueName) {
  OpenKey open(key, KEY_SET_VALUE, true);
  if (open.error != ERROR_SUCCESS) return open.error;
  Store& store = open.store();
  WriteTransaction txn(store);
  if (txn.begin() != ERROR_SUCCESS) return txn.begin();
  Statement st(store, "DELETE FROM vals WHERE key = ?1 AND name = ?2");
  int rc = st.Bind(1, open.ref.id).Bind(2, NameOf(valueName)).Step();
  if (rc != SQLITE_DONE) return FromSqlite(rc);
  // A missing value returns before TouchKey and Commit, so a delete that removed nothing is not
  // seen as a change.
  if (sqlite3_changes(store.db) == 0) return ERROR_FILE_NOT_FOUND;
  LONG r = TouchKey(store, txn, open.ref.id);
  return r == ERROR_SUCCESS ? txn.Commit() : r;
}

LONG RegDeleteKey(HKEY key, LPCTSTR subKey) {
  std::vector<std::string> parts;
  LONG r = SplitKeyPath(subKey, &parts);
  if (r != ERROR_SUCCESS) return r;
  OpenKey open(key, 0, true);
  if (open.error != ERROR_SUCCESS) return open.error;
  Store& store = open.store();
  WriteTransaction txn(store);
  if (txn.begin() != ERROR_SUCCESS) return txn.begin();
  std::int64_t id = 0;
  r = WalkKeys(store, open.ref.id, parts, false, nullptr, &id, nullptr);
  if (r != ERROR_SUCCESS) return r;
  // The root row of a store must stay, since the paths of that store are walked from it.
  if (id == kRootKeyId) return ERROR_ACCESS_DENIED;
  std::int64_t parent = 0;
  {
    Statement sub(store, "SELECT 1 FROM keys WHERE parent = ?1 LIMIT 1");
    int rc = sub.Bind(1, id).Step();
    if (rc == SQLITE_ROW) return ERROR_ACCESS_DENIED;  // still has subkeys
    if (rc != SQLITE_DONE) return FromSqlite(rc);
    Statement par(store, "SELECT parent FROM keys WHERE id = ?1");
    rc = par.Bind(1, id).Step();
    // The walk found this key in the same transaction, so a missing row here can only mean damaged
    // data. SQLITE_DONE is no error code by itself and is therefore replaced.
    if (rc != SQLITE_ROW) return FromSqlite(rc == SQLITE_DONE ? SQLITE_CORRUPT : rc);
    parent = par.Int(0);
  }
  {
    // The values go in the same transaction as the key; left behind, they would belong to an id
    // that no key has.
    Statement dv(store, "DELETE FROM vals WHERE key = ?1");
    int rc = dv.Bind(1, id).Step();
    if (rc != SQLITE_DONE) return FromSqlite(rc);
    Statement dk(store, "DELETE FROM keys WHERE id = ?1");
    rc = dk.Bind(1, id).Step();
    if (rc != SQLITE_DONE) return FromSqlite(rc);
  }
  // The deleted key can no longer be marked, so its parent is: its list of subkeys is what
  // changed.
  r = TouchKey(store, txn, parent);
  return r == ERROR_SUCCESS ? txn.Commit() : r;
}

LONG RegEnumKeyEx(HKEY key, DWORD index, LPTSTR name, DWORD* nameSize, DWORD*, LPTSTR keyClass,
                  DWORD* classSize, void* lastWriteTime) {
  if (!name || !nameSize) return ERROR_INVALID_PARAMETER;
  OpenKey open(key, KEY_ENUMERATE_SUB_KEYS, false);
  if (open.error != ERROR_SUCCESS) return open.error;
  // The index is a position in the sorted names at the time of this call, and no state is kept
  // between calls. With subkeys A, B, C, deleting A and then asking for index 1 gives C and passes
  // over B. A loop that deletes should ask for index 0 each time.
  Statement st(open.store(), "SELECT name FROM keys WHERE parent = ?1 ORDER BY name LIMIT 1 OFFSET ?2");
  int rc = st.Bind(1, open.ref.id).Bind(2, static_cast<std::int64_t>(index)).Step();
  if (rc == SQLITE_DONE) return ERROR_NO_MORE_ITEMS;
  if (rc != SQLITE_ROW) return FromSqlite(rc);
  LONG r = PutName(st.Text(0), name, nameSize);
  if (r != ERROR_SUCCESS) return r;
  // Key classes are not stored, so an empty one is reported; the write time below is likewise
  // filled with eight zero bytes, the size of a FILETIME.
  if (classSize) {
    if (keyClass && *classSize > 0) keyClass[0] = '\0';
    *classSize = 0;
  }
  if (lastWriteTime) std::memset(lastWriteTime, 0, 8);
  return ERROR_SUCCESS;
}

LONG RegEnumValue(HKEY key, DWORD index, LPTSTR name, DWORD* nameSize, DWORD*, DWORD* type, BYTE* data,
                  DWORD* dataSize) {
  if (!name || !nameSize || (data && !dataSize)) return ERROR_INVALID_PARAMETER;
  OpenKey open(key, KEY_QUERY_VALUE, false);
  if (open.error != ERROR_SUCCESS) return open.error;
  // Values come by rowid, not by name. SetValueLocked updates an existing row in place, so
  // rewriting a value does not move it in this order, while deleting and setting it again may.
  Statement st(open.store(), "SELECT name, kind, data FROM vals WHERE key = ?1 ORDER BY rowid LIMIT 1 OFFSET ?2");
  int rc = st.Bind(1, open.ref.id).Bind(2, static_cast<std::int64_t>(index)).Step();
  if (rc == SQLITE_DONE) return ERROR_NO_MORE_ITEMS;
  if (rc != SQLITE_ROW) return FromSqlite(rc);
  // Name and data are both tried before either error is returned, so one call tells the type and
  // the data size even if the name buffer is too short. When both fail, the name's error is the
  // one returned.
  LONG nameResult = PutName(st.Text(0), name, nameSize);
  if (type) *type = static_cast<DWORD>(st.Int(1));
  LONG dataResult = PutData(st.Blob(2), data, dataSize);
  return nameResult != ERROR_SUCCESS ? nameResult : dataResult;
}

LONG RegQueryInfoKey(HKEY key, LPTSTR keyClass, DWORD* classSize, DWORD*, DWORD* subKeys, DWORD* maxSubKeyLen,
                     DWORD* maxClassLen, DWORD* values, DWORD* maxValueNameLen, DWORD* maxValueLen,
                     DWORD* securityDescriptor, void* lastWriteTime) {
  OpenKey open(key, KEY_QUERY_VALUE, false);
  if (open.error != ERROR_SUCCESS) return open.error;
  // The cast to BLOB makes length() count bytes instead of characters: a name of one "é" in UTF-8
  // counts 2, which is what a char buffer needs. The lengths leave out the NUL, so a name buffer
  // for the enumeration calls needs one more. coalesce turns the NULL maximum of a key without
  // entries into 0.
  Statement ks(open.store(),
               "SELECT count(*), coalesce(max(length(CAST(name AS BLOB))), 0) FROM keys WHERE parent = ?1");
  int rc = ks.Bind(1, open.ref.id).Step();
  if (rc != SQLITE_ROW) return FromSqlite(rc);
  Statement vs(open.store(),
               "SELECT count(*), coalesce(max(length(CAST(name AS BLOB))), 0),"
               " coalesce(max(length(data)), 0) FROM vals WHERE key = ?1");
  rc = vs.Bind(1, open.ref.id).Step();
  if (rc != SQLITE_ROW) return FromSqlite(rc);
  if (classSize) {
    if (keyClass && *classSize > 0) keyClass[0] = '\0';
    *classSize = 0;
  }
  if (subKeys) *subKeys = static_cast<DWORD>(ks.Int(0));
  if (maxSubKeyLen) *maxSubKeyLen = static_cast<DWORD>(ks.Int(1));
  if (maxClassLen) *maxClassLen = 0;
  if (values) *values = static_cast<DWORD>(vs.Int(0));
  if (maxValueNameLen) *maxValueNameLen = static_cast<DWORD>(vs.Int(1));
  if (maxValueLen) *maxValueLen = static_cast<DWORD>(vs.Int(2));
  if (securityDescriptor) *securityDescriptor = 0;
  if (lastWriteTime) std::memset(lastWriteTime, 0, 8);
  return ERROR_SUCCESS;
}

LONG RegFlushKey(HKEY key) {
  KeyRef ref;
  return ResolveHandle(key, &ref);  // every change is committed when its call returns
}

LONG RegNotifyChangeKeyValue(HKEY key, BOOL watchSubtree, DWORD filter, void* event, BOOL async) {
  // Just the blocking form exists; a call with an event or the asynchronous flag is refused
  // instead of returning without a notification.
  if (event || async) return ERROR_INVALID_PARAMETER;
  platform::RegistryWatch watch;
  // The baseline is taken here, so changes made before this call do not end the wait. A caller
  // that must notice what happens between two waits keeps one RegistryWatch armed.
  LONG r = watch.Arm(key, watchSubtree, filter);
  if (r != ERROR_SUCCESS) return r;
  return static_cast<LONG>(watch.Wait(kInfiniteWait));
}

namespace platform {

namespace {

// Reads the DWORD `valueName` of `key` into `current` and, when `next(current, &updated)` says so,
// writes `updated`, both in one write transaction.
template <class Next>
LONG UpdateDword(HKEY key, LPCTSTR valueName, DWORD* current, Next next) {
  OpenKey open(key, KEY_QUERY_VALUE | KEY_SET_VALUE, true);
  if (open.error != ERROR_SUCCESS) return open.error;
  Store& store = open.store();
  // The write transaction begins before the read. With the read outside it, two processes adding 1
  // to a stored 5 could both read 5 and both store 6.
  WriteTransaction txn(store);
  if (txn.begin() != ERROR_SUCCESS) return txn.begin();
  std::string name = NameOf(valueName);
  LONG r = ReadDwordLocked(store, open.ref.id, name, current);
  if (r != ERROR_SUCCESS) return r;
  DWORD updated = 0;
  // `current` is already filled in at this point, so the caller learns the value even when nothing
  // is written.
  if (!next(*current, &updated)) return ERROR_SUCCESS;
  r = SetValueLocked(store, txn, open.ref.id, name, REG_DWORD, &updated, sizeof updated);
  if (r == ERROR_SUCCESS) r = txn.Commit();
  return r;
}

}  // namespace

// A mismatch is no error: ERROR_SUCCESS comes back and nothing is written, so the caller compares
// `previous` with `expected` to learn the outcome. With 3 stored, expected 0 and desired 1, the
// value stays 3 and `previous` is 3. A missing value counts as 0 and so matches an expected 0.
LONG RegCompareAndSetDword(HKEY key, LPCTSTR valueName, DWORD expected, DWORD desired, DWORD* previous) {
  DWORD current = 0;
  LONG r = UpdateDword(key, valueName, &current, [&](DWORD value, DWORD* updated) {
    *updated = desired;
    return value == expected;
  });
  if (r != ERROR_SUCCESS) return r;
  if (previous) *previous = current;
  return ERROR_SUCCESS;
}

// The sum is unsigned and wraps: delta -1 turns 5 into 4, but 0 into the highest DWORD. A missing
// value starts at 0 and is created, even with delta 0.
LONG RegAddDword(HKEY key, LPCTSTR valueName, LONG delta, DWORD* result) {
  DWORD current = 0, sum = 0;
  LONG r = UpdateDword(key, valueName, &current, [&](DWORD value, DWORD* updated) {
    *updated = sum = value + static_cast<DWORD>(delta);
    return true;
  });
  if (r != ERROR_SUCCESS) return r;
  if (result) *result = sum;
  return ERROR_SUCCESS;
}

// The state behind one RegUpdateValues call. `store` and `txn` refer to locals of that function,
// so neither this nor the RegValueTransaction given to the callback may be kept after the callback
// returns.
struct RegValueTransaction::Impl {
  Store& store;
  WriteTransaction& txn;
  // The key the value calls work on: `base` at first, then whatever Open chose.
  std::int64_t key;
  std::int64_t base = 0;  // the key given to RegUpdateValues
  LONG error = ERROR_SUCCESS;
  // Keeps the first failure; later calls fail with it.
  LONG Note(LONG r) {
    if (error == ERROR_SUCCESS) error = r;
    return r;
  }
};

// Reads through the connection that holds the open transaction, so it also sees values set or
// deleted earlier in the same callback.
BOOL RegValueTransaction::Has(LPCTSTR valueName) {
  Statement st(impl_.store, "SELECT 1 FROM vals WHERE key = ?1 AND name = ?2");
  return st.Bind(1, impl_.key).Bind(2, NameOf(valueName)).Step() == SQLITE_ROW ? TRUE : FALSE;
}

LONG RegValueTransaction::GetDword(LPCTSTR valueName, DWORD* value) {
  if (impl_.error != ERROR_SUCCESS) return impl_.error;
  // A missing value gives 0 and is no failure, but one of another kind is noted and keeps the
  // whole update from being committed.
  return impl_.Note(ReadDwordLocked(impl_.store, impl_.key, NameOf(valueName), value));
}

LONG RegValueTransaction::GetString(LPCTSTR valueName, std::string* value) {
  value->clear();
  if (impl_.error != ERROR_SUCCESS) return impl_.error;
  Statement st(impl_.store, "SELECT kind, data FROM vals WHERE key = ?1 AND name = ?2");
  int rc = st.Bind(1, impl_.key).Bind(2, NameOf(valueName)).Step();
  if (rc == SQLITE_DONE) return ERROR_SUCCESS;
  if (rc != SQLITE_ROW) return impl_.Note(FromSqlite(rc));
  if (st.Int(0) != REG_SZ && st.Int(0) != REG_EXPAND_SZ) return impl_.Note(ERROR_INVALID_DATA);
  std::string blob = st.Blob(1);
  // Stored strings carry their NUL, as SetString writes them: "abc" is four bytes in the store and
  // comes back as three characters. Text after a first NUL is dropped.
  size_t end = blob.find('\0');
  *value = end == std::string::npos ? blob : blob.substr(0, end);
  return ERROR_SUCCESS;
}

LONG RegValueTransaction::SetDword(LPCTSTR valueName, DWORD value) {
  if (impl_.error != ERROR_SUCCESS) return impl_.error;
  return impl_.Note(SetValueLocked(impl_.store, impl_.txn, impl_.key, NameOf(valueName), REG_DWORD, &value,
                                   sizeof value));
}

LONG RegValueTransaction::SetString(LPCTSTR valueName, const std::string& value) {
  if (impl_.error != ERROR_SUCCESS) return impl_.error;
  // One more than the length, so that the NUL that c_str() provides is stored too.
  return impl_.Note(SetValueLocked(impl_.store, impl_.txn, impl_.key, NameOf(valueName), REG_SZ, value.c_str(),
                                   value.size() + 1));
}

LONG RegValueTransaction::Delete(LPCTSTR valueName) {
  if (impl_.error != ERROR_SUCCESS) return impl_.error;
  Statement st(impl_.store, "DELETE FROM vals WHERE key = ?1 AND name = ?2");
  int rc = st.Bind(1, impl_.key).Bind(2, NameOf(valueName)).Step();
  if (rc != SQLITE_DONE) return impl_.Note(FromSqlite(rc));
  // Unlike RegDeleteValue, deleting a missing value succeeds here, so it does not spoil the rest
  // of the transaction; the key is not marked as changed.
  if (sqlite3_changes(impl_.store.db) == 0) return ERROR_SUCCESS;
  return impl_.Note(TouchKey(impl_.store, impl_.txn, impl_.key));
}

// Chooses the key for the value calls that follow, creating it when missing. The path starts at
// `base`, not at the key chosen before: Open("A") and then Open("B") leads to B beside A, not
// below it. Null or "" goes back to `base`.
LONG RegValueTransaction::Open(LPCTSTR subKey) {
  if (impl_.error != ERROR_SUCCESS) return impl_.error;
  if (!subKey || !*subKey) {
    impl_.key = impl_.base;
    return ERROR_SUCCESS;
  }
  std::vector<std::string> parts;
  LONG r = SplitKeyPath(subKey, &parts);
  if (r != ERROR_SUCCESS) return impl_.Note(r);
  std::int64_t id = 0;
  r = WalkKeys(impl_.store, impl_.base, parts, true, &impl_.txn, &id, nullptr);
  if (r != ERROR_SUCCESS) return impl_.Note(r);
  // Set after the walk succeeded, so a failed Open leaves the earlier choice in place.
  impl_.key = id;
  return ERROR_SUCCESS;
}

namespace {

// A key path below the transaction's own key: at least one part.
LONG SplitSubKey(LPCTSTR subKey, std::vector<std::string>* parts) {
  LONG r = SplitKeyPath(subKey, parts);
  // An empty path would name the transaction's own key; refusing it keeps DeleteKeyTree and
  // MoveKeyTree from removing or moving the key they start from.
  if (r == ERROR_SUCCESS && parts->empty()) r = ERROR_BAD_PATHNAME;
  return r;
}

LONG ParentOf(Store& store, std::int64_t id, std::int64_t* parent) {
  Statement st(store, "SELECT parent FROM keys WHERE id = ?1");
  int rc = st.Bind(1, id).Step();
  if (rc != SQLITE_ROW) return FromSqlite(rc == SQLITE_DONE ? SQLITE_CORRUPT : rc);
  *parent = st.Int(0);
  return ERROR_SUCCESS;
}

}  // namespace

// Looks from `base`, whatever Open chose, and creates nothing.
BOOL RegValueTransaction::HasKey(LPCTSTR subKey) {
  std::vector<std::string> parts;
  if (SplitSubKey(subKey, &parts) != ERROR_SUCCESS) return FALSE;
  std::int64_t id = 0;
  return WalkKeys(impl_.store, impl_.base, parts, false, nullptr, &id, nullptr) == ERROR_SUCCESS ? TRUE : FALSE;
}

LONG RegValueTransaction::DeleteKeyTree(LPCTSTR subKey) {
  if (impl_.error != ERROR_SUCCESS) return impl_.error;
  std::vector<std::string> parts;
  LONG r = SplitSubKey(subKey, &parts);
  if (r != ERROR_SUCCESS) return impl_.Note(r);
  std::int64_t id = 0, parent = 0;
  r = WalkKeys(impl_.store, impl_.base, parts, false, nullptr, &id, nullptr);
  // A tree that is not there is already deleted, so this is success and is not noted as an error.
  if (r == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;
  // The parent has to be read now: its id stands in the row that is deleted below, and TouchKey
  // needs it at the end.
  if (r == ERROR_SUCCESS) r = ParentOf(impl_.store, id, &parent);
  if (r != ERROR_SUCCESS) return impl_.Note(r);
  std::vector<std::int64_t> tree;
  {
    // Collects the key itself and all its descendants, level by level through the parent column.
    // The ids are gathered completely before the first delete, so the query does not run over rows
    // that are being removed.
    Statement all(impl_.store,
                  "WITH RECURSIVE t(id) AS (SELECT ?1 UNION ALL SELECT keys.id FROM keys JOIN t ON keys.parent = t.id)"
                  " SELECT id FROM t");
    all.Bind(1, id);
    int rc;
    while ((rc = all.Step()) == SQLITE_ROW) tree.push_back(all.Int(0));
    if (rc != SQLITE_DONE) return impl_.Note(FromSqlite(rc));
  }
  for (std::int64_t k : tree) {
    Statement dv(impl_.store, "DELETE FROM vals WHERE key = ?1");
    int rc = dv.Bind(1, k).Step();
    if (rc != SQLITE_DONE) return impl_.Note(FromSqlite(rc));
    Statement dk(impl_.store, "DELETE FROM keys WHERE id = ?1");
    rc = dk.Bind(1, k).Step();
    if (rc != SQLITE_DONE) return impl_.Note(FromSqlite(rc));
    // When Open had chosen a key inside the deleted tree, the choice falls back to `base`;
    // otherwise later value calls would write under an id that no longer exists.
    if (impl_.key == k) impl_.key = impl_.base;
  }
  return impl_.Note(TouchKey(impl_.store, impl_.txn, parent));
}

// Moves and renames by changing one row. Descendants refer to their parent by id, and values to
// their key by id, so they follow without being touched. Moving "A\B" to "C\D" gives B's row the
// parent C and the name D, with C created if it is missing.
LONG RegValueTransaction::MoveKeyTree(LPCTSTR subKey, LPCTSTR target) {
  if (impl_.error != ERROR_SUCCESS) return impl_.error;
  std::vector<std::string> from, to;
  LONG r = SplitSubKey(subKey, &from);
  if (r == ERROR_SUCCESS) r = SplitSubKey(target, &to);
  if (r != ERROR_SUCCESS) return impl_.Note(r);
  std::int64_t id = 0, oldParent = 0, newParent = 0;
  r = WalkKeys(impl_.store, impl_.base, from, false, nullptr, &id, nullptr);
  if (r == ERROR_SUCCESS) r = ParentOf(impl_.store, id, &oldParent);
  // The last part of the target is the new name and the rest is the path of the new parent. A
  // target of one part leaves an empty path, so the key ends up directly below `base`.
  const std::string name = to.back();
  to.pop_back();
  if (r == ERROR_SUCCESS) r = WalkKeys(impl_.store, impl_.base, to, true, &impl_.txn, &newParent, nullptr);
  if (r != ERROR_SUCCESS) return impl_.Note(r);
  // A key cannot become its own descendant.
  for (std::int64_t k = newParent; k != 0 && k != kRootKeyId;) {
    // Climbs from the new parent towards the root. Moving A to "A\B\C" makes B the new parent; the
    // climb goes from B to A, meets the moved key and stops. Without this test the two would be
    // each other's ancestors, cut off from the root.
    if (k == id) return impl_.Note(ERROR_BAD_PATHNAME);
    r = ParentOf(impl_.store, k, &k);
    if (r != ERROR_SUCCESS) return impl_.Note(r);
  }
  {
    Statement taken(impl_.store, "SELECT 1 FROM keys WHERE parent = ?1 AND name = ?2");
    int rc = taken.Bind(1, newParent).Bind(2, name).Step();
    // An existing target is not merged or replaced. This includes moving a key to the place it
    // already has.
    if (rc == SQLITE_ROW) return impl_.Note(ERROR_ALREADY_EXISTS);
    if (rc != SQLITE_DONE) return impl_.Note(FromSqlite(rc));
  }
  Statement move(impl_.store, "UPDATE keys SET parent = ?2, name = ?3 WHERE id = ?1");
  int rc = move.Bind(1, id).Bind(2, newParent).Bind(3, name).Step();
  if (rc != SQLITE_DONE) return impl_.Note(FromSqlite(rc));
  // Both parents are marked because their lists of subkeys changed, and the moved key because its
  // own name or place did.
  r = TouchKey(impl_.store, impl_.txn, oldParent);
  if (r == ERROR_SUCCESS) r = TouchKey(impl_.store, impl_.txn, newParent);
  if (r == ERROR_SUCCESS) r = TouchKey(impl_.store, impl_.txn, id);
  return impl_.Note(r);
}

// Runs `update` inside one write transaction on the store of `key`. SQLite admits one writer at a
// time, so other writers of that store are held up until the callback is done; it should be short.
LONG RegUpdateValues(HKEY key, const std::function<BOOL(RegValueTransaction&)>& update, BOOL* committed) {
  if (committed) *committed = FALSE;
  OpenKey open(key, KEY_QUERY_VALUE | KEY_SET_VALUE, true);
  if (open.error != ERROR_SUCCESS) return open.error;
  Store& store = open.store();
  WriteTransaction txn(store);
  if (txn.begin() != ERROR_SUCCESS) return txn.begin();
  RegValueTransaction::Impl impl{store, txn, open.ref.id, open.ref.id};
  RegValueTransaction values(impl);
  BOOL keep = update(values);
  // The noted error goes before the callback's answer: a callback that overlooks a failed SetDword
  // and returns TRUE still commits nothing.
  if (impl.error != ERROR_SUCCESS) return impl.error;
  // Declining is a success without a commit; `committed` staying FALSE is how the caller tells it
  // from a stored update.
  if (!keep) return ERROR_SUCCESS;
  LONG r = txn.Commit();
  if (r == ERROR_SUCCESS && committed) *committed = TRUE;
  return r;
}

LONG RegQueryChangeCount(HKEY root, std::uint64_t* count) {
  if (!count) return ERROR_INVALID_PARAMETER;
  *count = 0;
  // The count belongs to a whole store, so the two root handles are accepted and an opened key is
  // not.
  if (root != HKEY_CURRENT_USER && root != HKEY_LOCAL_MACHINE) return ERROR_INVALID_HANDLE;
  StoreLock lock(root == HKEY_CURRENT_USER ? kUser : kMachine, false);
  if (lock.error() != ERROR_SUCCESS) return lock.error();
  Statement st(lock.store(), "SELECT value FROM meta WHERE name = 'counter'");
  int rc = st.Step();
  if (rc != SQLITE_ROW) return FromSqlite(rc == SQLITE_DONE ? SQLITE_CORRUPT : rc);
  *count = static_cast<std::uint64_t>(st.Int(0));
  return ERROR_SUCCESS;
}

BOOL RegIsRootWritable(HKEY root) {
  if (root != HKEY_CURRENT_USER && root != HKEY_LOCAL_MACHINE) return FALSE;
  // Asks about the database file alone; no store is opened and no lock taken.
  return FileWritable(DatabasePathOf(root == HKEY_CURRENT_USER ? kUser : kMachine)) ? TRUE : FALSE;
}

std::string RegDatabasePath(HKEY root) {
  // Anything other than HKEY_LOCAL_MACHINE gets the path of the user's database.
  return DatabasePathOf(root == HKEY_LOCAL_MACHINE ? kMachine : kUser);
}

// Begin and end are tied to the object's lifetime, so the scope is closed on early returns and
// exceptions too.
RegistryReadScope::RegistryReadScope() { BeginReadScope(); }
RegistryReadScope::~RegistryReadScope() { EndReadScope(); }

// ---- RegistryWatch ----

struct RegistryWatch::Impl {
  struct Entry {
    // A copy of what the handle stood for, so the caller may close its handle after Arm.
    KeyRef ref;
    bool subtree = false;
    // The stamp last seen; -1 once the key could not be read.
    std::int64_t stamp = 0;
  };
  std::vector<Entry> entries;
  // The folders that already have an inotify watch, so that several keys of one store add it once.
  std::set<std::string> folders;
  int inotifyFd = -1;
  // An eventfd that wakes a thread sleeping in poll. The flag below says that the wait was
  // cancelled; this descriptor just ends the sleep.
  int cancelFd = -1;
  std::atomic<bool> cancelled{false};

  // The entry's current stamp; an error when its key is gone.
  static LONG ReadStamp(const Entry& e, std::int64_t* stamp) {
    // The lock lives for this one read, so a waiting watch holds no store lock while it sleeps.
    StoreLock lock(e.ref.root, false);
    if (lock.error() != ERROR_SUCCESS) return lock.error();
    LONG r = CheckKeyAlive(lock.store(), e.ref);
    if (r != ERROR_SUCCESS) return r;
    // With `subtree` the stamp that covers the key and what lies below it is read, else the one of
    // the key alone.
    Statement st(lock.store(), e.subtree ? "SELECT tree_stamp FROM keys WHERE id = ?1"
                                         : "SELECT stamp FROM keys WHERE id = ?1");
    int rc = st.Bind(1, e.ref.id).Step();
    if (rc != SQLITE_ROW) return rc == SQLITE_DONE ? static_cast<LONG>(ERROR_KEY_DELETED) : FromSqlite(rc);
    *stamp = st.Int(0);
    return ERROR_SUCCESS;
  }

  // TRUE when an entry changed; every entry then takes its current state as the new baseline.
  bool CheckAndRebase() {
    bool changed = false;
    for (Entry& e : entries) {
      std::int64_t now = 0;
      LONG r = ReadStamp(e, &now);
      if (r == ERROR_SHARING_VIOLATION) continue;  // busy: look again on the next round
      if (r != ERROR_SUCCESS) now = -1;           // gone counts as a change, once
      // A key with stamp 7 that disappears goes from 7 to -1 and reports a change; on the next
      // round -1 equals -1 and it is quiet. The loop does not stop at the first difference, so
      // changes to several keys are reported by one return of Wait.
      if (now != e.stamp) {
        changed = true;
        e.stamp = now;
      }
    }
    return changed;
  }

  // Reads until nothing is left, which ends just because both descriptors are non-blocking. The
  // content is dropped: events merely say that it is time to look, and the stamps decide.
  void Drain(int fd) {
    char buffer[4096];
    while (::read(fd, buffer, sizeof buffer) > 0) {
    }
  }
};

RegistryWatch::RegistryWatch() : impl_(std::make_unique<Impl>()) {
  // Either descriptor may be -1 after a failure. poll ignores negative descriptors, so the watch
  // then still works through the look once a second.
  impl_->inotifyFd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  impl_->cancelFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

RegistryWatch::~RegistryWatch() {
  if (impl_->inotifyFd >= 0) ::close(impl_->inotifyFd);
  if (impl_->cancelFd >= 0) ::close(impl_->cancelFd);
}

// Adds a key to the watch, with its present state as the baseline. The filter is not used:
// whatever moves the stamp counts as a change.
LONG RegistryWatch::Arm(HKEY key, BOOL watchSubtree, DWORD) {
  KeyRef ref;
  LONG r = ResolveHandle(key, &ref);
  if (r != ERROR_SUCCESS) return r;
  std::string folder;
  {
    StoreLock lock(ref.root, false);
    if (lock.error() != ERROR_SUCCESS) return lock.error();
    // A reference without a generation takes the store's present one, as the handles made by
    // RegOpenKeyEx carry it.
    if (ref.generation == 0) ref.generation = lock.store().generation;
    folder = lock.store().path;
  }
  auto slash = folder.rfind('/');
  // "/a/b.db" gives "/a", "/b.db" gives "/" and "b.db" gives ".". The folder is watched instead of
  // the file because SQLite also writes journal files next to the database.
  folder = slash == std::string::npos ? "." : slash == 0 ? "/" : folder.substr(0, slash);
  // Watch the folder before taking the baseline, so no change falls between the two.
  if (impl_->inotifyFd >= 0 && impl_->folders.insert(folder).second) {
    ::inotify_add_watch(impl_->inotifyFd, folder.c_str(),
                        IN_MODIFY | IN_CLOSE_WRITE | IN_CREATE | IN_MOVED_TO | IN_DELETE);
  }
  Impl::Entry entry{ref, watchSubtree != FALSE, 0};
  r = Impl::ReadStamp(entry, &entry.stamp);
  if (r != ERROR_SUCCESS) return r;
  for (Impl::Entry& e : impl_->entries) {
    // Arming a key again renews its baseline instead of adding a second entry. The same key with
    // and without its subtree makes two entries, as they compare different stamps.
    if (e.ref.root == ref.root && e.ref.id == ref.id && e.subtree == entry.subtree) {
      e.stamp = entry.stamp;
      return ERROR_SUCCESS;
    }
  }
  impl_->entries.push_back(entry);
  return ERROR_SUCCESS;
}

// Returns ERROR_SUCCESS on a change, ERROR_CANCELLED after Cancel and ERROR_TIMEOUT when the time
// is up. The steady clock keeps the deadline right when the system time is set.
DWORD RegistryWatch::Wait(DWORD timeoutMs) {
  using Clock = std::chrono::steady_clock;
  const bool endless = timeoutMs == kInfiniteWait;
  const auto deadline = Clock::now() + std::chrono::milliseconds(endless ? 0 : timeoutMs);
  for (;;) {
    // Tested before the stamps, so a cancelled watch answers ERROR_CANCELLED even if a key changed
    // too, until Reset is called.
    if (impl_->cancelled) return ERROR_CANCELLED;
    // Looked at before the first sleep, so a change made between Arm and Wait, or between two
    // waits, is reported at once.
    if (impl_->CheckAndRebase()) return ERROR_SUCCESS;
    // Between folder events the keys are still looked at once a second, in case a change
    // came through a path the folder watch does not see.
    int slice = 1000;
    if (!endless) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      // Comes after the look at the stamps, so a timeout of 0 checks the keys once without
      // sleeping. A timeout of 2500 sleeps for at most 1000, 1000 and about 500 ms when no event
      // comes.
      if (left <= 0) return ERROR_TIMEOUT;
      if (left < slice) slice = static_cast<int>(left);
    }
    pollfd fds[2] = {{impl_->inotifyFd, POLLIN, 0}, {impl_->cancelFd, POLLIN, 0}};
    int n = ::poll(fds, 2, slice);
    // Emptied before the stamps are read again: a change that comes after this raises a new event
    // and ends the next poll. If poll was interrupted or failed, the loop simply goes round and
    // looks again.
    if (n > 0 && (fds[0].revents & POLLIN)) impl_->Drain(impl_->inotifyFd);
  }
}

void RegistryWatch::Cancel() {
  // The flag is set before the wake-up is written, so a thread woken by it finds the flag at the
  // top of its loop.
  impl_->cancelled = true;
  std::uint64_t one = 1;
  if (impl_->cancelFd >= 0) {
    [[maybe_unused]] auto n = ::write(impl_->cancelFd, &one, sizeof one);
  }
}

void RegistryWatch::Reset() {
  impl_->cancelled = false;
  // The eventfd stays readable until it is read. Left full, it would make each later poll return
  // at once and turn Wait into a busy loop.
  if (impl_->cancelFd >= 0) impl_->Drain(impl_->cancelFd);
}

// ---- profile calls ----

namespace {

// The profile's key below HKEY_CURRENT_USER: "K" and "P" give Software\K\P, and sections are
// subkeys of it.
std::string AppKeyPath(LPCTSTR registryKey, LPCTSTR profileName) {
  return std::string("Software\\") + NameOf(registryKey) + "\\" + NameOf(profileName);
}

// Null stands for any failure; otherwise the caller has to close the key. With `create` false the
// key is opened for reading, so looking up a setting leaves no empty sections behind.
HKEY OpenSection(LPCTSTR registryKey, LPCTSTR profileName, LPCTSTR section, bool create) {
  std::string path = AppKeyPath(registryKey, profileName) + "\\" + NameOf(section);
  HKEY key = nullptr;
  LONG r = create ? RegCreateKeyEx(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                   KEY_READ | KEY_WRITE, nullptr, &key, nullptr)
                  : RegOpenKeyEx(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key);
  return r == ERROR_SUCCESS ? key : nullptr;
}

}  // namespace

BOOL ProfileWriteString(LPCTSTR registryKey, LPCTSTR profileName, LPCTSTR section, LPCTSTR entry,
                        LPCTSTR value) {
  if (!section) return FALSE;
  // A null entry deletes the whole section. RegDeleteKey refuses a key that has subkeys, so such a
  // section stays and the answer is FALSE.
  if (!entry) {
    HKEY app = nullptr;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, AppKeyPath(registryKey, profileName).c_str(), 0, KEY_ALL_ACCESS, &app) !=
        ERROR_SUCCESS)
      return FALSE;
    LONG r = RegDeleteKey(app, section);
    RegCloseKey(app);
    return r == ERROR_SUCCESS;
  }
  HKEY key = OpenSection(registryKey, profileName, section, true);
  if (!key) return FALSE;
  // A null value deletes the entry, and FALSE comes back when there was none. A text is stored
  // with its NUL, hence the added 1.
  LONG r = value ? RegSetValueEx(key, entry, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                                 static_cast<DWORD>(std::strlen(value) + 1))
                 : RegDeleteValue(key, entry);
  RegCloseKey(key);
  return r == ERROR_SUCCESS;
}

BOOL ProfileWriteInt(LPCTSTR registryKey, LPCTSTR profileName, LPCTSTR section, LPCTSTR entry, int value) {
  if (!section || !entry) return FALSE;
  HKEY key = OpenSection(registryKey, profileName, section, true);
  if (!key) return FALSE;
  // The bits are kept as they are: -1 is stored as the highest DWORD and becomes -1 again when the
  // caller of ProfileGetInt converts the result to int.
  DWORD v = static_cast<DWORD>(value);
  LONG r = RegSetValueEx(key, entry, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
  RegCloseKey(key);
  return r == ERROR_SUCCESS;
}

CString ProfileGetString(LPCTSTR registryKey, LPCTSTR profileName, LPCTSTR section, LPCTSTR entry,
                         LPCTSTR defaultValue) {
  CString result(defaultValue);
  if (!section || !entry) return result;
  HKEY key = OpenSection(registryKey, profileName, section, false);
  if (!key) return result;
  DWORD type = 0, size = 0;
  // The first query has no buffer and brings the kind and size, the second brings the text. If the
  // value grew in between, the second fails with ERROR_MORE_DATA and the default is returned.
  if (RegQueryValueEx(key, entry, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
      (type == REG_SZ || type == REG_EXPAND_SZ)) {
    std::string buffer(size, '\0');
    if (RegQueryValueEx(key, entry, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size) ==
        ERROR_SUCCESS) {
      // Cuts the stored NUL and what follows it. A value stored without one is fine too, as
      // std::string keeps a NUL after its last character.
      buffer.resize(std::strlen(buffer.c_str()));
      result = buffer;
    }
  }
  RegCloseKey(key);
  return result;
}

UINT ProfileGetInt(LPCTSTR registryKey, LPCTSTR profileName, LPCTSTR section, LPCTSTR entry, int defaultValue) {
  UINT result = static_cast<UINT>(defaultValue);
  if (!section || !entry) return result;
  HKEY key = OpenSection(registryKey, profileName, section, false);
  if (!key) return result;
  DWORD type = 0, value = 0, size = sizeof value;
  // A value of another kind or length leaves the default in place; one longer than a DWORD already
  // fails in the query with ERROR_MORE_DATA.
  if (RegQueryValueEx(key, entry, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) == ERROR_SUCCESS &&
      type == REG_DWORD && size == sizeof value)
    result = value;
  RegCloseKey(key);
  return result;
}

}  // namespace platform
