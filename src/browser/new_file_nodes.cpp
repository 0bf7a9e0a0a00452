#include "browser/new_file_nodes.h"

#include <algorithm>

#include "browser/version_index.h"

FileId NewFileNodes::FindOrCreateFileNode(DirId dir, std::string_view name, SourcePathStatistics* stats) {
  std::vector<FileId>& files = w_.Dirs[dir].Files;
  auto pending = pendingSort_.find(dir);
  size_t sorted = pending == pendingSort_.end() ? files.size() : pending->second;
  if (pending != pendingSort_.end()) {
    auto made = newFiles_.find({dir, name});
    if (made != newFiles_.end()) return made->second;
  }
  // A part read again lists a directory's files in their order: the one after the file found
  // last is the likely one. Its name is compared exactly, so a position gone stale only misses.
  if (dir == hintDir_ && hintPos_ + 1 < sorted && w_.Files[files[hintPos_ + 1]].Name == name)
    return files[++hintPos_];
  bool append = true;  // the name sorts after every file: the new file keeps the order
  if (sorted > 0) {
    // Files usually arrive in name order: the last one answers most lookups.
    const int last = CompareFileNames(w_.Files[files[sorted - 1]].Name, name);
    if (last == 0) return files[sorted - 1];
    if (last > 0) {
      auto end = files.begin() + static_cast<long>(sorted);
      auto it = std::lower_bound(files.begin(), end, name, [this](FileId f, std::string_view n) {
        return CompareFileNames(w_.Files[f].Name, n) < 0;
      });
      if (it != end && w_.Files[*it].Name == name) {
        hintDir_ = dir;
        hintPos_ = static_cast<size_t>(it - files.begin());
        return *it;
      }
      append = false;
    }
  }
  FileId id = w_.FreeFiles.empty() ? w_.Files.Add() : w_.FreeFiles.back();
  if (!w_.FreeFiles.empty()) w_.FreeFiles.pop_back();
  CIndexFileNode& f = w_.Files[id];
  f = CIndexFileNode();
  f.Parent = dir;
  f.Name.assign(name);
  if (append && pending == pendingSort_.end()) {
    files.push_back(id);
  } else {
    // Out of order: kept in an unsorted tail, found by name, sorted once when the batch ends.
    if (pending == pendingSort_.end()) pendingSort_.emplace(dir, files.size());
    files.push_back(id);
    newFiles_.emplace(NewFileKey{dir, f.Name}, id);
  }
  if (stats) ++stats->FileCount;
  return id;
}

void NewFileNodes::SortPendingFiles() {
  for (auto& [dir, sorted] : pendingSort_) {
    std::vector<FileId>& files = w_.Dirs[dir].Files;
    const auto less = [this](FileId a, FileId b) { return CompareFileNames(w_.Files[a].Name, w_.Files[b].Name) < 0; };
    auto middle = files.begin() + static_cast<long>(sorted);
    std::sort(middle, files.end(), less);
    std::inplace_merge(files.begin(), middle, files.end(), less);
  }
  pendingSort_.clear();
  newFiles_.clear();
}
