#pragma once
// Page 20, the copy start: when automatic copy runs start (once a day at the first log-in, at
// every log-in, every day at a clock time, when a drive holding a destination is mounted, at
// log-out or shut-down, by the plan of the schedule editor, or not at all), whether the user is
// logged out or the computer shut down after such a run, and S&tart for a run now.
//
// Every change reaches the stored schedule records at once. The date rule of page 21 follows the
// copy time 1 to 6 seconds later (timer 103), the scheduler is woken 10 seconds after that
// (timer 104); leaving or closing the page does both at once. A hand-started run waits while the
// Backup-Browser rewrites its databases (timer 129), also when the window closes meanwhile.
// When that run goes to the copy program's window, the window comes to the front once more a
// second later (timer 143), after the hand-over's own focus changes.
#include "pages/run_settings.h"
#include "platform/ipc/ipc.h"
#include "pages_ui/run_settings_pages.h"
#include "shell/control_notices.h"
#include "toolkit/button_catalogue.h"
#include "toolkit/check_buttons.h"
#include "toolkit/date_time_edit.h"

class CShutdownPage : public CRunSettingsPageBase {
 public:
  enum : int {
    kTemplate = 635,
    kPageBitmap = 121,
    kPlanButton = 1252,
    kLogOutBox = 1248,
    kShutDownBox = 1249,
    kStartButton = 1146,
    kTimeField = 1105,
    // Timers
    kDateRuleTimer = 103,
    kWakeUpTimer = 104,
    kPlanTimer = 108,
    kCopyStartTimer = 129,
    kCopyWindowTimer = 143,
    kFirstWakeUpMs = 2000,
    kWakeUpAfterChangeMs = 10000,
    kSmallestWakeUpMs = 500,
    kCopyStartMs = 100,
    kCopyStartBusyMs = 2000,
    kCopyWindowMs = 1000,
    // Messages
    kNoAutomaticCopyText = 2239,
    kNoAutomaticCopyHide = 8,
    kCopyRunningText = 2142,
    kCopyRunningHelp = 3853,
    kSavedTodayText = 2143,
    kSavedTodayHelp = 3843,
    kSavedTodayHide = 20,
    kWaitForDatabaseText = 2144,
    kEveningChangeText = 2488,
    kMorningChangeText = 2489,
    kDateRuleChangedText = 2490,
    kDateRuleHintHelp = 1266,
    kDateRuleHintHide = 21,
    kJobSelectionHelp = 1284,
    kPlanHelp = 1262,
    kShutdownIconText = 4619,
    kShutdownIconHelp = 4620,
    kShutdownIconHide = 33,
  };

  CShutdownPage();
  ~CShutdownPage() override;

  int OnCreate(LPCREATESTRUCT cs) override;
  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* msg) override;
  void LoadPageData() override;
  BOOL CheckLeavePage(BOOL showMessages) override;
  BOOL DestroyWindow() override;

  // A start mode's radio button (its identifier is the mode), also by its key.
  void ChooseMode(int mode);
  void OnDetailed();
  void OnNoAutomaticCopy();
  // An active copy rule runs at shut-down (the main copy rule only with `countMain`), and the
  // user has not switched the notice about the shut-down icon off.
  BOOL HasShutdownSchedule(BOOL countMain) const;
  // Tells the user that the copies at shut-down need the "CX Shutdown" icon (unless switched off).
  void ShowShutdownIconNotice();
  void OnPlan();
  void OnLogoutAfterCopy();
  void OnShutdownAfterCopy();
  // The clock time field changed (its notice).
  void OnCopyTimeChanged();
  // S&tart: a run of the jobs the user chooses, now.
  void StartCopyNow();
  // Wakes the scheduler now; whether timed schedules exist.
  BOOL WakeScheduler();
  // Wakes the scheduler after `ms` (negative: 10 s; at least 0.5 s).
  void RequestSchedulerWakeUp(int ms);
  // The date rule follows the copy time; TRUE when the user was told.
  BOOL AdjustDateRule();
  BOOL CanShutDownAfterCopy() const;

  int SelectedMode() const;
  int LastCopyTimeClass() const { return lastCopyTimeClass_; }
  BOOL CopyStartPending() const { return copyStartPending_; }
  BOOL WakeUpPending() const { return wakeUpPending_; }
  // Set by the new-job wizard: the date rule follows silently.
  BOOL suppressDateRuleHint = FALSE;
  // The next detailed choice opens the editor even when detailed records exist.
  BOOL forcePlanning = FALSE;
  CTimeEdit& TimeField() { return time_; }
  CCheckButton& Box(int id) { return id == kLogOutBox ? logOut_ : shutDown_; }
  // The copy program's window took a hand-started run: it is brought to the front by timer 143.
  void TakeCopyWindow(const platform::ipc::WindowPtr& window);

 protected:
  void OnTimer(UINT_PTR id);
  DECLARE_MESSAGE_MAP()

 private:
  void SelectMode(int mode);
  void ApplyCopyStart(int mode);
  void UpdateEnabling();
  BOOL SaveSchedules();
  // The stored ShutdownPar shown by the two boxes (both off under the machine's policy).
  void ShowShutdownPar(BOOL keepOthers);
  void StoreShutdownPar(int value);
  // Hands the pending hand-started run over: CurrentShutdownPar, then the start.
  void HandOverCopyRun();
  BOOL BrowserBusy() const;
  CRadioButton* RadioOf(int mode);

  std::array<CRadioButton, 7> radios_;
  CRadioGroup modeGroup_;
  PlanenButton plan_;
  StartButton start_;
  CCheckButton logOut_, shutDown_;
  CTimeEdit time_;
  BOOL shutdownForbidden_ = TRUE;
  MyCString copyCommand_;
  ShutdownPlan shutdownPlan_ = ShutdownPlan::None;  // raised when the run is handed over
  BOOL copyStartPending_ = FALSE;
  BOOL waitNoticeShown_ = FALSE;
  int lastCopyTimeClass_ = 0;
  BOOL copyTimeChanged_ = FALSE;
  BOOL wakeUpPending_ = FALSE;
  ControlNoticeReceivers::Registration timeNotices_;
  platform::ipc::WindowPtr copyWindow_;
};
