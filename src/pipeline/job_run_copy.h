#pragma once
// The copy stage of a job's run: the date directory and the control file prepared, the new and
// changed files copied (plainly or into ZIP parts, with the disk-full recovery of the deletion
// stage while old backups may still make room), what the copies leave for the run's result (a
// full destination, a vanished removable drive, files not stored), and the verify of the copies
// with the bad ones queued for a retry. The destination's space, the copy loop's and the ZIP
// output's values are its own.
//
// Its methods: job_run_copy.cpp, job_run_zip.cpp (MakeDateDirectory, PrepareZipOutput,
// AfterZipOutput) and job_run_recovery.cpp (CheckRemovable, KeepVerifyFailures).
#include <memory>

#include "base/date_time.h"
#include "pipeline/checked_file_copy.h"
#include "pipeline/copy_loop.h"
#include "pipeline/zip_output.h"

class CopyApplication;
class CopyRunDatabase;
class DatabaseToDestination;
class JobRunContext;
class JobRunDeletion;
class JobRunEvents;
class JobRunState;
class SourcePathRecord;
struct RunSettings;

class JobRunCopy {
 public:
  // `deletion`: the deletion stage, whose disk-full recovery runs while the files are copied
  // when it was prepared.
  JobRunCopy(JobRunContext& run, JobRunEvents& events, JobRunDeletion& deletion);
  ~JobRunCopy();
  JobRunCopy(const JobRunCopy&) = delete;
  JobRunCopy& operator=(const JobRunCopy&) = delete;

  // The date directory of the backup date, the control file opened and the destination's space;
  // `busyAtStart`: the job's busy bits as the run found them. FALSE (logged, the job's error
  // set) when there are files to copy and the date directory cannot be made: nothing has been
  // written then, and nothing may be.
  bool PrepareDateDirectory(int busyAtStart);
  // The same for a retry into the date directory of `backupDate`.
  bool PrepareRetryDateDirectory(const DateValue& backupDate);
  void CopyFiles();
  // A removable destination still there, the copy texts into the run's messages, a full
  // destination ending the job's retries.
  void AfterCopyLoop();
  // A copy that found the destination full, or an error that broke the job off, and no
  // whole-job pass to follow: the files not stored count for the run's result (a full
  // destination ends the job with error 112).
  void NoteFilesNotStored();
  // The verify of the copies; a bad one puts the database and control file into the destination
  // again through `toDestination`.
  void VerifyCopies(DatabaseToDestination& toDestination);
  // The disk-full recovery deleted old backups.
  bool DiskFullDeleted() const { return diskFullDeleted_; }
  DestinationSpace& Space() { return space_; }
  const CopyLoopRun& LoopRun() const { return loopRun_; }
  const ZipOutputRun& ZipRun() const { return zipRun_; }

 private:
  // A vanished removable destination takes the job out of this program run.
  void CheckRemovable();
  // Copies the verify found bad join the retry list.
  void KeepVerifyFailures();
  // The files still to copy go back into the retry list (an FTP server that could not be reached).
  void RequeueFilesToCopy();
  bool MakeDateDirectory();
  // The date directory there before anything goes into the destination; FALSE ends the job.
  bool DateDirectoryMade();
  void PrepareZipOutput();
  void AfterZipOutput();

  JobRunContext& run_;
  CopyApplication& app_;
  SourcePathRecord& job_;
  JobRunState& state_;
  CopyRunDatabase& db_;
  JobRunEvents& events_;
  JobRunDeletion& deletion_;
  DestinationSpace space_;
  CopyLoopRun loopRun_;
  bool diskFullGaveUp_ = false;
  bool diskFullDeleted_ = false;   // the disk-full recovery deleted old backups
  ZipOutputRun zipRun_;
  std::unique_ptr<ZipOutput> zip_;
};
