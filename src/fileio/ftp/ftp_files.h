#pragma once
// File and directory operations on FTP paths. Each takes its session from FTPHandle, works on
// the server part of the path (from the seventh character on, slashes for backslashes), traces
// into the FTP channel and reports failures by its result with the error as the last error.
// The operations that change the server and the directory search retry transient network
// failures: up to three retries 100 ms apart, each on a fresh session; the budget is the
// calling thread's and is refilled by every success.
#include "base/mycstring.h"
#include "base/arrays.h"
#include "platform/errors/findtypes.h"
#include "platform/inet/wininet.h"

// First entry that matches; null with last error 0 when nothing matches.
HINTERNET FtpFindFirst(const MyCString& path, WIN32_FIND_DATAA& findData, DWORD flags);
BOOL FtpFindClose(HINTERNET& find);
BOOL FtpFindFilter(HINTERNET& find, WIN32_FIND_DATAA& findData, const MyCString& path);

ULONGLONG GetFileSize_FTP(const MyCString& path);
BOOL ExistsOnDisk_FTP(const MyCString& path, BOOL alsoDirectories);
BOOL IsFile_FTP(const MyCString& path);
BOOL ExistsAnythingInDir_FTP(const MyCString& directory);
ULONGLONG GetSizeKomplett_FTP(const MyCString& directory);
BOOL DeleteFile_FTP(const MyCString& path);
// A server folder (the local one goes through the file-system interface: RemoveDir).
BOOL RemoveDir_FTP(const MyCString& path);
// Within one connection only: else error 91.
BOOL RenameFile_FTP(const MyCString& oldPath, const MyCString& newPath);
// Creates the directory of the path and every missing one above it: 1, or -1.
int FTP_mkdir_R(const MyCString& path, int level);
BOOL LoescheDirKomplettForce_FTP(const MyCString& directory, StringArray* errorList, BOOL removeItself,
                                 volatile int* stopFlag);
BOOL IsRetryableFtpError(DWORD code);
void ConvertToFtpSlashes(MyCString& path);
