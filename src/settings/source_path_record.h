#pragma once
// One job of the job list: its stored settings (JobSettings, the job key Path%03d) and the
// working state the programs keep with the job while they hold the list. Only the settings
// are written back to the job key; the working state lives as long as the record.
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
  // Locating the destination drive: ' ' search again, '-' none found, else the letter found last.
  int DriveLetterHint = ' ';
  // Set while the job's database could not be fetched from its FTP destination.
  int FtpDataBaseLoadFailed = 0;
};
