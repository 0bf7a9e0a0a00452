#pragma once
// The copy loop of one job run or retry pass: every file record the change judgement left "to
// copy" is stored under the backup date, as the same relative path below the date directory,
// with the CRC-32 of the bytes written. Each file's outcome becomes a version of the backup
// date and its control-file line (CopyRunDatabase::WriteControlFileLine).
//
// A file that fails is sorted by its error: gone for a moment (tried again a few times), gone
// for good (noted, no error), a single file's error (noted, queued for the retry pass when
// that helps, at most 200 per run), an unreachable path (queued), a full disk (the whole job
// again later, when the run allows it) or anything else (the job stops). A source that changes
// while it is copied is not recorded as stored: its copy is dropped and the file queued.
//
// A ZIP job with a ZIP output (CopyLoopRun::zip) adds its files to the output's parts, which
// settle them when a part is stored; when the output cannot start, the job goes on plainly,
// unless it protects its backups: then nothing is stored and the job stops. Plain copies are
// written in place and synced once before the database is written (FileSystem::SyncWritten).
//
// Runs on the worker thread; the pause and stop requests come from the display writer.
#include <deque>
#include <memory>
#include <vector>

#include "base/arrays.h"
#include "base/mycstring.h"
#include "pipeline/checked_file_copy.h"
#include "pipeline/records.h"
#include "pipeline/processed_file_display.h"
#include "fileio/source_state.h"
#include "platform/errors/findtypes.h"

class CopyApplication;
class CopyRunDatabase;
class LoopCopyWorkers;
struct WorkerCopyOutcome;
class ZipOutput;

// The loop's values of the job run: what the job run sets before, and what the loop leaves.
struct CopyLoopRun {
  // ---- Set by the job run
  MyCString dateDirectory;         // "<destination>\yyyy-mm-dd", no trailing backslash
  int relativeBase = 0;            // a record's name from here on is its path below the date directory
  bool verify = false;             // job option: the copies are read back
  bool readOnlyCopies = false;     // job option: the copies get the read-only attribute
  bool retrySwitch = false;        // files that fail go to the retry pass
  int retryPassesLeft = 0;
  bool diskFullRetry = false;      // a full disk asks for the whole job again later
  bool initialCrc = false;         // a new database records the files without copying them
  bool deleteFlag9 = false;        // DeleteFlags bit 9: deletions keep a free-space reserve
  LONGLONG freeSpaceReserve = 0;   // the job's; set by the loop when 0 and bit 9 is set
  MyCString destPath;              // the job's destination, for its free space
  bool zipPartsInTemp = false;     // ZIP parts are built in the temporary folder
  int singleReadErrors = 200;      // the budget of single-file errors; 200 per job run and pass
  ZipOutput* zip = nullptr;        // a ZIP job's output (not owned); null: plain copies
  int copyThreads = 8;             // threads that make plain local copies beside the loop; 0: none

  // ---- Left by the loop
  bool jobBrokenOff = false;
  DWORD retryAsked = 0;            // RetryState bits: files queued for the retry, the whole job again
  bool tooManyErrors = false;      // the budget of single-file errors ran out

  bool verifySkip = false;         // a drive error: the verify is not worth doing
  bool zipFailed = false;
  std::vector<MyCString> pendingCopyTexts;  // moved into the message list by the job run
  // The copy that found the destination full (the loop ended there); empty source: none.
  struct FullDestination {
    MyCString source, target;
    int location = 0;
  } fullDestination;
  // ---- Left by the verify
  PointerArray retryPassFiles;     // RetryEntry*, owned: copies the verify found bad
  int verifiedFiles = 0;
  int verifyErrors = 0;
  double progressScale = 1.0;      // the factors applied to the byte counts

  CopyLoopRun() = default;
  ~CopyLoopRun();
  CopyLoopRun(const CopyLoopRun&) = delete;
  CopyLoopRun& operator=(const CopyLoopRun&) = delete;

  bool RetryPossible() const { return retrySwitch && retryPassesLeft > 0; }
};

// The length of the source path without its final backslash, or of the folder of a single
// file: a record's name from there on is its path below the date directory (`relativeBase`).
int RelativePathBase(const MyCString& sourcePath, bool singleFile);

// The total bytes of the loop's work: 20 (ZIP) or 100 bytes per record plus the bytes to copy,
// × 1.05, and × 1.32 more when the copies are verified.
LONGLONG CopyBytesToProcess(int records, LONGLONG bytesToCopy, bool zipJob, bool verify);
// The free-space reserve of a job without one: a ten-thousandth of the free bytes, at least
// 1 MiB and a hundredth of the work, at most 50 MiB.
LONGLONG FreeSpaceReserveFor(LONGLONG freeBytes, LONGLONG bytesToProcess);

// A found file of a run that only registers the files: a reference version of its present
// state under `backupDate`, unless a stored or reference version that new is there already.
void AddInitialCrcVersion(FileRecord* record, const DateValue& backupDate);

class CopyLoop {
 public:
  // `retryList`: where the records queued for the retry go (RetryEntry*, the holder's).
  CopyLoop(CopyApplication& app, CopyRunDatabase& db, PointerArray& retryList, DestinationSpace& space,
           CopyLoopRun& run);
  ~CopyLoop();
  CopyLoop(const CopyLoop&) = delete;
  CopyLoop& operator=(const CopyLoop&) = delete;

  // Stores the records to copy; `*errorCode` (0 on entry) is the code that stopped the job.
  void CopyFiles(int* errorCode);

  // The plain copy of one file with its CRC (the default copy of the run's events, and the copy
  // the disk-full recovery wraps); the run's bytes processed grow by what it wrote.
  BOOL CopyChecked(const MyCString& source, const MyCString& target);
  // A staged ZIP part into the destination through the same free-space check, as it is: no
  // CRC, never made read-only.
  BOOL CopyPartChecked(const MyCString& source, const MyCString& target);
  CheckedFileCopy& Copier() { return copier_; }

 private:
  // The checked copy with the run's buffer; the run's bytes processed grow by what it wrote.
  BOOL CopyThroughChecker(const MyCString& source, const MyCString& target, BOOL readOnly);
  enum class Next { Go, EndLoop, StopJob };

  void Start();
  void End(int* errorCode);
  Next CopyRecord(FileRecord* record, int* errorCode);
  BOOL CopyOnce(FileRecord* record, SourceState* stored);
  void Stored(FileRecord* record, const SourceState& state);
  Next Failed(FileRecord* record, DWORD error, int* errorCode);
  // The file as the scan found it is gone (deleted, or a link now): a copy-log line, no error;
  // the record keeps a failed version of the date.
  Next SkipScannedFile(FileRecord* record, const char* why);
  Next RetryNotFound(FileRecord* record, int* errorCode);
  Next SingleFileError(FileRecord* record, int* errorCode);
  Next StopJob(int code);
  // The record into the job's retry list; the loop asks for the retry of the files it queued.
  void Queue(FileRecord* record);
  Next Record(FileRecord* record);
  void DropChangedCopy(FileRecord* record);
  bool WaitWhilePausedThenStop();
  void Stage(int code);
  bool StartZip(int* errorCode);
  Next QueueRestAfterZipFailure(int from);
  // ---- Copies made beside the loop (copy_loop_workers.cpp)
  void StartWorkers();
  // Hands the next records to copy from `from` on out, when few are out.
  void HandOutAhead(int from);
  // The copy a worker made of the record in hand (under its name): FALSE when no worker had it
  // or it came back undone, and the loop makes the copy itself.
  bool TakeWorkerCopy(SourceState* stored);
  // Copies not taken back are deleted: their files are copied again by the next run.
  void EndWorkers();
  // A worker's copy that is not kept: its file (when `target` names it) and its counted bytes go.
  void DropOutcome(const WorkerCopyOutcome& outcome, const MyCString& target);

  CopyApplication& app_;
  CopyRunDatabase& db_;
  PointerArray& retryList_;
  CopyLoopRun& run_;
  CheckedFileCopy copier_;
  DestinationSpace& space_;
  std::unique_ptr<BYTE[]> buffer_;
  DWORD lastCrc_ = 0;
  // Per file.
  MyCString source_;
  MyCString target_;
  bool subtracted_ = false;        // the replaced target's size left the run's bytes
  bool targetExisted_ = false;     // a copy of this backup date is being replaced
  bool changedDuringCopy_ = false;
  // Per loop.
  int notFoundRetries_ = 0;
  bool destinationLost_ = false;
  bool zipStarted_ = false;        // the ZIP output opened its first part in this loop
  bool zipping_ = false;           // records go into ZIP parts
  int current_ = 0;                // list index of the record in hand
  ProcessedFileDisplay shown_;
  // Copies out with the workers, in the order they were handed out.
  struct HandedOut {
    int record = 0;
    MyCString target;              // the name the worker gives it
    LONGLONG room = 0;             // the room it was given on the destination
  };
  std::unique_ptr<LoopCopyWorkers> workers_;
  std::deque<HandedOut> handedOut_;
  int handNext_ = 0;               // the first record not looked at for the workers
  LONGLONG handedRoom_ = 0;
  MyCString madeFolder_;           // the last target folder known to be there
};
