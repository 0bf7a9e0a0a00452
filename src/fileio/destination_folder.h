#pragma once
// Writes restored files strictly inside the recovery destination, whatever the names from the
// databases hold or what was planted in the destination: the destination is opened once, every
// folder below it is created and opened relative to its parent with O_NOFOLLOW (a link is never
// walked through). A new file is written without a name (a hidden sibling where the file system
// has no unnamed files) and named when complete, only where the name is still free; a
// replacing one is written to a hidden sibling and renamed over its name, so an existing file is
// replaced only by a complete copy and a link in its place is replaced, never followed. A copy
// that fails or is stopped leaves nothing; the work files of a run killed midway are removed
// from each folder the next run writes into. A replaced file is flushed before the rename; new
// files start their writeback when named and are made durable together by one syncfs per file
// system (fileio SyncWrittenFiles) before the report calls them copied.
// The local file system's folder writer (LocalFileSystem().OpenWrite() below a folder).
// Results are Win32-style: TRUE/FALSE with the code as the thread's last error.
#include <sys/types.h>
#include <unistd.h>
#include <time.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/mycstring.h"
#include "fileio/folder_copies.h"
#include "platform/errors/wintypes.h"

class DestinationFolder final : public FolderWriter {
 public:
  DestinationFolder() = default;
  ~DestinationFolder() override;
  DestinationFolder(const DestinationFolder&) = delete;
  DestinationFolder& operator=(const DestinationFolder&) = delete;

  // Opens the destination folder (drive form; it must exist).
  BOOL Open(const MyCString& destination);

  // Splits a path below the destination (system form, '\' separators) into names; FALSE with
  // ERROR_INVALID_NAME (123) for an empty, ".", ".." or drive component or a leading backslash.
  static BOOL SplitRelative(const std::string& relative, std::vector<std::string>& names);

  BOOL Inspect(const std::vector<std::string>& names, Existing& existing) override;
  BOOL Begin(const std::vector<std::string>& names, bool replace) override;
  BOOL Write(const void* data, size_t size) override;
  BOOL Rewind() override;
  // Flushes a replacing file before it renames the sibling over the name.
  BOOL Commit(const struct timespec& modified, mode_t mode, long owner = -1, long group = -1) override;
  void Discard() override;
  bool Writing() const override { return tempFd_ >= 0; }

 private:
  // The folder holding the last name, created as needed; -1 with the last error.
  int ParentFd(const std::vector<std::string>& names, bool create);
  void CloseParent();

  int rootFd_ = -1;
  std::string destLinux_;
  int parentFd_ = -1;        // the folder of the last file, kept for the next one
  std::string parentKey_;    // its names below the destination
  long parentGroup_ = -1;    // its group
  uid_t euid_ = ::geteuid();
  gid_t egid_ = ::getegid();
  int tempFd_ = -1;
  std::string tempName_;     // the hidden sibling's; none while `unnamed_`
  bool unnamed_ = false;     // a new file written without a name
  std::string diskName_;
  bool replacing_ = false;
  std::set<std::pair<dev_t, ino_t>> cleaned_;  // folders rid of earlier runs' work files
};
