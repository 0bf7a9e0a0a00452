#pragma once
// File transfers that involve an FTP path: copies FTP to local, local to FTP and FTP to FTP,
// and the CRC-32 of a file on the server. Both work on the calling thread's copy state
// (storage/crc_copy.h) like the local copy: CRC of the data, progress value, byte counter and
// the stop requests, which end them with FALSE and error 1223.
#include "base/mycstring.h"
#include "platform/inet/wininet.h"

// Blocks of at most this many bytes travel over the network.
enum : DWORD { kFtpTransferBlock = 25000 };

BOOL CalculateFileCRC_FTP(const MyCString& path, DWORD& crc, BYTE* buffer, DWORD bufferSize, ULONGLONG* total);
// A session handed in serves the FTP side when only one side is FTP, and the source when both
// are; the caller keeps it (a retry after a network failure goes on with sessions of its own).
// A failed or stopped copy leaves no destination behind (a local one keeps its older content).
BOOL CopyFileFTP(const MyCString& source, const MyCString& destination, BYTE* buffer, DWORD bufferSize,
                 ULONGLONG* counter, HINTERNET session);
