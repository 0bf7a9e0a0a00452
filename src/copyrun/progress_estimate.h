#pragma once
// The progress bars and the remaining-time estimate of the display. The estimate follows the
// measured rate but moves only part of the way each second and counts down one second besides,
// so the shown seconds fall steadily. The bars: EinzelProgress for the job (at most 980 until
// the end), GesamtProgress for the run, which never moves back within a run.
#include "copyrun/copy_semaphore.h"
#include "copyrun/display_mailbox.h"
#include "platform/errors/wintypes.h"

// The share of a job that elapsed time alone may fill: 0.5 without files to copy, else
// b / (b + 1) with b = records x k / files to copy (k 0.0001 FTP, 0.005 network, else 0.03).
double TimeBasedShareLimit(int filesToCopy, int fileRecords, bool ftpDestination, bool networkPaths);

class RemainingTimeEstimate {
 public:
  // Each job starts without an estimate (-1.0).
  void Reset() { seconds_ = -1.0; }
  double Seconds() const { return seconds_; }
  // One second's step: fraction p done after `elapsedMs` since the copy start.
  double Update(double p, DWORD elapsedMs);

 private:
  double seconds_ = -1.0;
};

class ProgressBars {
 public:
  ProgressBars(const DisplayMailbox& mailbox, CopySemaphore& semaphore) : mailbox_(mailbox), semaphore_(semaphore) {}
  // EinzelProgress := f x 1000; a grown fraction counts a progress step; the semaphore is
  // refreshed unless keep-alive is suspended. Nothing when neither f nor the count changed.
  void SetJobProgress(double f);
  // GesamtProgress := g x 1000 (g at most 0.98, or 1.0 with `final`), only when g did not fall.
  void SetOverallProgress(double g, bool final);
  // The end of a run that was not stopped: both bars full.
  void Finish();
  // A new run writes its first overall value whatever it is.
  void ResetRun() { lastOverall_ = -1.0; }

 private:
  const DisplayMailbox& mailbox_;
  CopySemaphore& semaphore_;
  double lastFraction_ = 0.0;
  DWORD lastCount_ = 0;
  double lastOverall_ = -1.0;
};
