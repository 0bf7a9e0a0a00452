#pragma once
// The jobs to archive: one row per distinct row text over the job list and the former jobs that
// hold backups; a tick applies to every job of its row and, since the backups of one
// destination are archived together, to every other job saved in the same destination.
#include <vector>

#include "base/mycstring.h"

class SourcePathRecord;

namespace pages {

// [identifier + tab] + source path + tab + destination, the paths as shown on screen.
MyCString JobRowText(const SourcePathRecord& job, bool withIdentifier);
// Some job carries an identifier: the rows get an identifier column.
bool AnyIdentifier(const std::vector<SourcePathRecord*>& jobs);

struct ArchiveChoiceSpread {
  SourcePathRecord* changed = nullptr;           // the first job of the row
  std::vector<SourcePathRecord*> sameDestination;  // other jobs that took the choice along
};

// Sets the archive choice `on` for every job whose row text equals `rowText` (letter case
// ignored) and for every other job saved in the same destination as the first of them.
ArchiveChoiceSpread SpreadArchiveChoice(const std::vector<SourcePathRecord*>& jobs, const MyCString& rowText,
                                        bool withIdentifier, bool on);

}  // namespace pages
