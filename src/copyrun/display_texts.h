#pragma once
// The three text lines of the progress display (Textfeld1..3 of the Display mailbox) as the
// run writes them. Line 1 can be held: a text written with a hold time stays at least that
// long; a text that comes meanwhile waits as the pending text (a later one replaces it) and is
// shown when the hold ends (timer 14 of the display writer). The main thread, asked to wait,
// ends the hold early instead. Each line remembers the string-table number it shows, so an
// unforced rewrite of the same string writes nothing.
#include <functional>
#include <mutex>
#include <thread>

#include "copyrun/display_mailbox.h"
#include "copyrun/run_clock.h"

class DisplayTexts {
 public:
  DisplayTexts(const DisplayMailbox& mailbox, RunClock& clock) : mailbox_(mailbox), clock_(clock) {}

  // How the hold timer (timer 14) is armed and stopped; without hooks no hold begins.
  void SetHoldTimer(std::function<void(DWORD ms)> arm, std::function<void()> stop);
  void SetMainThread(std::thread::id id) { mainThread_ = id; }

  void WriteText(int line, const MyCString& text, int holdMs = 0, bool wait = false);
  // String `id` of the string table (0: the empty text), written with the wait flag.
  void WriteTextId(int line, UINT id, int holdMs = 0, bool force = false);
  // Timer 14: shows the pending text, or ends the hold.
  void OnHoldTimer();
  // The run's end: no timer follows, so the pending text is shown now and the hold ends; the
  // run's closing words then stand on line 1 whatever was held before.
  void EndHold();

  // The string number line 1..3 shows, -1 for a text not from the string table.
  int ShownId(int line) const;
  bool Holding() const;

 private:
  void WriteNow(int line, const MyCString& text, int holdMs);

  const DisplayMailbox& mailbox_;
  RunClock& clock_;
  std::function<void(DWORD)> armHold_;
  std::function<void()> stopHold_;
  std::thread::id mainThread_;
  mutable std::mutex lock_;
  int ids_[4] = {-1, -1, -1, -1};
  bool holding_ = false;
  int holdMs_ = 0;
  MyCString pendingText_;
  int pendingHold_ = -1;
};
