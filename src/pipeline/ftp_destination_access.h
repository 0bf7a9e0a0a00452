#pragma once
// The destination check of a job whose destination is an FTP path, in place of the local
// creation of the destination folder: the folder is made on the server with every missing
// level. A server or path that cannot be reached asks for a retry (the whole job in the first
// pass, the failed files in a retry pass) while retries remain; any other failure is the job's
// error (49 when the server gives no code). Reads and fills the same run values as the
// network-path check (PathAccessRun); a destination that is no FTP path passes at once.
#include "platform/errors/wintypes.h"

class CopyApplication;
struct PathAccessRun;

// Nonzero when the destination folder is there (or the destination is no FTP path). Unlike the
// network check it leaves `*errorCode` as it is on success.
int CheckFtpDestination(CopyApplication& app, PathAccessRun& run, int* errorCode);

// An FTP server that cannot be reached or broke the connection (the Internet layer's codes):
// such a failure counts as an unreachable network path, which is tried again later.
bool IsFtpConnectionError(DWORD code);
// The result `code` of an FTP operation, with a lost or refused connection (or the invalid session
// handle it leaves) given as 64 (network name no longer available).
DWORD AsPathUnavailable(DWORD code);
