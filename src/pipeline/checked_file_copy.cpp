/*
 * Copies files for the run by hanging two hooks on the shared block copy. One refuses a file that
 * is too large before its target is opened; the other, after a block, lowers the free-space
 * figure, feeds the progress and carries a stop into the copy. DestinationSpace keeps that figure
 * across copies and tells which targets it applies to, so without a successful Set beforehand the
 * room is not checked.
 */
#include "pipeline/checked_file_copy.h"

#include <vector>

#include "base/path_strings.h"
#include "base/waits.h"
#include "copyrun/run_flags.h"
#include "copyrun/run_progress.h"
#include "fileio/crc_copy.h"
#include "fileio/drive_queries.h"
#include "fileio/file_queries.h"
#include "fileio/file_system.h"
#include "platform/errors/errors.h"
#include "platform/files/files.h"

namespace {
constexpr LONGLONG kCheckedCopyMargin = 100000;  // the common copy buffer
}  // namespace

void DestinationSpace::Forget() {
  free_ = -1;
  fileSystem_ = -1;
  destination_.Empty();
  asked_.clear();
}

void DestinationSpace::Set(const MyCString& destination, LONGLONG freeBytes) {
  Forget();
  free_ = freeBytes;
  // Without a known free size no file system is kept either, and IsOnDestination then answers
  // false.
  fileSystem_ = freeBytes >= 0 ? FileSystemIdOf(destination) : -1;
  if (fileSystem_ >= 0) destination_ = GetWithTrailingBackslash(destination);
}

bool DestinationSpace::IsOnDestination(const MyCString& target) const {
  // Leaves before the prefix test, because an empty destination_ would match any path.
  if (!Known() || fileSystem_ < 0 || target.IsEmpty()) return false;
  const std::string& path = target.str();
  const std::string& destination = destination_.str();
  // The destination itself, written with or without its backslash, or a path below it.
  if (path.compare(0, destination.size(), destination) == 0 ||
      (path.size() + 1 == destination.size() && destination.compare(0, path.size(), path) == 0))
    return true;
  // Answers are kept by folder: E:\Db\x.dat is looked up as E:\Db\, and a path without a backslash
  // is its own key.
  const int slash = target.ReverseFind('\\');
  const MyCString folder = slash >= 0 ? MyCString(target.Left(slash + 1)) : target;
  for (const AskedFolder& asked : asked_)
    if (asked.folder == folder) return asked.onDestination;
  const AskedFolder asked{folder, FileSystemIdOf(folder) == fileSystem_};
  if (asked_.size() < kMostAskedFolders) {
    asked_.push_back(asked);
  } else {
    // With 16 folders kept, the seventeenth takes slot 0, the next slot 1, and so on round.
    asked_[nextToReplace_] = asked;
    nextToReplace_ = (nextToReplace_ + 1) % kMostAskedFolders;
  }
  return asked.onDestination;
}

void DestinationSpace::Consume(ULONGLONG bytes) {
  if (!Known()) return;
  // Compared before subtracting, so the figure stops at 0 and cannot turn negative, which would
  // mean unknown.
  free_ = bytes >= static_cast<ULONGLONG>(free_) ? 0 : free_ - static_cast<LONGLONG>(bytes);
}

BOOL CheckedFileCopy::HasRoomFor(ULONGLONG size, const MyCString& target) {
  if (!space_.IsOnDestination(target)) return TRUE;
  // A file of 5,000,000 bytes needs 5,100,000 free beyond the reserved bytes.
  const LONGLONG need = static_cast<LONGLONG>(size) + kCheckedCopyMargin;
  if (need <= space_.FreeBytes() - space_.ReservedBytes()) return TRUE;
  const LONGLONG fresh = GetFreeDiskSpace(target);
  space_.SetFreeBytes(fresh);
  // A drive that gives no figure passes, and the copy itself finds out; the space then counts as
  // unknown for later copies.
  return fresh < 0 || need <= fresh - space_.ReservedBytes();
}

BOOL CheckedFileCopy::CopyFileLocal(const MyCString& source, const MyCString& target, BOOL readOnly, BYTE* buffer,
                                    DWORD bufferSize, ULONGLONG* counter) {
  if (source.IsEmpty() || target.IsEmpty()) {
    errorLocation_ = source.IsEmpty() ? kErrorLocationSource : kErrorLocationTarget;
    SetLastError(ERROR_BAD_PATHNAME);
    return FALSE;
  }
  cancelState_ = 0;
  errorLocation_ = kErrorLocationNone;
  const bool stoppedAtStart = flags_.StopRequested();
  // A server tells no free space; its copy finds out.
  const bool spaceTold = FileSystemFor(target).TellsFreeSpace();
  // Between two of the system's own paths the system copies; else each block goes through the file systems.
  const bool systemCopy = FileSystemFor(target).Characteristics().systemPaths && FileSystemFor(source).Characteristics().systemPaths;

  const bool onDestination = space_.IsOnDestination(target);
  ULONGLONG written = 0;
  CopyState& state = CurrentCopyState();
  // The new hooks capture locals of this call by reference, so the previous ones must be back
  // before it returns.
  auto previousHook = state.afterBlock;
  auto previousCheck = state.beforeTarget;
  // The room is checked for the size of the source as it was opened, before the target is.
  state.beforeTarget = nullptr;
  if (spaceTold)
    state.beforeTarget = [&](ULONGLONG size) {
      if (HasRoomFor(size, target)) return true;
      SetLastError(ERROR_DISK_FULL);
      return false;
    };
  ULONGLONG lastCount = 0;
  state.afterBlock = [&](CopyState& s) {
    // The total in written keeps running: after 65,536 and then 100,000 the second block counts
    // 34,464.
    const ULONGLONG block = written - lastCount;
    lastCount = written;
    if (onDestination) space_.Consume(block);
    if (liveBytes_) liveBytes_->AddProcessed(static_cast<LONGLONG>(block));
    if (!stoppedAtStart) {
      while (flags_.PauseRequested() && !flags_.StopRequested()) WaitMilliseconds(200);
      if (flags_.StopRequested() && cancelState_ < 1) cancelState_ = 1;
    }
    if (cancelState_ != 0) s.stopRequest = 1;
  };
  BOOL ok = systemCopy ? ::CopyFileLocal(source, target, readOnly, buffer, bufferSize, &written)
                       : CopyFileBuffered(source, target, readOnly, buffer, bufferSize, &written);
  // Read at once, before restoring the hooks can change it.
  const DWORD error = GetLastError();
  state.afterBlock = previousHook;
  state.beforeTarget = previousCheck;
  if (liveBytes_ && written > lastCount) liveBytes_->AddProcessed(static_cast<LONGLONG>(written - lastCount));
  if (counter) *counter += written;
  if (!ok) {
    // A stop leaves the error location at none; any other failure takes the side the copy noted. A
    // copy that completes although a stop was noted keeps state 1.
    if (error == ERROR_CANCELLED && cancelState_ != 0) {
      cancelState_ = 2;
    } else {
      errorLocation_ = state.failedSide;
    }
  }
  SetLastError(ok ? 0 : error);
  return ok;
}

BOOL CopyDirectoryFiles(CheckedFileCopy& copier, const MyCString& sourceDir, const MyCString& targetDir,
                        BYTE* buffer, DWORD bufferSize) {
  if (sourceDir.IsEmpty()) return TRUE;
  FileSystem& from = FileSystemFor(sourceDir);
  const MyCString source = GetWithTrailingBackslash(sourceDir);
  const MyCString target = GetWithTrailingBackslash(targetDir);
  std::vector<FileStatus> entries;
  if (!from.List(source + "*", &entries, static_cast<size_t>(-1))) return TRUE;
  BOOL result = TRUE;
  for (const FileStatus& entry : entries) {
    if (entry.IsFolder()) continue;
    ULONGLONG dropped = 0;
    // Each call resets the error location and the cancel state, so after the loop they describe
    // the last file tried, not an earlier failure.
    if (!copier.CopyFileLocal(source + entry.name, target + entry.name, FALSE, buffer, bufferSize, &dropped))
      result = FALSE;
  }
  return result;
}
