#pragma once
// The file records of a run. SourceRoots: the job's source paths by index, which a file record
// names, each with the root node of the scan's tree (null for records kept flat); the paths and
// the nodes always come in pairs. RunFileList: the records in list order, side by side in large
// chunks of the list, so a place in the list finds its record without a slot of its own; their
// texts and versions come from the list's block pool and go with it. The records of one folder
// share the folder part of their names.
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/arrays.h"
#include "base/mycstring.h"
#include "pipeline/records.h"

class BlockPool;

class SourceRoots {
 public:
  int Count() const { return static_cast<int>(paths_.size()); }
  const MyCString& Path(int index) const { return paths_[static_cast<size_t>(index)]; }
  // Null for a root kept flat or an index out of range.
  PathNodeRecord* Node(int index) const;
  // The index of the new root.
  int Add(const MyCString& path, PathNodeRecord* node = nullptr);
  void SetNode(int index, PathNodeRecord* node) { nodes_[static_cast<size_t>(index)] = node; }
  // The index of the root named `path` (trailing backslashes of a root ignored); -1 when none.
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

  int Count() const { return count_; }
  // Null outside the list.
  FileRecord* At(int position) const {
    if (position < 0 || position >= count_) return nullptr;
    return Chunk(position >> kChunkShift) + (position & (kChunkRecords - 1));
  }
  // A new record at the list's end, with room for `versionRoom` versions; null when memory or
  // the name did not fit.
  FileRecord* NewRecord(const MyCString& name, int rootIndex, LONGLONG size, int versionRoom = 1);
  // Empties the list; the records stay valid until the list goes.
  void Forget();
  // The size the database gave a file the run judged changed. While no copy of the change is
  // stored, the file's line keeps that size: with the scanned one, a change within the minute
  // of the stored version's time would look stored to the next run.
  void KeepStoredSize(const FileRecord* record, LONGLONG size) { storedSizes_[record] = size; }
  bool StoredSize(const FileRecord* record, LONGLONG& size) const {
    const auto it = storedSizes_.find(record);
    if (it == storedSizes_.end()) return false;
    size = it->second;
    return true;
  }
  const BlockPool* Pool() const { return pool_.get(); }

 private:
  static constexpr int kChunkShift = 13;
  static constexpr int kChunkRecords = 1 << kChunkShift;
  FileRecord* Chunk(int n) const { return chunks_[static_cast<size_t>(n)]; }

  // The prefix of the folder of `name` (up to its last backslash), made once per folder; null
  // when the name has no folder part or the prefix could not be made.
  const NamePrefix* FolderPrefix(const MyCString& name);

  std::unique_ptr<BlockPool> pool_;
  // Room for kChunkRecords records each, mapped from the system and filled at once (at most one
  // chunk more than the records need), and the whole list goes back at once.
  std::vector<FileRecord*> chunks_;
  std::vector<FileRecord*> forgotten_;  // chunks of records before the list was emptied
  int count_ = 0;
  // Folder parts made so far, keyed by their text in the pool.
  std::unordered_map<std::string_view, const NamePrefix*> prefixes_;
  const NamePrefix* lastPrefix_ = nullptr;
  std::unordered_map<const FileRecord*, LONGLONG> storedSizes_;  // only files judged changed
};
