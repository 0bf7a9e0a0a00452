/*
 * Passes the program's paths to the platform's held trees, only where the file system guards
 * links, and matches files against vanished folders by Linux path.
 */
#include "fileio/held_trees.h"

#include <sys/stat.h>
#include <unistd.h>

#include "fileio/file_system.h"
#include "platform/volumes/volumes.h"

void HeldTrees::Hold(const MyCString& path) {
  if (path.IsEmpty() || !FileSystemFor(path).Characteristics().guardsLinks) return;
  tree_.Hold(path.str());
}

bool FoldersGone::Holds(const MyCString& path) const {
  std::string linux;
  if (folders_.empty() || !platform::ToLinuxPath(path.str(), &linux)) return false;
  // The slash after the prefix keeps neighbours out: with /a/b gone, /a/b/c matches, while /a/bc
  // and /a/b itself do not.
  for (const std::string& folder : folders_)
    if (linux.size() > folder.size() && linux.compare(0, folder.size(), folder) == 0 && linux[folder.size()] == '/')
      return true;
  return false;
}

void NoteWrittenFolder(const MyCString& folder) {
  std::string linux;
  if (!FileSystemFor(folder).Characteristics().guardsLinks || !platform::ToLinuxPath(folder.str(), &linux) ||
      !platform::IsBelowGuardedRoot(linux))
    return;
  const int fd = platform::OpenFolderGuarded(linux);
  struct stat st {};
  // Device and inode are read from the opened folder, not by a second path look-up.
  if (fd >= 0 && ::fstat(fd, &st) == 0) platform::NoteWrittenFolder(fd, linux, st.st_dev, st.st_ino);
  if (fd >= 0) ::close(fd);
}
