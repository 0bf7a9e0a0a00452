#pragma once
// A folder held open by its descriptor, for work that must stay inside a tree whatever is renamed
// or swapped for a link while it runs (tree deletion). Every step below the start is taken
// relative to the parent's descriptor with O_NOFOLLOW, so a link is only ever an entry: it is
// removed itself, never walked through. Results are Win32-style: TRUE/FALSE with the code as
// the thread's last error; a link met where a folder was expected refuses with
// ERROR_ACCESS_DENIED (5).
#include <functional>
#include <string>
#include <vector>

#include "platform/errors/wintypes.h"

namespace platform {

class FolderHandle {
 public:
  struct Entry {
    std::string name;      // as the system carries it (CarryName)
    std::string diskName;  // as it stands on the disk
    bool folder = false;   // a real folder; a link to one is no folder
  };

  FolderHandle() = default;
  FolderHandle(FolderHandle&& other) noexcept;
  FolderHandle& operator=(FolderHandle&& other) noexcept;
  FolderHandle(const FolderHandle&) = delete;
  FolderHandle& operator=(const FolderHandle&) = delete;
  ~FolderHandle();

  // Opens the folder `path` (drive form). With `anchor` (drive form, a folder that `path` lies
  // in or is), the anchor is opened as the user named it and every component below it without
  // following a link; without one, only the last component must not be a link.
  BOOL Open(const std::string& path, const std::string& anchor = std::string());
  // Opens the folder `path` (drive form) as a search of it would: links on the way are
  // followed except below a guarded tree (681 there); a missing folder is 3.
  BOOL OpenForListing(const std::string& path);
  // Opens the folder that holds the last component of `path`, as Open does, and gives that
  // component's name on the disk in `diskName`.
  BOOL OpenParentOf(const std::string& path, const std::string& anchor, std::string* diskName);
  // Opens the subfolder `diskName` of `parent`, never through a link.
  BOOL OpenChild(const FolderHandle& parent, const std::string& diskName);
  // The entries without "." and ".."; a name whose carried form is also a real name is left out.
  // The type comes from the folder's own listing; an entry is looked at only where the file
  // system does not tell it.
  BOOL List(std::vector<Entry>* entries) const;
  // Removes the file or link `diskName` (never what a link points at).
  BOOL RemoveEntry(const std::string& diskName) const;
  // Removes the empty subfolder `diskName`.
  BOOL RemoveFolder(const std::string& diskName) const;
  // True when `diskName` is a link itself.
  bool IsLink(const std::string& diskName) const;
  bool IsOpen() const { return fd_ >= 0; }
  // Holds the open folder `fd` (taken) instead of the one held.
  void Adopt(int fd);

  // ---- Small files of the process's own in the folder (a record a program keeps there).
  // Reads `diskName` whole, never through a link: FALSE with ERROR_FILE_NOT_FOUND when there is
  // none (a link of the process's own counts as none); anything but the process's own regular
  // file of at most `limit` bytes (another user's file or link, a folder, a pipe, a larger file)
  // is ERROR_ACCESS_DENIED.
  BOOL ReadOwnFile(const std::string& diskName, std::string& text, size_t limit) const;
  // Replaces `diskName` (or makes it) by `text` only whole, the change on the disk when the call
  // returns (ReplaceWhenWhole, platform/files/unnamed_files.h); the owner's alone (0600), its
  // work file too. A link at the name is replaced, never followed.
  BOOL ReplaceFile(const std::string& diskName, const std::string& text) const;
  // Removes what a ReplaceFile killed midway left: the work files of the names `of` accepts that
  // are the process user's own regular files and that no writer holds (a second writer at work
  // keeps its own locked).
  void RemoveLeftWorkFilesOf(const std::function<bool(const std::string& name)>& of) const;
  // Removes the file or link `diskName` (a missing one counts as removed), the removal on the
  // disk when the call returns.
  BOOL RemoveDurably(const std::string& diskName) const;
  // An exclusive lock of the folder between the writers of its small files (flock), taken
  // without waiting: FALSE with ERROR_LOCK_VIOLATION (33) while another holds it.
  BOOL TryLock() const;
  void Unlock() const;
  // A read lock on the folder's first byte, held by this open of it (a lock of the open file,
  // not of the process: the threads' handles and other processes alike see it) until it is
  // closed; whether another open of the folder holds one.
  void MarkUsed() const;
  bool UsedByOthers() const;

 private:
  BOOL OpenLinux(const std::string& linuxPath, const std::string& anchor, bool lastMayBeLink);
  int fd_ = -1;
};

}  // namespace platform
