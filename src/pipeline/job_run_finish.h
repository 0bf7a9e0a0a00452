#pragma once
// The finish stage of a job's run: the full-backup schedules brought up to date after the copy,
// the disk error told, and the job's values and totals written back (LastCopyDate,
// LastCopyDoneDate, FullBackupNext, the learnt RunDuration), with the job's thinning lines queued
// once per program run. It reads what the stages before it decided: the database's part, the
// judgement's choice, what the copies left.
#include <vector>

#include "base/mycstring.h"
#include "pipeline/job_run_decisions.h"
#include "platform/errors/wintypes.h"

class CStringList;
class JobRunContext;

class JobRunFinish {
 public:
  explicit JobRunFinish(JobRunContext& run);
  JobRunFinish(const JobRunFinish&) = delete;
  JobRunFinish& operator=(const JobRunFinish&) = delete;

  // The full-backup schedules after a copy that was not stopped; the job's FullBackupNext as
  // they leave it.
  int UpdateSchedules(const DateChoice& choice, const CopyOutcome& outcome);
  // The run's error (`error`, 0: none) into its log.
  void ReportDiskError(int error);
  // What the finish reads of the run.
  struct Inputs {
    const PlacedDatabase& placed;
    const DateChoice& choice;
    const CopyOutcome& outcome;
    const MyCString& dateDir;  // removed again when nothing was copied into it
    DWORD startTick;           // when the run marked the job busy
  };
  // After the verify: the job's values in its key and the learnt run duration; the job state's
  // dates and counts, this Work's counts (the run writes the report's totals with them) and the
  // run's weight done it returns.
  FinishedWork Finish(const Inputs& in);
  // Of the job's "-DelMult" lines `thinning`, those not yet queued in this program run, each
  // once.
  std::vector<MyCString> ThinningNotQueued(const CStringList& thinning) const;

 private:
  void WriteJobValues(const Inputs& in, FinishedWork& finished);
  void LearnRunDuration(const Inputs& in, FinishedWork& finished);

  JobRunContext& run_;
};

// A destination on a CD/DVD drive: the notice for the user and the copy-log line naming the
// drive. FALSE for any other destination (empty, "-", UNC, FTP or another drive type).
bool CdDvdDestinationHint(const MyCString& destination, MyCString* notice, MyCString* logLine);
