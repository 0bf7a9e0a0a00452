/*
 * Answers the current day number and lists the jobs with the former jobs appended behind them.
 */
#include "pages/job_selection_host.h"

#include "base/date_time.h"

namespace pages {

DayNumber JobSelectionHost::Today() { return DayFromTime(GetCurrentDateTime()); }

std::vector<SourcePathRecord*> JobSelectionHost::JobsAndOldJobs() {
  std::vector<SourcePathRecord*> all = Jobs();
  for (SourcePathRecord* old : OldJobs()) all.push_back(old);
  return all;
}

}  // namespace pages
