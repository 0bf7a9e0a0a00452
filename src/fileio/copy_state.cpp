/*
 * Keeps the per-thread copy state, the before-and-after check of a local target, and the CRC-32
 * arithmetic. A thread works on its own state until a scope binds another, and the stop test reads
 * whichever is current. NoteTarget must run before a copy touches the target, because
 * RemovePartialTarget later compares the file with that record to choose between restoring
 * attributes and deleting.
 */
#include "fileio/copy_state.h"

#include <libdeflate.h>

#include "fileio/directories.h"
#include "platform/errors/errors.h"
#include "platform/files/files.h"

namespace {

thread_local CopyState t_ownState;
thread_local CopyState* t_boundState = nullptr;

}  // namespace

// ---- copy state -----------------------------------------------------------------------------

CopyState& CurrentCopyState() { return t_boundState ? *t_boundState : t_ownState; }

// Scopes nest: each remembers the binding it replaced, so they must end in reverse order on the
// thread that made them, and `state` must outlive the scope.
CopyStateScope::CopyStateScope(CopyState& state) : previous_(t_boundState) { t_boundState = &state; }
CopyStateScope::~CopyStateScope() { t_boundState = previous_; }

namespace copy_detail {

ULONGLONG FoundSize(const WIN32_FIND_DATAA& fd) {
  // Widened before the shift, since a 32-bit value cannot be shifted by 32: high 1 and low 5 give
  // 4294967301.
  return (static_cast<ULONGLONG>(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow;
}

bool FindOneFile(const MyCString& path, WIN32_FIND_DATAA& fd) {
  HANDLE h = FindFirstFileA(path, &fd);
  if (h == INVALID_HANDLE_VALUE) return false;
  FindClose(h);
  return !(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool StopWanted(const CopyState& state, unsigned generation) {
  return state.stopRequest.load(std::memory_order_acquire) != 0 || ProgramStopGeneration() != generation;
}

TargetBefore NoteTarget(const MyCString& target) {
  TargetBefore before;
  WIN32_FIND_DATAA fd;
  if (FindOneFile(target, fd)) {
    before.existed = true;
    before.lastWrite = fd.ftLastWriteTime;
    before.size = FoundSize(fd);
    before.attributes = fd.dwFileAttributes & kKeptAttributes;
  }
  return before;
}

void RemovePartialTarget(const MyCString& target, const TargetBefore& before) {
  // The lookups and the deletion below may overwrite the error that made the copy fail.
  DWORD keep = GetLastError();
  WIN32_FIND_DATAA fd;
  if (FindOneFile(target, fd)) {
    // A target that was not there before never counts as untouched, so whatever is found now is
    // deleted.
    bool untouched = before.existed && FoundSize(fd) == before.size &&
                     fd.ftLastWriteTime.dwLowDateTime == before.lastWrite.dwLowDateTime &&
                     fd.ftLastWriteTime.dwHighDateTime == before.lastWrite.dwHighDateTime;
    if (untouched) {
      // The old file is still whole: give it back the attributes the copy cleared.
      SetFileAttributesA(target, (fd.dwFileAttributes & ~kKeptAttributes) | before.attributes);
    } else {
      // Win32 deletion refuses a read-only file.
      SetFileAttribute(target, 0, FILE_ATTRIBUTE_READONLY);
      DeleteFileA(target);
    }
  }
  SetLastError(keep);
}

}  // namespace copy_detail

BOOL StopRequestedSince(unsigned generation) { return copy_detail::StopWanted(CurrentCopyState(), generation) ? TRUE : FALSE; }

// ---- CRC ----------------------------------------------------------------------------------

void BuildCRCTable(DWORD** table) {
  DWORD* t = new DWORD[256];
  for (DWORD i = 0; i < 256; ++i) {
    DWORD c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    t[i] = c;
  }
  *table = t;
}

const DWORD* GetCRCTable() {
  static const DWORD* table = [] {
    DWORD* t = nullptr;
    BuildCRCTable(&t);
    return t;
  }();
  return table;
}

void UpdateCRC(DWORD count, DWORD& crc, const BYTE* data, const DWORD* table) {
  if (count == 0) return;
  // Compared by address: a caller's own table takes the loop below, even with equal contents.
  if (table == GetCRCTable() || table == nullptr) {
    // The program's table is the standard one: libdeflate computes the same values several
    // times faster. It keeps the complemented value between calls; ours is the raw register.
    crc = ~static_cast<DWORD>(libdeflate_crc32(~crc & 0xFFFFFFFFu, data, count));
    return;
  }
  // One zero byte from 0xFFFFFFFF picks entry 255 and leaves 0x2DFD1072, complemented 0xD202EF8D.
  for (DWORD i = 0; i < count; ++i) crc = (crc >> 8) ^ table[(crc ^ data[i]) & 0xFF];
}
