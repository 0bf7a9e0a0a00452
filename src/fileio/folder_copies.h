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
#include <memory>
#include <string>
#include <vector>

#include "base/mycstring.h"
#include "fileio/file_end.h"
#include "fileio/file_system.h"
#include "platform/errors/errors.h"
#include "platform/errors/wintypes.h"

namespace platform {
class FolderHandle;
}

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

  // Opens the folder `names` below the destination (none: the destination itself) into `folder`,
  // reached as the files are, through no link: ERROR_PATH_NOT_FOUND where it is missing (or a
  // link). For what a program keeps beside the files it writes (a restore's record).
  virtual BOOL OpenFolder(const std::vector<std::string>& names, platform::FolderHandle& folder) {
    (void)names, (void)folder;
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  // Opens the regular file `names` (below the destination) that stands there now for reading,
  // through no link, with its size in `*size`: a reader of it, or none with the error.
  virtual std::unique_ptr<FileHandle> OpenExisting(const std::vector<std::string>& names, ULONGLONG* size) {
    (void)names;
    *size = 0;
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
};
