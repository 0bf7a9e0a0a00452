#pragma once
// The deletion stage of a job's run: old backups deleted by the job's rules before the copy, the
// disk-full recovery's room made during it, and the end-of-run deletion after it. A retry
// prepares none. The deletion refers to the run's records; it goes before them.
#include <memory>

#include "pipeline/job_run_decisions.h"
#include "pipeline/run_history_clock.h"
#include "platform/afx/cstringlist.h"
#include "platform/errors/wintypes.h"

class DeletionProcessor;
class DeletionRules;
class DeletionRun;
class DestinationSpace;
class JobRunContext;

class JobRunDeletion {
 public:
  explicit JobRunDeletion(JobRunContext& run);
  ~JobRunDeletion();
  JobRunDeletion(const JobRunDeletion&) = delete;
  JobRunDeletion& operator=(const JobRunDeletion&) = delete;

  // The rules applied to the run's records; the destination's free space is `space`, the
  // database part read whole `partRead` (-1: none).
  void PrepareDeletion(DestinationSpace& space, int partRead);
  bool Prepared() const { return deletion_ != nullptr; }
  // The oldest part the deletion may rewrite (kNoPartToRewrite: none); after PrepareDeletion.
  int LowestPartToRewrite() const;
  // An older part could not be read: no older part is rewritten.
  void RewriteNoOlderPart();
  // The versions assigned to their dates and what the rules select before the copy deleted.
  void DeleteBeforeCopy();
  // The end-of-run deletion, from the job's lines waiting for its batch file; a forced retry of
  // the whole job that it could not finish is withdrawn.
  RetryRequest FinishDeletion();
  // The job's lines waiting for its batch file as the end-of-run deletion leaves them (queued
  // or moved into the batch file); the run makes them the job's.
  const CStringList& PendingMaintenance() const { return pendingMaintenance_; }
  DeletionRun& Run() { return *deletion_; }
  DeletionProcessor& Processor() { return *processor_; }

 private:
  // The days of the job's backups and runs, and the run's day, as the date rules count them.
  RunHistoryClock HistoryClock() const;
  // A date rule that kept what the clock alone would have deleted is said in the log.
  void SayDateRulesHeldBack() const;

  JobRunContext& run_;
  std::unique_ptr<DeletionRun> deletion_;
  std::unique_ptr<DeletionRules> rules_;
  std::unique_ptr<DeletionProcessor> processor_;
  CStringList pendingMaintenance_;
};
