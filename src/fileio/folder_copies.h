#pragma once
// What a long run of copies between local folders works with, handed out by the file system that
// holds the files (FileSystem::OpenRead, FileSystem::OpenWrite below a folder): a reader that keeps
// the folder of its last file open, so a file costs one open and one status, and a writer of
// files strictly inside one destination folder. A file system without them (a server) hands out
// none, and its files are copied one by one through OpenRead and OpenWrite.
// Results are Win32-style: TRUE/FALSE with the code as the thread's last error.
#include <sys/types.h>
#include <time.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/mycstring.h"
#include "fileio/file_end.h"
#include "platform/errors/errors.h"
#include "platform/errors/wintypes.h"

class FileReader : public FileEnd {
 public:
  struct Status {
    uint64_t size = 0;
    struct timespec modified {};
    mode_t mode = 0;  // permission bits
    long owner = -1;
    long group = -1;
  };
  // Opens `path` (drive form) for reading; a link is followed. A folder, a pipe or a device is
  // no file: ERROR_ACCESS_DENIED.
  virtual BOOL Open(const MyCString& path, Status& status) = 0;
  // Reads up to `count` bytes; `*done` is 0 at the end of the file.
  virtual BOOL Read(void* buffer, size_t count, size_t* done) = 0;
  // Copies up to `count` bytes of the open file on into the file open as `fd` inside the kernel,
  // without passing them through this process; `*done` is 0 at the end of the file. FALSE with
  // ERROR_NOT_SUPPORTED, nothing copied, where the two files cannot be copied so (the caller
  // reads and writes instead).
  virtual BOOL CopyTo(int fd, size_t count, size_t* done) {
    (void)fd, (void)count;
    *done = 0;
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  virtual void Close() = 0;
};

class FolderWriter : public FileEnd {
 public:
  struct Existing {
    bool exists = false;
    bool readOnly = false;
    bool folder = false;
    struct timespec modified {};  // its last change
  };
  // What stands at the place of the file `names` (below the destination) now; a link counts as
  // an existing file, never followed.
  virtual BOOL Inspect(const std::vector<std::string>& names, Existing& existing) = 0;

  // One file being written: Begin, Write..., then Commit or Discard. Without `replace` the name
  // must be free (FALSE with ERROR_FILE_EXISTS when it is not); with it, what stands there is
  // replaced on Commit, and only by a complete copy.
  virtual BOOL Begin(const std::vector<std::string>& names, bool replace) = 0;
  virtual BOOL Write(const void* data, size_t size) = 0;
  // Writes up to `count` bytes of the file open in `source` on, copied inside the kernel where
  // both file systems allow it (FileReader::CopyTo): `*done` is 0 at the end of the file; FALSE
  // with ERROR_NOT_SUPPORTED, nothing written, where they do not.
  virtual BOOL WriteFrom(FileReader& source, size_t count, size_t* done) {
    (void)source, (void)count;
    *done = 0;
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  // Drops what was written so far (a retry of the same file).
  virtual BOOL Rewind() = 0;
  // Sets the times and mode (as root also `owner` and `group`, -1: kept) and puts the file in
  // its place.
  virtual BOOL Commit(const struct timespec& modified, mode_t mode, long owner = -1, long group = -1) = 0;
  // Drops the file begun: nothing of it stays.
  virtual void Discard() = 0;
  virtual bool Writing() const = 0;
  // Makes the files committed so far durable (a new file is named before its data is synced;
  // the file systems it lies on are synced once, with those the other writers of the run wrote
  // to): before a report names them or a record lets go of them. FALSE with the error when a
  // file system could not take them.
  virtual BOOL SyncWritten() = 0;

  // A small file of the writer's own in the destination folder itself (a restore's record, say):
  // read whole (FALSE with ERROR_FILE_NOT_FOUND when there is none), replaced by a new text, or
  // removed (a missing one counts as removed), the change on the disk when the call returns. A
  // link at the name is never followed.
  // Only the process's own regular file (of at most a megabyte) is read: anything else at the
  // name (another user's file, a folder, a pipe, another user's link, a larger file) is
  // ERROR_ACCESS_DENIED; a link of the process's own counts as none.
  virtual BOOL ReadOwnFile(const std::string& name, std::string& text) = 0;
  virtual BOOL WriteOwnFile(const std::string& name, const std::string& text) = 0;
  virtual BOOL RemoveOwnFile(const std::string& name) = 0;
  // The same read in the folder `folder` below the destination (its names), reached as the
  // files are, through no link: ERROR_PATH_NOT_FOUND where the folder is missing (or a link).
  virtual BOOL ReadOwnFileIn(const std::vector<std::string>& folder, const std::string& name, std::string& text) {
    (void)folder, (void)name;
    text.clear();
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  // Writers of several processes that change their own files in one destination: one at a time
  // between Lock and Unlock (a writer that holds the folder locked too long is waited for a
  // few seconds, then gone on without: FALSE). While the writer lives after InUse, others see
  // the folder used (UsedByOthers); a process that ends lets go of both.
  virtual BOOL LockOwnFiles() { return TRUE; }
  virtual void UnlockOwnFiles() {}
  virtual void InUse() {}
  virtual bool UsedByOthers() { return false; }
  // Opens the regular file `names` (below the destination) that stands there now for reading,
  // through no link: its descriptor (the caller closes it), or -1 with the error.
  virtual int OpenExisting(const std::vector<std::string>& names) {
    (void)names;
    SetLastError(ERROR_NOT_SUPPORTED);
    return -1;
  }
};
