#pragma once
// The deletion pages without their windows: the range of the simple page's time horizon and what
// a transfer of the deletion rules gives another job.
#include "settings/source_path_record.h"

namespace pages {

// The time horizon of the simple page, in days (as the wizard asks it).
inline constexpr int kHorizonMin = 1;
inline constexpr int kHorizonMax = 999;

// The deletion and keeping rules, their numbers, the simple mode, the detailed full-backup plan,
// the full backup of unchanged files and the due full backup go from `source` to `target`.
void TransferDeletionRules(const SourcePathRecord& source, SourcePathRecord& target);

}  // namespace pages
