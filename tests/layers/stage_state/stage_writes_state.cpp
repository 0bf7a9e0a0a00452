// A stage of a job's run sees the job's state through its context, read only: the run alone
// writes it. Built as is, this stage only reads; with STAGE_WRITES it writes the job's error
// through a name of its own, which the compiler refuses.
#include "copyrun/job_runner.h"
#include "pipeline/job_run_context.h"

class ReadingStage {
 public:
  explicit ReadingStage(JobRunContext& run) : run_(run) {}
  DWORD Check() {
#ifdef STAGE_WRITES
    auto& s = run_.state;
    s.lastError = 5;
#endif
    return run_.state.lastError;
  }

 private:
  JobRunContext& run_;
};

DWORD CheckStage(JobRunContext& run) { return ReadingStage(run).Check(); }
