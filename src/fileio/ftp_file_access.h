#pragma once
// The FTP implementation of the file-system interface (fileio/file_system.h), as FileSystemFor
// knows it: registered by the program's wiring (a test may register one of its own). A path of
// the FTP form that no registered layer claims fails with the wiring error "no FTP layer".
#include <memory>

#include "base/mycstring.h"
#include "fileio/file_system.h"

// One open remote file (the interface's FileHandle).
using FtpRemoteFile = FileHandle;

class FtpFileAccess : public FileSystem {
 public:
  // "FTP", two digits and ":" at the start of a path longer than 5 characters.
  virtual BOOL IsFtpPath(const MyCString& path) = 0;
  // Opening for reading uses the calling thread's session, or a private session of its own when
  // that one is busy with another transfer; `*size` gets the file's size (0 when it cannot be
  // had). Null with the last error (48, 49, a WinINet code, ...) on failure. Writing creates
  // missing server directories and uses a private session in the same way; a file written is
  // complete on the server only when Close confirmed the whole transfer.

  const FileSystemCharacteristics& Characteristics() const override;
};

// What a server can do; `transferBlock` the most bytes one of its transfers carries.
FileSystemCharacteristics ServerCharacteristics(DWORD transferBlock);

// Registers the program's FTP layer (null: none). Not owned.
void SetFtpFileAccess(FtpFileAccess* access);
FtpFileAccess* GetFtpFileAccess();
// TRUE when an FTP layer is registered and `path` is one of its paths.
BOOL IsFtpFilePath(const MyCString& path);
