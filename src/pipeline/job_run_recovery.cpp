// What a job's copies leave behind: a removable destination that went away during the copy,
// and copies the verify found bad.
#include "copyrun/copy_application.h"
#include "pipeline/crash_recovery.h"
#include "pipeline/copy_run_database.h"
#include "pipeline/job_run_context.h"
#include "pipeline/job_run_copy.h"
#include "pipeline/removable_destination.h"
#include "pipeline/retry_queue.h"
#include "settings/job_configuration.h"
#include "settings/source_path_record.h"

// Turns failed copies into work for later: a removable destination check that yields a time leaves
// it in redoTime_ and answers true, while files the verify found bad are queued for retry or
// dropped.
bool JobRunCopy::CheckRemovable(int error) {
  RemovableCheck check;
  check.error = static_cast<DWORD>(error);
  check.jobNumber = run_.job.JobNumber;
  check.pendingCopyTexts = &loopRun_.pendingCopyTexts;
  check.messages = &run_.app.Messages();
  check.jobTime = run_.state.jobTime;
  redoTime_ = CheckRemovableDestination(run_.app, check);
  return redoTime_.has_value();
}

DWORD JobRunCopy::KeepVerifyFailures() {
  PointerArray& bad = loopRun_.retryPassFiles;
  const bool keep = !run_.app.Flags().RunStopped() && JobConfig().GetGenFlagOption(4) != FALSE;
  for (int i = 0; i < bad.GetCount(); ++i) {
    auto* entry = static_cast<RetryEntry*>(bad.GetAt(i));
    if (keep) {
      // Ownership moves to the queue with the pointer, so the entry must not be deleted here.
      retryQueued_.Add(entry);
    } else {
      delete entry;
    }
  }
  // Must be read before RemoveAll empties the list: three bad files give kRetryFiles, but 0 once
  // the run is stopped.
  const DWORD asked = keep && bad.GetCount() > 0 ? DWORD{kRetryFiles} : 0;
  bad.RemoveAll();
  return asked;
}
