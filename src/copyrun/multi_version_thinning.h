#pragma once
// Which days of a ZIP job are due for thinning: a job that stores several versions of a file
// per day keeps them all for MultV_KeepDayCount days, then only the last version of each day.
// The thinning is the maintenance program's work; this decides up to which day it is due and
// adds "-DelMult yyyy-mm-dd" commands to the job's pending maintenance lines: one for the last
// day of every quarterly database part on the way, then one for the last due day. A command
// already pending is replaced, never repeated.
#include "base/date_time.h"
#include "base/mycstring.h"
#include "platform/afx/cstringlist.h"

class SourcePathRecord;

// What the decision needs of the job and the run.
struct ThinningInputs {
  bool stopped = false;          // the run was stopped
  bool zipJob = false;           // the job packs into ZIP parts
  int keepDayCount = 9999;       // MultV_KeepDayCount; 9999 never thins
  DateValue backupDate;          // the run's backup date
  MyCString destPathInKey;       // DestPath as the job key holds it now
  MyCString destPathOfRun;       // DestPath the run works with
  MyCString lastDeleted;         // MultV_LastDeleted, "yyyy-mm-dd" or empty
  DateValue firstBackupDate;     // the oldest backup-date record; MinimumTime when none
  DateValue today;               // the run's current date

  // The job's values; the key's DestPath and MultV_LastDeleted are read from the registry.
  static ThinningInputs FromJob(const SourcePathRecord& job, const DateValue& backupDate,
                                const DateValue& firstBackupDate, const DateValue& today, bool stopped);
};

void AddMultiVersionThinning(const ThinningInputs& in, CStringList& pending);

// Removes every line equal to `line` (letter case ignored), then appends it.
void AddStringOnce(CStringList& list, const MyCString& line);
