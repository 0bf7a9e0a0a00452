#pragma once
// Reads the local files of a long run of copies, one after the other: the folder of the last
// file stays open, so a file costs one lookup of its own name, one open and one status taken
// from the open file (size, write time, mode, owner) instead of several walks of its whole path.
// Only for the local file system itself (FileSystemFor answers LocalFileSystem()).
// Results are Win32-style: TRUE/FALSE with the code as the thread's last error.
#include <sys/types.h>
#include <time.h>

#include <cstdint>
#include <string>

#include "base/mycstring.h"
#include "platform/errors/wintypes.h"

class SourceFileReader {
 public:
  SourceFileReader() = default;
  ~SourceFileReader();
  SourceFileReader(const SourceFileReader&) = delete;
  SourceFileReader& operator=(const SourceFileReader&) = delete;

  struct Status {
    uint64_t size = 0;
    struct timespec modified {};
    mode_t mode = 0;  // permission bits
    long owner = -1;
    long group = -1;
  };
  // Opens `path` (drive form) for reading; a link is followed. A folder, a pipe or a device is
  // no file: ERROR_ACCESS_DENIED.
  BOOL Open(const MyCString& path, Status& status);
  // Reads up to `count` bytes; `*done` is 0 at the end of the file.
  BOOL Read(void* buffer, size_t count, size_t* done);
  void Close();

 private:
  int folderFd_ = -1;
  std::string folder_;  // the open folder's Linux path
  int fd_ = -1;
  uint64_t size_ = 0;
  uint64_t read_ = 0;
  bool atEnd_ = false;
};
