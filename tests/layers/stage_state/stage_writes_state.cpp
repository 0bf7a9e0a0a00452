// A stage of a job's run sees the job's state through its context, read only: the run alone
// writes it. Built as is, this stage only reads; with STAGE_WRITES it writes the job's error
// through a name of its own, with STAGE_WRITES_APP through the program's list of the jobs'
// states, and the compiler refuses both. (A const_cast is refused by the layers check.)
#include "copyrun/copy_application.h"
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
#ifdef STAGE_WRITES_APP
    run_.app.JobState(0).lastError = 5;
#endif
    return run_.state.lastError + run_.app.JobState(0).lastError;
  }

 private:
  JobRunContext& run_;
};

DWORD CheckStage(JobRunContext& run) { return ReadingStage(run).Check(); }
