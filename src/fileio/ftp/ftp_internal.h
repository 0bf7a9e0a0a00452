#pragma once
// Shared by the FTP units of the storage library; not for other callers.
#include "base/mycstring.h"
#include "base/numbers.h"
#include "base/waits.h"
#include "platform/errors/errors.h"
#include "fileio/ftp/ftp_connections.h"

// The server's part of a stored FTP path: what follows "FTP://".
inline MyCString Remote(const MyCString& path) { return path.Mid(6); }
// Numbers in the trace lines.
inline MyCString Num(DWORD v) { return UIntToString(v); }
inline MyCString Num(ULONGLONG v) { return Int64ToString(static_cast<LONGLONG>(v)); }

// Lines of the FTP trace channel.
void FtpTraceLine(const MyCString& text, BOOL error = FALSE);
void FtpTraceEnter();
void FtpTraceLeave();

// A copy of connection `number` (null when there is none); the pointer is only for tests of
// presence, the copy is what may be read outside the table lock.
FtpConnectionRecord* FtpRecordCopy(int number, FtpConnectionRecord& copy);
void SetFtpLowLevelServer(int number, int state);

// The calling thread's retry counter of the common retry rule (refilled by every success).
int& FtpRetryCounter();

// The common retry rule after a failed try of operation `name` with error `e`: TRUE when the
// error is one of a lost connection and the thread's budget of three retries allows another
// ("<name>(): Error <e> - Retry" is traced); FALSE with the final lines traced (the level the
// operation entered is left) and `e` as the last error.
bool FtpRetryAllowed(const char* name, DWORD e, BOOL retryLineIsError = TRUE);

// Retries on a lost connection, around any FTP operation: `attempt(&final)` makes one try and
// returns 0 on success or its error, with `final` set for an error no new session can mend (a
// stop, a missing file; the attempt traces those itself). Before the next try `closeSessions`
// closes what the failed one used and 100 ms pass. TRUE on success (the budget refilled).
template <typename Attempt, typename CloseSessions>
BOOL WithFtpRetries(const char* name, Attempt attempt, CloseSessions closeSessions, BOOL retryLineIsError = TRUE) {
  for (;;) {
    bool final = false;
    const DWORD e = attempt(&final);
    if (e == 0) {
      FtpRetryCounter() = 0;
      SetLastError(0);
      return TRUE;
    }
    if (final) {
      SetLastError(e);
      return FALSE;
    }
    if (!FtpRetryAllowed(name, e, retryLineIsError)) return FALSE;
    closeSessions();
    WaitMilliseconds(100);
  }
}

// Starts the application's idle timer, after which the Internet handle is closed.
void FtpStartIdleTimer();
