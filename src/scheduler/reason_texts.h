#pragma once
// The reason a schedule record started its action, as the scheduler log shows it.
#include "base/mycstring.h"
#include "scheduler/archive_volume.h"
#include "scheduler/schedule_list.h"

// The reason text of `record` of the parameter set; "." without a record. An archive-volume rule
// names the volume it reached.
MyCString GetReasonText(const ScheduleRecord* record, int parSet, ArchiveVolume& archiveVolume);
