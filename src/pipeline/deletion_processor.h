#pragma once
// Carries out what the deletion rules selected. Whole backup dates go at once (the date
// directory and every version record of the date; a version of a file the scan still sees
// becomes a reference entry when it was the file's newest stored one). A selected date that
// still holds protected versions loses only its deletable versions, one by one, and goes when
// it is empty. When the destination lacks space, further old dates are selected and deleted.
//
// Unzipped files are deleted at once; a path built from a database name is used only when it
// stays inside its date directory and passes through no symlink, and a file that cannot be
// deleted keeps its version for a later run. A version inside a ZIP part cannot leave the
// archive during the run: it is queued for the end-of-run plan; only the last entry of a part
// (never part 0, which holds the database copy) takes the whole ZIP file with it.
//
// Modes: 0..2 act on the selection made before the copy, 3 and above on the end-of-run one;
// mode 2 (a full disk) also frees the job's space reserve and `extraBytes`.
#include "pipeline/records.h"

class DeletionRun;
class ZipPartRecord;

class DeletionProcessor {
 public:
  explicit DeletionProcessor(DeletionRun& run) : run_(run) {}

  void Run(int mode, LONGLONG extraBytes);

  // Deletes one date; on success the record is gone and `position` moved back by one.
  BOOL DeleteBackupDate(BackupDateRecord* date, int& position);
  // The deletable versions of the file that lie in selected dates; TRUE when one left the
  // database.
  BOOL DeleteFileVersions(FileRecord* file);
  // TRUE when the version left the file's list (`versionIndex` moved back by one); FALSE when
  // it was queued for removal from its ZIP part or could not be handled.
  BOOL DeleteSingleVersion(FileRecord* file, int datePosition, VersionRecord* version, int& versionIndex);
  void DeleteEmptiedBackupDates(int selection);
  // Removes from the files of the part's pending list their stored versions of that part and
  // date.
  void DropPendingZipVersions(int datePosition, ZipPartRecord* part);

 private:
  // Selects further dates until the space rules are met; the bytes their volumes free.
  LONGLONG SelectForSpace(int mode, int selection, LONGLONG extraBytes);
  BOOL DeleteUnzipped(FileRecord* file, BackupDateRecord& date, VersionRecord* version, int& versionIndex);
  BOOL DeleteZipped(FileRecord* file, int datePosition, VersionRecord* version, int& versionIndex);
  void EstimateMaintenanceSpace(ZipPartRecord& part, const FileRecord& file, const MyCString& zipPath,
                                MyCString& volumeText);
  void RemoveVersion(FileRecord* file, int& versionIndex);
  void NoteDatabaseRemoval(BackupDateRecord& date, const FileRecord& file);

  DeletionRun& run_;
};

// The name (a path below the date directory, as the database holds it) can be acted on: it
// stays inside the date directory, and neither the date directory nor any folder on the way
// is a symlink. Checked on the disk for local and network paths.
bool IsPlainPathInDateDirectory(const MyCString& dateDirectory, const MyCString& name);
