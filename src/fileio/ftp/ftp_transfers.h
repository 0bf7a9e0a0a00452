#pragma once
// File copies that involve an FTP path: FTP to local, local to FTP and FTP to FTP, through the
// copy loop of the file layer (fileio/copy_endpoints.h) on the calling thread's copy state, with
// the sessions of the server's ends and a new pass after a lost connection.
#include "base/mycstring.h"
#include "platform/inet/wininet.h"

// Blocks of at most this many bytes travel over the network.
enum : DWORD { kFtpTransferBlock = 25000 };

// A session handed in serves the FTP side when only one side is FTP, and the source when both
// are; the caller keeps it (a retry after a network failure goes on with sessions of its own).
// A failed or stopped copy leaves no destination behind (a local one keeps its older content).
// A local destination is written as the local copy writes it: one that replaces a file goes
// through a flushed sibling; a new one is written where it stands without a flush of its own, and
// the caller makes the batch durable with FileSystem::SyncWritten (fileio/file_system.h) before it writes
// anything that lists the files.
BOOL CopyFileFTP(const MyCString& source, const MyCString& destination, BYTE* buffer, DWORD bufferSize,
                 ULONGLONG* counter, HINTERNET session);
