/*
 * Computes a damped remaining-time estimate and the bar values, which go to the mailbox in
 * thousandths. ProgressBars keeps the last values to skip unchanged job updates and falling
 * overall ones.
 */
#include "copyrun/progress_estimate.h"

#include <algorithm>

double TimeBasedShareLimit(int filesToCopy, int fileRecords, bool ftpDestination, bool networkPaths) {
  if (filesToCopy <= 0) return 0.5;
  double k = ftpDestination ? 0.0001 : networkPaths ? 0.005 : 0.03;
  // 1000 local records and 30 files to copy give b = 1 and a limit of 0.5.
  double b = fileRecords * k / filesToCopy;
  return b / (b + 1);
}

double RemainingTimeEstimate::Update(double p, DWORD elapsedMs) {
  double q = p > 0.001 ? p : 0.001;
  // The seconds still needed at the rate so far, with a fifth added.
  double raw = (1 - p) / q * 0.0012 * elapsedMs;
  if (seconds_ < 0) {
    // The first value gets another fifth: p 0.25 after 60000 ms gives raw 216 and a start of
    // 259.2.
    seconds_ = raw * 1.2;
  } else {
    double d = seconds_ - raw;
    if (raw < 30000 && p < 0.4) {
      seconds_ -= d / 100 + 1;
    } else if (d > 0) {
      seconds_ -= d / 20 + 1;
    } else {
      seconds_ -= d / 40 + 1;
    }
  }
  if (seconds_ < 0) seconds_ = 0;
  return seconds_;
}

void ProgressBars::SetJobProgress(double f) {
  if (f == lastFraction_ && semaphore_.Steps() == lastCount_) return;
  mailbox_.SetInt("EinzelProgress", static_cast<int>(f * 1000));
  if (lastFraction_ < f) semaphore_.CountStep();
  lastFraction_ = f;
  // Read after CountStep, so this call's own step does not look like a change next time.
  lastCount_ = semaphore_.Steps();
  if (!semaphore_.KeepAliveSuspended()) semaphore_.Refresh();
}

void ProgressBars::SetOverallProgress(double g, bool final) {
  if (g < 0) g = 0;
  g = std::min(g, final ? 1.0 : 0.98);
  if (g < lastOverall_) return;
  lastOverall_ = g;
  mailbox_.SetInt("GesamtProgress", static_cast<int>(g * 1000));
}

void ProgressBars::Finish() {
  mailbox_.SetInt("EinzelProgress", 1000);
  lastFraction_ = 1.0;
  SetOverallProgress(1.0, true);
}
