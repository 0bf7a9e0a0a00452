#pragma once
// The file nodes an editor makes during its life. Files made out of name order wait in an
// unsorted tail of their directory (found by name meanwhile); every such directory is in name
// order again after SortPendingFiles. Its state: those directories, the files made, and where
// a search found a file last.
#include <string_view>
#include <unordered_map>

#include "browser/index_nodes.h"

struct IndexData;

class NewFileNodes {
 public:
  explicit NewFileNodes(IndexData& d) : w_(d) {}

  FileId FindOrCreateFileNode(DirId dir, std::string_view name, SourcePathStatistics* stats = nullptr);
  // Puts the files of every touched directory in order.
  void SortPendingFiles();

 private:
  IndexData& w_;
  // Directories whose Files got an unsorted tail during this editor's life, with the length of
  // their sorted part.
  std::unordered_map<DirId, size_t> pendingSort_;
  // Files created during this editor's life, by directory and name.
  struct NewFileKey {
    DirId Dir;
    std::string_view Name;
    bool operator==(const NewFileKey&) const = default;
  };
  struct NewFileKeyHash {
    size_t operator()(const NewFileKey& k) const { return std::hash<std::string_view>()(k.Name) * 31 + k.Dir; }
  };
  std::unordered_map<NewFileKey, FileId, NewFileKeyHash> newFiles_;
  // Where FindOrCreateFileNode found a file by search last.
  DirId hintDir_ = kNoNode;
  size_t hintPos_ = 0;
};
