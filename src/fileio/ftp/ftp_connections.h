#pragma once
// FTP connections and sessions: the table of configured servers (registry keys FTP%03d of the
// parameter set), the program's Internet handle, the sessions of each worker thread, the
// session limit per server shared by all programs through the registry counter
// ActiveConnections, and the classification of Internet errors and server replies.
//
// All state here is guarded by one lock (never held while the network is used); the retry budget
// and the LowLevelServer mode of the file operations are kept per thread.
#include <functional>

#include "base/containers.h"
#include "base/mycstring.h"
#include "base/arrays.h"
#include "fileio/server_sessions.h"
#include "platform/afx/object.h"
#include "platform/inet/wininet.h"

class FtpConnectionRecord : public CObject {
 public:
  FtpConnectionRecord() = default;
  ~FtpConnectionRecord() override = default;

  int Index = 0;               // the connection number that paths carry (FTP01: is 1)
  MyCString ConnectionName;    // shown in brackets in display paths; may be empty
  MyCString Address;           // host or address, optionally "ftp://"; "host:port" picks a port
  MyCString UserName;
  MyCString Password;          // plain text in memory only
  // The stored form as read, kept only when the program has no password hooks: the next save
  // writes it back unchanged instead of losing the password.
  MyCString UndecodedPassword;
  int RegistrySlot = -1;       // n of the key FTP%03d last loaded or saved; -1: never saved
  int MaxActiveFTPConnections = 10;
  int LowLevelServer = 0;      // 0 unknown, 1 the server ignores listing names, -1 it does not
  int ActiveCount = 0;         // scratch copy of ActiveConnections while saving
  BOOL CheckCertificate = TRUE;  // check the server's TLS certificate (value CheckCertificate)
  // The connection's TLS mode (value PlainFtpAllowed): FALSE "TLS required", the default, so a
  // server or anyone on the way refusing TLS ends the connect before the password is sent; TRUE
  // "plain FTP allowed" (TLS when offered), which only the user sets for one connection.
  BOOL PlainFtpAllowed = FALSE;
};

// The connect flags of a connection's TLS mode and certificate check.
DWORD FtpConnectFlags(const FtpConnectionRecord& record);

class CThreadRecord : public CObject {
 public:
  explicit CThreadRecord(const MyCString& threadName = MyCString());
  ~CThreadRecord() override = default;

  MyCString name;
  ULONGLONG threadId = 0;
  SlotArray primarySessions;  // slot = connection number
  SlotArray secondSessions;   // destination of a copy between two paths of one connection
};

// Connection table: records by connection number, null for unused numbers. The table owns its
// records; change it only while holding FtpTableLock().
PointerArray& FtpConnectionTable();
class FtpTableLock {
 public:
  FtpTableLock();
  ~FtpTableLock();
  FtpTableLock(const FtpTableLock&) = delete;
  FtpTableLock& operator=(const FtpTableLock&) = delete;
};

void LoadFtpConnections();
void SaveFtpConnections();

// The calling thread's session for the connection of an FTP path (slot kind 0 primary, else
// the second session); opens the Internet handle and a new session unless `lookupOnly`.
HINTERNET FTPHandle(const MyCString& path, int slotKind, BOOL lookupOnly);
HINTERNET CreateNewSessionHandle(FtpConnectionRecord* record);
HINTERNET GetTemporarySessionHandle(const MyCString& path);
BOOL CloseFTPSessionHandle(HINTERNET& session);
// The failure of a WinINet call as the thread's last error (`code`, 0: the last error): an
// extended error is told by the server's reply (ClassifyFtpReply), which goes with the failure.
DWORD GetFtpError(DWORD code);
BOOL Get_No_FTP_Connection(const MyCString& path);
void SetNoFtpConnection(const MyCString& path);
BOOL CloseInternetHandle(HINTERNET& handle);
MyCString StripFtpScheme(const MyCString& address);

// The classification of an extended error (12003) by the server's reply: 2, 0, 112, 92, or 12003
// when nothing matched. "226 Transfer complete" counts as success only when it is the reply's
// final word, so a completion left over from an earlier transfer never hides a refusal.
DWORD ClassifyFtpReply(const MyCString& reply);


// The program's Internet handle, opened on first use (null when it cannot be had).
HINTERNET GetFtpInternetHandle();

// Hooks of the application object.
struct FtpAppHooks {
  std::function<void(const MyCString&)> limitLog;        // "No new FTP-Connection allowed ..."
  // The run's log (the copy log): a connection refused for want of TLS, and once per connection
  // and program run, a session that runs without TLS.
  std::function<void(const MyCString&)> sessionLog;
  std::function<void(int milliseconds)> startIdleTimer;  // the main window's idle timer
  std::function<void()> stopIdleTimer;
  std::function<MyCString(const MyCString&)> encodePassword;              // stored-password form
  std::function<BOOL(MyCString& password, const MyCString& text)> decodePassword;
  BOOL hangUpOption = FALSE;  // closing the Internet handle also hangs up a dial-up line
};
// Installing hooks starts a run: its log hears again of sessions without TLS.
void SetFtpAppHooks(const FtpAppHooks& hooks);
// The password coding every program installs: FTP passwords are stored only in the scrambled
// stored-password form.
FtpAppHooks StoredPasswordFtpHooks();

// The connection number of a path: the digits from its fourth character; -1 without.
int FtpConnectionNumber(const MyCString& path);
// "FTP%03d", the key of registry slot n.
MyCString FtpKeyName(int n);
