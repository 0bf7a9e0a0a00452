/*
 * Runs four timer-driven rounds as small state machines. A request stores its state and arms a
 * timer through the view, and OnTimer hands each tick to the round that owns the id. The tick then
 * stops its timer, re-arms it or lets it run on. The password round keeps just a flag, which each
 * tick flips.
 */
#include "shell_ui/main_window_timers.h"

namespace {
constexpr int kPasswordPeriodMs = 300000;
}  // namespace

void MainWindowTimers::KeepHidden() {
  keepHiddenCount_ = -1;
  view_.ArmTimer(kMainKeepHiddenTimer, 500);
}

void MainWindowTimers::FollowViewerWindow(const MyCString& title, int ticks) {
  foregroundTitle_ = title;
  foregroundTries_ = ticks;
  view_.ArmTimer(kMainForegroundTimer, 500);
}

void MainWindowTimers::RequestReload(const std::function<void()>& reload) {
  pendingReloads_.push_back(reload);
  view_.ArmTimer(kMainReloadTimer, 200);
}

bool MainWindowTimers::OnTimer(int id) {
  switch (id) {
    case kMainPasswordTimer: PasswordTick(); return true;
    case kMainForegroundTimer: ForegroundTick(); return true;
    case kMainReloadTimer: ReloadTick(); return true;
    case kMainKeepHiddenTimer: KeepHiddenTick(); return true;
    default: return false;
  }
}

void MainWindowTimers::KeepHiddenTick() {
  --keepHiddenCount_;
  if (keepHiddenCount_ <= 0) view_.StopTimer(kMainKeepHiddenTimer);
  // Only the first tick gets here (-1 becomes -2): it swaps the 500 ms start delay for up to 120
  // rounds of 5 seconds, about ten minutes.
  if (keepHiddenCount_ < -1) {
    keepHiddenCount_ = 120;
    view_.ArmTimer(kMainKeepHiddenTimer, 5000);
  }
  const bool wasVisible = view_.HideMainWindow();
  // Once the window is found hidden, six more rounds remain; a lower count is never raised again.
  if (!wasVisible && keepHiddenCount_ > 6) keepHiddenCount_ = 6;
}

void MainWindowTimers::ForegroundTick() {
  const int tries = foregroundTries_;
  if (foregroundTitle_.IsEmpty() || tries <= 0) {
    foregroundTitle_.Empty();
    foregroundTries_ = 0;
    view_.StopTimer(kMainForegroundTimer);
    return;
  }
  foregroundTries_ = tries - 1;
  // Found: one more round, for a window that was not yet ready to come up.
  if (view_.RaiseWindow(foregroundTitle_) && tries > 1) foregroundTries_ = 1;
}

void MainWindowTimers::ReloadTick() {
  if (view_.ConfigurationInUse()) {
    view_.ArmTimer(kMainReloadTimer, 5000);
    return;
  }
  // The timer stops and the list is emptied before the reloads run, so a reload that calls
  // RequestReload gets a fresh timer and entry and does not alter the vector being looped over.
  view_.StopTimer(kMainReloadTimer);
  std::vector<std::function<void()>> reloads;
  reloads.swap(pendingReloads_);
  if (reloads.empty()) {
    // Another program loaded the configuration (/L): the reload request came as a message.
    view_.ReloadLoadedConfiguration();
  } else {
    for (auto& reload : reloads) reload();  // they mark the change themselves
  }
}

void MainWindowTimers::PasswordTick() {
  timedPasswords_ = !timedPasswords_;
  if (timedPasswords_)
    view_.ArmTimer(kMainPasswordTimer, kPasswordPeriodMs);
  else
    view_.StopTimer(kMainPasswordTimer);
  view_.PasswordPeriod(timedPasswords_);
}
