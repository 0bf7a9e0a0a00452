#pragma once
// The deletion pages without their windows: the range of the simple page's time horizon and what
// a transfer of the deletion rules gives another job.
#include <array>

#include "settings/source_path_record.h"

class CWnd;

namespace pages {

// The time horizon of the simple page, in days (as the wizard asks it).
inline constexpr int kHorizonMin = 1;
inline constexpr int kHorizonMax = 999;

// The ten numbers of the detailed deletion page in the order they are checked: the record's
// value, its edit, the range on the page and the text naming it in messages.
struct DeletionNumber {
  int SourcePathRecord::*value;
  int edit;
  int minimum, maximum;
  unsigned label;
};
inline constexpr int kFreeSpaceEdit = 4991;
const std::array<DeletionNumber, 10>& DeletionNumbers();

// The one question that offers the delete protection when the rules could delete the last full
// backup (deletion on with a reason, none of the full-backup, not-archived and recovery-period
// rules). TRUE when the user answered Yes; the callers then switch the protection on with at
// least 30 days. `withWarning`: the long text, and message 5 may be switched off.
BOOL OfferDeleteProtection(CWnd* owner, const SourcePathRecord& job, BOOL withWarning);
inline constexpr int kProtectionMinimumDays = 30;

// The deletion and keeping rules, their numbers, the simple mode, the detailed full-backup plan,
// the full backup of unchanged files and the due full backup go from `source` to `target`.
void TransferDeletionRules(const SourcePathRecord& source, SourcePathRecord& target);

}  // namespace pages
