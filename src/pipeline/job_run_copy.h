#pragma once
// The copy stage of a job's run: the date directory and the control file prepared, the new and
// changed files copied (plainly or into ZIP parts, with the disk-full recovery of the deletion
// stage while old backups may still make room), what the copies leave for the run's result (a
// full destination, a vanished removable drive, files not stored), and the verify of the copies
// with the bad ones queued for a retry. The date directory, the destination's space, the copy
// loop's and the ZIP output's values are its own; what the copies leave for the run it returns
// (CopyOutcome).
//
// Its methods: job_run_copy.cpp, job_run_zip.cpp (MakeDateDirectory, PrepareZipOutput,
// AfterZipOutput) and job_run_recovery.cpp (CheckRemovable, KeepVerifyFailures).
#include <memory>
#include <optional>

#include "base/date_time.h"
#include "pipeline/checked_file_copy.h"
#include "pipeline/copy_loop.h"
#include "pipeline/job_run_decisions.h"
#include "pipeline/zip_output.h"

class JobRunContext;
class JobRunDeletion;
class JobRunEvents;

class JobRunCopy {
 public:
  // `events`: where the disk-full recovery of a deletion is connected while the files are copied.
  JobRunCopy(JobRunContext& run, JobRunEvents& events);
  ~JobRunCopy();
  JobRunCopy(const JobRunCopy&) = delete;
  JobRunCopy& operator=(const JobRunCopy&) = delete;

  // The date directory of the backup date, the control file opened in the database folder and
  // the destination's space; `busyAtStart`: the job's busy bits as the run found them. 0 when
  // the copies may begin; else the error (logged; the run makes it the job's) of a date directory
  // that could not be made for the files to copy: nothing has been written then, and nothing
  // may be.
  int PrepareDateDirectory(int busyAtStart, const PlacedDatabase& placed, const DateChoice& choice);
  // The same for a retry into the date directory of `backupDate`; a date directory that could
  // not be made on a server puts the files back into the retry list and asks for their retry.
  CopyOutcome PrepareRetryDateDirectory(const DateValue& backupDate, const PlacedDatabase& placed);
  // "<destination>\yyyy-mm-dd" of the backup date, once prepared.
  const MyCString& DateDirectory() const { return dateDir_; }
  // The date directory the last try could not make (empty when it was made).
  const MyCString& FolderNotMade() const { return folderNotMade_; }
  // `deletion`: the deletion stage, whose disk-full recovery runs while the files are copied when
  // it was prepared (null: none, as for a retry). The outcome asks for the retry of the files
  // the copies queued and for the whole job again after a full destination.
  CopyOutcome CopyFiles(const PlacedDatabase& placed, const DateChoice& choice, JobRunDeletion* deletion);
  // A removable destination still there, and the copy texts into the run's messages. A
  // destination found gone withdraws every retry of the job in this program run.
  RetryRequest AfterCopyLoop(int error);
  // A copy that found the destination full, or an error that broke the job off, and no
  // whole-job pass to follow: the files not stored count for the run's result (a full
  // destination counts none of the retry list: the run gives up its retries). With the run's
  // error after it (a full destination ends the job with error 112).
  FilesNotStored NoteFilesNotStored(const CopyOutcome& outcome);
  // The verify of the copies; TRUE when it found bad ones, whose "E" lines the database and the
  // control file in the destination must get again.
  bool VerifyCopies();
  // Copies the verify found bad join the files queued for the retry; the RetryState bits that
  // asks for.
  DWORD KeepVerifyFailures();
  // The files the stage queued for the retry (the copies, the verify, a date directory a server
  // did not make) go to the end of `retryList`, the job's, which the run alone holds.
  void MoveQueuedRetriesTo(PointerArray& retryList);
  // A removable destination found gone entered the job into the redo rule under this time
  // (the job's own, or now when it had none yet).
  const std::optional<TimeValue>& RedoTime() const { return redoTime_; }
  // The disk-full recovery deleted old backups.
  bool DiskFullDeleted() const { return diskFullDeleted_; }
  DestinationSpace& Space() { return space_; }
  const CopyLoopRun& LoopRun() const { return loopRun_; }
  const ZipOutputRun& ZipRun() const { return zipRun_; }

 private:
  // A vanished removable destination takes the job out of this program run: TRUE.
  bool CheckRemovable(int error);
  // The files still to copy are queued for the retry again (an FTP server that could not be
  // reached); the RetryState bits that asks for.
  DWORD RequeueFilesToCopy();
  bool MakeDateDirectory();
  // The date directory there before anything goes into the destination; else the error that
  // ends the job, with the retry it asks for.
  CopyOutcome DateDirectoryMade();
  void PrepareZipOutput();
  void AfterZipOutput();

  JobRunContext& run_;
  JobRunEvents& events_;
  MyCString dateDir_;
  MyCString folderNotMade_;
  DestinationSpace space_;
  CopyLoopRun loopRun_;
  bool diskFullGaveUp_ = false;
  bool diskFullDeleted_ = false;   // the disk-full recovery deleted old backups
  ZipOutputRun zipRun_;
  std::unique_ptr<ZipOutput> zip_;
  PointerArray retryQueued_;  // RetryEntry*, owned until the run moves them to the job's list
  std::optional<TimeValue> redoTime_;
};
