#pragma once
// A job run's backup database: the records of its files, versions and dates, the reader and
// writer of the database parts and the control file's lines. What they share lives in small
// parts: the job's values, the run's values and counts, the reader's state and the control
// file; what the copy program does for them comes through its events. The copy program's job
// run holds one of these per run.
//
// Its methods: the control file's lines and what a stored copy changes in copy_run_database.cpp,
// the reader (and the "# Primary Backups:" section) in database_reader.cpp, the writer in
// database_writer.cpp.
#include <string>
#include <vector>

#include "pipeline/records.h"
#include "base/mycstring.h"
#include "base/date_time.h"
#include "base/day_numbers.h"
#include "base/arrays.h"
#include "fileio/text_files.h"
#include "pipeline/backup_date_list.h"
#include "pipeline/control_file.h"
#include "pipeline/copy_run_events.h"
#include "pipeline/database_reader_state.h"
#include "pipeline/run_files.h"
#include "pipeline/run_job_values.h"
#include "pipeline/run_values.h"

class CopyRunDatabase {
 public:
  CopyRunDatabase() = default;
  ~CopyRunDatabase() = default;
  CopyRunDatabase(const CopyRunDatabase&) = delete;
  CopyRunDatabase& operator=(const CopyRunDatabase&) = delete;

  RunJobValues& Job() { return job_; }
  const RunJobValues& Job() const { return job_; }
  RunValues& Run() { return run_; }
  const RunValues& Run() const { return run_; }
  RunCounters& Counts() { return counts_; }
  const RunCounters& Counts() const { return counts_; }
  DatabaseReaderState& Reader() { return reader_; }
  const DatabaseReaderState& Reader() const { return reader_; }
  SourceRoots& Roots() { return roots_; }
  const SourceRoots& Roots() const { return roots_; }
  RunFileList& Files() { return files_; }
  const RunFileList& Files() const { return files_; }
  BackupDateList& Dates() { return dates_; }
  const BackupDateList& Dates() const { return dates_; }
  ControlFile& Control() { return control_; }
  const ControlFile& Control() const { return control_; }
  // The run's message list, and the reader's "... Format error in Data Base File: ..." lines.
  std::vector<MyCString>& Messages() { return messages_; }
  const std::vector<MyCString>& Messages() const { return messages_; }
  StringArray& FormatErrors() { return formatErrors_; }
  const StringArray& FormatErrors() const { return formatErrors_; }
  // The program's events; `events` must outlive its use, null for none.
  void SetEvents(CopyRunEvents* events) { events_ = events ? events : &CopyRunEvents::None(); }
  CopyRunEvents& Events() { return *events_; }

  // ---- The database reader (the part open in Reader() before ReadDataBase) and writer
  void ReadDataBase(int partIndex, int mainPart, int judgeChanges);
  // Reads a copy of the main part (open in `file`) for what the main part lost to damaged lines
  // (Reader().DroppedLines()): each entry whose file got no version from the main part takes the
  // copy's versions of the dates the job still holds; with `settleDoubts` (the newest copy), an
  // entry read after a damaged line whose path the copy does not hold loses what that line gave
  // it. The paths taken go into `taken`, those given up into `given`.
  void ReadDataBaseCopy(CInFile& file, const MyCString& name, int partIndex, bool settleDoubts,
                        std::vector<MyCString>& taken, std::vector<MyCString>& given);
  static BOOL NormalizePresenceHistory(MyCString& text);
  // `sameAs`: the part `path` is to replace; when the new one would be that part, its time of
  // writing aside, nothing is written and `*keptSame` is set.
  BOOL WriteDataBase(const MyCString& path, int part, const MyCString& sameAs = MyCString(),
                     bool* keptSame = nullptr);
  // Writes `path` beside the old part and renames it over the old one: the old part stays when
  // anything fails (a full disk, a failed flush).
  BOOL ReplaceDataBasePart(const MyCString& path, int part);
  void CompactPresenceHistories();
  BOOL ConvertDateDirToArchived(const MyCString& destPath);

  // ---- Control file lines
  void WriteControlFile(const MyCString& databaseDir);
  // A durable database part lists every copy of the destination: the busy bit 0x2 is cleared
  // and the control files kept of broken runs go.
  void CopiesListed();
  void WriteControlFileLine(FileRecord* record);
  // Each file the run was to copy and did not store, while a copy of it is stored, gets a failed
  // version of the backup date: its line then holds the size found now, and the next run must not
  // take that size for the stored copy's.
  void NoteChangesNotStored();
  static void StripOwnFileCopyName(const FileRecord& record, MyCString& path);
  // Overwrites the mark of the record's last control-file line with "E" (the verify found its
  // copy bad). FALSE with the last error when that failed.
  BOOL MarkControlLineFailed(const FileRecord& record);

 private:
  void ReportError(DWORD code, const MyCString& text, const MyCString& file, const MyCString& text2) {
    events_->ReportError(code, text, file, text2);
  }
  BOOL WriteFileLines(COutFile& out, int part);
  // The days a file line's presence history is brought up to.
  struct FileLineDays {
    DayNumber backupDay = 0;
    DayNumber copyDay = 0;
    DateValue dayBefore;
  };
  // The file line of `r` after its name (size, CRC, versions of `part`, history, line end) onto
  // `line`; false when the part lists no line for it. Touches no record but `r`: the lines of
  // many records are made side by side.
  bool AppendFileLineFields(FileRecord* r, int part, const FileLineDays& days, bool stopped, std::string& line);
  // The control file's lines, into the file or compared with the old one (ControlFile::Open);
  // FALSE with the message when the file failed (it is then dropped).
  BOOL WriteControlFileLines();
  // The control-file lines of `r` as of the backup date (`created`: its version this run stored),
  // each appended to `text` with its end pushed onto `ends`. Reads nothing but `r`.
  void AppendControlLines(const FileRecord& r, const VersionRecord* created, std::string& text,
                          std::vector<size_t>& ends) const;
  // Logs that the control file failed (`what`) and drops it; FALSE.
  BOOL ControlFileFailed(const char* what);
  // The run's attempt at the file (its FR_COPIED or FR_COPY_FAILED) as a version of the backup date.
  VersionRecord* NoteAttempt(FileRecord* record);
  // Syncs the copies written in place (FileSystem::SyncWritten) before `path` is written; FALSE with
  // the copy-log line and report when that fails.
  BOOL SyncCopies(const MyCString& path);
  // The copy of `record` was stored: counts, the archive attribute, the oldest kept version
  // giving way, and the versions the new copy lets go.
  void AccountStoredCopy(FileRecord* record, const VersionRecord* stored);
  void GiveWayOldestKeptVersion(FileRecord* record, const VersionRecord* stored);

  RunJobValues job_;
  RunValues run_;
  RunCounters counts_;
  DatabaseReaderState reader_;
  SourceRoots roots_;
  RunFileList files_;
  BackupDateList dates_;
  std::vector<MyCString> messages_;
  StringArray formatErrors_;
  ControlFile control_;
  CopyRunEvents* events_ = &CopyRunEvents::None();
};

// TRUE when the date lies within one of the ranges of a presence history.
BOOL IsDateInPresenceHistory(const DateValue& date, const MyCString& text);
// Integer clamps of the writer.
inline void RaiseToAtLeast(int* value, int bound) { if (*value < bound) *value = bound; }
inline void LowerToAtMost(int* value, int bound) { if (*value > bound) *value = bound; }
// "yymmdd" or "yymmdd:hhmm".
TimeValue ParseDateStampText(const MyCString& text);
