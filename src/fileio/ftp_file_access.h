#pragma once
// What the buffered files and the directory functions ask of the FTP layer. The FTP layer
// registers its implementation at start-up; without one (ChronoRun's build) every path is
// handled as a local or network path.
#include <memory>

#include "base/mycstring.h"

// One open remote file.
class FtpRemoteFile {
 public:
  virtual ~FtpRemoteFile() = default;
  // Reads up to `count` bytes, fewer only at the end of the file; `*done` gets the number
  // delivered. FALSE with the last error on failure.
  virtual BOOL Read(void* buffer, DWORD count, DWORD* done) = 0;
  // Writes `count` bytes; `*done` gets the number accepted. FALSE with the last error on failure.
  virtual BOOL Write(const void* buffer, DWORD count, DWORD* done) = 0;
  // Closes the file and a private session opened for it. A written file is complete on the
  // server only now: TRUE only when the server confirmed the whole transfer.
  virtual BOOL Close() = 0;
};

class FtpFileAccess {
 public:
  virtual ~FtpFileAccess() = default;
  // "FTP", two digits and ":" at the start of a path longer than 5 characters.
  virtual BOOL IsFtpPath(const MyCString& path) = 0;
  // Opens a file for reading on the calling thread's session, or on a private session of its
  // own when that one is busy with another transfer; `*size` gets the file's size (0 when it
  // cannot be had). Null with the last error (48, 49, a WinINet code, ...) on failure.
  virtual std::unique_ptr<FtpRemoteFile> OpenRead(const MyCString& path, ULONGLONG* size) = 0;
  // Opens a file for writing from its start, creating missing server directories and using a
  // private session when the thread's one is busy. Null with the last error on failure.
  virtual std::unique_ptr<FtpRemoteFile> OpenWrite(const MyCString& path) = 0;
  // Opens a file for appending (the server's APPE): the old content stays, never rewritten.
  // Null with the last error when the server refuses; a layer without appending refuses always.
  virtual std::unique_ptr<FtpRemoteFile> OpenAppend(const MyCString& path);
  // Creates the directories of the path's directory part on the server: 1 when they exist
  // afterwards, -1 otherwise.
  virtual int MakeDirectories(const MyCString& path) = 0;
};

// Registers the program's FTP layer (null: none). Not owned.
void SetFtpFileAccess(FtpFileAccess* access);
FtpFileAccess* GetFtpFileAccess();
// TRUE when an FTP layer is registered and `path` is one of its paths.
BOOL IsFtpFilePath(const MyCString& path);
