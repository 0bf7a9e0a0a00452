#pragma once
// The source scan of one job's run: walks the source path once and builds the run's picture of
// it, a tree of directory nodes whose sorted file lists hold one record per file found, and the
// run's flat file list of the same records in the order they were found. It applies the job's
// exclusion and forcing rules, marks each file found (FR_FOUND) and, outside initial-CRC mode,
// as a copy candidate (FR_TO_COPY; the change judgement clears that again), computes the CRC of
// every file in initial-CRC mode and asks about files too large for a ZIP archive. An
// unreachable source root becomes the job's error code, broken-off flag and retry request in
// the scan's outcome. A subdirectory that cannot be read is an error of the run, listed in the
// outcome: the files the database holds below it keep their state. Symbolic links, FIFOs and
// sockets are neither followed nor taken; the outcome counts them. A folder below the root that
// holds backups of this system is not entered; the outcome counts those too.
//
// The scan runs on the worker thread and reads the run's stop and pause requests between
// entries; it owns nothing it creates: records go to the run's database object, nodes into
// the tree below the root it is given.
#include <deque>
#include <memory>
#include <vector>

#include "base/mycstring.h"
#include "fileio/file_system.h"
#include "fileio/listing_ahead.h"
#include "pipeline/records.h"
#include "platform/errors/wintypes.h"

class CopyApplication;
class CopyRunDatabase;
class SourcePathRecord;

// The job's rules split as the scan uses them: an Exclude or Force entry ending in "\*" names a
// directory (kept without those two characters), any other entry is a file pattern.
struct ScanRules {
  std::vector<MyCString> excludePatterns;
  std::vector<MyCString> excludeDirectories;
  std::vector<MyCString> forcePatterns;
  std::vector<MyCString> forceDirectories;

  static ScanRules FromLists(const std::vector<MyCString>& exclude, const std::vector<MyCString>& force);
  static ScanRules FromJob(const SourcePathRecord& job);
};

// What the job run tells the scan.
struct ScanOptions {
  bool includeSubdirectories = true;     // job Flags bit 9 clear
  bool zipJob = false;                   // job Flags bit 11
  bool missingSourceIsTemporary = true;  // job Flags bit 19 clear
  bool initialCrc = false;               // a new database: every file's CRC is computed now
  bool archiveBits = false;              // the archive attribute is read (FR_ARCHIVE_BIT): the
                                         // change judgement's archive-bit test needs it
  bool retrySwitch = false;              // retries of unreachable paths are on
  int retryPassesLeft = 0;
  DWORD runLogFlags = 0;                 // bit 0x8: no "found after retries" notices
  // Folders never scanned, with everything below them: the program's temporary folder, the
  // job's destination and its local database folder (a destination inside the source would
  // otherwise store the earlier backups again on every run).
  std::vector<MyCString> skippedFolders;
  // Files never taken, each with the files beside it whose names begin with its name (a
  // store's -wal and -shm): the programs' own files that change while a run reads.
  std::vector<MyCString> skippedFiles;
  int retryWaitMs = 2000;                // between listing attempts of the root
};

// What the scan leaves for the job run.
struct ScanOutcome {
  bool singleFileSource = false;         // the source path names one file
  bool jobBrokenOff = false;
  int retryState = 0;                    // 0x2: redo the whole job in a retry pass
  int errorHelpTopic = 0;
  int newRecords = 0;
  int filesToCopy = 0;
  std::vector<MyCString> unavailableSourcePaths;
  // Folders below the root that could not be listed (path with a trailing backslash, error).
  struct UnreadableFolder {
    MyCString path;
    DWORD error = 0;
  };
  std::vector<UnreadableFolder> unreadableFolders;
  // Links, FIFOs and sockets left out, and the first few of their paths.
  int leftOutEntries = 0;
  std::vector<MyCString> leftOutExamples;
  // Folders below the root left out because they hold backups of this system (catalog's
  // HoldsBackups), and the first few of their paths.
  int backupFolders = 0;
  std::vector<MyCString> backupFolderExamples;
};

class SourceScan {
 public:
  SourceScan(CopyApplication& app, CopyRunDatabase& db, const ScanRules& rules, const ScanOptions& options);

  // Scans one directory (with or without a trailing backslash) into `node`, recursively. 1 when
  // a file was taken here or below, else 0. `errorCode` is written only as the failure table of
  // the root says.
  int ScanSourcePath(MyCString path, PathNodeRecord* node, int* errorCode, bool excluded, bool forced);
  // Enters an existing record below `node` by its path relative to the node, making the
  // directory nodes that are missing (the retry pass).
  void InsertIntoTree(PathNodeRecord* node, const MyCString& relativePath, FileRecord* record);

  const ScanOutcome& Outcome() const { return outcome_; }

 private:
  bool MatchesAny(const std::vector<MyCString>& patterns, const MyCString& text) const;
  // Whether the rules take the file `name` of the folder `path` (which ends in a backslash).
  bool TakesFile(const MyCString& path, const MyCString& name, bool excluded, bool forced) const;
  bool IsSkippedFolder(const MyCString& path) const;
  bool IsSkippedFile(const MyCString& path, const MyCString& name) const;
  // A file the rules take: its whole name as its record holds it, and the mark of the job's own
  // control file or database part.
  struct FoundFile {
    const FileStatus* entry;
    MyCString name;
    int ownFlag;
  };
  FoundFile NameFoundFile(const MyCString& path, const PathNodeRecord* node, const FileStatus& entry) const;
  // The file's record found or made, and given what the listing says. `sideBySide`: the folder's
  // records are made one after the other in name order (a name equal to the `last` one's is
  // that record), and the node takes their run at the end; else the file is looked for in the
  // node, and a new record goes into the node's list.
  FileRecord* TakeFile(const FoundFile& found, PathNodeRecord* node, bool sideBySide, FileRecord* last);
  // Tells the listing ahead which subfolders of `path` the walk lists next, in its order.
  void ExpectSubfolders(const MyCString& path, const std::vector<FileStatus>& entries, bool excluded, bool forced);
  void ComputeInitialCrc(FileRecord* record);
  void ReportRootFailure(const MyCString& path, DWORD code, int* errorCode);
  void ReportUnreadableFolder(const MyCString& path, DWORD code);
  void NoteLeftOut(const MyCString& fullName);
  void NoteBackupFolder(const MyCString& path);
  bool WaitWhilePaused() const;  // FALSE when a stop ends the wait
  void Stage(int code) const;

  CopyApplication& app_;
  CopyRunDatabase& db_;
  ScanRules rules_;
  ScanOptions options_;
  ScanOutcome outcome_;
  std::vector<BYTE> crcBuffer_;
  // The listing of each folder level being walked, kept from folder to folder of a level: a
  // list of its own per folder grew in steps and was given back at each folder's end. Let go
  // when the walk is done.
  std::deque<std::vector<FileStatus>> listings_;
  std::vector<FoundFile> found_;  // the files of the folder being entered, kept from folder to folder
  size_t depth_ = 0;
  std::unique_ptr<ListingAhead> ahead_;  // while the walk is on
};
