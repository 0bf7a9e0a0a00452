#pragma once
// Shared by the FTP units of the storage library; not for other callers.
#include "base/mycstring.h"
#include "fileio/ftp/ftp_connections.h"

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

// Starts the application's idle timer, after which the Internet handle is closed.
void FtpStartIdleTimer();
