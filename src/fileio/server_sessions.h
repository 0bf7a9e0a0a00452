#pragma once
// The sessions a program holds on its servers, as callers outside the file layer end them or
// ask about them: a worker thread's registration and its sessions, all of the program's sessions,
// and the last reply a server gave.
#include "base/mycstring.h"
#include "platform/errors/wintypes.h"

class CThreadRecord;

// Worker threads that reach servers register when they start and close their sessions and
// unregister before they end. A thread that never registered uses the main thread's record.
CThreadRecord* RegisterThread(const MyCString& name);
void UnregisterThread(CThreadRecord*& record);
// Closes the calling thread's sessions.
void CloseThreadFTP();
// Closes every session of the program and its Internet handle.
void CloseFTP();
// TRUE while at least one session is open.
BOOL HasOpenFtpSessions();
// Forgets every server marked unreachable: a new piece of work starts.
void ClearNoFtpConnections();

// The last reply a server gave when an operation failed, kept for the messages, and its clearing.
MyCString GetStoredFtpServerReply();
void ClearStoredFtpServerReply();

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
