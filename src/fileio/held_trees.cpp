#include "fileio/held_trees.h"

#include "fileio/file_system.h"

void HeldTrees::Hold(const MyCString& path) {
  if (path.IsEmpty() || !FileSystemFor(path).Characteristics().guardsLinks) return;
  tree_.Hold(path.str());
}
