#pragma once
// The copy program's job run: one backup job from its job record to its job values. Work
// checks the paths, marks the job busy, reads the job's backup database, scans the source,
// chooses the backup date and whether the run is a full backup, copies the new and changed
// files into "<destination>\yyyy-mm-dd", deletes old backups by the job's rules, writes the
// control file and the database part and puts copies of both beside the run's files, and
// writes LastCopyDate, LastCopyDoneDate, RunDuration and FullBackupNext back. The files that
// failed are copied again at once and in the retry passes (RetryWork); a run that broke off
// while copying is repaired from its control file; a job whose removable destination is gone
// waits for the drive.
//
// A ZIP job packs its files into numbered ZIP parts and puts the database copy and control file
// into part 000; an FTP destination is reached through the FTP layer (its database is kept in
// the job's local folder). A retry adds its files to the parts of the same date, numbered on
// from the last one stored, or to the same date directory on the server; it never adds the
// database sizes to the date's volume a second time.
#include "copyrun/job_runner.h"

class PipelineJobRunner : public JobRunner {
 public:
  void Work(CopyApplication& app, SourcePathRecord& job, JobRunState& state) override;
  void RetryWork(CopyApplication& app, SourcePathRecord& job, JobRunState& state) override;
  void CheckDeferredJob(CopyApplication& app, SourcePathRecord& job, JobRunState& state) override;
};

// The job run of the copy program.
JobRunner& CopyProgramJobRunner();
