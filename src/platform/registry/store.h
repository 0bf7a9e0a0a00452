#pragma once
// Inside the registry layer: one SQLite connection per root, the key handles, and small helpers
// for statements and transactions. Not for use outside src/platform/registry.
#include <sqlite3.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/registry/registry.h"

namespace platform::reg {

enum Root { kUser = 0, kMachine = 1 };
inline constexpr std::int64_t kRootKeyId = 1;

struct Store {
  std::mutex mu;
  sqlite3* db = nullptr;
  std::string path;
  int pid = 0;
  bool readOnly = true;
  bool immutable = false;  // read without the WAL index; opened again for every call
  std::uint64_t generation = 0;
  std::unordered_map<const char*, sqlite3_stmt*> statements;
  // A read transaction is open on the connection: a call's own, or the one a RegistryReadScope
  // keeps for its thread between calls.
  bool reading = false;
  // The thread of the open RegistryReadScope and how deeply it is nested (0: none).
  std::thread::id scopeOwner;
  int scopeDepth = 0;
};

// Ends the read transaction the connection holds (a scope's included).
void EndRead(Store& store);
// The RegistryReadScope of the calling thread on both roots; a scope of another thread that is
// open already leaves this one without effect.
void BeginReadScope();
void EndReadScope();

// The read transaction of one call: all of the call's statements see one state of the database,
// and take the database's read lock once. Inside a RegistryReadScope of this thread the
// transaction stays open for the scope's next calls, unless `mayKeep` is false (a call that
// writes). A WriteTransaction ends it.
class ReadTransaction {
 public:
  ReadTransaction(Store& store, bool mayKeep);
  ~ReadTransaction();
  ReadTransaction(const ReadTransaction&) = delete;
  ReadTransaction& operator=(const ReadTransaction&) = delete;

 private:
  Store& store_;
  bool own_ = false;
};

// A prepared statement of the store's cache, reset when it goes out of scope.
class Statement {
 public:
  Statement(Store& store, const char* sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool ok() const { return stmt_ != nullptr; }
  int prepareCode() const { return prepareCode_; }
  Statement& Bind(int index, std::int64_t value);
  Statement& Bind(int index, const std::string& text);
  Statement& BindBlob(int index, const void* data, std::size_t size);
  // SQLITE_ROW, SQLITE_DONE or an error code.
  int Step();
  std::int64_t Int(int column) const;
  std::string Text(int column) const;
  std::string Blob(int column) const;

 private:
  sqlite3_stmt* stmt_ = nullptr;
  int prepareCode_ = SQLITE_OK;
};

// A write transaction (BEGIN IMMEDIATE); rolled back unless committed.
class WriteTransaction {
 public:
  explicit WriteTransaction(Store& store);
  ~WriteTransaction();
  LONG begin() const { return begin_; }
  LONG Commit();
  // The change stamp of this transaction (taken from the counter on first use).
  LONG Stamp(std::int64_t* stamp);

 private:
  Store& store_;
  LONG begin_ = ERROR_SUCCESS;
  bool open_ = false;
  std::int64_t stamp_ = 0;
};

// How a call reads the store: kScoped reads may see the state a RegistryReadScope of this thread
// began with; kFresh reads (and writes) see every commit made so far.
enum Freshness { kScoped, kFresh };

// The locked store of a root. With `forWrite`, ERROR_ACCESS_DENIED when the process cannot write
// the database file. ERROR_FILE_NOT_FOUND when a machine-wide database does not exist yet.
// A scope's read transaction is ended first unless the call is a kScoped read of its thread.
class StoreLock {
 public:
  StoreLock(int root, bool forWrite, Freshness freshness = kFresh);
  LONG error() const { return error_; }
  Store& store() const { return *store_; }

 private:
  Store* store_;
  std::unique_lock<std::mutex> lock_;
  LONG error_ = ERROR_SUCCESS;
};

struct KeyRef {
  int root = kUser;
  std::int64_t id = kRootKeyId;
  REGSAM access = KEY_ALL_ACCESS;
  std::uint64_t generation = 0;  // 0 for the predefined roots
};

HKEY NewHandle(const KeyRef& ref);
// FALSE for a handle that is not open.
bool FreeHandle(HKEY key);
// The root, key id and rights behind a handle; ERROR_INVALID_HANDLE for anything else.
LONG ResolveHandle(HKEY key, KeyRef* ref);
// ERROR_KEY_DELETED when the key of `ref` is gone (or belongs to a database opened before).
LONG CheckKeyAlive(Store& store, const KeyRef& ref);

LONG FromSqlite(int code);
std::string DatabasePathOf(int root);
bool FileWritable(const std::string& path);
// Splits "a\b\c" into its parts; ERROR_BAD_PATHNAME for a leading backslash or an empty part.
LONG SplitKeyPath(LPCTSTR path, std::vector<std::string>* parts);
// Finds (and with `create` makes) the key below `start`; *created is set when a key was made.
LONG WalkKeys(Store& store, std::int64_t start, const std::vector<std::string>& parts, bool create,
              WriteTransaction* txn, std::int64_t* id, bool* created);
// Marks a change in `keyId`: its own stamp and the tree stamp of it and every key above it.
LONG TouchKey(Store& store, WriteTransaction& txn, std::int64_t keyId);

}  // namespace platform::reg
