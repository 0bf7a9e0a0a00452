#pragma once
// The copy of one file through a block buffer, local or FTP, with the CRC of the data written, a
// byte counter, a progress value and a stop request, on the calling thread's copy state
// (fileio/copy_state.h); the CRC-32 of a file.
#include "base/mycstring.h"
#include "fileio/copy_state.h"
#include "platform/errors/wintypes.h"

// CRC-32 of a file's content; `total` (may be null) gets the bytes read added. The copy state's
// stop request, the program's stop and `*stopFlag` end it with FALSE and 1223; while `*pauseFlag`
// is set it waits. A file on a server is read in network blocks (kFtpTransferBlock).
BOOL CalculateFileCRC(const MyCString& path, DWORD& crc, BYTE* buffer, DWORD bufferSize, ULONGLONG* total,
                      volatile int* pauseFlag = nullptr, volatile int* stopFlag = nullptr);

enum : DWORD { kCopyBlockSize = 100000 };

BOOL CopyFile_(const MyCString& source, const MyCString& target, ULONGLONG* counter);
BOOL CopyFileSimple(const MyCString& source, const MyCString& target);
BOOL CopyFileWithBuffer(const MyCString& source, const MyCString& target, BOOL readOnly, BYTE* buffer,
                        DWORD size);
// FTP on either side: CopyFileFTP; else CopyFileLocal.
BOOL CopyFileBuffered(const MyCString& source, const MyCString& target, BOOL readOnly, BYTE* buffer,
                      DWORD size, ULONGLONG* counter);
// Copies the source's content, its modification and access times and its attributes (plus
// read-only with `readOnly`). The old target stays as it was until the new one is complete; a
// failed or stopped copy leaves no partial target. A target that did not exist (the source local
// or on a server) is written where it stands without a flush of its own: FileSystem::SyncWritten
// makes every such copy durable at once.
BOOL CopyFileLocal(const MyCString& source, const MyCString& target, BOOL readOnly, BYTE* buffer, DWORD size,
                   ULONGLONG* counter);
BOOL CopyFileLocal(const MyCString& source, const MyCString& target, BOOL readOnly, BYTE* buffer, DWORD size);
// Flushes the data of one local file that was written in place to the disk (a file on a server is
// complete once its transfer was confirmed: TRUE), through the file system of its path
// (FileSystem::SyncFile). FALSE with the error.
BOOL SyncWrittenFile(const MyCString& path);
// Copies a file of the local file system to `target` on it, a name that must be free, which the
// copy gets only once it is whole and its source did not change while it was read (else 32,
// ERROR_SHARING_VIOLATION): a file without a name where the file system makes them, else the
// hidden `written` beside the target (see platform::TemporaryNameFor), then named, never over
// a name that stands (80, ERROR_FILE_EXISTS; that file is left as it is). Made durable by
// FileSystem::SyncWritten like a new file of CopyFileLocal. A failed, stopped or killed copy leaves
// nothing under the name (a kill at most a hidden `written`).
BOOL CopyFileToFreeName(const MyCString& source, const MyCString& target, const MyCString& written, BOOL readOnly,
                        BYTE* buffer, DWORD size, ULONGLONG* counter);
BOOL CopyFileLocalAlloc(const MyCString& source, const MyCString& target, BOOL readOnly);
// Copies to a hidden temporary name of its own beside the target (".<name>.XXXXXX.tmp", created
// exclusively, so never a file of the user's) and renames that over the target: the target is
// replaced only by a complete copy, and a failed copy (a full disk too) leaves it as it was.
BOOL CopyFileViaTemp(const MyCString& source, const MyCString& target, ULONGLONG* counter);
BOOL CopyFileViaTemp(const MyCString& source, const MyCString& target);
// Copies only when the target is missing or differs in size or in its modification time by more
// than 30 seconds (an offset of about one hour counts as equal).
BOOL CopyFileIfChanged(const MyCString& source, const MyCString& target);
