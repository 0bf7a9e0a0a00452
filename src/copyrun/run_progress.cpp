#include "copyrun/run_progress.h"

#include <algorithm>

#include "platform/files/kill_points.h"

void JobBytes::ResetForJob() {
  processed_ = -1;
  toProcess_ = 0;
  extra_ = 0;
  phaseStartShare_ = 0.0;
}

void JobBytes::SetTotal(LONGLONG toProcess, LONGLONG extra) {
  toProcess_ = toProcess;
  extra_ = extra;
}

void JobBytes::AddProcessed(LONGLONG bytes) {
  // The loop and its copy workers count at once: no addition may be lost.
  LONGLONG now = processed_.load();
  LONGLONG next = 0;
  do {
    next = std::max<LONGLONG>((now < 0 ? 0 : now) + bytes, 0);
  } while (!processed_.compare_exchange_weak(now, next));
  // Each whole megabyte of the job's work reached is a step a test may hold the run at: the
  // bars stand at a known share then, whichever thread's copy got there.
  constexpr LONGLONG kMegabyte = 1 << 20;
  for (LONGLONG mb = std::max<LONGLONG>(now, 0) / kMegabyte; mb < next / kMegabyte; ++mb) platform::PassStep("megabyte");
}

double JobBytes::Fraction() const {
  LONGLONG processed = processed_;
  LONGLONG total = toProcess_;
  if (processed == -1) return -1.0;
  if (total <= 0) return 0.0;
  // A staged ZIP part's copy counts its bytes as processed too: the whole work, extra included,
  // is the limit, or the job would stand still at total / (total + extra) while the parts are
  // still copied.
  const LONGLONG work = total + extra_;
  return static_cast<double>(std::min(processed, work)) / static_cast<double>(work);
}

void JobCounters::ResetForJob() {
  for (std::atomic<int>* n : {&found, &toProcess, &processed, &errors, &toCopy, &copied}) *n = 0;
}

void JobActivity::ResetForJob() {
  phase_ = RunPhase::Other;
  zipStoring_ = 0;
  ftp_ = 0;
  EndTransfer();
}

void JobActivity::BeginTransfer(const MyCString& path) {
  std::lock_guard<std::mutex> g(fileLock_);
  currentFile_ = path;
  transferring_ = 1;
}

void JobActivity::EndTransfer() {
  std::lock_guard<std::mutex> g(fileLock_);
  currentFile_.Empty();
  transferring_ = 0;
}

MyCString JobActivity::CurrentFile() const {
  std::lock_guard<std::mutex> g(fileLock_);
  return currentFile_;
}

void RunTicks::MoveLater(DWORD ms) {
  for (std::atomic<DWORD>* tick : {&runStart, &jobStart, &copyStart}) {
    DWORD value = tick->load();
    if (value != 0) *tick = value + ms;
  }
}
