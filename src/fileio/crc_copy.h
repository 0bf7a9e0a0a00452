#pragma once
// CRC-32 (the one of ZIP and zlib) and the copy of one file through a block buffer, local or
// FTP, with the CRC of the data written, a byte counter, a progress value and a stop request.
//
// Copy state: every copy and CRC calculation works on a CopyState. By default that is the
// calling thread's own; a caller that wants to watch or stop one operation from another thread
// binds its own object with CopyStateScope. Two copies on two threads therefore never take each
// other's stop request or CRC. RequestStopAllCopies is the user's stop: every copy and CRC
// calculation running at that moment ends with FALSE and error 1223.
#include <atomic>
#include <functional>

#include "base/mycstring.h"
#include "base/stop_token.h"
#include "platform/errors/findtypes.h"
#include "platform/errors/wintypes.h"

struct CopyState {
  // 0: go on. Set it to ask the operation to stop; a copy that stopped on it leaves 2.
  std::atomic<int> stopRequest{0};
  // Non-zero: the copies compute the CRC-32 of the data they write into crcResult.
  int crcSwitch = 0;
  DWORD crcResult = 0;
  // Set to 1 after every block written.
  std::atomic<int> activity{0};
  // While a copy runs the target gets end - remaining * (end - start) / size after every block;
  // the copy sets the pointer back to null whenever it ends.
  std::atomic<double>* progressTarget = nullptr;
  double progressStart = 0.0;
  double progressEnd = 0.0;
  // How far the last long file operation came (read by diagnostics after a failure).
  int stepMarker = 0;
  // Which side a failed local copy failed on: 1 the source (open, read), 2 the target (open,
  // write, close), 0 none or neither.
  int failedSide = 0;
  // The source of the last copy as it was opened, when its file system told its status: the
  // copy's caller compares it with the file after the copy without looking it up before.
  bool sourceOpened = false;
  ULONGLONG sourceSize = 0;
  FILETIME sourceLastWrite{};
  // Called on the working thread after every block (a display line, a watchdog); may set the
  // stop request.
  std::function<void(CopyState&)> afterBlock;
  // Called once the source of a copy is open with its size, before the target is opened; false
  // ends the copy with the last error as a failure of the target side, nothing written.
  std::function<bool(ULONGLONG size)> beforeTarget;
};

// The state the calling thread's copies use now.
CopyState& CurrentCopyState();

// Binds `state` to the calling thread for the scope's lifetime.
class CopyStateScope {
 public:
  explicit CopyStateScope(CopyState& state);
  ~CopyStateScope();
  CopyStateScope(const CopyStateScope&) = delete;
  CopyStateScope& operator=(const CopyStateScope&) = delete;

 private:
  CopyState* previous_;
};

// For searches and other long loops: TRUE when the calling thread's copy state asks for a stop
// or the user stopped everything after `generation` (ProgramStopGeneration() at the loop's start).
BOOL StopRequestedSince(unsigned generation);

// Allocates a 256-entry table of the reflected polynomial 0xEDB88320 and fills it. Never freed
// by the library.
void BuildCRCTable(DWORD** table);
// The program's table, built on first need.
const DWORD* GetCRCTable();
// crc = (crc >> 8) ^ table[(crc ^ byte) & 0xFF] for every byte; the running value starts at
// 0xFFFFFFFF and is complemented at the end.
void UpdateCRC(DWORD count, DWORD& crc, const BYTE* data, const DWORD* table);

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
// failed or stopped copy leaves no partial target.
BOOL CopyFileLocal(const MyCString& source, const MyCString& target, BOOL readOnly, BYTE* buffer, DWORD size,
                   ULONGLONG* counter);
BOOL CopyFileLocal(const MyCString& source, const MyCString& target, BOOL readOnly, BYTE* buffer, DWORD size);
// A copy to a local target that did not exist (from a local file or a server) writes it in
// place without a flush of its own; this makes every such copy durable at once (one sync per
// file system). Call it before writing anything that lists the copies (the database part, the
// run's control file). FALSE with the error when a file system could not be synced.
BOOL SyncWrittenFiles();
// Flushes the data of one local file that was written in place to the disk (a file on a server is
// complete once its transfer was confirmed: TRUE). FALSE with the error.
BOOL SyncWrittenFile(const MyCString& path);
// Copies a file of the local file system to `target` on it, a name that must be free: one that
// is taken fails with 80 (ERROR_FILE_EXISTS) and is left as it is. Written in place as
// CopyFileLocal writes a new file (made durable by SyncWrittenFiles); a failed or stopped copy
// leaves nothing.
BOOL CopyFileToNewName(const MyCString& source, const MyCString& target, BOOL readOnly, BYTE* buffer, DWORD size,
                       ULONGLONG* counter);
BOOL CopyFileLocalAlloc(const MyCString& source, const MyCString& target, BOOL readOnly);
// Copies to a hidden temporary name of its own beside the target (".<name>.XXXXXX.tmp", created
// exclusively, so never a file of the user's) and renames that over the target: the target is
// replaced only by a complete copy, and a failed copy (a full disk too) leaves it as it was.
BOOL CopyFileViaTemp(const MyCString& source, const MyCString& target, ULONGLONG* counter);
BOOL CopyFileViaTemp(const MyCString& source, const MyCString& target);
// Copies only when the target is missing or differs in size or in its modification time by more
// than 30 seconds (an offset of about one hour counts as equal).
BOOL CopyFileIfChanged(const MyCString& source, const MyCString& target);

// Shared with the FTP transfers.
namespace copy_detail {
// What an existing local target was before a copy, so that a failed copy removes only what it
// wrote itself and never a complete older file.
struct TargetBefore {
  bool existed = false;
  FILETIME lastWrite{};
  ULONGLONG size = 0;
  DWORD attributes = 0;
};
TargetBefore NoteTarget(const MyCString& target);
void RemovePartialTarget(const MyCString& target, const TargetBefore& before);
bool StopWanted(const CopyState& state, unsigned generation);
}  // namespace copy_detail
