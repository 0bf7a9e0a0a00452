#pragma once
// The finish stage of a job's run: the full-backup schedules brought up to date after the copy,
// the disk error told, and the job's values and totals written back (LastCopyDate,
// LastCopyDoneDate, FullBackupNext, the learnt RunDuration), with the job's thinning lines queued
// once per program run. It reads the judgement's FullBackupNext and the database stage's start
// time.
#include "base/mycstring.h"

class CopyApplication;
class CopyRunDatabase;
class CStringList;
class JobRunContext;
class JobRunDatabase;
class JobRunEvents;
class JobRunJudgement;
class JobRunState;
class SourcePathRecord;

class JobRunFinish {
 public:
  JobRunFinish(JobRunContext& run, JobRunEvents& events, JobRunJudgement& judgement, JobRunDatabase& database);
  JobRunFinish(const JobRunFinish&) = delete;
  JobRunFinish& operator=(const JobRunFinish&) = delete;

  // The full-backup schedules after a copy that was not stopped.
  void UpdateSchedules();
  void ReportDiskError();
  // After the verify: the job's values, the report's totals, the job state's counts and the
  // learnt run duration.
  void Finish();
  // The job's "-DelMult" lines not yet queued in this program run go into `pending` (null: only
  // noted as queued).
  void QueueThinning(CStringList* pending);

 private:
  void WriteJobValues();
  void LearnRunDuration();

  JobRunContext& run_;
  CopyApplication& app_;
  SourcePathRecord& job_;
  JobRunState& state_;
  CopyRunDatabase& db_;
  JobRunEvents& events_;
  JobRunJudgement& judgement_;
  JobRunDatabase& database_;
};
