/*
 * Keeps the table of FTP connections, opens and closes the server sessions that run over them and
 * turns server replies into error codes. A path such as FTP07:\dir gives connection number 7;
 * FTPHandle looks for that session in the calling thread's record and has CreateNewSessionHandle
 * connect when there is none. CloseFTPSessionHandle is the way back: it clears the session out of
 * the threads' slots and lowers the count shared with other programs. The shared state sits in one
 * FtpState behind a recursive mutex, which is released before connecting to a server or closing a
 * session. The hooks have to be set before LoadFtpConnections, or stored passwords stay undecoded.
 * A connection that failed stays blocked until ClearNoFtpConnections.
 */
#include "fileio/ftp/ftp_connections.h"

#include "base/missing_hook.h"
#include "base/password_text.h"
#include "base/program_hooks.h"

#include <unistd.h>

#include <mutex>
#include <set>
#include <vector>

#include "settings/app_context.h"
#include "base/error_texts.h"
#include "base/numbers.h"
#include "settings/registry_access.h"
#include "settings/registry_keys.h"
#include "base/text_helpers.h"
#include "fileio/file_system.h"
#include "fileio/trace.h"
#include "base/waits.h"
#include "fileio/ftp/ftp_internal.h"
#include "fileio/ftp/ftp_paths.h"
#include "fileio/server_connection_list.h"

namespace {

// Five minutes, handed to the program's timer hook; what happens when they are over is up to that
// hook.
constexpr int kIdleTimeMs = 300000;
constexpr const char* kAgent = "Chronoarchive";

// The mutex is recursive so that a caller who holds FtpTableLock can still call functions here
// that lock again, such as FtpRecordCopy.
struct FtpState {
  std::recursive_mutex mu;
  PointerArray connections;
  // Opened on first use and null again after CloseFTP; the sessions are opened under it, so it has
  // to be closed after them.
  HINTERNET internet = nullptr;
  CSortedPtrMap sessions;  // session handle -> connection number
  // Indexed by connection number; a 1 makes further attempts on that connection fail at once.
  IntArray noConnection;
  CSortedPtrMap threads;   // thread id -> CThreadRecord
  // Not owned: it points to a registered record, or is null, and then ownDefault takes its place.
  CThreadRecord* defaultThread = nullptr;
  CThreadRecord ownDefault{MyCString("C_CXConfigApp")};
  FtpAppHooks hooks;
  std::set<int> plainReported;  // connections whose session without TLS the run's log has told
};

FtpState& S() {
  static FtpState* s = new FtpState();  // lives to the program's end, also for late threads
  return *s;
}

using Lock = std::lock_guard<std::recursive_mutex>;

CSortedPtrMap::Key HandleKey(HINTERNET h) { return reinterpret_cast<std::uintptr_t>(h); }

// The kernel's thread id, which for the main thread equals the process id;
// ThreadEndUnregistration::Arm relies on that.
ULONGLONG CurrentThreadId() { return static_cast<ULONGLONG>(::gettid()); }

// The calling thread's record; the default record when it never registered.
CThreadRecord* ThreadRecordLocked() {
  FtpState& s = S();
  void* v = nullptr;
  if (s.threads.Lookup(CurrentThreadId(), v) && v) return static_cast<CThreadRecord*>(v);
  // Threads that never registered all end up with this one record and so share its sessions.
  return s.defaultThread ? s.defaultThread : &s.ownDefault;
}

// Every thread record, the default one included.
std::vector<CThreadRecord*> AllThreadRecordsLocked() {
  FtpState& s = S();
  std::vector<CThreadRecord*> all;
  for (int i = 0; i < s.threads.GetCount(); ++i)
    if (void* v = s.threads.GetValueAt(i)) all.push_back(static_cast<CThreadRecord*>(v));
  CThreadRecord* def = s.defaultThread ? s.defaultThread : &s.ownDefault;
  bool seen = false;
  // The default record may be a registered one as well; it must be listed once only, or a snapshot
  // would show it twice.
  for (auto* t : all) seen = seen || t == def;
  if (!seen) all.push_back(def);
  return all;
}

// The caller holds the mutex. The record belongs to the table and is deleted when
// LoadFtpConnections rebuilds it, so the pointer must not be kept beyond that.
FtpConnectionRecord* RecordLocked(int n) {
  return n < 0 ? nullptr : static_cast<FtpConnectionRecord*>(S().connections.GetAt(n));
}

void StartIdleTimer() {
  if (S().hooks.startIdleTimer) S().hooks.startIdleTimer(kIdleTimeMs);
}

void StopIdleTimer() {
  if (S().hooks.stopIdleTimer) S().hooks.stopIdleTimer();
}

// ---- the counter ActiveConnections, shared by all programs of the parameter set ----------

MyCString ActivePath(int slot) { return GetParSetKeyPath(App().parSet) + FtpKeyName(slot) + "\\ActiveConnections"; }

// A slot is the position of the connection's key in the registry, not its number: if only
// connections 3 and 7 exist, they are saved in slots 0 and 1.
int ReadActive(int slot) {
  return GetParSetRegistryInt(App().parSet, FtpKeyName(slot), "ActiveConnections", 0);
}

// Adds `delta` in one step of the registry; the new value, or -1 when the registry failed.
int AddActive(int slot, int delta) {
  int result = 0;
  return AddRegistryInt(HKEY_CURRENT_USER, ActivePath(slot), delta, &result) ? result : -1;
}

// Lowers the counter by one, never below 0.
void ReleaseActive(int slot, int index) {
  // Another program may change the counter between the read and the write, so the write only
  // counts if the old value was still there. Example: two programs both read 3; the first sets 2,
  // the second gets 2 back as the previous value, reads again and sets 1. After 100 lost rounds
  // the counter is left as it is.
  for (int i = 0; i < 100; ++i) {
    int current = ReadActive(slot), previous = 0;
    int desired = current > 0 ? current - 1 : 0;
    if (!CompareAndSetRegistryInt(HKEY_CURRENT_USER, ActivePath(slot), current, desired, &previous)) return;
    // The value found equals the value expected, so the new one was stored. A counter already at 0
    // stays there and is only traced.
    if (previous == current) {
      if (current <= 0)
        FtpTraceLine("CloseFTPSessionHandle()... Number of FTP connections for Index " + IntToString(index) +
                         " should become negative",
                     TRUE);
      return;
    }
  }
}

MyCString MaskAddress(const MyCString& address) {
  // "user:password@host" typed into the address must not reach a trace.
  int at = address.ReverseFind('@');
  if (at < 0) return address;
  int start = address.Find("://");
  start = start >= 0 ? start + 3 : 0;
  return address.Left(start) + "***" + address.Mid(at);
}

// "FTP01 (host)": how the run's log names a connection.
MyCString ConnectionLabel(const FtpConnectionRecord& r) {
  return MakeFTPPathPrefix(r.Index).Left(5) + " (" + MaskAddress(r.Address) + ")";
}

// Takes the hooks as a parameter, so callers can pass a copy made under the lock and the program's
// log function runs without it.
void WriteSessionLog(const FtpAppHooks& hooks, const MyCString& line) {
  FtpTraceLine(line, TRUE);
  if (hooks.sessionLog) hooks.sessionLog(line);
}

void ReportTlsRefused(const FtpConnectionRecord& r, const FtpAppHooks& hooks) {
  WriteSessionLog(hooks, "** FTP connection " + ConnectionLabel(r) +
                             ": the server or a machine on the way refused TLS; nothing was sent, no password "
                             "(plain FTP is not allowed for this connection)");
}

// Once per connection and program run: this session runs without TLS.
void ReportPlainSession(const FtpConnectionRecord& r, HINTERNET session, const FtpAppHooks& hooks) {
  if (platform::inet::SessionUsesTls(session)) return;
  {
    Lock lock(S().mu);
    // Testing and marking are one step under the lock, so of two threads that connect at the same
    // time only one writes the line. The lock ends before the log is written.
    if (!S().plainReported.insert(r.Index).second) return;
  }
  WriteSessionLog(hooks, "** FTP connection " + ConnectionLabel(r) +
                             " runs without TLS (plain FTP allowed for it): password and files cross the "
                             "network unencrypted");
}

}  // namespace

// ---- trace helpers of the FTP files ---------------------------------------------------------

void FtpStartIdleTimer() { StartIdleTimer(); }

void FtpTraceLine(const MyCString& text, BOOL error) { DoSpecialTrace(kTraceFtp, text, error, FALSE); }
// Has to be matched by FtpTraceLeave on each way out of a function, early returns included.
void FtpTraceEnter() { SetTraceIndent(kTraceFtp, TRUE); }
void FtpTraceLeave() { SetTraceIndent(kTraceFtp, FALSE); }

// ---- records ------------------------------------------------------------------------------

CThreadRecord::CThreadRecord(const MyCString& threadName) : name(threadName) {}

// Hands out the live table without locking: hold an FtpTableLock for as long as the table or a
// record from it is in use.
PointerArray& FtpConnectionTable() { return S().connections; }

FtpTableLock::FtpTableLock() { S().mu.lock(); }
FtpTableLock::~FtpTableLock() { S().mu.unlock(); }

// Both flags only loosen the connection; 0 means the certificate is checked and TLS is required.
DWORD FtpConnectFlags(const FtpConnectionRecord& record) {
  return (record.CheckCertificate ? 0 : INET_FLAG_FTP_NO_CERT_CHECK) |
         (record.PlainFtpAllowed ? INET_FLAG_FTP_PLAIN_ALLOWED : 0);
}

// Use the copy, which was filled under the lock. The returned pointer mainly tells whether the
// number has a record: a reload may delete what it points to. Without a record the copy is left
// untouched.
FtpConnectionRecord* FtpRecordCopy(int number, FtpConnectionRecord& copy) {
  Lock lock(S().mu);
  FtpConnectionRecord* r = RecordLocked(number);
  if (r) copy = *r;
  return r;
}

void SetFtpLowLevelServer(int number, int state) {
  Lock lock(S().mu);
  if (FtpConnectionRecord* r = RecordLocked(number)) r->LowLevelServer = state;
}

// Reads the digits after the three letters "FTP"; callers take a negative result to mean that the
// path names no connection.
int FtpConnectionNumber(const MyCString& path) { return ParseDigitsAt(path, 3); }

MyCString FtpKeyName(int n) { return MakeFTPName(n); }

MyCString StripFtpScheme(const MyCString& address) {
  MyCString head = address.Left(6);
  if (head == "ftp://" || head == "FTP://") return address.Mid(6);
  return address;
}

namespace {
// The question is answered when it is asked, not when this object is built, so hooks set later
// count. S() creates its state on the first call, so the order of static initialisation does not
// matter.
const ProgramHook kDecoderHook("the FTP password decoder", [] {
  Lock lock(S().mu);
  return static_cast<bool>(S().hooks.decodePassword);
});
const ProgramHook kEncoderHook("the FTP password encoder", [] {
  Lock lock(S().mu);
  return static_cast<bool>(S().hooks.encodePassword);
});
}  // namespace

// Fills in the two password hooks only and installs nothing; the caller may add its own hooks
// before passing the set to SetFtpAppHooks.
FtpAppHooks StoredPasswordFtpHooks() {
  FtpAppHooks hooks;
  hooks.decodePassword = [](MyCString& password, const MyCString& text) {
    return DecodeStoredPassword(password, text, FALSE);
  };
  hooks.encodePassword = [](const MyCString& password) { return EncodeStoredPassword(password, FALSE); };
  return hooks;
}

void SetFtpAppHooks(const FtpAppHooks& hooks) {
  Lock lock(S().mu);
  // Replaces the whole set: a hook left empty in the new one is gone, even if it was set before.
  S().hooks = hooks;
  S().plainReported.clear();  // new hooks, a new run's log
}

// ---- loading and saving -------------------------------------------------------------------

void LoadFtpConnections() {
  FtpState& s = S();
  const int parSet = App().parSet;
  // The records are read and decoded before the lock is taken, and only the exchange of the table
  // happens under it.
  std::vector<FtpConnectionRecord*> loaded;
  for (int n = 0;; ++n) {
    MyCString key = FtpKeyName(n);
    // The keys are numbered without gaps, so the first one without an Index ends the list.
    int index = GetParSetRegistryInt(parSet, key, "Index", -1);
    if (index == -1) break;
    auto* r = new FtpConnectionRecord();
    r->Index = index;
    r->ConnectionName = GetParSetRegistryString(parSet, key, "ConnectionName", "");
    r->Address = GetParSetRegistryString(parSet, key, "Address", "");
    r->UserName = GetParSetRegistryString(parSet, key, "UserName", "");
    r->MaxActiveFTPConnections = GetParSetRegistryInt(parSet, key, "MaxActiveFTPConnections", 10);
    r->CheckCertificate = GetParSetRegistryInt(parSet, key, "CheckCertificate", 1) != 0;
    // Anything but an explicit 1 keeps TLS required.
    r->PlainFtpAllowed = GetParSetRegistryInt(parSet, key, "PlainFtpAllowed", 0) == 1;
    MyCString stored = GetParSetRegistryString(parSet, key, "Password", "");
    if (!stored.IsEmpty()) {
      FtpAppHooks hooks;
      {
        // Only the copy is made under the lock; the program's decoder then runs without it.
        Lock lock(s.mu);
        hooks = s.hooks;
      }
      if (!hooks.decodePassword) {
        ReportMissingHook("the FTP password decoder", "stored FTP passwords are kept but not used");
        // Kept in its stored form so that SaveFtpConnections can write it back unchanged instead
        // of losing it.
        r->UndecodedPassword = stored;
      } else if (!hooks.decodePassword(r->Password, stored)) {
        r->Password.Empty();
      }
    }
    // Remembers the key the record came from, since the shared session counter lives there; it may
    // differ from Index.
    r->RegistrySlot = n;
    loaded.push_back(r);
  }
  {
    Lock lock(s.mu);
    // From here on, record pointers obtained earlier are invalid. Open sessions are not touched:
    // they refer to their connection by number, not by pointer.
    for (int i = s.connections.GetCount() - 1; i >= 0; --i) {
      delete static_cast<FtpConnectionRecord*>(s.connections.GetAt(i));
      s.connections.SetAt(i, nullptr);
    }
    for (auto* r : loaded) {
      if (r->Index < 0 || r->Index > 99) {  // no path can name it
        delete r;
        continue;
      }
      // Two keys may carry the same Index; the later one wins and the earlier record is freed
      // here.
      delete static_cast<FtpConnectionRecord*>(s.connections.GetAt(r->Index));
      s.connections.SetAtGrow(r->Index, r);
    }
  }
  // After a Windows log-on, counters left by programs that ended without closing start at 0.
  if (App().windowsStart && parSet == 0) {
    for (int set : {0, 2, 3, 4, 5, 6, 7, 8, 9})
      for (int n = 0; GetParSetRegistryInt(set, FtpKeyName(n), "Index", -1) != -1; ++n)
        DeleteParSetRegistryValue(set, FtpKeyName(n), "ActiveConnections", FALSE);
  }
}

void SaveFtpConnections() {
  FtpState& s = S();
  const int parSet = App().parSet;
  Lock lock(s.mu);
  // The counters are read before any key is rewritten, because the records may move to other slots
  // below. Example: connections 1 and 5 sit in slots 0 and 1, and a new connection 2 is added. It
  // is written to slot 1 and would overwrite the count of connection 5 before that was read.
  for (int i = 0; i < s.connections.GetCount(); ++i)
    if (auto* r = RecordLocked(i)) r->ActiveCount = r->RegistrySlot >= 0 ? ReadActive(r->RegistrySlot) : 0;
  // The next free slot; it advances only for records that exist, which keeps the keys without gaps
  // as loading needs them.
  int k = 0;
  for (int i = 0; i < s.connections.GetCount(); ++i) {
    auto* r = RecordLocked(i);
    if (!r) continue;
    MyCString key = FtpKeyName(k);
    WriteParSetRegistryInt(parSet, key, "Index", r->Index, TRUE);
    WriteParSetRegistryString(parSet, key, "ConnectionName", r->ConnectionName, TRUE);
    WriteParSetRegistryString(parSet, key, "Address", r->Address, TRUE);
    WriteParSetRegistryString(parSet, key, "UserName", r->UserName, TRUE);
    WriteParSetRegistryInt(parSet, key, "MaxActiveFTPConnections", r->MaxActiveFTPConnections, TRUE);
    WriteParSetRegistryInt(parSet, key, "ActiveConnections", r->ActiveCount, TRUE);
    WriteParSetRegistryInt(parSet, key, "CheckCertificate", r->CheckCertificate ? 1 : 0, TRUE);
    // Stored only when plain FTP is allowed: loading takes a missing value as 0, which keeps TLS
    // required.
    if (r->PlainFtpAllowed)
      WriteParSetRegistryInt(parSet, key, "PlainFtpAllowed", 1, TRUE);
    else
      DeleteParSetRegistryValue(parSet, key, "PlainFtpAllowed", TRUE);
    if (!r->Password.IsEmpty() && s.hooks.encodePassword) {
      WriteParSetRegistryString(parSet, key, "Password", s.hooks.encodePassword(r->Password), TRUE);
    } else if (!r->UndecodedPassword.IsEmpty()) {
      // Read without the hooks: put back exactly what was stored.
      WriteParSetRegistryString(parSet, key, "Password", r->UndecodedPassword, TRUE);
    } else if (!r->Password.IsEmpty()) {
      // Never in the clear: without the stored-password form this password cannot be kept.
      ReportMissingHook("the FTP password encoder", "a new FTP password is not saved");
      DeleteParSetRegistryValue(parSet, key, "Password", TRUE);
    } else {
      // After renumbering, this key may still hold the password of the connection that had the
      // slot before, so an empty one has to be removed explicitly.
      DeleteParSetRegistryValue(parSet, key, "Password", TRUE);
    }
    // From now on sessions are counted under the new key.
    r->RegistrySlot = k;
    ++k;
  }
  // Keys left behind the new end would be loaded as connections again. Example: with five keys
  // before and three records now, 3 and 4 are deleted and the failure on 5 ends the loop.
  for (int extra = k; extra < k + 500; ++extra)
    if (!DeleteRegistryKeyTree(HKEY_CURRENT_USER, "Software\\Talvo\\%%App%%\\" + FtpKeyName(extra))) break;
}

// ---- sessions -----------------------------------------------------------------------------

HINTERNET GetFtpInternetHandle() {
  FtpState& s = S();
  Lock lock(s.mu);
  // Created under the lock so that two threads cannot each open one. It stays owned here: CloseFTP
  // closes it, not the caller.
  if (!s.internet) s.internet = InternetOpenA(kAgent, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
  return s.internet;
}

BOOL HasOpenFtpSessions() {
  Lock lock(S().mu);
  // Temporary sessions count too, because CreateNewSessionHandle enters each session it opens into
  // this map.
  return S().sessions.GetCount() > 0;
}

// Returns the calling thread's session for the path's connection, from its primary slot when
// slotKind is 0 and from its second slot otherwise. With lookupOnly it never connects, and finding
// nothing is not traced as a failure. The session stays in the slot and is shared by later calls
// of the thread, so it must be closed through CloseFTPSessionHandle, which empties the slot.
HINTERNET FTPHandle(const MyCString& path, int slotKind, BOOL lookupOnly) {
  FtpState& s = S();
  FtpTraceLine("FTPHandle(" + path + ", " + IntToString(slotKind) + ")");
  FtpTraceEnter();
  if (Get_No_FTP_Connection(path)) {
    FtpTraceLeave();
    FtpTraceLine("FTPHandle() return NULL due to Get_No_FTP_Connection()", TRUE);
    SetLastError(CXERR_NO_FTP_ACCESS);
    return nullptr;
  }
  const int number = FtpConnectionNumber(path);
  DWORD err = 0;
  HINTERNET session = nullptr;
  FtpConnectionRecord* record = nullptr;
  bool haveInternet;
  {
    Lock lock(s.mu);
    if (!s.internet) {
      FtpTraceLine("FTPHandle()... before InternetOpen()");
      s.internet = InternetOpenA(kAgent, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
      // The error is picked up before the next trace line, which might change the thread's last
      // error.
      err = GetFtpError(0);
      FtpTraceLine("FTPHandle()... after InternetOpen()");
      if (!s.internet && !err) err = CXERR_NO_INTERNET;
    }
    haveInternet = s.internet != nullptr;
    if (haveInternet) {
      record = RecordLocked(number);
      if (!record) {
        err = CXERR_NO_INTERNET;
        FtpTraceLine("FTPHandle()... FTP-Connection " + IntToString(number) + " missing", TRUE);
      }
      CThreadRecord* t = ThreadRecordLocked();
      session = (slotKind ? t->secondSessions : t->primarySessions).GetAt(number);
    }
  }
  if (!haveInternet) {
    FtpTraceLine("FTPHandle()... Internet handle missing", TRUE);
    // Marks the connection, so later calls stop at the first check instead of trying again.
    SetNoFtpConnection(path);
    if (!err) err = CXERR_NO_INTERNET;
  }
  if (!session && record && !lookupOnly) {
    // Called without the lock: waiting for a free place and retrying the connect can take many
    // seconds, and other threads must be able to go on.
    session = CreateNewSessionHandle(record);
    if (!session) {
      err = GetFtpError(0);
      if (!err) err = CXERR_NO_FTP_ACCESS;
    } else {
      err = 0;
    }
  }
  if (session) {
    Lock lock(s.mu);
    // Looked up again because the lock was released in between. Writing back a session that was
    // already in the slot changes nothing.
    CThreadRecord* t = ThreadRecordLocked();
    (slotKind ? t->secondSessions : t->primarySessions).SetAt(number, session);
  }
  StopIdleTimer();
  FtpTraceLeave();
  if (session)
    FtpTraceLine("FTPHandle() != NULL");
  else if (!lookupOnly)
    FtpTraceLine("FTPHandle() == NULL, Error " + UIntToString(err), TRUE);
  // Set last, since the trace calls and the timer hook above may have changed it.
  SetLastError(err);
  return session;
}

// Reserves a place in the shared counter, connects and enters the session into the map. It puts
// the session into no thread slot: FTPHandle does that afterwards, while GetTemporarySessionHandle
// leaves it to its caller.
HINTERNET CreateNewSessionHandle(FtpConnectionRecord* record) {
  FtpState& s = S();
  FtpConnectionRecord r;
  HINTERNET internet;
  FtpAppHooks hooks;
  {
    Lock lock(s.mu);
    if (!record) return nullptr;
    // Works on a copy from here on, so the waits and the connect below need neither the lock nor
    // the record.
    r = *record;
    internet = s.internet;
    hooks = s.hooks;
  }
  FtpTraceLine("CreateNewSessionHandle(\"" + MaskAddress(r.Address) + "\")");
  FtpTraceEnter();
  // A connection that was never saved has no key in the registry, so its sessions are not counted
  // or limited.
  const bool counted = r.RegistrySlot >= 0;
  if (counted) {
    // Reserve a place in the shared counter before connecting, in one registry step, so two
    // programs cannot both take the last one.
    for (int check = 1;; ++check) {
      int now = AddActive(r.RegistrySlot, 1);
      int before = now - 1;
      // Example with a maximum of 10: a counter at 9 becomes 10, before is 9 and the place is
      // taken; at 10 it becomes 11, before is 10 and the place is given back. The first session is
      // let through whatever the maximum says, and a registry that fails (-1) does not stop the
      // connect.
      if (now < 0 || before < 1 || before < r.MaxActiveFTPConnections) break;
      AddActive(r.RegistrySlot, -1);
      // Ten tries with a second between them, so another program has about nine seconds to free a
      // place. After that the connection is marked and later calls fail at once.
      if (check == 10) {
        if (hooks.limitLog)
          hooks.limitLog("No new FTP-Connection allowed. Maximum Number (" +
                         IntToString(r.MaxActiveFTPConnections) + ") exceeded");
        {
          Lock lock(s.mu);
          s.noConnection.SetAt(r.Index, 1);
        }
        FtpTraceLeave();
        FtpTraceLine("CreateNewSessionHandle()... No new FTP-Connection allowed", TRUE);
        SetLastError(CXERR_TOO_MANY_FTP);
        return nullptr;
      }
      FtpTraceLine("CreateNewSessionHandle()... No new FTP-Connection allowed - Retry");
      WaitMilliseconds(1000);
    }
  }
  const MyCString host = StripFtpScheme(r.Address);
  const DWORD flags = FtpConnectFlags(r);
  HINTERNET session = nullptr;
  DWORD err = 0;
  // A second attempt follows after half a second, under the same reservation, so a retry does not
  // count twice.
  for (int attempt = 0; attempt < 2 && !session; ++attempt) {
    MyCString retry = attempt ? "(Retry) " : "";
    if (attempt) WaitMilliseconds(500);
    FtpTraceLine("CreateNewSessionHandle()... " + retry + "before InternetConnect()");
    session = InternetConnectA(internet, host, INTERNET_DEFAULT_FTP_PORT, r.UserName, r.Password,
                               INTERNET_SERVICE_FTP, flags, 0);
    err = GetFtpError(0);
    if (session)
      FtpTraceLine("CreateNewSessionHandle()... " + retry + "InternetConnect() != NULL");
    else
      FtpTraceLine("CreateNewSessionHandle()... " + retry + "InternetConnect() == NULL, Error: " + UIntToString(err),
                   TRUE);
  }
  if (session) {
    // Stands before the lock because it may call the program's log hook.
    ReportPlainSession(r, session, hooks);
    Lock lock(s.mu);
    // The number itself is stored in the pointer, not an address. Connection 0 is therefore stored
    // as a null pointer.
    s.sessions.SetAt(HandleKey(session), reinterpret_cast<void*>(static_cast<std::intptr_t>(r.Index)));
  } else {
    // Has to come before the user name check below, which may replace this error.
    if (err == ERROR_FTP_TLS_REFUSED) ReportTlsRefused(r, hooks);
    // No session came of the reservation, so its place is given back.
    if (counted) AddActive(r.RegistrySlot, -1);
    {
      Lock lock(s.mu);
      s.noConnection.SetAt(r.Index, 1);
    }
    // Without a user name a failed connect is reported as a wrong user name, whatever the server's
    // error was.
    if (r.UserName.IsEmpty()) err = ERROR_INTERNET_INCORRECT_USER_NAME;
  }
  FtpTraceLeave();
  FtpTraceLine(session ? "CreateNewSessionHandle() != NULL" : "CreateNewSessionHandle() == NULL", !session);
  SetLastError(session ? 0 : err);
  return session;
}

// Opens an additional session that is kept in no thread slot. It belongs to the caller, who ends
// it with CloseFTPSessionHandle; what is still open at the end is closed by CloseFTP.
HINTERNET GetTemporarySessionHandle(const MyCString& path) {
  FtpState& s = S();
  if (Get_No_FTP_Connection(path)) return nullptr;
  {
    Lock lock(s.mu);
    // Does not open the internet handle itself: FTPHandle or GetFtpInternetHandle must have done
    // so before.
    if (!s.internet) return nullptr;
  }
  if (path.Left(3) != "FTP") return nullptr;
  FtpTraceLine("GetTemporarySessionHandle(" + path + ")");
  FtpTraceEnter();
  FtpConnectionRecord* record;
  {
    Lock lock(s.mu);
    record = RecordLocked(FtpConnectionNumber(path));
  }
  if (!record) {
    FtpTraceLeave();
    FtpTraceLine("GetTemporarySessionHandle(): C == NULL", TRUE);
    return nullptr;
  }
  HINTERNET session = CreateNewSessionHandle(record);
  // Saved across the trace calls and set again before returning.
  DWORD err = GetLastError();
  FtpTraceLeave();
  FtpTraceLine(session ? "GetTemporarySessionHandle() != NULL" : "GetTemporarySessionHandle() == NULL", !session);
  SetLastError(err);
  return session;
}

// Sets the caller's variable to null, so closing it again does nothing and returns TRUE.
BOOL CloseFTPSessionHandle(HINTERNET& session) {
  if (!session) return TRUE;
  FtpState& s = S();
  FtpTraceLine("CloseFTPSessionHandle()");
  FtpTraceEnter();
  int slot = -1, index = -1;
  {
    Lock lock(s.mu);
    void* v = nullptr;
    // The result of Lookup decides, not the value: for connection 0 the value found is null.
    if (s.sessions.Lookup(HandleKey(session), v)) {
      s.sessions.RemoveKey(HandleKey(session));
      index = static_cast<int>(reinterpret_cast<std::intptr_t>(v));
      if (FtpConnectionRecord* r = RecordLocked(index)) {
        // A closed session must stay in no slot, whichever thread kept it.
        for (CThreadRecord* t : AllThreadRecordsLocked()) {
          if (t->primarySessions.GetAt(index) == session) t->primarySessions.RemoveAt(index);
          if (t->secondSessions.GetAt(index) == session) t->secondSessions.RemoveAt(index);
        }
        slot = r->RegistrySlot;
      } else {
        FtpTraceLine("CloseFTPSessionHandle()... FTP connection for Index " + IntToString(index) + " not found", TRUE);
      }
    } else {
      FtpTraceLine("CloseFTPSessionHandle()... Session handle not found");
    }
  }
  // Only a session found in the map lowers the counter, so an unknown handle, or one already
  // closed, is not counted down twice. The registry is written after the lock is released.
  if (slot >= 0) ReleaseActive(slot, index);
  BOOL result = CloseInternetHandle(session);
  DWORD err = GetLastError();
  StartIdleTimer();
  FtpTraceLeave();
  FtpTraceLine("CloseFTPSessionHandle() == " + IntToString(result));
  SetLastError(err);
  return result;
}

namespace {

// Empties both slot arrays and returns the handles, so the caller can close them after releasing
// the lock. They stay in the session map, which CloseFTPSessionHandle needs to give back their
// counts.
std::vector<HINTERNET> TakeSessions(CThreadRecord* t) {
  std::vector<HINTERNET> all;
  for (SlotArray* a : {&t->primarySessions, &t->secondSessions}) {
    int pos = a->GetFirstIndex();
    while (pos >= 0)
      if (void* h = a->GetNext(pos)) all.push_back(h);
    a->RemoveAll();
  }
  return all;
}

}  // namespace

void CloseThreadFTP() {
  FtpState& s = S();
  FtpTraceLine("CloseThreadFTP()");
  FtpTraceEnter();
  std::vector<HINTERNET> sessions;
  {
    Lock lock(s.mu);
    void* v = nullptr;
    // Registered threads only: the default record is shared, and its sessions may be in use by
    // other threads.
    if (s.threads.Lookup(CurrentThreadId(), v) && v) sessions = TakeSessions(static_cast<CThreadRecord*>(v));
  }
  for (HINTERNET h : sessions) CloseFTPSessionHandle(h);
  FtpTraceLeave();
  FtpTraceLine("CloseThreadFTP() OK");
}

void CloseFTP() {
  FtpState& s = S();
  std::vector<HINTERNET> sessions;
  HINTERNET internet;
  BOOL hangUp;
  {
    Lock lock(s.mu);
    if (!s.internet) return;
    std::vector<CThreadRecord*> all = AllThreadRecordsLocked();
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
      auto taken = TakeSessions(*it);
      sessions.insert(sessions.end(), taken.begin(), taken.end());
    }
    // Temporary sessions are in no slot; they are closed too, so their counts are given back.
    for (int i = 0; i < s.sessions.GetCount(); ++i) {
      CSortedPtrMap::Key key = 0;
      s.sessions.GetAt(i, key);
      auto h = reinterpret_cast<HINTERNET>(static_cast<std::uintptr_t>(key));
      bool known = false;
      // The sessions taken from the slots are still in the map as well; without this test they
      // would be closed twice.
      for (HINTERNET x : sessions) known = known || x == h;
      if (!known) sessions.push_back(h);
    }
    internet = s.internet;
    hangUp = s.hooks.hangUpOption;
  }
  // The sessions go first, because the internet handle closed below is their parent.
  for (HINTERNET h : sessions) CloseFTPSessionHandle(h);
  {
    Lock lock(s.mu);
    CloseInternetHandle(internet);
    s.internet = nullptr;
  }
  if (hangUp) InternetAutodialHangup(0);
  // Must come after the closing above, since each CloseFTPSessionHandle starts the timer again.
  StopIdleTimer();
}

// ---- errors -------------------------------------------------------------------------------

DWORD ClassifyFtpReply(const MyCString& reply) {
  if (FindNoCaseText(reply, "No such file") >= 0) return ERROR_FILE_NOT_FOUND;
  if (FindNoCaseText(reply, "226 Transfer complete") >= 0) {
    // Only a reply whose last status line is the completion counts.
    MyCString last = reply;
    last.TrimRight("\r\n ");
    int nl = last.ReverseFind('\n');
    if (nl >= 0) last = last.Mid(nl + 1);
    // A completion followed by another status does not count: with "226 Transfer complete" and
    // then a line "552 ...", the last line starts with 552 and the tests below report a full disk.
    if (last.Left(3) == "226") return ERROR_SUCCESS;
  }
  if (FindNoCaseText(reply, "quota exceeded") >= 0 || FindNoCaseText(reply, "No space left on device") >= 0)
    return ERROR_DISK_FULL;
  // 452 "insufficient storage space", 552 "exceeded storage allocation", as a line's status.
  const std::string& text = reply.str();
  for (size_t at = 0; at < text.size();) {
    // Tested at line starts only, so a number such as 452 inside a file name or a byte count is
    // not taken for a status.
    if (text.compare(at, 4, "452 ") == 0 || text.compare(at, 4, "552 ") == 0) return ERROR_DISK_FULL;
    const size_t nl = text.find('\n', at);
    if (nl == std::string::npos) break;
    at = nl + 1;
  }
  if (FindNoCaseText(reply, "mode data connection") >= 0) return CXERR_FTP_DATA_CONNECTION;
  // Not recognised: GetFtpError then traces the reply text.
  return ERROR_INTERNET_EXTENDED_ERROR;
}

// With 0 it takes the thread's last error. Other codes pass unchanged; only the general "extended
// error" is resolved through the server's reply, and the result may then be ERROR_SUCCESS if the
// reply reports a completed transfer. Call it right after the failing operation, before anything
// else changes the last error.
DWORD GetFtpError(DWORD code) {
  if (code == 0) code = GetLastError();
  if (code != ERROR_INTERNET_EXTENDED_ERROR) {
    SetLastError(code);
    return code;
  }
  char buf[2000];
  DWORD len = sizeof buf, ext = 0;
  MyCString reply;
  // len goes in as the buffer size and comes back as the length of the text. If the call fails,
  // the reply stays empty and the general code is kept.
  if (InternetGetLastResponseInfoA(&ext, buf, &len)) reply = MyCString(buf, static_cast<int>(len));
  code = ClassifyFtpReply(reply);
  if (code == ERROR_INTERNET_EXTENDED_ERROR) {
    MyCString flat = reply;
    flat.Replace('\r', ' ');
    flat.Replace('\n', ' ');
    FtpTraceLine("  Error 12003: " + flat, TRUE);
  }
  // The reply goes with the failure, for its report.
  SetFileError(code, reply);
  return code;
}

BOOL Get_No_FTP_Connection(const MyCString& path) {
  int n = FtpConnectionNumber(path);
  // A path without a connection number counts as unreachable.
  if (n < 0) return TRUE;
  Lock lock(S().mu);
  if (S().noConnection.GetAt(n)) {
    SetLastError(CXERR_NO_FTP_ACCESS);
    return TRUE;
  }
  return FALSE;
}

void SetNoFtpConnection(const MyCString& path) {
  int n = FtpConnectionNumber(path);
  if (n < 0) return;
  Lock lock(S().mu);
  S().noConnection.SetAt(n, 1);
}

void ClearNoFtpConnections() {
  Lock lock(S().mu);
  // The one place that lifts the marks; until then a connection that failed once is not tried
  // again.
  S().noConnection.Clear();
}

BOOL CloseInternetHandle(HINTERNET& handle) {
  BOOL r = InternetCloseHandle(handle);
  // Cleared even if closing failed, so the handle cannot be used or closed a second time.
  handle = nullptr;
  return r;
}

// ---- threads ------------------------------------------------------------------------------

namespace {

// A worker thread that ends still registered gives its record back here: its sessions are closed
// and their server counts given back even when its code did not unregister. (The main thread's
// record stays to the process's end, as its sessions do.)
class ThreadEndUnregistration {
 public:
  void Arm() { armed_ = ::gettid() != ::getpid(); }
  ~ThreadEndUnregistration() {
    if (!armed_) return;
    CThreadRecord* record = nullptr;
    {
      Lock lock(S().mu);
      void* v = nullptr;
      // Looked up anew because the thread may have unregistered in the meantime; the record then
      // stays null and UnregisterThread returns at once.
      if (S().threads.Lookup(CurrentThreadId(), v)) record = static_cast<CThreadRecord*>(v);
    }
    UnregisterThread(record);
  }

 private:
  bool armed_ = false;
};

// Destroyed on the thread that ends, so CurrentThreadId still gives the id its record is stored
// under.
thread_local ThreadEndUnregistration t_threadEnd;

}  // namespace

// Returns null when the thread is already registered, so only the first registration gets the
// record and has to give it back through UnregisterThread.
CThreadRecord* RegisterThread(const MyCString& name) {
  FtpState& s = S();
  auto* t = new CThreadRecord(name);
  t->threadId = CurrentThreadId();
  Lock lock(s.mu);
  void* v = nullptr;
  if (s.threads.Lookup(t->threadId, v)) {
    delete t;
    return nullptr;
  }
  s.threads.SetAt(t->threadId, t);
  // Using the object here creates it for this thread, which makes its destructor run when the
  // thread ends.
  t_threadEnd.Arm();
  return t;
}

void UnregisterThread(CThreadRecord*& record) {
  if (!record) return;
  FtpState& s = S();
  std::vector<HINTERNET> left;
  {
    Lock lock(s.mu);
    void* v = nullptr;
    // A record that is no longer the one stored for its thread is neither removed nor deleted.
    if (!s.threads.Lookup(record->threadId, v) || v != record) return;
    s.threads.RemoveKey(record->threadId);
    // Otherwise unregistered threads would go on using a deleted record.
    if (s.defaultThread == record) s.defaultThread = nullptr;
    // Sessions the thread did not close would keep their server counts for good.
    left = TakeSessions(record);
    delete record;
    record = nullptr;
  }
  // Closed after the lock is released; the handles were taken out before the record was deleted.
  for (HINTERNET h : left) CloseFTPSessionHandle(h);
}

// Returns copies, so the caller can read them without the lock. Temporary sessions are in no slot
// and are missing from the counts.
std::vector<ThreadRecordInfo> ThreadRecordsSnapshot() {
  FtpState& s = S();
  Lock lock(s.mu);
  const CThreadRecord* def = s.defaultThread ? s.defaultThread : &s.ownDefault;
  std::vector<ThreadRecordInfo> all;
  for (CThreadRecord* t : AllThreadRecordsLocked()) {
    ThreadRecordInfo info;
    info.name = t->name;
    info.threadId = t->threadId;
    info.isDefault = t == def;
    for (SlotArray* a : {&t->primarySessions, &t->secondSessions}) {
      int pos = a->GetFirstIndex();
      while (pos >= 0)
        if (a->GetNext(pos)) ++info.sessions;
    }
    all.push_back(info);
  }
  return all;
}

// Does not take ownership; null brings back the built-in default record.
void SetDefaultThreadRecord(CThreadRecord* record) {
  Lock lock(S().mu);
  S().defaultThread = record;
}

// ---- the views outside the FTP layer ------------------------------------------------------

ServerThreadRegistration::ServerThreadRegistration(const char* name) : record_(RegisterThread(MyCString(name))) {}

ServerThreadRegistration::~ServerThreadRegistration() {
  CloseThreadFTP();
  // Null when the thread had been registered before: its sessions are closed then, but the record
  // stays with the first registration.
  if (record_) UnregisterThread(record_);
}

std::vector<ServerConnectionEntry> ServerConnectionList() {
  std::vector<ServerConnectionEntry> list;
  // Held for the whole walk, because the table is the live one and a reload would delete its
  // records.
  FtpTableLock lock;
  PointerArray& table = FtpConnectionTable();
  for (int slot = 0; slot < table.GetSize(); ++slot) {
    auto* record = static_cast<FtpConnectionRecord*>(table.GetAt(slot));
    if (!record) continue;
    list.push_back({record->Index, record->ConnectionName.IsEmpty() ? record->Address : record->ConnectionName});
  }
  return list;
}
