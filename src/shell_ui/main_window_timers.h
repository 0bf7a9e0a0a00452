#pragma once
// The main window's own rounds, without windows: hiding a window that started hidden, bringing a
// viewer's window up once it appears, the reloads that wait while the configuration is read, and
// the five minutes during which passwords are kept. The window's timers call OnTimer; what the
// rounds do to windows goes through MainWindowTimersView.
#include <functional>
#include <vector>

#include "base/mycstring.h"

enum MainWindowTimer : int {
  kMainKeepHiddenTimer = 110,
  kMainPasswordTimer = 132,
  kMainReloadTimer = 146,
  kMainForegroundTimer = 150,
};

class MainWindowTimersView {
 public:
  virtual ~MainWindowTimersView() = default;
  virtual void ArmTimer(int id, int milliseconds) = 0;
  virtual void StopTimer(int id) = 0;
  // Hides the main window; TRUE when it was visible.
  virtual bool HideMainWindow() = 0;
  // Shows the window of that title (of another program or of this one) in front; FALSE when
  // there is none.
  virtual bool RaiseWindow(const MyCString& title) = 0;
  // The browser or a run reads the configuration: a reload waits.
  virtual bool ConfigurationInUse() = 0;
  // Another program loaded the configuration: it is read again.
  virtual void ReloadLoadedConfiguration() = 0;
  // The period of kept passwords began (TRUE) or ended.
  virtual void PasswordPeriod(bool running) = 0;
};

class MainWindowTimers {
 public:
  explicit MainWindowTimers(MainWindowTimersView& view) : view_(view) {}

  // The window started hidden: it is hidden again each round until it stays so.
  void KeepHidden();
  // Brings the window of `title` up within `ticks` rounds of half a second.
  void FollowViewerWindow(const MyCString& title, int ticks);
  // Runs `reload` once the configuration is no longer read.
  void RequestReload(const std::function<void()>& reload);
  // One of the rounds' timers ran out; FALSE for another timer.
  bool OnTimer(int id);

  int KeepHiddenCount() const { return keepHiddenCount_; }
  bool TimedPasswords() const { return timedPasswords_; }
  int ForegroundTries() const { return foregroundTries_; }
  const MyCString& ForegroundTitle() const { return foregroundTitle_; }

 private:
  void KeepHiddenTick();
  void ForegroundTick();
  void ReloadTick();
  void PasswordTick();

  MainWindowTimersView& view_;
  int keepHiddenCount_ = 0;
  bool timedPasswords_ = false;
  MyCString foregroundTitle_;
  int foregroundTries_ = 0;
  std::vector<std::function<void()>> pendingReloads_;
};
