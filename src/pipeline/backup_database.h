#pragma once
// A job run's backup database: the run values that the database reader, the database writer,
// the primary-backup reading and the control file share, and those operations themselves. The
// copy program's application object holds one of these per job run.
#include <chrono>
#include <map>
#include <memory>
#include <vector>

#include "copyrun/records.h"
#include "base/containers.h"
#include "base/mycstring.h"
#include "base/date_time.h"
#include "base/arrays.h"
#include "fileio/text_files.h"
#include "pipeline/copy_loop_hooks.h"

class CopyRunDatabase {
 public:
  CopyRunDatabase();
  virtual ~CopyRunDatabase();
  CopyRunDatabase(const CopyRunDatabase&) = delete;
  CopyRunDatabase& operator=(const CopyRunDatabase&) = delete;

  // ---- Job values
  MyCString sourcePath;            // the job's source path (first root)
  MyCString description;
  int jobNumber = -1;
  BOOL singleFileSource = FALSE;
  BOOL zipJob = FALSE;             // packs into ZIP parts
  BOOL jobOptionBit14 = FALSE;     // bit 14 of the job's Flags
  DateValue lastCopyDoneDate;      // MinimumTime when none

  // ---- Run values
  TimeValue runStart;
  DateValue backupDate;
  int currentPart = 0;
  DateValue copyDate;              // the run's calendar day (a day earlier before the day change)
  int filesToCopy = 0;
  int filesCopied = 0;
  TimeValue newestLastWrite;
  BOOL olderPart = FALSE;          // the newest part found is older than the current part
  BOOL retryRun = FALSE;
  BOOL stopRequest = FALSE;
  BOOL destinationIncomplete = FALSE;  // crash recovery keeps AppBusy bit 0x2
  BOOL databaseWritten = FALSE;
  DWORD primaryKB = 0;             // kilobytes copied, for the volume counters
  DWORD archiveKB = 0;
  int stageCode = 0;
  int progressSteps = 0;
  int lastZipPart = -1;
  int currentZipPart = -1;         // ZIP part being written
  BOOL sameDay = FALSE;            // plain job copying again on the same day (versions reused)

  // ---- What a stored copy counts into and lets go (WriteControlFileLine)
  LONGLONG runBytes = 0;           // bytes this run stored in the destination
  LONGLONG sourceBytes = 0;        // bytes of the source files copied
  BOOL clearArchiveBit = FALSE;    // job option: a copied source file loses its archive attribute
  CopyLoopHooks hooks;

  // ---- What the reader keeps for the writer
  std::map<int, std::vector<MyCString>> externalMedia;  // per part
  std::vector<MyCString> copyRunLines;
  MyCString dbSourcePath;          // "Source Path" of the part last read
  int lastFormatNumber = -1;

  // ---- Backup dates: list in ascending date order, date index to list position
  PointerArray backupDates;        // BackupDateRecord*, owned
  CSortedPtrMap dateIndex;
  TimeValue latestPrimaryBackup;
  BackupDateRecord* GetBackupDateRecord(const DateValue& date) const;

  // ---- Files: roots by index (a root node, or null for records kept flat), the run's list
  std::vector<MyCString> sourceRoots;
  std::vector<PathNodeRecord*> rootNodes;  // not owned; the scan's tree
  std::unique_ptr<BlockPool> ownPool;
  BlockPool* pool = nullptr;
  PointerArray files;              // FileRecord*, in list order
  PointerArray heapFiles;          // records made on the heap (no pool), deleted with this

  // ---- Messages
  StringArray formatErrors;             // "... Format error in Data Base File: ..."
  std::vector<MyCString> messages;      // the run's message list
  int changedFiles = 0;

  // ---- The database reader (Part file open on the reader before ReadDataBase)
  CInFile dbReader;
  MyCString dbFileName;

  void ReadDataBase(int partIndex, int mainPart, int judgeChanges);
  static BOOL NormalizePresenceHistory(MyCString& text);
  BOOL WriteDataBase(const MyCString& path, int part);
  // Writes `path` beside the old part and renames it over the old one: the old part stays when
  // anything fails (a full disk, a failed flush).
  BOOL ReplaceDataBasePart(const MyCString& path, int part);
  void CompactPresenceHistories();
  BOOL ConvertDateDirToArchived(const MyCString& destPath);

  // ---- Control file
  std::unique_ptr<COutFile> controlFile;
  MyCString controlFilePath;
  LONGLONG runLineOffset = -1;
  // When the control file's lines last went to the file (a run ended by force loses at most
  // the lines written since).
  std::chrono::steady_clock::time_point controlFileFlushed;
  LONGLONG backupDateLineOffset = -1;
  void WriteControlFile(const MyCString& databaseDir);
  void WriteControlFileLine(FileRecord* record);
  // The run's end: the run line gets the last ZIP part, the backup date line its final volume,
  // in place (same lengths). FALSE with the last error when the file could not be patched.
  BOOL PatchControlFile(int lastZip, DWORD volumeKB);
  static void StripOwnFileCopyName(const FileRecord& record, MyCString& path);
  // Overwrites the mark of the record's last control-file line with "E" (the verify found its
  // copy bad); the writer stays at the file's end. FALSE with the last error when that failed.
  BOOL MarkControlLineFailed(const FileRecord& record);

  // Records made by the reader for files no longer in the source, with room for `versionRoom`
  // versions.
  FileRecord* NewRecord(const MyCString& name, int rootIndex, LONGLONG size, int versionRoom = 1);

 protected:
  // Hooks the copy program fills in.
  virtual void ReportError(DWORD code, const MyCString& text, const MyCString& file, const MyCString& text2);
  virtual void JudgeChange(FileRecord* record, ULONGLONG size, VersionRecord* newest);
  virtual void AddVolumeCounters(DWORD primaryKilobytes, DWORD archiveKilobytes);

 public:
  // Clears bit 0x2 of the job's AppBusy: the destination holds nothing the database misses.
  virtual void ClearAppBusyBit();

 private:
  BOOL WriteFileLines(COutFile& out, int part);
  // Syncs the copies written in place (SyncWrittenFiles) before `path` is written; FALSE with
  // the copy-log line and report when that fails.
  BOOL SyncCopies(const MyCString& path);
  // The copy of `record` was stored: counts, the archive attribute, the oldest kept version
  // giving way, and the versions the new copy lets go.
  void AccountStoredCopy(FileRecord* record, const VersionRecord* stored);
  void GiveWayOldestKeptVersion(FileRecord* record, const VersionRecord* stored);
};

// A record for a date the database does not list yet, inserted in date order (the date index
// follows); the record of that date when there is one.
BackupDateRecord* InsertBackupDateRecord(CopyRunDatabase& db, const DateValue& date);
// TRUE when the date lies within one of the ranges of a presence history.
BOOL IsDateInPresenceHistory(const DateValue& date, const MyCString& text);
// Integer clamps of the writer.
inline void RaiseToAtLeast(int* value, int bound) { if (*value < bound) *value = bound; }
inline void LowerToAtMost(int* value, int bound) { if (*value > bound) *value = bound; }
// "yymmdd" or "yymmdd:hhmm".
TimeValue ParseDateStampText(const MyCString& text);
