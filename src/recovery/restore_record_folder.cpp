/*
 * Reads, replaces and removes small files in one folder through a handle that an Open call must
 * set first; until then those calls fail with ERROR_INVALID_HANDLE. Reading and locking use the
 * handle itself, while changes go through the file system picked for the path.
 */
#include "recovery/restore_record_folder.h"

#include "base/waits.h"
#include "fileio/file_system.h"
#include "platform/errors/errors.h"

namespace {

constexpr size_t kRecordLimit = 1 << 20;
constexpr int kLockTries = 500;
constexpr int kLockWaitMs = 10;

}  // namespace

BOOL RecordFolder::Open(const MyCString& destination, FolderWriter& writer, const std::vector<std::string>& names) {
  // Both overloads set this beside the handle, because Write, Remove and RemoveLeftWork test only
  // that the folder is open before using the pointer.
  files_ = &FileSystemFor(destination);
  return writer.OpenFolder(names, folder_);
}

BOOL RecordFolder::Open(const MyCString& path) {
  files_ = &FileSystemFor(path);
  return folder_.OpenForListing(path.str());
}

BOOL RecordFolder::Read(const std::string& name, std::string& text) {
  text.clear();
  if (!folder_.IsOpen()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return folder_.ReadOwnFile(name, text, kRecordLimit);
}

BOOL RecordFolder::Write(const std::string& name, const std::string& text) {
  if (!folder_.IsOpen()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return files_->ReplaceIn(folder_, name, text);
}

BOOL RecordFolder::Remove(const std::string& name) {
  if (!folder_.IsOpen()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return files_->RemoveDurablyIn(folder_, name);
}

void RecordFolder::RemoveLeftWork(const std::function<bool(const std::string& name)>& of) {
  if (folder_.IsOpen()) files_->RemoveLeftWorkIn(folder_, of);
}

BOOL RecordFolder::Lock() {
  if (!folder_.IsOpen()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // With 500 tries and 10 ms between them, a held lock is given up after about 5 seconds; an error
  // other than ERROR_LOCK_VIOLATION ends the loop at once.
  for (int attempt = 0; attempt < kLockTries; ++attempt) {
    if (folder_.TryLock()) return TRUE;
    if (GetLastError() != ERROR_LOCK_VIOLATION) return FALSE;
    WaitMilliseconds(kLockWaitMs);
  }
  return FALSE;
}

void RecordFolder::Unlock() { folder_.Unlock(); }

void RecordFolder::InUse() { folder_.MarkUsed(); }

bool RecordFolder::UsedByOthers() { return folder_.UsedByOthers(); }
