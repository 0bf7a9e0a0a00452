/*
 * Formats the current time in sortable order, to the second.
 */
#include "pipeline/run_messages.h"

#include "base/date_time.h"

MyCString NowText() { return MyCString(GetCurrentDateTime().Format("%Y-%m-%d %H:%M:%S")); }
