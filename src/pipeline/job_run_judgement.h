#pragma once
// The judgement stage of a job's run: the change judgement of the files found while the database
// part is read (old versions inside ZIP parts read through the job's passwords), then the backup
// date and whether the run is a full backup, with the CRC comparisons the judgement left pending
// when it is not, returned as the run's DateChoice.
#include <memory>

#include "pipeline/change_judgement.h"
#include "pipeline/job_run_decisions.h"

class JobRunContext;
class JobRunEvents;

class JobRunJudgement {
 public:
  JobRunJudgement(JobRunContext& run, JobRunEvents& events);
  ~JobRunJudgement();
  JobRunJudgement(const JobRunJudgement&) = delete;
  JobRunJudgement& operator=(const JobRunJudgement&) = delete;

  // The files read from the database part from now on are judged against the scan.
  void StartJudging();
  void StopJudging();
  // `placed`: the part the run read.
  DateChoice ChooseDateAndFullBackup(const PlacedDatabase& placed);

 private:
  // How the change judgement reads old versions inside the job's ZIP parts.
  ChangeJudgement::ZipAccess OldVersionZipAccess();

  JobRunContext& run_;
  JobRunEvents& events_;
  std::unique_ptr<ChangeJudgement> judgement_;
};
