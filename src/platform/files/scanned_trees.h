#pragma once
// Source trees a run reads as it scanned them. A job's source folder is held open by its
// descriptor from before its scan until its copies are done (ScannedTree); a copy, a ZIP entry
// or a look-up of a file below it reaches the file's folder from that descriptor, one component
// at a time and never through a symbolic link, and opens the file itself without following one.
// So a source folder renamed away and replaced by a link (or by another folder) after the scan
// is never read, and a folder or file swapped for a link is refused with
// ERROR_STOPPED_ON_SYMLINK (681) instead of being followed: as root over a user's folder, a link
// the user planted cannot make the run store files the user may not read.
//
// The root is opened as the user named it (a link there is the user's choice). Roots are
// process-wide: the copy workers' threads find them too. A folder outside every root is opened
// as before.
#include <sys/stat.h>

#include <string>

#include "platform/errors/wintypes.h"

namespace platform {

class ScannedTree {
 public:
  ScannedTree() = default;
  // `path`: the drive form (or Linux path) of the source; a file's folder is held for a file.
  explicit ScannedTree(const std::string& path);
  ~ScannedTree();
  ScannedTree(const ScannedTree&) = delete;
  ScannedTree& operator=(const ScannedTree&) = delete;
  bool IsHeld() const { return fd_ >= 0; }
  // The folder held: its device and inode; false when none is held.
  bool Identity(unsigned long long* device, unsigned long long* inode) const;
  // The path named reached the folder through a link in one of its components.
  bool ThroughLink() const { return throughLink_; }

 private:
  std::string root_;
  int fd_ = -1;
  bool throughLink_ = false;
};

// Opens the folder `linuxPath` (O_RDONLY|O_DIRECTORY) when it is a held root or lies below one:
// from the root's descriptor without following a link (-1 with errno ELOOP for a link on the
// way), `*inTree` true. Outside every root: -1 and `*inTree` false, nothing opened.
int OpenScannedFolder(const std::string& linuxPath, bool* inTree);

// Opens the file `linuxPath` for reading as a copy source: below a held root as the scan saw
// it (no link in any component, the file itself no link: -1 with errno ELOOP), elsewhere
// by its path. Only a regular file is opened (EACCES otherwise, without waiting on a FIFO);
// `status` gets its status. -1 with errno.
int OpenSourceFile(const std::string& linuxPath, struct stat* status);

}  // namespace platform
