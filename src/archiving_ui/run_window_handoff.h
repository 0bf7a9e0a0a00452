#pragma once
// What an archiving run's worker thread hands to the window thread, without windows: the status
// line and the fraction it last reported; window work it waits for (the burner's, by timer: the
// window's timer `id` runs it); and the pause between files while the user is asked whether to
// cancel. Closing the window, or aborting the run, releases every wait of the worker.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "base/mycstring.h"
#include "platform/errors/wintypes.h"

class RunWindowHandoff {
 public:
  // Arms the window's timer `id` to run after `delayMs`, called on the window thread; FALSE
  // when there is no window to arm it on.
  using TimerArmer = std::function<bool(int id, UINT delayMs)>;
  explicit RunWindowHandoff(TimerArmer arm) : arm_(std::move(arm)) {}

  // ---- The worker's side
  void SetStatus(const MyCString& text);
  void SetFraction(double fraction) { fraction_ = fraction; }
  // Runs `work` on the window thread by timer `id` and waits until it ran; at once when called on
  // the window thread itself or once the window is closing. A window that went meanwhile leaves
  // the work to the worker.
  void RunByTimer(int id, UINT delayMs, std::function<void()> work);
  // Between files: waits while the cancel question is open.
  void WaitWhileQuestionOpen();

  // ---- The window's side
  // A new run: nothing reported, nothing done, not aborted.
  void Reset();
  // The status line reported since the last look (empty: none).
  MyCString TakeStatus();
  double Fraction() const { return fraction_.load(); }
  // The timer `id` ran: the work waiting for it runs. FALSE when none waited.
  bool RunWaitingWork(int id);
  // The window work of the run, by timer, in the order it ran.
  const std::vector<int>& WorkDone() const { return workDone_; }
  void SetQuestionOpen(bool open);
  bool QuestionOpen() const { return questionOpen_.load(); }
  void Abort();
  bool Aborted() const { return aborted_.load(); }
  // The window goes: from now on the worker waits for nothing.
  void Close();
  bool Closing() const { return closing_.load(); }

 private:
  TimerArmer arm_;
  std::mutex statusMutex_;
  MyCString status_;
  std::atomic<double> fraction_{0.0};
  std::atomic<bool> questionOpen_{false}, aborted_{false}, closing_{false};
  std::mutex workMutex_;
  std::condition_variable workRan_;
  std::map<int, std::function<void()>> work_;
  std::vector<int> workDone_;
  std::mutex pauseMutex_;
  std::condition_variable pauseEnded_;
};
