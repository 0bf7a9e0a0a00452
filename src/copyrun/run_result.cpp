/*
 * Puts the record that the jobs share back to its start values, fully for a run or in part for a
 * retry pass; both ways delete the owned failed-file entries through ClearFailedFiles.
 */
#include "copyrun/run_result.h"

#include "copyrun/copy_messages.h"

void RunResult::ResetForRun() {
  firstError = 0;
  firstErrorDetail = 0;
  firstErrorText.Empty();
  secondError = 0;
  verifyError = 0;
  statusBits = 0;
  errorFlag = false;
  errorMessage.Empty();
  errorText.Empty();
  resultText.Empty();
  ClearFailedFiles();
  unavailableSources.clear();
  notices.clear();
  filesCopiedThisRun = false;
  registrationOnly = true;
  databaseWritten = false;
  verifyStop = retryStop = retryAbandoned = newerInstance = userBreak = false;
  newestSaved = MinimumTime;
  retryPass = false;
  jobsOfRun = jobsDone = 0;
}

// The notices, the copied and database marks and the job counters carry over from the earlier
// pass.
void RunResult::ResetErrorsForRetryPass() {
  errorFlag = false;
  firstError = 0;
  firstErrorText.Empty();
  verifyError = 0;
  ClearFailedFiles();
}

void RunResult::ClearFailedFiles() {
  DeleteAllItems(failedFiles);
  DeleteAllItems(verifyFailed);
}
