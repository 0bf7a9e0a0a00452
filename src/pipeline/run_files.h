#pragma once
// The file records of a run. SourceRoots: the job's source paths by index, which a file record
// names, each with the root node of the scan's tree (null for records kept flat); the paths and
// the nodes always come in pairs. RunFileList: the records in list order, made in the list's
// block pool and freed with it; the records of one folder share the folder part of their names.
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/arrays.h"
#include "base/mycstring.h"

class BlockPool;
class FileRecord;
struct NamePrefix;
class PathNodeRecord;

class SourceRoots {
 public:
  int Count() const { return static_cast<int>(paths_.size()); }
  const MyCString& Path(int index) const { return paths_[static_cast<size_t>(index)]; }
  // Null for a root kept flat or an index out of range.
  PathNodeRecord* Node(int index) const;
  // The index of the new root.
  int Add(const MyCString& path, PathNodeRecord* node = nullptr);
  void SetNode(int index, PathNodeRecord* node) { nodes_[static_cast<size_t>(index)] = node; }
  // The index of the root named `path` (a trailing backslash of a root ignored); -1 when none.
  int Find(const MyCString& path) const;
  void Clear();

 private:
  std::vector<MyCString> paths_;
  std::vector<PathNodeRecord*> nodes_;  // not owned; the scan's tree
};

class RunFileList {
 public:
  RunFileList();
  ~RunFileList();  // frees the records
  RunFileList(const RunFileList&) = delete;
  RunFileList& operator=(const RunFileList&) = delete;

  int Count() const { return files_.GetCount(); }
  FileRecord* At(int position) const { return static_cast<FileRecord*>(files_.GetAt(position)); }
  // A new record at the list's end, with room for `versionRoom` versions; null when memory or
  // the name did not fit.
  FileRecord* NewRecord(const MyCString& name, int rootIndex, LONGLONG size, int versionRoom = 1);
  // Empties the list; the records stay valid until the list goes.
  void Forget() { files_.RemoveAll(); }
  const BlockPool* Pool() const { return pool_.get(); }

 private:
  // The prefix of the folder of `name` (up to its last backslash), made once per folder; null
  // when the name has no folder part or the prefix could not be made.
  const NamePrefix* FolderPrefix(const MyCString& name);

  std::unique_ptr<BlockPool> pool_;
  PointerArray files_;  // FileRecord*, in list order
  // Folder parts made so far, keyed by their text in the pool.
  std::unordered_map<std::string_view, const NamePrefix*> prefixes_;
  const NamePrefix* lastPrefix_ = nullptr;
};
