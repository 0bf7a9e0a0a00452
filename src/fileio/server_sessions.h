#pragma once
// The sessions a program holds on its servers, as callers outside the file layer end them or
// ask about them: a worker thread's registration and its sessions, all of the program's sessions.
#include <vector>

#include "base/mycstring.h"
#include "platform/errors/wintypes.h"

class CThreadRecord;

// Worker threads that reach servers register when they start and unregister before they end
// (which closes their sessions); a thread that ends still registered is unregistered by the layer. A thread that never registered uses the default record (the main
// thread's). The table is locked; each thread adds and removes only its own record. A second
// registration of a thread answers null and keeps the first record. Unregistering closes the
// sessions the record still holds (their server counts are given back) and sets the pointer to
// null; a null pointer, or one the table does not hold, changes nothing.
CThreadRecord* RegisterThread(const MyCString& name);
void UnregisterThread(CThreadRecord*& record);
// The record of every thread that has none (null: the layer's own).
void SetDefaultThreadRecord(CThreadRecord* record);

// A copy of one record's state, taken under the table's lock.
struct ThreadRecordInfo {
  MyCString name;
  ULONGLONG threadId = 0;
  int sessions = 0;       // open sessions in both slot arrays
  bool isDefault = false;  // the record of threads without one
};
// The registered records in thread-id order, then the default record when no thread of the
// table is it.
std::vector<ThreadRecordInfo> ThreadRecordsSnapshot();

// Closes the calling thread's sessions.
void CloseThreadFTP();
// Closes every session of the program and its Internet handle.
void CloseFTP();
// TRUE while at least one session is open.
BOOL HasOpenFtpSessions();
// Forgets every server marked unreachable: a new piece of work starts.
void ClearNoFtpConnections();

// While alive, the calling thread is registered under `name`; at the end its sessions are closed
// and it unregisters.
class ServerThreadRegistration {
 public:
  explicit ServerThreadRegistration(const char* name);
  ~ServerThreadRegistration();
  ServerThreadRegistration(const ServerThreadRegistration&) = delete;
  ServerThreadRegistration& operator=(const ServerThreadRegistration&) = delete;

 private:
  CThreadRecord* record_;
};
