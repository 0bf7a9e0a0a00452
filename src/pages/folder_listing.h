#pragma once
// What the directory dialogs list of a folder: its subfolders by name, without the hidden ones
// (a name starting with "." or with "." as its second character), in the dialogs' order, and
// which folder names on a server are date directories that the tree does not open.
//
// Names are compared exactly: "Data" and "data" are two folders. The order ignores case first
// (so "apple", "Banana", "cherry"), and puts names that differ only in case by their bytes.
#include <vector>

#include "base/mycstring.h"
#include "platform/errors/wintypes.h"

namespace pages {

class SortedNames {
 public:
  // Inserts `name` at its place (binary search); false when the same name is there already.
  bool InsertSorted(const MyCString& name);
  // Inserts many names at once (one sort instead of a shift per name), in the same order.
  void InsertAll(std::vector<MyCString> names);
  int GetCount() const { return static_cast<int>(names_.size()); }
  const MyCString& GetAt(int i) const { return names_[static_cast<size_t>(i)]; }
  const std::vector<MyCString>& Names() const { return names_; }

 private:
  std::vector<MyCString> names_;
};

// The dialogs' order of two names: <0, 0 (the same name), >0.
int CompareFolderNames(const MyCString& a, const MyCString& b);
// A folder the tree shows: not empty, not starting with ".", no "." as its second character.
bool IsListedFolderName(const MyCString& name);
// The path with a backslash at its end (an empty path stays empty).
MyCString WithBackslash(const MyCString& path);

// The listed subfolders of `folder` (a drive, network or FTP path), sorted. FALSE with the last
// error when the folder cannot be listed; an empty folder is TRUE with no names.
BOOL ListSubfolders(const MyCString& folder, SortedNames* names);

}  // namespace pages
