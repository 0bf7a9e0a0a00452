#pragma once
// What the copy program does for its run's database and copy loop, in one interface that the
// program implements once (JobRunEvents). The defaults do nothing, so a database or a copy loop
// on its own (tests, benchmarks) runs without the program: errors go nowhere, no change is
// judged, a file or a ZIP part is copied plainly, no old version is deleted, no thinning entry
// is added and the display is left as it is.
#include "base/mycstring.h"
#include "platform/errors/wintypes.h"

class CStringList;
class CopyLoop;
class FileRecord;
class VersionRecord;
class ZipOutput;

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
  // The loop may make plain local copies on threads of its own (one they could not make comes
  // to CopyFile); FALSE when every copy must go through CopyFile.
  virtual bool CopiesBesideTheLoop() const { return true; }
  // The versions that the stored copy of `file` lets go; TRUE when a version left the database.
  virtual BOOL DeleteFileVersions(FileRecord* file);
  // Removes the backup dates that the deletions left empty.
  virtual void DeleteEmptiedBackupDates(int selection);
  // Copies a ZIP part staged in the temporary folder to `target`; the default is the ZIP
  // output's plain copy. FALSE with the error as the last error.
  virtual BOOL CopyZipPart(const MyCString& staged, const MyCString& target, ZipOutput& output);
  // The display shows the current phase's text again after a deletion notice.
  virtual void ShowPhaseText();
  // Adds the run's commands for thinning multiple versions per day to the job's pending
  // maintenance lines.
  virtual void AddThinningEntries(CStringList& pending);

  // The events that do nothing.
  static CopyRunEvents& None();
};
