/*
 * Sets when the backup copy starts by itself and what follows it, and starts a run by hand. A
 * chosen mode is written to the schedule records and saved at once, while its consequences follow
 * by timer: the date rule is adjusted first and the scheduler woken after it. A hand-started run
 * passes through its questions, then a timer that waits for the Backup-Browser, and ends in
 * HandOverCopyRun. The flags copyTimeChanged_, wakeUpPending_ and copyStartPending_ record what is
 * still due, so that leaving or closing the page can finish it. Views of the job configuration are
 * kept to short blocks, and saving happens after they end.
 */
#include "pages_ui/shutdown_page.h"

#include <chrono>
#include <thread>

#include "base/date_texts.h"
#include "base/message_box.h"
#include "interop/companion.h"
#include "interop/config_semaphore.h"
#include "interop/window_messages.h"
#include "pages/job_selection_host.h"
#include "pages_ui/date_rule_page.h"
#include "pages_ui/job_selection_dialog.h"
#include "pages_ui/schedule_editor_dialog.h"
#include "settings/app_context.h"
#include "settings/job_configuration.h"
#include "settings/registry_access.h"
#include "shell/shell_state.h"
#include "shell_ui/page_frame.h"
#include "toolkit/help_topics.h"
#include "toolkit/message_box_dialog.h"

namespace {

// The radio buttons in the order of their group.
constexpr std::array<int, 7> kModes = {pages::kStartFirstLogon, pages::kStartEveryLogon, pages::kStartAtTime,
                                       pages::kStartUsbDrive,   pages::kStartAtShutdown, pages::kStartDetailed,
                                       pages::kStartNone};

// A run still pending when the window closes waits this long at most for the Backup-Browser.
constexpr auto kLongestBrowserWait = std::chrono::minutes(5);

// The stored jobs for the job selection dialog of a hand-started run.
struct StoredJobs : pages::JobSelectionHost {
  // Held as long as the dialog's host exists, because the record pointers that Jobs hands out come
  // from this view.
  JobConfiguration::View view{JobConfig()};
  std::vector<SourcePathRecord*> Jobs() override {
    std::vector<SourcePathRecord*> jobs;
    for (int i = 0; i < view.JobCount(); ++i) jobs.push_back(view.Job(i));
    return jobs;
  }
};

// Runs the dialog under its own help context, which is popped again on OK and Cancel alike. Both
// check boxes are read in either case, and the caller uses them only after TRUE.
BOOL ChooseRunJobsInDialog(CWnd* parent, BOOL* logOut, BOOL* shutDown) {
  StoredJobs stored;
  AppHelpContexts().PushHelpContext(CShutdownPage::kJobSelectionHelp, FALSE);
  pages::JobSelectionDialog dialog(stored, parent);
  dialog.mode = 1;
  const bool ok = dialog.DoModal() == IDOK;
  AppHelpContexts().PopHelpContext();
  *logOut = dialog.LogOutChecked();
  *shutDown = dialog.ShutDownChecked();
  return ok ? TRUE : FALSE;
}

}  // namespace

// The detailed plan and no automatic copy have handlers of their own, because they open the editor
// or ask a question besides setting the mode.
BEGIN_MESSAGE_MAP(CShutdownPage, CRunSettingsPageBase)
  ON_WM_TIMER()
  // The radio buttons' identifiers are their start modes.
  ON_CONTROL_RANGE(BN_CLICKED, pages::kStartFirstLogon, pages::kStartAtTime, ChooseMode)
  ON_CONTROL_RANGE(BN_CLICKED, pages::kStartUsbDrive, pages::kStartUsbDrive, ChooseMode)
  ON_CONTROL_RANGE(BN_CLICKED, pages::kStartAtShutdown, pages::kStartAtShutdown, ChooseMode)
  ON_BN_CLICKED(pages::kStartDetailed, OnDetailed)
  ON_BN_CLICKED(pages::kStartNone, OnNoAutomaticCopy)
  ON_BN_CLICKED(kPlanButton, OnPlan)
  ON_BN_CLICKED(kLogOutBox, OnLogoutAfterCopy)
  ON_BN_CLICKED(kShutDownBox, OnShutdownAfterCopy)
  ON_BN_CLICKED(kStartButton, StartCopyNow)
END_MESSAGE_MAP()

namespace {
// The page that gets the copy program's window from StartImmediateCopy (the main window's).
CShutdownPage* g_copyWindowPage = nullptr;

void ReleaseCopyWindowHandler(CShutdownPage* page) {
  // A page that is not the registered one must not remove the handler of another; this also makes
  // the second call, from the destructor after DestroyWindow, do nothing.
  if (g_copyWindowPage != page) return;
  g_copyWindowPage = nullptr;
  SetImmediateCopyDisplayHandler(nullptr);
}
}  // namespace

CShutdownPage::CShutdownPage() : CRunSettingsPageBase(kTemplate, kShutdownPage) {}

CShutdownPage::~CShutdownPage() {
  ReleaseCopyWindowHandler(this);
  // The hooks hold functions that captured this page, so they must not outlive it; DestroyWindow
  // clears them as well when the window goes first.
  if (frame) {
    frame->hooks.copyNow = nullptr;
    frame->hooks.wakeScheduler = nullptr;
    frame->hooks.hasShutdownSchedule = nullptr;
    frame->hooks.showShutdownIconNotice = nullptr;
  }
}

int CShutdownPage::OnCreate(LPCREATESTRUCT cs) {
  if (CRunSettingsPageBase::OnCreate(cs) == -1) return -1;
  ShowPageBitmap(kPageBitmap);
  return 0;
}

// radios_ and kModes share their index. Null means that no button stands for the mode, which
// SelectMode takes as the request to clear the group.
CRadioButton* CShutdownPage::RadioOf(int mode) {
  for (size_t i = 0; i < kModes.size(); ++i)
    if (kModes[i] == mode) return &radios_[i];
  return nullptr;
}

BOOL CShutdownPage::OnInitDialog() {
  CRunSettingsPageBase::OnInitDialog();
  for (size_t i = 0; i < kModes.size(); ++i) radios_[i].SubclassDlgItem(static_cast<UINT>(kModes[i]), this);
  plan_.SubclassDlgItem(kPlanButton, this);
  start_.SubclassDlgItem(kStartButton, this);
  logOut_.SubclassDlgItem(kLogOutBox, this);
  shutDown_.SubclassDlgItem(kShutDownBox, this);
  time_.SubclassDlgItem(kTimeField, this);
  for (int id : kModes) PlaceControl(id, GetDlgItem(id));
  for (int id : {kPlanButton, kLogOutBox, kShutDownBox, kStartButton, kTimeField}) PlaceControl(id, GetDlgItem(id));
  RegisterHotkey(kPlanButton, 6331, [this] { OnPlan(); });
  RegisterHotkey(kStartButton, 6336, [this] { StartCopyNow(); });
  g_copyWindowPage = this;
  // The handler captures nothing and goes through g_copyWindowPage, so once the page is released
  // it finds null and drops the window.
  SetImmediateCopyDisplayHandler([](const platform::ipc::WindowPtr& window) {
    if (g_copyWindowPage) g_copyWindowPage->TakeCopyWindow(window);
  });
  InitPageCommon();
  start_.SetText();
  plan_.SetText();
  for (CRadioButton& radio : radios_) {
    radio.SetGroup(&modeGroup_, 0, FALSE);
    modeGroup_.Add(&radio);
  }
  time_.SetHelp(this, kTimeField);
  logOut_.SetStyle(FALSE, 0);
  shutDown_.SetStyle(FALSE, 0);
  shutdownForbidden_ = pages::IsShutdownForbidden();
  if (!shutdownForbidden_) {
    HotSpots().AddArea(RadioOf(pages::kStartAtShutdown), 0, 280, 0, 0);
    HotSpots().AddArea(&logOut_, 0, 70, 0, 0);
    HotSpots().AddArea(&shutDown_, 0, 100, 0, 0);
    for (CImageButton* b : std::initializer_list<CImageButton*>{RadioOf(pages::kStartAtShutdown), RadioOf(pages::kStartDetailed),
                                                                &plan_, &logOut_, &shutDown_})
      b->SetHelp(this, b->GetDlgCtrlID());
  }
  const std::pair<int, int> areas[] = {{pages::kStartFirstLogon, 255}, {pages::kStartEveryLogon, 195},
                                       {pages::kStartAtTime, 70},      {pages::kStartUsbDrive, 240},
                                       {pages::kStartDetailed, 180},   {pages::kStartNone, 200}};
  for (const auto& [mode, width] : areas) HotSpots().AddArea(RadioOf(mode), 0, width, 0, 0);
  // The present time is just a starting value; LoadPageData replaces it when there is a main
  // record, and needs the field initialised to show it.
  time_.value = TimeValue(GetCurrentDateTime());
  time_.Init(this, TRUE);
  LoadPageData();
  for (int id : {pages::kStartFirstLogon, pages::kStartEveryLogon, pages::kStartAtTime, pages::kStartUsbDrive, pages::kStartNone})
    RadioOf(id)->SetHelp(this, id);
  start_.SetHelp(this, kStartButton);
  if (frame && frame->shell)
    timeNotices_ = frame->shell->controlNotices.Register(kTimeField, kTimeField, [this](int, int, int) { OnCopyTimeChanged(); });
  if (frame) {
    frame->hooks.copyNow = [this] { StartCopyNow(); };
    frame->hooks.wakeScheduler = [this] { WakeScheduler(); };
    frame->hooks.hasShutdownSchedule = [this](BOOL countMain) { return HasShutdownSchedule(countMain) != FALSE; };
    frame->hooks.showShutdownIconNotice = [this] { ShowShutdownIconNotice(); };
  }
  JobConfig().UpdateScheduleNextDates(TARGET_COPY, FALSE);
  // On a start together with Windows this first wake-up is left out.
  if (!App().windowsStart) SetTimer(kWakeUpTimer, kFirstWakeUpMs);
  return TRUE;
}

// Turns single letters into the page's commands. Keys typed in the time field are exempt, and so
// is input refused while the frame is busy; both go on to the base class.
BOOL CShutdownPage::PreTranslateMessage(MSG* msg) {
  if (frame && (msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN) && IsOwnWindow(msg->hwnd) &&
      !RefuseInputWhileBusy(frame, msg) && CWnd::FromHandle(msg->hwnd) != &time_) {
    WPARAM key = msg->wParam;
    if (key >= 'a' && key <= 'z') key -= 'a' - 'A';
    switch (key) {
      case 'A': ChooseMode(pages::kStartAtTime); return TRUE;
      case 'D': OnDetailed(); return TRUE;
      case 'L': ChooseMode(pages::kStartAtShutdown); return TRUE;
      case 'N': OnNoAutomaticCopy(); return TRUE;
      case 'O': ChooseMode(pages::kStartFirstLogon); return TRUE;
      case 'S': ChooseMode(pages::kStartEveryLogon); return TRUE;
      case 'U': ChooseMode(pages::kStartUsbDrive); return TRUE;
      case 'G':
        if (logOut_.IsWindowEnabled()) OnLogoutAfterCopy();
        return TRUE;
      case 'T':
        // UpdateEnabling gives both boxes the same state, so testing logOut_ serves for this key
        // too. The key counts as handled even when the boxes are disabled.
        if (logOut_.IsWindowEnabled()) OnShutdownAfterCopy();
        return TRUE;
      default:
        break;
    }
  }
  return CRunSettingsPageBase::PreTranslateMessage(msg);
}

// Reads the buttons and not the records, so it tells what the page shows at this moment, or
// kStartNoMode when nothing is checked.
int CShutdownPage::SelectedMode() const {
  for (size_t i = 0; i < kModes.size(); ++i)
    if (radios_[i].checked) return kModes[i];
  return pages::kStartNoMode;
}

void CShutdownPage::SelectMode(int mode) {
  if (CRadioButton* radio = RadioOf(mode)) {
    modeGroup_.Select(radio);
  } else {
    for (CRadioButton& r : radios_) r.SetUnchecked(TRUE);
  }
}

void CShutdownPage::LoadPageData() {
  int mode = pages::kStartNoMode;
  {
    JobConfiguration::View view = JobConfig().Lock();
    pages::CopyStartRecords records = pages::FindCopyStartRecords(view.Schedules(), view.MainRule());
    mode = pages::LoadCopyStartMode(records);
    if (records.main) {
      time_.value = records.main->Time;
      // Set together with the value, so that a loaded time does not look like a change made by the
      // user.
      time_.lastNotified = time_.value;
      if (time_.GetSafeHwnd()) time_.UpdateText();
    }
    // The starting point for AdjustDateRule, which acts when the class of the copy time differs
    // from this one.
    lastCopyTimeClass_ = pages::ClassifyCopyTime(view.Schedules());
  }
  // The mode has to be shown before the next two calls, since both ask SelectedMode whether a
  // shutdown is possible.
  SelectMode(mode);
  ShowShutdownPar(FALSE);
  UpdateEnabling();
}

BOOL CShutdownPage::CanShutDownAfterCopy() const {
  JobConfiguration::View view = JobConfig().Lock();
  return pages::CanShutDownAfterCopy(shutdownForbidden_, SelectedMode(), view.Schedules());
}

// Shows the stored choice between logging out and shutting down, as far as the present mode
// permits it; the stored value itself is not touched. Where shutdown is forbidden, both boxes are
// cleared.
void CShutdownPage::ShowShutdownPar(BOOL keepOthers) {
  if (shutdownForbidden_) {
    logOut_.SetCheck(FALSE);
    shutDown_.SetCheck(FALSE);
    return;
  }
  const int stored = stored_.Reload().shutdownPar;
  const BOOL can = CanShutDownAfterCopy();
  // With keepOthers and neither action stored, the boxes stay as they are.
  if (keepOthers && stored != pages::kShutdownParLogOut && stored != pages::kShutdownParShutDown) return;
  logOut_.SetCheck(stored == pages::kShutdownParLogOut && can);
  shutDown_.SetCheck(stored == pages::kShutdownParShutDown && can);
}

void CShutdownPage::UpdateEnabling() {
  const int mode = SelectedMode();
  time_.EnableWindow(mode == pages::kStartAtTime);
  const BOOL can = CanShutDownAfterCopy();
  logOut_.EnableWindow(can);
  shutDown_.EnableWindow(can);
  plan_.EnableWindow(mode == pages::kStartDetailed ? TRUE : FALSE);
}

BOOL CShutdownPage::SaveSchedules() { return JobConfig().SaveScheduleRecords(FALSE, TRUE); }

// Writes the mode to the records, saves them and brings the other controls into line. The button
// must already be selected, because ShowShutdownPar and UpdateEnabling read the mode from the
// buttons.
void CShutdownPage::ApplyCopyStart(int mode) {
  // The time mode waits 6 seconds, the detailed plan 3 and the others 1. Setting the timer again
  // restarts it, so several quick changes lead to one adjustment.
  SetTimer(kDateRuleTimer, mode == pages::kStartAtTime ? 6000 : mode == pages::kStartDetailed ? 3000 : 1000);
  // If the page is left before the timer fires, this flag makes CheckLeavePage adjust the date
  // rule at that point.
  copyTimeChanged_ = TRUE;
  {
    JobConfiguration::View view = JobConfig().Lock();
    pages::CopyStartRecords records = pages::FindCopyStartRecords(view.Schedules(), view.MainRule());
    pages::ApplyCopyStartMode(records, mode, time_.value);
  }
  SaveSchedules();
  if (mode == pages::kStartAtTime) {
    ShowShutdownPar(TRUE);
  } else if (mode == pages::kStartDetailed) {
    ShowShutdownPar(FALSE);
  } else {
    // In the remaining modes the boxes are cleared on the page alone; the stored choice stays and
    // can be shown again later.
    logOut_.SetCheck(FALSE);
    shutDown_.SetCheck(FALSE);
  }
  UpdateEnabling();
}

void CShutdownPage::ChooseMode(int mode) {
  SelectMode(mode);
  ApplyCopyStart(mode);
}

void CShutdownPage::OnNoAutomaticCopy() {
  // Once the user has hidden the question, the mode is set without asking; the answer No leaves
  // the records as they were.
  if (!IsDialogHidden(kNoAutomaticCopyHide) &&
      Ask(LoadStr(kNoAutomaticCopyText), MB_YESNO | MB_ICONINFORMATION, 0, kNoAutomaticCopyHide) == IDNO)
    return;
  ChooseMode(pages::kStartNone);
}

BOOL CShutdownPage::HasShutdownSchedule(BOOL countMain) const {
  // A hidden notice also gives FALSE, so the result tells whether the icon notice is called for,
  // and not simply whether a shutdown schedule exists.
  if (IsDialogHidden(kShutdownIconHide)) return FALSE;
  JobConfiguration::View view = JobConfig().Lock();
  const PointerArray& rules = view.Schedules();
  for (int i = 0; i < rules.GetCount(); ++i) {
    const auto* rule = static_cast<const TargetRecord*>(rules.GetAt(i));
    if (!rule || rule->Target != TARGET_COPY || !rule->Active || rule->TimeSelection != TIME_SHUTDOWN) continue;
    // Without countMain the main rule is passed over, and an active detailed rule for shutdown
    // still counts.
    if (!countMain && rule == view.MainRule()) continue;
    return TRUE;
  }
  return FALSE;
}

void CShutdownPage::ShowShutdownIconNotice() {
  if (IsDialogHidden(kShutdownIconHide)) return;
  CWnd* over = frame && frame->currentPageWindow ? static_cast<CWnd*>(frame->currentPageWindow) : this;
  ShowMessageBox(over, LoadStr(kShutdownIconText), MB_OK | MB_ICONINFORMATION | MB_HELPBUTTON, kShutdownIconHelp, kShutdownIconHide);
}

void CShutdownPage::OnDetailed() {
  bool found = false;
  {
    JobConfiguration::View view = JobConfig().Lock();
    // Looked up before ChooseMode, which changes the records.
    found = !pages::FindCopyStartRecords(view.Schedules(), view.MainRule()).detailed.empty();
  }
  ChooseMode(pages::kStartDetailed);
  // An existing plan is just made active again; the editor opens when there is none or when
  // forcePlanning asks for it, and that request holds for one call.
  if (!found || forcePlanning) OnPlan();
  forcePlanning = FALSE;
}

// Lets the user edit the detailed plan and then catches up on what the stopped timers would have
// done. After a cancelled edit with no detailed records, the page goes back to the mode of the
// main record.
void CShutdownPage::OnPlan() {
  // Neither the date rule nor the scheduler should act on the records while they are being edited.
  KillTimer(kDateRuleTimer);
  KillTimer(kWakeUpTimer);
  JobConfig().LoadScheduleRecords();
  AppHelpContexts().PushHelpContext(kPlanHelp, FALSE);
  const auto& plan = RunSettings().planCopyRuns;
  const BOOL ok = plan ? plan(this)
                       : pages::OpenScheduleEditor(this, TARGET_COPY, frame && frame->shell ? &frame->shell->controlNotices : nullptr);
  AppHelpContexts().PopHelpContext();
  if (ok) {
    SaveSchedules();
    UpdateEnabling();
    AdjustDateRule();
    WakeScheduler();
    // Reset after AdjustDateRule, which still had to see it in order to skip its message.
    suppressDateRuleHint = FALSE;
    return;
  }
  bool anyDetailed = false;
  int mainMode = pages::kStartNoMode;
  {
    JobConfiguration::View view = JobConfig().Lock();
    pages::CopyStartRecords records = pages::FindCopyStartRecords(view.Schedules(), view.MainRule());
    anyDetailed = !records.detailed.empty();
    if (!anyDetailed && records.main) {
      // Without a plan the simple mode of before comes back.
      records.main->Active = 1;
      // The records store a time selection and not a mode, so the mode is found by converting each
      // one and comparing.
      for (int mode : kModes)
        if (pages::TimeSelectionOfMode(mode) == records.main->TimeSelection) mainMode = mode;
    }
  }
  if (!anyDetailed) {
    SelectMode(mainMode);
    JobConfig().SaveScheduleRecords(TRUE, TRUE);
    UpdateEnabling();
  }
  // The timers were killed above, so work that was due before the editor opened is done here
  // directly.
  if (copyTimeChanged_ || wakeUpPending_) {
    if (copyTimeChanged_) AdjustDateRule();
    WakeScheduler();
  }
}

void CShutdownPage::StoreShutdownPar(int value) {
  if (shutdownForbidden_) return;
  stored_.Save(&ProgramSettings::shutdownPar, value, ChangeNotice());
}

// Toggles its own box and clears the other, so that at most one is checked; with both off,
// kShutdownParNone is stored.
void CShutdownPage::OnLogoutAfterCopy() {
  logOut_.Toggle();
  shutDown_.SetCheck(FALSE);
  StoreShutdownPar(logOut_.checked ? pages::kShutdownParLogOut : pages::kShutdownParNone);
}

void CShutdownPage::OnShutdownAfterCopy() {
  shutDown_.Toggle();
  logOut_.SetCheck(FALSE);
  StoreShutdownPar(shutDown_.checked ? pages::kShutdownParShutDown : pages::kShutdownParNone);
}

// Reached through the notice registered for the time field. Each change is saved at once and
// restarts the 6 seconds, so the date rule follows when the user has stopped changing the time.
void CShutdownPage::OnCopyTimeChanged() {
  {
    JobConfiguration::View view = JobConfig().Lock();
    pages::CopyStartRecords records = pages::FindCopyStartRecords(view.Schedules(), view.MainRule());
    pages::SetCopyTime(records, time_.value);
  }
  SaveSchedules();
  SetTimer(kDateRuleTimer, 6000);
  copyTimeChanged_ = TRUE;
}

// Fits the date rule to the copy time when the time has moved to another class. TRUE means that a
// message was shown, not merely that the rule was changed; CheckLeavePage relies on this.
BOOL CShutdownPage::AdjustDateRule() {
  copyTimeChanged_ = FALSE;
  int timeClass = 0;
  {
    JobConfiguration::View view = JobConfig().Lock();
    timeClass = pages::ClassifyCopyTime(view.Schedules());
  }
  // With suppressDateRuleHint the rule is checked even for an unchanged class, but without a
  // message.
  if (timeClass == lastCopyTimeClass_ && !suppressDateRuleHint) return FALSE;
  lastCopyTimeClass_ = timeClass;
  const int fitting = pages::DateRuleForCopyTime(timeClass);
  auto* dateRule = dynamic_cast<CDateRulePage*>(GroupPage(kDateRulePage));
  bool changed = false;
  // A negative result means that no rule fits this class, and a rule that is already set is left
  // alone, so no message appears without a real change.
  if (dateRule && fitting >= 0 && stored_.Reload().dateRule != fitting) {
    if (fitting == 2)
      dateRule->OnBackdating();
    else
      dateRule->OnCurrentDate();
    changed = true;
  }
  if (!changed || IsDialogHidden(kDateRuleHintHide) || suppressDateRuleHint) return FALSE;
  const MyCString text = LoadStr(timeClass == 2 ? kEveningChangeText : kMorningChangeText) + LoadStr(kDateRuleChangedText);
  ShowMessageBox(this, text, MB_OK | MB_ICONINFORMATION | MB_HELPBUTTON, kDateRuleHintHelp, kDateRuleHintHide);
  return TRUE;
}

BOOL CShutdownPage::WakeScheduler() {
  wakeUpPending_ = FALSE;
  KillTimer(kWakeUpTimer);
  // The scheduler works on copies, so no view has to stay open during the call; the list points
  // into this vector, which therefore must not grow afterwards.
  std::vector<TargetRecord> copies = JobConfig().SchedulesSnapshot();
  PointerArray list;
  for (TargetRecord& r : copies) list.Add(&r);
  return pages::WakeScheduler(list, App().portable ? TRUE : FALSE, RunSettings().scheduler);
}

// A negative delay stands for the usual one, and very short ones are raised to the minimum. A
// later request replaces the one still running, because both use the same timer.
void CShutdownPage::RequestSchedulerWakeUp(int ms) {
  if (ms < 0) ms = kWakeUpAfterChangeMs;
  if (ms < kSmallestWakeUpMs) ms = kSmallestWakeUpMs;
  SetTimer(kWakeUpTimer, static_cast<UINT>(ms));
  wakeUpPending_ = TRUE;
}

BOOL CShutdownPage::BrowserBusy() const { return frame && (frame->BrowserBusy() || frame->BrowserScanning()) ? TRUE : FALSE; }

// Each question can end the start, and nothing has been set up until the jobs are chosen. After
// that the run is only marked as pending, and the timer hands it over.
void CShutdownPage::StartCopyNow() {
  if (ConfigSemaphore(App().parSet).IsCopyRunning(true, false) &&
      ShowMessageBox(this, LoadStr(kCopyRunningText), MB_OKCANCEL | MB_HELPBUTTON, kCopyRunningHelp) != IDOK)
    return;
  if (!RequireBackupJobs()) return;
  const MyCString latest = pages::ReadLatestSaveDate();
  // Just the day is compared, so a backup from early this morning also brings up the question.
  if (!latest.IsEmpty() && DateValue(ParseDateTime(latest)) == DateValue(GetCurrentDateTime()) &&
      !IsDialogHidden(kSavedTodayHide) &&
      ShowMessageBox(this, LoadStr(kSavedTodayText), MB_OKCANCEL | MB_HELPBUTTON, kSavedTodayHelp, kSavedTodayHide) != IDOK)
    return;
  BOOL logOut = FALSE, shutDown = FALSE;
  const auto& choose = RunSettings().chooseRunJobs;
  if (!(choose ? choose(this, &logOut, &shutDown) : ChooseRunJobsInDialog(this, &logOut, &shutDown))) return;
  copyCommand_.Empty();
  shutdownPlan_ = pages::ChosenShutdownPlan(logOut, shutDown);
  // Parameter set 0 leaves the command empty; set 3 gives "/3".
  if (App().parSet != 0) copyCommand_.Format("/%d", App().parSet);
  int delay = kCopyStartMs;
  if (BrowserBusy()) {
    delay = kCopyStartBusyMs;
    waitNoticeShown_ = TRUE;
  }
  // Set before the notice opens, since the timer can fire while the notice waits for its answer,
  // and the cancel branch reads this flag to see whether the run is still to be stopped.
  copyStartPending_ = TRUE;
  SetTimer(kCopyStartTimer, static_cast<UINT>(delay));
  if (waitNoticeShown_) {
    // The run may start and close the notice before the user answers.
    if (ShowMessageBox(this, LoadStr(kWaitForDatabaseText), MB_OKCANCEL | MB_ICONINFORMATION) == IDCANCEL &&
        copyStartPending_) {
      KillTimer(kCopyStartTimer);
      copyStartPending_ = FALSE;
    }
    waitNoticeShown_ = FALSE;
  }
}

void CShutdownPage::HandOverCopyRun() {
  // Cleared first, so that neither DestroyWindow nor a late Cancel in the notice treats this run
  // as pending.
  copyStartPending_ = FALSE;
  KillTimer(kCopyStartTimer);
  // The shutdown plan is raised before the start, so it is already in place when the copy program
  // begins.
  RaiseShutdownPlan(shutdownPlan_);
  const auto& start = RunSettings().startCopy;
  if (start)
    start(copyCommand_);
  else
    StartImmediateCopy(copyCommand_);
}

// Keeps the window until the timer shows it and lets it go; a second window arriving before that
// takes the place of the first.
void CShutdownPage::TakeCopyWindow(const platform::ipc::WindowPtr& window) {
  copyWindow_ = window;
  SetTimer(kCopyWindowTimer, kCopyWindowMs);
}

BOOL CShutdownPage::CheckLeavePage(BOOL showMessages) {
  if (!CPageBase::CheckLeavePage(showMessages)) return FALSE;
  // Leaving without messages drops the pending adjustment here, as it could open the hint.
  if (!showMessages) copyTimeChanged_ = FALSE;
  // The page stays when the hint was shown. AdjustDateRule has cleared the flag by then, so the
  // next attempt to leave goes through unless the time changes again.
  if (copyTimeChanged_ && AdjustDateRule()) return FALSE;
  return TRUE;
}

BOOL CShutdownPage::DestroyWindow() {
  // The timers end with the window, so a wake-up that is still due must happen now or the
  // scheduler would not learn of the change.
  if (copyTimeChanged_ || wakeUpPending_) WakeScheduler();
  if (copyStartPending_) {
    // The same hand-over as timer 129: not while the Backup-Browser rewrites its databases.
    const auto end = std::chrono::steady_clock::now() + kLongestBrowserWait;
    while (BrowserBusy() && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    HandOverCopyRun();
  }
  if (frame) {
    frame->hooks.copyNow = nullptr;
    frame->hooks.wakeScheduler = nullptr;
    frame->hooks.hasShutdownSchedule = nullptr;
    frame->hooks.showShutdownIconNotice = nullptr;
  }
  ReleaseCopyWindowHandler(this);
  copyWindow_.reset();
  return CRunSettingsPageBase::DestroyWindow();
}

void CShutdownPage::OnTimer(UINT_PTR id) {
  switch (id) {
    case kDateRuleTimer:
      KillTimer(id);
      AdjustDateRule();
      // The scheduler follows the date rule after the usual delay, which leaves room for further
      // changes.
      RequestSchedulerWakeUp(-1);
      break;
    case kWakeUpTimer:
      KillTimer(id);
      WakeScheduler();
      break;
    case kPlanTimer:
      KillTimer(id);
      if (frame && frame->currentPage != 30 && frame->currentPage != kShutdownPage) {
        if (frame->currentPageWindow)
          frame->currentPageWindow->SwitchToPage(kShutdownPage);
        else
          SwitchToPage(kShutdownPage);
      }
      // Makes OnDetailed open the editor even if a plan exists already.
      forcePlanning = TRUE;
      OnDetailed();
      break;
    case kCopyWindowTimer:
      KillTimer(id);
      if (copyWindow_) copyWindow_->ShowWindow(platform::ipc::SW_SHOWNORMAL);
      copyWindow_.reset();
      break;
    case kCopyStartTimer:
      // The timer is not killed here, so it fires again after the same interval until the browser
      // has finished.
      if (BrowserBusy()) break;
      // The notice has lost its purpose once the run begins; its closing is posted, so the
      // hand-over below does not wait for it.
      if (CMessageBoxDialog* box = waitNoticeShown_ ? ActiveMessageBox() : nullptr) box->PostMessage(kCloseBoxRequest, 0, 0);
      HandOverCopyRun();
      break;
    default:
      CPageBase::OnTimer(id);
      break;
  }
}
