#include "pages/job_selection_host.h"

#include "base/date_time.h"

namespace pages {

DayNumber JobSelectionHost::Today() { return DayFromTime(GetCurrentDateTime()); }

}  // namespace pages
