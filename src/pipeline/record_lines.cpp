/*
 * Turns the run's version and backup-date records into the plain structures of the database line
 * format, and makes the time stamp of log lines.
 */
#include "pipeline/record_lines.h"

// The records keep the states as the lines write them.
static_assert(VS_STORED == dbformat::kVersionStored && VS_REFERENCE == dbformat::kVersionReference &&
              VS_FAILED == dbformat::kVersionFailed);

namespace dbformat {

MyCString LogStamp(int stageCode) {
  MyCString s;
  s.Format("%s %03d", static_cast<LPCTSTR>(MyCString(GetCurrentDateTime().Format("%Y-%m-%d %H:%M:%S"))), stageCode);
  return s;
}

// The state is taken over unconverted, which the assertion above on equal values permits.
VersionEntry ToVersionEntry(const VersionRecord& v) {
  VersionEntry e;
  e.state = v.state;
  e.fileTime = v.fileTime;
  e.backupDate = v.backupDate;
  e.zipPart = v.zipPart;
  return e;
}

// Both optional volumes are marked present, so ConvertDateDirToArchived can take such a line as it
// is, without probing the date directory.
PrimaryBackupLine ToPrimaryBackupLine(const BackupDateRecord& r) {
  PrimaryBackupLine line;
  line.date = r.date;
  line.full = (r.flags & BD_FULL_BACKUP) != 0;
  line.hasVolume = true;
  line.volume = r.volume;
  line.hasArchivedVolume = true;
  line.archivedVolume = r.archivedVolume;
  line.archivingPending = r.archivingPending != 0;
  return line;
}

}  // namespace dbformat
