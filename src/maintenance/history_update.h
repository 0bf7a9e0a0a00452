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

#include "maintenance/line_streams.h"

namespace maintenance {

class CCXMaintenanceApp;

void UpdateHistory(CCXMaintenanceApp& app);

// The entries of a "# Files:" line from its `separators`-th '|' on whose day key (after '>' up to
// 'Z') is in `days` are cut out; TRUE when the line changed. '?' ends the entries.
bool CutVersionsOfDays(std::string& line, int separators, const std::unordered_set<std::string>& days);

}  // namespace maintenance
