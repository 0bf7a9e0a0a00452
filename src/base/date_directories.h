#pragma once
// The name of a date directory, the folder of one day's backups in a destination: "2yyy-mm-dd".
// One rule for every program that makes, finds, reads or deletes date directories.
#include "base/date_time.h"
#include "base/mycstring.h"

// Exactly "2yyy-mm-dd" (digits elsewhere, '-' at 4 and 7).
BOOL IsDateDirName(const MyCString& name);
// The date as "%Y-%m-%d".
MyCString MakeDateDirName(const TimeValue& date);
