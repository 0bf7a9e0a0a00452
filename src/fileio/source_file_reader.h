#pragma once
// Reads the local files of a long run of copies, one after the other: the folder of the last
// file stays open and its path is translated once, so a file costs one lookup of its own name,
// one open and one status taken from the open file (size, write time, mode, owner) instead of
// several walks of its whole path.
// The local file system's reader (LocalFileSystem().OpenRead() for ReadPurpose::kFolderKept).
// Results are Win32-style: TRUE/FALSE with the code as the thread's last error.
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

#include "fileio/folder_copies.h"

class SourceFileReader final : public FileReader {
 public:
  SourceFileReader() = default;
  ~SourceFileReader() override;
  SourceFileReader(const SourceFileReader&) = delete;
  SourceFileReader& operator=(const SourceFileReader&) = delete;

  BOOL Open(const MyCString& path, Status& status) override;
  BOOL Read(void* buffer, size_t count, size_t* done) override;
  // Through copy_file_range: between two files of one file system (and between file systems
  // of one kind) the kernel moves the bytes from page to page, and one call does what a read
  // and a write did.
  BOOL CopyTo(int fd, size_t count, size_t* done) override;
  void Close() override;

 private:
  // The answer of a read or copy that has nothing to move: FALSE for a closed file, TRUE at the
  // end or for 0 bytes; nothing when there is something to move.
  std::optional<BOOL> Settled(size_t count, size_t* done);
  // Takes the answer `n` of a read or copy of up to `count` bytes into `*done`.
  BOOL Took(ssize_t n, size_t count, size_t* done);

  int folderFd_ = -1;
  std::string folder_;  // the open folder's Linux path
  std::string storedFolder_;  // its stored (drive) form, without the last backslash; empty: unknown
  int fd_ = -1;
  uint64_t size_ = 0;
  uint64_t read_ = 0;
  bool atEnd_ = false;
};
