#pragma once
// Passes over the whole index that scans and the repair run before or after they read: emptying,
// resetting the database nodes, removing duplicate versions, pruning empty entries and deriving
// the incremental-backup dates. An editor hands them out (IndexEditor::Maintenance()); they work
// under its lock. Methods: maintenance_passes.cpp (the short one here).
#include <vector>

#include "browser/version_index.h"

class MaintenancePasses {
 public:
  explicit MaintenancePasses(IndexEditor& ed);

  void ClearVersionIndex(bool keepExternal, bool keepEmptyFiles);
  void ResetDataBaseNodeState();
  void RemoveDuplicateVersions();
  void PruneEmptyEntries(const std::vector<const SourcePathRecord*>& jobs);
  void ComputeIncrementalDates();
  // Removes the files without versions below `dir` and the directories left without files or
  // subdirectories (`dir` itself stays).
  void PruneEmptyBelow(DirId dir) { PruneDir(dir); }

 private:
  void ClearDir(DirId dir, bool keepExternal, bool keepEmptyFiles);
  void PruneDir(DirId dir);
  void IncrementalDatesOfRoot(DirId root);

  IndexEditor& ed_;
  IndexData& w_;
};
