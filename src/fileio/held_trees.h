#pragma once
// The folder trees a run holds while it works, by the paths the programs name them with: the
// job's source, read as its scan found it (HeldFor::reading), and the folders it writes into, a
// destination, the database folder and the temporary folder (HeldFor::writing). Below either no
// link is followed: one met on the way fails with platform::ERROR_STOPPED_ON_SYMLINK (681), and
// what the run makes below a tree it writes into is its owner's alone. The trees, their one walk
// and what each purpose means are the platform's (platform/files/held_trees.h); a tree is held
// only where its file system can refuse a link on the way (a server's cannot, and is read and
// written as before).
#include <string>
#include <vector>

#include "base/mycstring.h"
#include "platform/files/held_trees.h"

using platform::HeldFor;

// Roots held for one purpose while the object lives.
class HeldTrees {
 public:
  explicit HeldTrees(HeldFor purpose) : tree_(purpose) {}
  // Adds the folder `path` (a source that names a file: its folder) as a root.
  void Hold(const MyCString& path);
  // The source folder held: its device and inode; false when none is held.
  bool Identity(unsigned long long* device, unsigned long long* inode) const { return tree_.Identity(device, inode); }
  // The source path named reached that folder through a link in one of its components.
  bool ThroughLink() const { return tree_.ThroughLink(); }

 private:
  platform::HeldTree tree_;
};

// The disks of the trees held for writing are still where their paths lead (platform::
// WrittenTreesStand): FALSE with ERROR_NOT_READY (21) when one went.
inline BOOL WrittenTreesStand() { return platform::WrittenTreesStand(); }

// The folder `folder` (drive form) is one the run wrote into by other means than the files layer's
// new files (a ZIP part the ZIP library wrote): it is looked at again with those
// (platform::NoteWrittenFolder). Nothing for a folder outside the trees held for writing.
void NoteWrittenFolder(const MyCString& folder);

// The folders below the trees held for writing that the run wrote into and that no longer lie
// at their paths (platform::WrittenFoldersGone): renamed away or removed while it wrote. Taken
// once, when the object is made: one look-up per folder written.
class FoldersGone {
 public:
  FoldersGone() : folders_(platform::WrittenFoldersGone()) {}
  bool Empty() const { return folders_.empty(); }
  // The file `path` (drive form) lies in one of them or below one.
  bool Holds(const MyCString& path) const;
  // Their Linux paths.
  const std::vector<std::string>& Folders() const { return folders_; }

 private:
  std::vector<std::string> folders_;
};
