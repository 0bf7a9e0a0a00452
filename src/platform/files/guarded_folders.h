#pragma once
// Folder trees a run writes into for itself (a backup destination, the job's database folder,
// the temporary folder): below such a root nothing is created, entered or written through a
// symbolic link, and what this layer creates there is its owner's alone (folders 0700, files
// 0600) whatever the umask. The root itself is opened as the user named it; every folder below
// it is opened relative to its parent with O_NOFOLLOW, so a link that another user planted
// (a shared destination, mode 1777) is refused with ERROR_STOPPED_ON_SYMLINK (681) instead of
// being followed. Roots are process-wide; GuardedTree adds one for its lifetime.
#include <sys/types.h>

#include <string>

#include "platform/errors/wintypes.h"

namespace platform {

// "A symbolic link stands in the way": a folder below a guarded root is a link.
constexpr DWORD ERROR_STOPPED_ON_SYMLINK = 681;

class GuardedTree {
 public:
  GuardedTree() = default;
  // `path`: drive form or Linux path of the root; empty guards nothing.
  explicit GuardedTree(const std::string& path) { Guard(path); }
  ~GuardedTree();
  GuardedTree(const GuardedTree&) = delete;
  GuardedTree& operator=(const GuardedTree&) = delete;
  // Adds a root (one more for the same object); FALSE when the path cannot be translated.
  BOOL Guard(const std::string& path);

 private:
  std::string roots_[4];
};

// True when the Linux path lies strictly below a guarded root (the root itself is not below).
bool IsBelowGuardedRoot(const std::string& linuxPath);
// Opens the folder `linuxPath` (O_RDONLY|O_DIRECTORY): below a guarded root the walk from the
// root never follows a link (-1, errno ELOOP); elsewhere as the system opens it. -1 with errno.
int OpenFolderGuarded(const std::string& linuxPath);
// Opens the folder holding the last component of `linuxPath` as OpenFolderGuarded does and
// gives that component in `name`. -1 with errno.
int OpenParentGuarded(const std::string& linuxPath, std::string* name);
// Sets the last error for a failed guarded open: a link is 681, the rest as errno says.
DWORD SetGuardedOpenError(int err, const std::string& linuxPath);

// The process's umask (read once).
mode_t ProcessUmaskValue();

// Gives a file or folder the permission bits `mode` (0777 part) and, when the program runs as
// root and `owner`/`group` are not -1, that owner and group (owner first: a change of owner
// clears set-id bits). Never through a link. FALSE with the error.
BOOL SetOwnerAndModeAt(int folderFd, const std::string& name, unsigned mode, long owner, long group);
BOOL SetOwnerAndMode(int fd, unsigned mode, long owner, long group);

// The same by path (drive form): the folder holding it is reached as OpenParentGuarded does.
BOOL SetOwnerAndModeOf(const std::string& path, unsigned mode, long owner, long group);
// The permission bits, owner and group of `path` (drive form; a link followed). FALSE with the
// error.
BOOL GetOwnerAndModeOf(const std::string& path, unsigned* mode, long* owner, long* group);

}  // namespace platform
