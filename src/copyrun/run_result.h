#pragma once
// What the jobs of a run leave for its finish: the first errors, the failed files, the texts
// for the user, and how the run ended. The worker fills it while the run goes on; the finish
// reads it on the main thread after the worker cleared the run-active flag.
#include <vector>

#include "base/arrays.h"
#include "base/date_time.h"
#include "base/mycstring.h"

class RunResult {
 public:
  RunResult() = default;
  ~RunResult() { ClearFailedFiles(); }
  RunResult(const RunResult&) = delete;
  RunResult& operator=(const RunResult&) = delete;

  // The state at run start: no errors, no texts, registration only until a job copies.
  void ResetForRun();
  // Before the first job of a retry pass: the error flag, the first and the verify error and
  // the two failed-files lists start anew.
  void ResetErrorsForRetryPass();
  // Deletes the entries of both failed-files lists (CopyMessage*).
  void ClearFailedFiles();

  DWORD firstError = 0;
  int firstErrorDetail = 0;
  MyCString firstErrorText;      // the closing message's words for firstError; empty: its code's text
  DWORD secondError = 0;
  DWORD verifyError = 0;
  int statusBits = 0;
  bool errorFlag = false;        // an error ended a job
  MyCString errorMessage;        // a message for the user from the job run
  MyCString errorText;           // goes to the message list at the finish
  MyCString resultText;          // collected for the user
  PointerArray failedFiles;      // CopyMessage*, owned: files that failed
  PointerArray verifyFailed;     // CopyMessage*, owned: files whose verify failed
  std::vector<MyCString> unavailableSources;
  std::vector<MyCString> notices;  // warnings for the closing notice of a run that may succeed
  bool filesCopiedThisRun = false;
  bool registrationOnly = true;  // every job only registered the existing files
  bool databaseWritten = false;
  bool verifyStop = false;
  bool retryStop = false;        // the pause between retry passes ended the run
  bool retryAbandoned = false;
  bool newerInstance = false;    // a newer copy run was found during a retry pause
  bool userBreak = false;        // the user stopped the run during a retry pause
  TimeValue newestSaved;         // the newest file version saved in this run
  bool retryPass = false;        // a retry pass runs ("Repeated copy run")
  int jobsOfRun = 0;
  int jobsDone = 0;
};
