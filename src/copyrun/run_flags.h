#pragma once
// The flags of a copy run that its threads share: the supervisor on the main thread sets the
// stop and pause requests, the worker reads them at every loop and clears the run-active flag
// when it is done. Each is one atomic word, so no lock is taken. The stage code names the step
// the run is in; every copy-log line of a failure carries it.
#include <atomic>

#include "platform/errors/wintypes.h"

class RunFlags {
 public:
  // The user's abort (or another Part's stop); every loop of the pipeline ends on it.
  bool StopRequested() const { return stop_.load() != 0; }
  void SetStopRequest(bool on) { stop_ = on ? 1 : 0; }
  // While set the pipeline waits (user pause or throttling).
  bool PauseRequested() const { return pause_.load() != 0; }
  void SetPauseRequest(bool on) { pause_ = on ? 1 : 0; }
  // The run must end; an abort that arrives then is not raised again.
  bool RunStopped() const { return stopped_.load() != 0; }
  void SetRunStopped(bool on) { stopped_ = on ? 1 : 0; }
  // Set at run start; the worker clears it when all jobs and scripts are done.
  bool RunActive() const { return active_.load() != 0; }
  void SetRunActive(bool on) { active_ = on ? 1 : 0; }
  // A message for the user was recorded, or none is wanted.
  bool MessageRecorded() const { return messageRecorded_.load() != 0; }
  void SetMessageRecorded(bool on) { messageRecorded_ = on ? 1 : 0; }
  // More than ten minutes passed since the job started (the copy loop reads it).
  bool TenMinutesPassed() const { return tenMinutes_.load() != 0; }
  void SetTenMinutesPassed(bool on) { tenMinutes_ = on ? 1 : 0; }

  // The pointers the ZIP interface polls while it packs.
  const std::atomic<int>* StopWord() const { return &stop_; }
  const std::atomic<int>* PauseWord() const { return &pause_; }

  int Stage() const { return stage_.load(); }
  void SetStage(int code) { stage_ = code; }

 private:
  std::atomic<int> stop_{0};
  std::atomic<int> pause_{0};
  std::atomic<int> stopped_{0};
  std::atomic<int> active_{0};
  std::atomic<int> messageRecorded_{0};
  std::atomic<int> tenMinutes_{0};
  std::atomic<int> stage_{0};
};
