/*
 * Keeps each registry root in its own SQLite file and supplies the connections, statements,
 * transactions and key handles for working on it. A StoreLock comes first: it holds the root's
 * mutex and leaves an open connection that fits the current path, process and access wanted, or an
 * error. Under that lock a ReadTransaction or WriteTransaction groups Statement objects, which
 * borrow prepared statements from the store's cache. ResolveHandle turns an HKEY into a KeyRef,
 * CheckKeyAlive tests it against the open store, and WalkKeys follows a split path from there.
 * Changes are marked by one stamp per transaction, which TouchKey carries up to the root key.
 */
#include "platform/registry/store.h"
#include "platform/registry/local_writes.h"
#include "platform/user_folders/user_folders.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <unordered_set>

namespace platform::reg {
namespace {

// Limits both a single wait in BusyHandler and the repeated set-up attempts in OpenStore.
constexpr auto kBusyTimeout = std::chrono::seconds(15);

// Indexed by root number (kUser or kMachine); the fields of each are used under its own mutex.
Store g_stores[2];
std::atomic<std::uint64_t> g_localWrites{0};
// Starts at 1 because generation 0 stands for a closed store and, in a KeyRef, for a key that is
// not tied to one opening.
std::atomic<std::uint64_t> g_nextGeneration{1};

// Guards g_handles, the set of handles that are open now. Membership is what makes a handle valid,
// so a stale pointer is recognised without being dereferenced.
std::mutex g_handlesMu;
std::unordered_set<const RegKeyHandle*> g_handles;

// Runs at every writable open, so each statement must do no harm when repeated. Key 1 is the root
// key with parent 0, and key ids start there, which leaves 0 free to mean "no key". AUTOINCREMENT
// keeps the id of a deleted key from being given to a new one, so an old handle cannot come to
// mean another key.
const char* const kSchema[] = {
    "CREATE TABLE IF NOT EXISTS keys("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " parent INTEGER NOT NULL,"
    " name TEXT NOT NULL COLLATE NOCASE,"
    " stamp INTEGER NOT NULL DEFAULT 0,"
    " tree_stamp INTEGER NOT NULL DEFAULT 0,"
    " UNIQUE(parent, name))",
    "CREATE TABLE IF NOT EXISTS vals("
    " key INTEGER NOT NULL,"
    " name TEXT NOT NULL COLLATE NOCASE,"
    " kind INTEGER NOT NULL,"
    " data BLOB NOT NULL,"
    " UNIQUE(key, name))",
    "CREATE TABLE IF NOT EXISTS meta(name TEXT PRIMARY KEY, value INTEGER NOT NULL)",
    "INSERT OR IGNORE INTO keys(id, parent, name) VALUES(1, 0, '')",
    "INSERT OR IGNORE INTO meta(name, value) VALUES('counter', 0), ('format', 1)",
};

// The process id, asked once and again after a fork: every call compares it with its store's.
std::atomic<int> g_pid{0};

// Runs in the child after a fork, where the cached id would still be the parent's.
void ForgetPid() { g_pid.store(0, std::memory_order_relaxed); }

int CurrentPid() {
  static const bool registered = ::pthread_atfork(nullptr, nullptr, ForgetPid) == 0;
  int pid = g_pid.load(std::memory_order_relaxed);
  // If the fork handler could not be registered, the cached value might be stale in a child, so
  // the id is then asked for on every call.
  if (pid == 0 || !registered) {
    pid = static_cast<int>(::getpid());
    g_pid.store(pid, std::memory_order_relaxed);
  }
  return pid;
}

// Registry transactions are tiny, so a waiting writer first retries quickly.
int BusyHandler(void*, int count) {
  // SQLite counts the calls of one wait from 0, so the start time is taken anew at count 0. It is
  // kept per thread because the two stores can wait on different threads at once.
  static thread_local std::chrono::steady_clock::time_point start;
  auto now = std::chrono::steady_clock::now();
  if (count == 0) start = now;
  if (now - start > kBusyTimeout) return 0;
  // The first 50 sleeps ask for 0.1 ms each (about 5 ms together), the next 150 for 1 ms (about
  // 150 ms), and later ones for 5 ms until the time limit ends the wait.
  std::this_thread::sleep_for(std::chrono::microseconds(count < 50 ? 100 : count < 200 ? 1000 : 5000));
  return 1;
}

int Exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

void Report(const std::string& path, int code) {
  if (code == SQLITE_CORRUPT || code == SQLITE_NOTADB) {
    std::fprintf(stderr, "registry: %s is damaged (%s); its values cannot be read\n", path.c_str(),
                 sqlite3_errstr(code));
  }
}

// Resets the store to its closed state and does nothing harmful when it is closed already.
// Statements are finalized before the connection they belong to. The scope fields stay untouched,
// so a read scope goes on across a reopening.
void CloseStore(Store& s) {
  if (s.db) {
    if (s.pid == CurrentPid()) {
      for (auto& entry : s.statements) sqlite3_finalize(entry.second);
      sqlite3_close_v2(s.db);
    }
    // A connection inherited through fork is left alone: closing it here could disturb the
    // parent's locks.
  }
  s.statements.clear();
  s.reading = false;
  s.db = nullptr;
  s.path.clear();
  s.readOnly = true;
  s.immutable = false;
  s.generation = 0;
}

// Makes the folders above the last slash, outermost first, by calling itself on the parent. For
// "/a/b/c.db" with only "/a" present it is called for "/a/b", finds "/a" and then makes "/a/b".
// The part after the last slash is not created.
LONG MakeFolders(const std::string& path, mode_t mode) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0) return ERROR_SUCCESS;
  std::string dir = path.substr(0, slash);
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? ERROR_SUCCESS : ERROR_PATH_NOT_FOUND;
  LONG r = MakeFolders(dir, mode);
  if (r != ERROR_SUCCESS) return r;
  // EEXIST is accepted because another process may make the same folder between the stat and the
  // mkdir.
  if (::mkdir(dir.c_str(), mode) != 0 && errno != EEXIST) return platform::Win32FromErrno(errno, dir.c_str());
  return ERROR_SUCCESS;
}

// Bytes outside the plain set are percent-encoded, or a '?' or '#' in the path would end the file
// name within the URI. A space (0x20) becomes "%20".
std::string ImmutableUri(const std::string& path) {
  static const char hex[] = "0123456789ABCDEF";
  std::string uri = "file:";
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '/' || c == '.' || c == '-' || c == '_') {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += hex[c >> 4];
      uri += hex[c & 15];
    }
  }
  return uri + "?immutable=1";
}

// WAL mode, and the schema when the file is new.
int PrepareWritable(sqlite3* db, int root) {
  int rc = Exec(db, "PRAGMA journal_mode=WAL");
  // In WAL mode NORMAL syncs at checkpoints and not at each commit: a power failure may lose the
  // latest commits but does not damage the database.
  if (rc == SQLITE_OK) rc = Exec(db, "PRAGMA synchronous=NORMAL");
  if (rc == SQLITE_OK && root == kMachine) {
    // Keep the WAL files when the last writer closes, so users who may only read the
    // machine-wide file can still open it.
    int persist = 1;
    sqlite3_file_control(db, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
  }
  // Takes the write lock before the first schema statement, so that processes setting up the same
  // new file do so one after the other.
  if (rc == SQLITE_OK) rc = Exec(db, "BEGIN IMMEDIATE");
  if (rc == SQLITE_OK) {
    for (const char* sql : kSchema) {
      rc = Exec(db, sql);
      if (rc != SQLITE_OK) break;
    }
    // The comma expression rolls back but keeps the code of the statement that failed, so the
    // caller sees the cause and not the result of the ROLLBACK.
    rc = rc == SQLITE_OK ? Exec(db, "COMMIT") : (Exec(db, "ROLLBACK"), rc);
  }
  return rc;
}

// Fills `s` only at the end, after the connection has proved usable; every failure closes the
// connection and leaves the store as it was. The caller holds the store's mutex and passes a
// closed store.
LONG OpenStore(Store& s, int root, const std::string& path, bool create) {
  struct stat st {};
  bool exists = ::stat(path.c_str(), &st) == 0;
  if (!exists) {
    if (!create && root == kMachine) return ERROR_FILE_NOT_FOUND;
    mode_t fileMode = root == kUser ? 0600 : 0644;
    LONG r = MakeFolders(path, root == kUser ? 0700 : 0755);
    if (r != ERROR_SUCCESS) return r;
    // The file is made here, empty, so that it gets the wanted mode; SQLite takes an empty file
    // for a new database. Without O_EXCL, a file that another process made in the meantime is
    // simply opened.
    int fd = ::open(path.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, fileMode);
    if (fd < 0) return platform::Win32FromErrno(errno, path.c_str());
    ::fchmod(fd, fileMode);  // independent of the umask
    ::close(fd);
  }
  bool writable = FileWritable(path);
  bool immutable = false;
  // NOMUTEX drops SQLite's own locking of the connection, so it must be used by one thread at a
  // time; the store's mutex sees to that.
  int flags = (writable ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY) | SQLITE_OPEN_NOMUTEX;
  sqlite3* db = nullptr;
  int rc = SQLITE_OK;
  // Processes that open a new file at the same moment race for the switch to WAL and the
  // schema; SQLite answers such a clash with BUSY without asking the busy handler, so the
  // whole set-up is tried again, within the same time limit as any other wait for the store.
  const auto giveUp = std::chrono::steady_clock::now() + kBusyTimeout;
  for (int attempt = 0;; ++attempt) {
    rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
      sqlite3_close_v2(db);
      return FromSqlite(rc);
    }
    sqlite3_busy_handler(db, BusyHandler, nullptr);
    // Opening alone reads nothing from the file. The query for the root key makes a read-only
    // connection touch it, so that a missing WAL index, a missing table or damage shows up here.
    rc = writable ? PrepareWritable(db, root) : Exec(db, "SELECT id FROM keys WHERE id = 1");
    // The low byte is the primary SQLite code; the mask also catches the extended forms of BUSY.
    if ((rc & 0xFF) != SQLITE_BUSY || std::chrono::steady_clock::now() > giveUp) break;
    sqlite3_close_v2(db);
    db = nullptr;
    std::this_thread::sleep_for(std::chrono::milliseconds(attempt < 10 ? 1 : 10));
  }
  if (rc != SQLITE_OK && !writable && ((rc & 0xFF) == SQLITE_CANTOPEN || (rc & 0xFF) == SQLITE_READONLY)) {
    // The WAL index beside a file we may only read is missing and cannot be made here: read
    // the file as it stands. Its writers checkpoint when they close, so it holds every value.
    sqlite3_close_v2(db);
    db = nullptr;
    rc = sqlite3_open_v2(ImmutableUri(path).c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI,
                         nullptr);
    if (rc == SQLITE_OK) rc = Exec(db, "SELECT id FROM keys WHERE id = 1");
    immutable = rc == SQLITE_OK;
  }
  if (rc != SQLITE_OK) {
    Report(path, rc);
    sqlite3_close_v2(db);
    // A machine-wide file that nobody has set up yet holds no keys.
    if (!writable && rc == SQLITE_ERROR) return ERROR_FILE_NOT_FOUND;
    return FromSqlite(rc);
  }
  s.db = db;
  s.path = path;
  s.pid = CurrentPid();
  s.readOnly = !writable;
  s.immutable = immutable;
  // A new number for each opening lets CheckKeyAlive tell handles of an earlier connection, whose
  // key ids may belong to another file.
  s.generation = g_nextGeneration++;
  return ERROR_SUCCESS;
}

}  // namespace

// Maps by the primary code in the low byte, so extended codes need no cases of their own. Codes
// not listed, damage among them, become ERROR_BADDB.
LONG FromSqlite(int code) {
  switch (code & 0xFF) {
    case SQLITE_OK:
    case SQLITE_DONE:
    case SQLITE_ROW: return ERROR_SUCCESS;
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return ERROR_SHARING_VIOLATION;
    case SQLITE_FULL: return ERROR_DISK_FULL;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH: return ERROR_ACCESS_DENIED;
    case SQLITE_CANTOPEN: return ERROR_CANTOPEN;
    case SQLITE_NOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case SQLITE_IOERR: return ERROR_CANTWRITE;
    case SQLITE_TOOBIG: return ERROR_INVALID_PARAMETER;
    default: return ERROR_BADDB;
  }
}

// The environment is read on every call, and a variable set to "" counts as unset.
std::string DatabasePathOf(int root) {
  const char* env = std::getenv(root == kUser ? "TALVO_HKCU_DB" : "TALVO_HKLM_DB");
  if (env && *env) return env;
  if (root == kMachine) return "/var/lib/talvo/registry.db";
  return OwnConfigFolder() + "/registry.db";
}

// Tests with the effective user and group ids, which are the ones that count when the file is
// opened.
bool FileWritable(const std::string& path) {
  if (::faccessat(AT_FDCWD, path.c_str(), F_OK, AT_EACCESS) == 0)
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
  // Not there yet: writable when it can be made in the nearest folder that exists.
  std::string dir = path;
  // Climbs until a folder exists: for "/a/b/c.db" with only "/a" present it tries "/a/b", then
  // stops at "/a". A name without a slash is judged by the current folder.
  for (;;) {
    auto slash = dir.rfind('/');
    if (slash == std::string::npos) { dir.assign(1, '.'); break; }
    dir.resize(slash == 0 ? 1 : slash);
    if (::faccessat(AT_FDCWD, dir.c_str(), F_OK, AT_EACCESS) == 0 || dir == "/") break;
  }
  return ::faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

// ---- Statement ----

Statement::Statement(Store& store, const char* sql) {
  // Equal SQL gives the same sqlite3_stmt, so two Statement objects with the same text must not be
  // alive at once on one store: the second would rebind and reset the first. Callers use inner
  // blocks to end one early.
  auto it = store.statements.find(sql);
  if (it != store.statements.end()) {
    stmt_ = it->second;
    return;
  }
  prepareCode_ = sqlite3_prepare_v3(store.db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr);
  // A failed preparation is not cached; its code is kept and comes out of Step, so callers check
  // errors in one place.
  if (prepareCode_ != SQLITE_OK) {
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
    return;
  }
  store.statements.emplace(sql, stmt_);
}

Statement::~Statement() {
  if (stmt_) {
    // Returns the cached statement ready for its next user. Without the reset, a SELECT left on a
    // row would keep its read open.
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }
}

Statement& Statement::Bind(int index, std::int64_t value) {
  if (stmt_) sqlite3_bind_int64(stmt_, index, value);
  return *this;
}

Statement& Statement::Bind(int index, const std::string& text) {
  if (stmt_) sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  return *this;
}

Statement& Statement::BindBlob(int index, const void* data, std::size_t size) {
  // A null pointer would bind SQL NULL, which the NOT NULL data column refuses; a valid address
  // with length 0 stores an empty blob.
  static const char empty = 0;
  if (stmt_) sqlite3_bind_blob(stmt_, index, size ? data : &empty, static_cast<int>(size), SQLITE_TRANSIENT);
  return *this;
}

int Statement::Step() { return stmt_ ? sqlite3_step(stmt_) : prepareCode_; }

// The column readers count from 0, while Bind counts from 1. They are valid only after Step has
// returned SQLITE_ROW.
std::int64_t Statement::Int(int column) const { return sqlite3_column_int64(stmt_, column); }

std::string Statement::Text(int column) const {
  auto p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  // Asked after the text call, since that may convert the value and so change its length. Using
  // the length keeps embedded NUL characters.
  int n = sqlite3_column_bytes(stmt_, column);
  return p ? std::string(p, n) : std::string();
}

std::string Statement::Blob(int column) const {
  auto p = static_cast<const char*>(sqlite3_column_blob(stmt_, column));
  int n = sqlite3_column_bytes(stmt_, column);
  return p ? std::string(p, n) : std::string();
}

// ---- WriteTransaction ----

WriteTransaction::WriteTransaction(Store& store) : store_(store) {
  EndRead(store_);  // the write lock is taken on the newest state
  // IMMEDIATE takes the write lock now, so what is read inside the transaction cannot be changed
  // by another writer before the commit. The read transaction had to end first, because SQLite
  // refuses a BEGIN within a transaction.
  int rc = Exec(store_.db, "BEGIN IMMEDIATE");
  begin_ = FromSqlite(rc);
  open_ = rc == SQLITE_OK;
}

WriteTransaction::~WriteTransaction() {
  // Also reached after a failed COMMIT, which leaves open_ set.
  if (open_) Exec(store_.db, "ROLLBACK");
}

LONG WriteTransaction::Commit() {
  // Answers the error of a failed BEGIN; a second Commit after a successful one gives
  // ERROR_INVALID_FUNCTION.
  if (!open_) return begin_ != ERROR_SUCCESS ? begin_ : static_cast<LONG>(ERROR_INVALID_FUNCTION);
  int rc = Exec(store_.db, "COMMIT");
  if (rc != SQLITE_OK) {
    Report(store_.path, rc);
    return FromSqlite(rc);
  }
  open_ = false;
  g_localWrites.fetch_add(1, std::memory_order_relaxed);
  return ERROR_SUCCESS;
}

std::uint64_t LocalWriteCount() { return g_localWrites.load(std::memory_order_relaxed); }

// Raises the database's change counter once per transaction and gives the same number to every
// later call: with the counter at 41, all changes of this transaction carry 42. A rollback takes
// the increase back too.
LONG WriteTransaction::Stamp(std::int64_t* stamp) {
  if (stamp_ == 0) {
    Statement get(store_, "SELECT value FROM meta WHERE name = 'counter'");
    int rc = get.Step();
    if (rc != SQLITE_ROW) return FromSqlite(rc == SQLITE_DONE ? SQLITE_CORRUPT : rc);
    std::int64_t next = get.Int(0) + 1;
    Statement put(store_, "UPDATE meta SET value = ?1 WHERE name = 'counter'");
    rc = put.Bind(1, next).Step();
    if (rc != SQLITE_DONE) return FromSqlite(rc);
    stamp_ = next;
  }
  *stamp = stamp_;
  return ERROR_SUCCESS;
}

// ---- ReadTransaction ----

void EndRead(Store& store) {
  // Does nothing without an open read transaction, so callers need not check. If the COMMIT fails,
  // a ROLLBACK ends the transaction instead.
  if (!store.reading) return;
  store.reading = false;
  Statement commit(store, "COMMIT");
  if (commit.Step() != SQLITE_DONE) Exec(store.db, "ROLLBACK");
}

namespace {

bool ScopeOfThisThread(const Store& store) {
  return store.scopeDepth > 0 && store.scopeOwner == std::this_thread::get_id();
}

}  // namespace

ReadTransaction::ReadTransaction(Store& store, bool mayKeep) : store_(store) {
  // Inside a transaction that is already open the statements simply use that one.
  if (!store_.db || store_.reading) return;
  Statement begin(store_, "BEGIN");
  if (begin.Step() != SQLITE_DONE) return;  // the statements then read on their own
  store_.reading = true;
  // The transaction outlives this object only if the caller allows it and this thread holds the
  // read scope; EndRead then ends it later.
  own_ = !mayKeep || !ScopeOfThisThread(store_);
}

ReadTransaction::~ReadTransaction() {
  if (own_) EndRead(store_);
}

// ---- StoreLock ----

StoreLock::StoreLock(int root, bool forWrite, Freshness freshness) : store_(&g_stores[root]), lock_(store_->mu) {
  Store& s = *store_;
  std::string path = DatabasePathOf(root);
  // A changed environment variable or a fork makes the open connection the wrong one.
  if (s.db && (s.path != path || s.pid != CurrentPid())) CloseStore(s);
  // A kept read transaction shows an old state, so it ends before a write, before a read that
  // needs the newest state, and before use by a thread that does not own the scope.
  if (s.db && s.reading && (forWrite || freshness == kFresh || !ScopeOfThisThread(s))) EndRead(s);
  std::uint64_t keepGeneration = 0;
  if (s.db && s.immutable) {  // see what the writers did since
    // Reopening gives a new generation, which would make every handle opened before look deleted;
    // the old number is put back after the reopening.
    keepGeneration = s.generation;
    CloseStore(s);
  }
  if (forWrite) {
    if (!FileWritable(path)) {
      error_ = ERROR_ACCESS_DENIED;
      return;
    }
    // A connection opened read-only stays so even if the file has become writable since.
    if (s.db && s.readOnly) CloseStore(s);
  }
  if (!s.db) {
    // Reading the user's root may create its file; the machine-wide one is created only for a
    // write.
    error_ = OpenStore(s, root, path, forWrite || root == kUser);
    if (error_ == ERROR_SUCCESS && keepGeneration != 0) s.generation = keepGeneration;
  }
}

void BeginReadScope() {
  for (Store& s : g_stores) {
    std::lock_guard<std::mutex> lock(s.mu);
    // The first thread to enter becomes the owner. Its nested scopes raise the depth, and other
    // threads leave the store unchanged.
    if (s.scopeDepth == 0) s.scopeOwner = std::this_thread::get_id();
    if (s.scopeOwner == std::this_thread::get_id()) ++s.scopeDepth;
  }
}

void EndReadScope() {
  for (Store& s : g_stores) {
    std::lock_guard<std::mutex> lock(s.mu);
    if (s.scopeDepth == 0 || s.scopeOwner != std::this_thread::get_id()) continue;
    if (--s.scopeDepth > 0) continue;
    s.scopeOwner = std::thread::id();
    // The outermost scope has ended, so a read transaction kept for it ends now. A connection
    // inherited through fork is not touched.
    if (s.db && s.pid == CurrentPid()) EndRead(s);
  }
}

// ---- handles ----

}  // namespace platform::reg

// Both predefined roots are mere numbers cast to HKEY and never point to one of these.
struct RegKeyHandle {
  platform::reg::KeyRef ref;
};

namespace platform::reg {

HKEY NewHandle(const KeyRef& ref) {
  auto* h = new RegKeyHandle{ref};
  std::lock_guard<std::mutex> lock(g_handlesMu);
  g_handles.insert(h);
  return h;
}

bool FreeHandle(HKEY key) {
  {
    std::lock_guard<std::mutex> lock(g_handlesMu);
    // Erasing and testing in one step under the lock lets only one of two closing threads reach
    // the delete. Predefined roots are not in the set and give false.
    if (g_handles.erase(key) == 0) return false;
  }
  delete key;
  return true;
}

LONG ResolveHandle(HKEY key, KeyRef* ref) {
  // Must come before any use of the pointer, as these two values are not addresses of a
  // RegKeyHandle.
  if (key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE) {
    *ref = KeyRef{key == HKEY_CURRENT_USER ? kUser : kMachine, kRootKeyId, KEY_ALL_ACCESS, 0};
    return ERROR_SUCCESS;
  }
  // Held until the KeyRef is copied, so that FreeHandle on another thread cannot delete the handle
  // meanwhile.
  std::lock_guard<std::mutex> lock(g_handlesMu);
  if (!key || !g_handles.count(key)) return ERROR_INVALID_HANDLE;
  *ref = key->ref;
  return ERROR_SUCCESS;
}

// Generation 0, as the predefined roots have, fits any opening. Other keys need the same
// generation and a row that still exists.
LONG CheckKeyAlive(Store& store, const KeyRef& ref) {
  if (ref.generation != 0 && ref.generation != store.generation) return ERROR_KEY_DELETED;
  if (ref.id == kRootKeyId) return ERROR_SUCCESS;
  Statement st(store, "SELECT 1 FROM keys WHERE id = ?1");
  int rc = st.Bind(1, ref.id).Step();
  if (rc == SQLITE_ROW) return ERROR_SUCCESS;
  return rc == SQLITE_DONE ? static_cast<LONG>(ERROR_KEY_DELETED) : FromSqlite(rc);
}

// "Software\App\" gives two parts, while a null path, "" or a lone backslash gives none and so
// means the starting key. "\App" and "A\\B" have an empty part and are refused. After an error
// `parts` may hold the parts before the bad one.
LONG SplitKeyPath(LPCTSTR path, std::vector<std::string>* parts) {
  parts->clear();
  if (!path || !*path) return ERROR_SUCCESS;
  std::string p(path);
  if (p.back() == '\\') p.pop_back();
  if (p.empty()) return ERROR_SUCCESS;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = p.find('\\', start);
    std::string part = p.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (part.empty()) return ERROR_BAD_PATHNAME;
    if (part.size() > 255) return ERROR_INVALID_PARAMETER;
    parts->push_back(std::move(part));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return ERROR_SUCCESS;
}

// Follows `parts` down from `start`; with no parts the result is `start` itself. With `create`
// set, `txn` must not be null. `id` is set only on success, and keys made before a failure last
// only if the caller commits.
LONG WalkKeys(Store& store, std::int64_t start, const std::vector<std::string>& parts, bool create,
              WriteTransaction* txn, std::int64_t* id, bool* created) {
  std::int64_t current = start;
  if (created) *created = false;
  for (const std::string& part : parts) {
    std::int64_t next = 0;
    {
      Statement st(store, "SELECT id FROM keys WHERE parent = ?1 AND name = ?2");
      int rc = st.Bind(1, current).Bind(2, part).Step();
      if (rc == SQLITE_ROW) next = st.Int(0);
      else if (rc != SQLITE_DONE) return FromSqlite(rc);
    }
    if (next == 0) {
      if (!create) return ERROR_FILE_NOT_FOUND;
      std::int64_t stamp = 0;
      LONG r = txn->Stamp(&stamp);
      if (r != ERROR_SUCCESS) return r;
      Statement ins(store, "INSERT INTO keys(parent, name, stamp, tree_stamp) VALUES(?1, ?2, ?3, ?3)");
      int rc = ins.Bind(1, current).Bind(2, part).Bind(3, stamp).Step();
      if (rc != SQLITE_DONE) return FromSqlite(rc);
      next = sqlite3_last_insert_rowid(store.db);
      // Marks the parent, whose list of subkeys has changed; the new key got its stamps in the
      // INSERT.
      r = TouchKey(store, *txn, current);
      if (r != ERROR_SUCCESS) return r;
      if (created) *created = true;
    }
    current = next;
  }
  *id = current;
  return ERROR_SUCCESS;
}

// Sets `stamp` on the key itself and `tree_stamp` on it and each key above it. For key 7 below key
// 3 below the root, 7 gets both, while 3 and 1 get only tree_stamp. A watch can thus tell a change
// in a key from one deeper down.
LONG TouchKey(Store& store, WriteTransaction& txn, std::int64_t keyId) {
  std::int64_t stamp = 0;
  LONG r = txn.Stamp(&stamp);
  if (r != ERROR_SUCCESS) return r;
  // One row per statement: statements that change several rows need a statement journal,
  // which makes every small transaction much dearer.
  {
    Statement own(store, "UPDATE keys SET stamp = ?2 WHERE id = ?1");
    int rc = own.Bind(1, keyId).Bind(2, stamp).Step();
    if (rc != SQLITE_DONE) return FromSqlite(rc);
  }
  for (std::int64_t id = keyId; id != 0;) {
    std::int64_t parent = 0;
    {
      Statement get(store, "SELECT parent FROM keys WHERE id = ?1");
      int rc = get.Bind(1, id).Step();
      // A key whose row is gone ends the climb without an error.
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) return FromSqlite(rc);
      parent = get.Int(0);
    }
    Statement up(store, "UPDATE keys SET tree_stamp = ?2 WHERE id = ?1");
    int rc = up.Bind(1, id).Bind(2, stamp).Step();
    if (rc != SQLITE_DONE) return FromSqlite(rc);
    id = id == kRootKeyId ? 0 : parent;
  }
  return ERROR_SUCCESS;
}

}  // namespace platform::reg
