/*
 * Frees the entries of a job's retry list and supplies a JobRunner whose three calls share one
 * failure routine, which leaves error 120 in the job's state and a copy-log line naming its source
 * path.
 */
#include "copyrun/job_runner.h"

#include "copyrun/copy_application.h"
#include "settings/source_path_record.h"

void JobRunState::ClearRetryList() {
  for (int i = retryList.GetCount() - 1; i >= 0; --i) delete static_cast<CObject*>(retryList.GetAt(i));
  // RemoveAll drops the dangling pointers, so a second call, such as the destructor's, deletes
  // nothing twice.
  retryList.RemoveAll();
}

namespace {

constexpr DWORD kNotBuilt = 120;  // ERROR_CALL_NOT_IMPLEMENTED

class Unbuilt : public JobRunner {
 public:
  void Work(CopyApplication& app, SourcePathRecord& job, JobRunState& state) override { Fail(app, job, state); }
  void RetryWork(CopyApplication& app, SourcePathRecord& job, JobRunState& state) override { Fail(app, job, state); }
  void CheckDeferredJob(CopyApplication& app, SourcePathRecord& job, JobRunState& state) override {
    Fail(app, job, state);
  }

 private:
  static void Fail(CopyApplication& app, SourcePathRecord& job, JobRunState& state) {
    // With no retry bit set, the state asks for no further attempt.
    state.retryState = 0;
    state.lastError = kNotBuilt;
    app.WriteErrorLog("*** The job run is not part of this build: >" + job.SourcePath + "< was not copied");
  }
};

}  // namespace

JobRunner& UnbuiltJobRunner() {
  static Unbuilt runner;
  return runner;
}
