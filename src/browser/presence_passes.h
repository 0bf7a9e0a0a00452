#pragma once
// The passes over presence ranges: directories take the union of what lies below them, a full
// backup on which a file has no version cuts the file's range, and the repair joins ranges with
// no backup between them. An editor hands them out (IndexEditor::Presence()); they work under its
// lock.
#include <vector>

#include "browser/version_index.h"

class PresencePasses {
 public:
  explicit PresencePasses(IndexEditor& ed);

  void RecomputeAllPresenceRanges();
  void RecomputeDirPresence(DirId dir);
  void ApplyFullBackupDates(const SourcePathIndexRecord& node);
  void SplitPresenceAtDate(DirId dir, DayNumber day);
  // Joins neighbouring ranges of files with no backup date between them, for the roots of the
  // selected jobs (all roots when every job is selected).
  void RepairPresenceRanges(const std::vector<const SourcePathRecord*>& jobs);
  void CollectVersionDates(DirId dir, std::vector<DayNumber>& dates) const;
  void JoinUnwitnessedGaps(DirId dir, const std::vector<DayNumber>& dates);

 private:
  IndexData& w_;
};
