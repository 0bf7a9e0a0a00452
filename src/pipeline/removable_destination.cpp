/*
 * Settles whether a job's copy error means a lost drive, and if so swaps the job's failure traces
 * for a redo entry. The loss is latched in the job's values first; until it is set, the run's
 * result stays untouched.
 */
#include "pipeline/removable_destination.h"

#include "copyrun/copy_application.h"
#include "copyrun/copy_log.h"
#include "copyrun/copy_messages.h"
#include "copyrun/deferred_jobs.h"
#include "pipeline/run_messages.h"

namespace {

constexpr int kLostWaitMs = 2000;
constexpr DWORD kDriveNotReady = 98;
constexpr UINT kErrorCopyingText = 1359;  // "Error copying >%s<\r\nto >%s<"

bool StartsWith(const MyCString& text, const MyCString& prefix) {
  // An empty prefix matches nothing, so an empty lead from CopyErrorLead cannot clear an unrelated
  // result text.
  return !prefix.IsEmpty() && text.str().compare(0, prefix.str().size(), prefix.str()) == 0;
}

// The text of the copy error up to its first file name ("Error copying").
MyCString CopyErrorLead() {
  MyCString text = LoadStr(kErrorCopyingText);
  const int p = text.Find('%');
  // With '%' at 15, Left(13) also drops the blank and the '>' before it; without a '%' the lead is
  // empty.
  return p > 1 ? text.Left(p - 2) : MyCString();
}

}  // namespace

std::optional<TimeValue> CheckRemovableDestination(CopyApplication& app, const RemovableCheck& check) {
  JobRunValues& job = app.Job();
  // Error 0 skips the drive check, but a loss latched earlier still leads through the steps below.
  if (check.error != 0 && !job.destinationLost) job.destinationLost = app.IsDestinationLost(check.error, kLostWaitMs) != FALSE;
  if (!job.destinationLost) return std::nullopt;
  RunResult& result = app.Result();
  RemoveCopyMessagesOfJob(result.failedFiles, check.jobNumber);
  RemoveCopyMessagesOfJob(result.verifyFailed, check.jobNumber);
  if (StartsWith(result.resultText, CopyErrorLead())) result.resultText.Empty();
  if (StartsWith(result.errorMessage, "Copying File: ")) result.errorMessage.Empty();
  if (check.pendingCopyTexts) check.pendingCopyTexts->clear();
  if (result.firstError == 0 || IsDriveLostError(result.firstError)) result.firstError = kDriveNotReady;
  if (check.messages)
    AddFtpServerMessage(*check.messages, MyCString(kLogContinuation) + "Removable Drive not ready. Redo it at next plugin",
                        false);
  const TimeValue jobTime = check.jobTime.GetTime() != 0 ? check.jobTime : TimeValue(GetCurrentDateTime());
  RegisterRedo(app, check.jobNumber, DateValue(jobTime));
  return jobTime;
}
