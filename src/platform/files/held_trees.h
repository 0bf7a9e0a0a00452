#pragma once
// Folder trees a run holds while it works, each for a purpose, in one process-wide list (the
// copy workers' threads find them too), and the one walk below them: from a root down, one
// component at a time, never through a symbolic link (a link on the way fails with ELOOP and is
// reported as ERROR_STOPPED_ON_SYMLINK, 681) and never up out of the tree.
//
// - Read as scanned (HeldFor::reading): a job's source folder, held open by its descriptor from
//   before its scan until its copies are done. A copy, a ZIP entry or a look-up of a file below
//   it reaches the file's folder from that descriptor and opens the file itself without
//   following a link. So a source folder renamed away and replaced by a link (or by another
//   folder) after the scan is never read: as root over a user's folder, a link the user planted
//   cannot make the run store files the user may not read. A source that names a file holds its
//   folder.
// - Written guarded (HeldFor::writing): a backup destination, the job's database folder, the
//   temporary folder. Below such a root nothing is created, entered or written through a link
//   that another user planted (a shared destination, mode 1777), and what this layer creates
//   there is its owner's alone (platform/files/guarded_folders.h). The root is held by the
//   folder its path leads to when it is guarded (one not made yet: at its first open), and
//   everything below it is reached from that folder's descriptor: after its disk went (a disk
//   pulled, unmounted), nothing lands in what the path leads to then, the empty folder on the
//   disk below. Whenever the mounts changed the path is looked at again; once it leads elsewhere
//   the tree is "not ready" (ENOMEDIUM, 21) until the hold ends.
//
// Either root is opened as the user named it (a link there is the user's choice). A folder
// outside every root of a purpose is opened as before.
#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/errors/wintypes.h"

namespace platform {

// "A symbolic link stands in the way": a folder below a held root is a link.
constexpr DWORD ERROR_STOPPED_ON_SYMLINK = 681;

enum class HeldFor {
  reading,  // as scanned
  writing,  // guarded
};

// Roots held for one purpose for the object's lifetime.
class HeldTree {
 public:
  explicit HeldTree(HeldFor purpose) : purpose_(purpose) {}
  // `path`: drive form or Linux path of the root; empty holds nothing.
  HeldTree(HeldFor purpose, const std::string& path) : purpose_(purpose) { Hold(path); }
  ~HeldTree();
  HeldTree(const HeldTree&) = delete;
  HeldTree& operator=(const HeldTree&) = delete;

  // Adds a root (one more for the same object; empty adds nothing). FALSE when the path cannot
  // be translated or, for reading, its folder cannot be opened.
  BOOL Hold(const std::string& path);
  // The first folder held for reading: its device and inode; false when none is held.
  bool Identity(unsigned long long* device, unsigned long long* inode) const;
  // The path named reached that folder through a link in one of its components.
  bool ThroughLink() const { return throughLink_; }

 private:
  const HeldFor purpose_;
  int fd_ = -1;  // the first root held for reading
  bool throughLink_ = false;
};

// The tree a run writes into (HeldFor::writing).
class GuardedTree : public HeldTree {
 public:
  GuardedTree() : HeldTree(HeldFor::writing) {}
  explicit GuardedTree(const std::string& path) : HeldTree(HeldFor::writing, path) {}
  BOOL Guard(const std::string& path) { return Hold(path); }
};

// The walk: from the open folder `fd` (taken) down the components of `rest` ("a/b"), never
// through a link (errno ELOOP) and never up ("..": errno EACCES). The folder reached, or -1 with
// errno.
int WalkDown(int fd, const std::string& rest);

// ---- Read as scanned

// Opens the folder `linuxPath` (O_RDONLY|O_DIRECTORY) when it is a root held for reading or lies
// below one: from the root's descriptor by the walk (-1 with errno ELOOP for a link on the way),
// `*inTree` true. Outside every such root: -1 and `*inTree` false, nothing opened.
int OpenScannedFolder(const std::string& linuxPath, bool* inTree);

// Opens the file `linuxPath` for reading as a copy source: below a root held for reading as the
// scan saw it (no link in any component, the file itself no link: -1 with errno ELOOP),
// elsewhere by its path. Only a regular file is opened (EACCES otherwise, without waiting on a
// FIFO); `status` gets its status. -1 with errno.
int OpenSourceFile(const std::string& linuxPath, struct stat* status);

// ---- Written guarded

// True when the Linux path lies strictly below a root held for writing (the root itself is not
// below).
bool IsBelowGuardedRoot(const std::string& linuxPath);
// Opens the folder `linuxPath` (O_RDONLY|O_DIRECTORY): a root held for writing and a folder below
// it from the root's folder, by the walk (-1, errno ELOOP for a link; ENOMEDIUM once the root's
// path leads elsewhere, unless `evenGone`: for removing what the run left on the disk it held);
// a folder elsewhere as the system opens it. -1 with errno.
int OpenFolderGuarded(const std::string& linuxPath, bool evenGone = false);
// Looks at once (not only after the mounts were seen to change) whether the path of every root
// held for writing still leads to its folder: FALSE with ERROR_NOT_READY (21) when one leads
// elsewhere now, which is "not ready" from then on. One look-up per root: for a step that
// commits what a run wrote, not for each file.
BOOL WrittenTreesStand();
// Notes the folder `linuxPath`, open as `fd` (its `device` and `inode` as fstat told them), as
// one a run writes into when it lies below a root held for writing, with its birth time; each
// folder once while the root is held, at one call of the system.
void NoteWrittenFolder(int fd, const std::string& linuxPath, dev_t device, ino_t inode);
// The folders noted below roots held for writing that no longer lie at their paths (renamed away
// or removed while the run wrote): their Linux paths, each once. One look-up per folder noted,
// for the step that commits what a run wrote.
std::vector<std::string> WrittenFoldersGone();
// For a folder that is a root held for writing, fixed to its folder, or lies above one: 0 while
// that root stands (the folder is not to be made again by its path, which may lead onto another
// disk now), else errno (ENOMEDIUM: the root's path leads elsewhere). -1 for any other folder.
int HeldRootStanding(const std::string& linuxPath);
// Opens the folder holding the last component of `linuxPath` as OpenFolderGuarded does and
// gives that component in `name`. -1 with errno.
int OpenParentGuarded(const std::string& linuxPath, std::string* name, bool evenGone = false);
// Sets the last error for a failed guarded open: a link is 681, the rest as errno says.
DWORD SetGuardedOpenError(int err, const std::string& linuxPath);

}  // namespace platform
