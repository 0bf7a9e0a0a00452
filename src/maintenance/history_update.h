#pragma once
// The -UpdHist operation: the history ("# Primary Backups:") of the job's newest database part
// follows the destination. Days whose date directory is gone (or empty) lose their line and every
// version entry of that day; days named by " UpdBVol" get their volumes recomputed. The part is
// rewritten through a sibling renamed over it.
//
// Only "not found" makes a day vanish: a date directory or a destination that cannot be read,
// and a destination that holds nothing at all (a medium that is not mounted), change nothing and
// give the block back.
#include <string>
#include <unordered_set>

#include "base/day_numbers.h"
#include "catalog/entry_line.h"
#include "maintenance/line_streams.h"

namespace maintenance {

class CCXMaintenanceApp;

void UpdateHistory(CCXMaintenanceApp& app);

// The versions of an entry whose backup day is in `days` are cut out; TRUE when one was.
bool CutVersionsOfDays(dbformat::EntryLine& entry, const std::unordered_set<DayNumber>& days);

}  // namespace maintenance
