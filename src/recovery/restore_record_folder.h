#pragma once
// Where a restore keeps its record (recovery/restore_record.h): one folder, held open while the
// object lives, and the record files of the user's own in it, read whole, replaced whole or
// removed, each change on the disk when the call returns. The folder is the destination or one
// below it, reached as the restored files are, through no link, or one above it by its path.
// Changes go through the file system that holds the folder, so that one it could not make
// (a failed write or sync) is told as the restored files' failures are.
// Results are Win32-style: TRUE/FALSE with the code as the thread's last error.
#include <functional>
#include <string>
#include <vector>

#include "base/mycstring.h"
#include "fileio/folder_copies.h"
#include "platform/errors/wintypes.h"
#include "platform/files/folder_handle.h"

class FileSystem;

class RecordFolder {
 public:
  // The folder `names` below the destination `destination` (drive form) that `writer` writes
  // into (none: the destination itself): ERROR_PATH_NOT_FOUND where it is missing or a link.
  BOOL Open(const MyCString& destination, FolderWriter& writer, const std::vector<std::string>& names = {});
  // The folder `path` (drive form), opened as a listing of it would be.
  BOOL Open(const MyCString& path);

  // The record `name`: FALSE with ERROR_FILE_NOT_FOUND when there is none, ERROR_ACCESS_DENIED
  // when what stands there is not the user's own regular file of at most a megabyte.
  BOOL Read(const std::string& name, std::string& text);
  BOOL Write(const std::string& name, const std::string& text);
  // A missing record counts as removed.
  BOOL Remove(const std::string& name);
  // The work files that writers of the records `of` accepts, killed between making one and
  // renaming it over its record, left in the folder; none that another writer holds or that is
  // not the user's own.
  void RemoveLeftWork(const std::function<bool(const std::string& name)>& of);

  // The restores into one folder change its records one at a time: one that holds them too long
  // is waited for a few seconds, then gone on without (FALSE).
  BOOL Lock();
  void Unlock();
  // While the object lives, the other restores see the folder used (UsedByOthers); a process
  // that ends lets go.
  void InUse();
  bool UsedByOthers();

 private:
  FileSystem* files_ = nullptr;
  platform::FolderHandle folder_;
};
