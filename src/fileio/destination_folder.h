#pragma once
// Writes restored files strictly inside the recovery destination, whatever the names from the
// databases hold or what was planted in the destination: the destination is opened once, every
// folder below it is created and opened relative to its parent with O_NOFOLLOW (a link is never
// walked through). A new file is written without a name (platform/files/unnamed_files.h) and
// named when complete, only where the name is still free, so that a copy that fails, is stopped
// or killed leaves nothing; its data reaches the disk with the syncs started ahead every few
// megabytes and the run's closing one (platform/files/written_files.h). Until then a power cut
// can leave a name over bytes of no version: the run keeps a record of its own in the
// destination meanwhile (recovery/restore_record.h). A replacing file is written to a hidden
// sibling and put over its name only whole (platform::ReplaceWhenWhole), so an existing file is replaced only by a
// complete copy and a link in its place is replaced, never followed. The work files of a run
// killed midway are removed from each folder the next run writes into.
// The local file system's folder writer (LocalFileSystem().OpenWrite() below a folder).
// Results are Win32-style: TRUE/FALSE with the code as the thread's last error.
#include <sys/types.h>
#include <unistd.h>
#include <time.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/mycstring.h"
#include "fileio/folder_copies.h"
#include "platform/errors/wintypes.h"
#include "platform/files/unnamed_files.h"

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
  BOOL WriteFrom(FileReader& source, size_t count, size_t* done) override;
  BOOL Rewind() override;
  // A new file is named at once; a replacing file is flushed before it renames the sibling over
  // the name.
  BOOL Commit(const struct timespec& modified, mode_t mode, long owner = -1, long group = -1) override;
  void Discard() override;
  bool Writing() const override { return file_.fd >= 0; }
  BOOL SyncWritten() override;
  BOOL OpenFolder(const std::vector<std::string>& names, platform::FolderHandle& folder) override;
  std::unique_ptr<FileHandle> OpenExisting(const std::vector<std::string>& names, ULONGLONG* size) override;

 private:
  // The folder holding the last name, created as needed; -1 with the last error.
  int ParentFd(const std::vector<std::string>& names, bool create);
  void CloseParent();

  int rootFd_ = -1;
  std::string destLinux_;
  int parentFd_ = -1;        // the folder of the last file, kept for the next one
  std::string parentKey_;    // its names below the destination
  long parentGroup_ = -1;    // its group
  dev_t parentDevice_ = 0;   // its file system
  bool parentMade_ = false;  // made by this writer: no name in it is taken but by its own files
  bool parentAclFree_ = false;  // no default ACL: its new files get the bits they are made with
  uid_t euid_ = ::geteuid();
  gid_t egid_ = ::getegid();
  platform::UnnamedFile file_;  // the file being written
  uint64_t written_ = 0;        // its bytes
  std::string diskName_;
  bool replacing_ = false;
  std::set<std::pair<dev_t, ino_t>> cleaned_;  // folders rid of earlier runs' work files
};
