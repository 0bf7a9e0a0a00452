#pragma once
// The state every copy and CRC calculation works on, and what the copy loops share besides: the
// CRC-32 (the one of ZIP and zlib) and what an older local target was before a copy.
//
// Copy state: by default that is the calling thread's own; a caller that wants to watch or stop
// one operation from another thread binds its own object with CopyStateScope. Two copies on two
// threads therefore never take each other's stop request or CRC. RequestStopAllCopies is the
// user's stop: every copy and CRC calculation running at that moment ends with FALSE and error
// 1223.
#include <atomic>
#include <functional>

#include "base/mycstring.h"
#include "base/stop_token.h"
#include "platform/errors/findtypes.h"
#include "platform/errors/wintypes.h"

// The attributes a copy takes over from its source.
inline constexpr DWORD kKeptAttributes =
    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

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

// Shared by the copy loops of the local and the FTP copies.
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
// Looks one file (no folder) up by its exact name; the size a lookup found.
bool FindOneFile(const MyCString& path, WIN32_FIND_DATAA& fd);
ULONGLONG FoundSize(const WIN32_FIND_DATAA& fd);
}  // namespace copy_detail
