#pragma once
// What the copy program does for its run's database and copy loop, in one interface that the
// program implements once (JobRunEvents). The defaults do nothing, so a database or a copy loop
// on its own (tests, benchmarks) runs without the program: errors go nowhere, no change is
// judged, a file is copied by the loop's own checked copy and no old version is deleted.
#include "base/mycstring.h"
#include "platform/errors/wintypes.h"

class CopyLoop;
class FileRecord;
class VersionRecord;

class CopyRunEvents {
 public:
  virtual ~CopyRunEvents() = default;

  // An error of the database reader or writer, for the copy log.
  virtual void ReportError(DWORD code, const MyCString& text, const MyCString& file, const MyCString& text2);
  // A file to copy met its newest stored version in the part of the backup date being read.
  virtual void JudgeChange(FileRecord* record, ULONGLONG size, VersionRecord* newest);
  // Copies one file into the destination; the default is the loop's checked copy. FALSE with
  // the error as the last error (112 a full disk).
  virtual BOOL CopyFile(const MyCString& source, const MyCString& target, CopyLoop& loop);
  // The versions that the stored copy of `file` lets go; TRUE when a version left the database.
  virtual BOOL DeleteFileVersions(FileRecord* file);
  // Removes the backup dates that the deletions left empty.
  virtual void DeleteEmptiedBackupDates(int selection);

  // The events that do nothing.
  static CopyRunEvents& None();
};
