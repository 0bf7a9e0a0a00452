#pragma once
// The copy program's hidden display writer: it owns the main thread's event loop and the
// timers that supervise the run through the Display mailbox.
//   2  (500 ms)   the supervisor: abort and pause of the user, pause shortening for waiting
//                 runs, throttling to PerformanceRatio, progress and estimates, long-transfer
//                 line, ten-minute flag, and the end of the run when the worker is done
//   7  (5000 ms)  a second quit after the end
//   12 (30000 ms) the alive tick: AC_Req counts up, Command := 40 once the display took the last
//   14            the end of a held display line 1
//   15 (10000 ms) the alive tick after the display hid its details
// Its window title is "Chronoarchive BaseCopy" (an endpoint that answers every message with 0).
// Time comes from the run's clock, so every decision can be driven by a test clock; the
// timers themselves are the event loop's.
#include <atomic>

#include "copyrun/progress_estimate.h"
#include "platform/errors/wintypes.h"
#include "platform/ipc/event_loop.h"
#include "platform/ipc/ipc.h"

class CopyApplication;

constexpr const char* kDisplayWriterTitle = "Chronoarchive BaseCopy";

enum : UINT {
  kSupervisorTimer = 2,
  kSecondQuitTimer = 7,
  kAliveTimer = 12,
  kHoldTimer = 14,
  kDetailsHiddenTimer = 15,
};

// A user pause ends by itself at a check when 720000000 div the paused milliseconds, divided
// by ShoveLevel (values below 2 count as 1), falls below 1.
bool PauseEndsForWaitingRuns(DWORD pausedMs, int shoveLevel);

class DisplayWriterDialog {
 public:
  DisplayWriterDialog(CopyApplication& app, platform::ipc::EventLoop& loop);
  // Clears Visible bits 0 and 3 and Warte bit 1.
  ~DisplayWriterDialog();
  DisplayWriterDialog(const DisplayWriterDialog&) = delete;
  DisplayWriterDialog& operator=(const DisplayWriterDialog&) = delete;

  // Fills the mailbox, opens the window's endpoint, arms the alive timer. TRUE.
  BOOL OnInitDialog();
  void OnTimer(UINT id);
  // Whether the window came up (the worker waits for it): its endpoint is open, or another
  // copy program's writer holds the title (that one pauses between its retry passes).
  BOOL IsWindow() const { return endpoint_.IsOpen() || titleTaken_; }

  void ClearCounters();
  // The job's last figures, before the job's end clears them (worker thread): written as the
  // supervisor writes them, then the display program is handed two alive commands, so that it
  // has surely looked at them. Nothing while the details are hidden or no display answers.
  void ShowJobTotals();
  void ShowFileCount(int files);
  void SetJobProgress(double f) { bars_.SetJobProgress(f); }
  void SetOverallProgress(double g, bool final) { bars_.SetOverallProgress(g, final); }
  // Each job starts without an estimate.
  void ResetEstimate() { estimate_.Reset(); }

  // The next supervisor tick shows the current phase's text again on line 1 (after a notice of
  // the deletion of old backups took the line). Any thread.
  void RefreshPhaseText() { refreshPhaseText_ = true; }

  // The worker arms the supervisor when it starts.
  void StartSupervisor();
  // Around a question: the supervisor stands still; afterwards the job's start moves later by
  // the time the question was open.
  void SuspendSupervisor();
  void ResumeSupervisor(DWORD openMs);

  DWORD StartTick() const { return startTick_; }
  bool Paused() const { return paused_; }
  bool Throttled() const { return throttleActive_; }
  bool DetailsShown() const { return shown_; }

 private:
  void AliveTick();
  void SupervisorTick();
  void FollowAbort();
  void FollowPause(DWORD now);
  void CountPause();
  void FollowDetailView();
  void UpdateProgress(DWORD now);
  double OverallFraction(double p, DWORD now);
  void CheckLongTransfer();
  void Throttle(DWORD now);
  void NoteHeld();
  void EndRunIfDone();
  double ReadPerformanceShare() const;
  bool WaitForCommandTaken();
  // Waits (briefly, in small steps) until the display program took the last command.
  bool WaitForDisplayLook();
  void WriteCounters(DWORD now);

  CopyApplication& app_;
  platform::ipc::EventLoop& loop_;
  platform::ipc::Endpoint endpoint_;
  ProgressBars bars_;
  RemainingTimeEstimate estimate_;

  DWORD startTick_ = 0;
  int aliveCounter_ = 2;
  bool titleTaken_ = false;
  bool runEnded_ = false;  // the finish ran (a tick the worker asked for may follow)
  std::atomic<bool> shown_{false};
  bool wasShown_ = false;
  std::atomic<bool> refreshPhaseText_{false};
  bool paused_ = false;
  int pauseCountdown_ = 75;
  DWORD pausedMs_ = 0;
  DWORD pauseStart_ = 0;
  bool hasPauseStart_ = false;
  bool throttleActive_ = false;
  DWORD throttleStart_ = 0;
  std::atomic<DWORD> nextThrottle_{0};
  double share_ = -1.0;
  int heldPercent_ = 0;  // the share the run was last held to, for the log and the display
  int lastFileCount_ = 0;
  DWORD ticks_ = 0;
  DWORD stallCounter_ = 0;
  DWORD stallMark_ = 0;
  int lastFilesCopied_ = 0;
  DWORD lastShiftTick_ = 0;
  bool shifting_ = false;
};
