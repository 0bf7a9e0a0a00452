#pragma once
// One job of a job list: its stored settings (JobSettings, the job key Path%03d) and the list's
// selection of it, which the job dialogs tick and the browser, the repair and the archiving act
// on (over the current jobs and the jobs of former destinations alike; copies of the list carry
// it). Only the settings are written back to the job key. What a program learns about a job
// while it runs is that program's: the copy run's dates are in its job state, the run values
// read in the job configuration, the drive found last in the file layer, a failed database
// fetch in the catalog.
#include "base/date_time.h"
#include "base/mycstring.h"
#include "base/arrays.h"
#include "platform/afx/object.h"
#include "settings/job_settings.h"

class SourcePathRecord : public CObject, public JobSettings {
 public:
  SourcePathRecord() = default;
  SourcePathRecord(const SourcePathRecord& other) = default;
  SourcePathRecord& operator=(const SourcePathRecord& other) = default;
  ~SourcePathRecord() override = default;

  // IsEqual, the same first character of a non-empty DestPath, and the same selection state.
  BOOL IsIdentical(const SourcePathRecord& other) const;

  // The selection of the job dialogs, which the browser, the repair and the archiving act on.
  int Selected = 0;
  int Selectable = 1;
};
