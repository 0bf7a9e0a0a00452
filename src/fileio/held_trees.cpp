#include "fileio/held_trees.h"

#include "fileio/file_system.h"
#include "platform/volumes/volumes.h"

void HeldTrees::Hold(const MyCString& path) {
  if (path.IsEmpty() || !FileSystemFor(path).Characteristics().guardsLinks) return;
  tree_.Hold(path.str());
}

bool FoldersGone::Holds(const MyCString& path) const {
  std::string linux;
  if (folders_.empty() || !platform::ToLinuxPath(path.str(), &linux)) return false;
  for (const std::string& folder : folders_)
    if (linux.size() > folder.size() && linux.compare(0, folder.size(), folder) == 0 && linux[folder.size()] == '/')
      return true;
  return false;
}
