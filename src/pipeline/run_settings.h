#pragma once
// The settings a job's run works by, read from the parameter set once when the run starts (a
// job's pass, or a retry pass of its failed files). A value the user changes while the run goes
// on takes effect with the next run: one run never files its versions by two day-change times
// or two date rules, nor decides its database's place after having read it elsewhere.
// (What the run itself counts in the job key, AppBusy, RunDuration, the volume counters and
// the control file's seek failures, is read and written where it changes.)
#include "platform/errors/wintypes.h"

struct RunSettings {
  int retryCount = 3;                 // Settings RunRetryCount: retry passes of a copy run
  int dayChangeSeconds = 3 * 3600;    // Settings DayChangeTime, seconds after midnight
  int dateRule = 0;                   // Settings DateRule (not yet set: by Vortagsdatum): 0 the copy date, else dating back
  int zipUpdateLevel = 50;            // Settings ZIP_Update_Level, percent
  DWORD genFlags = 0;                 // Settings GenFlags
  int localDataStorage = 0;           // the job's LocalDataStorage: 1 local, 2 in the destination
  int seekErrors = 0;                 // the job's CXtxtSeekErrors when the run started

  // Reads them from the current parameter set; a negative job number (a run without a job key)
  // leaves the job's values at 0.
  static RunSettings Read(int jobNumber);
};
