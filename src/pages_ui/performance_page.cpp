/*
 * Shows and edits the copy-run, priority, message and close-time settings on one dialog page.
 * OnInitDialog binds the controls and sets the slider ranges, then LoadPageData fills them from
 * the stored settings and the job configuration. From there changes take two routes: the start
 * delay and ratio sliders save straight from OnSliderChanged, while the other controls start the
 * commit timer and are written out in CheckLeavePage. That method also validates the two time
 * fields and answers FALSE when the page must stay.
 */
#include "pages_ui/performance_page.h"

#include "base/number_input.h"
#include "base/numbers.h"
#include "pages/copy_run_settings.h"
#include "platform/errors/errors.h"
#include "settings/job_configuration.h"
#include "settings/registry_access.h"
#include "shell_ui/page_frame.h"

BEGIN_MESSAGE_MAP(CPerformancePage, CProgramSettingsPageBase)
  ON_BN_CLICKED(kNormalPriorityRadio, OnPriorityNormal)
  ON_BN_CLICKED(kLowPriorityRadio, OnPriorityLow)
  ON_BN_CLICKED(kShutdownErrorsBox, OnShutdownErrorsNextStart)
  ON_BN_CLICKED(kMinimizeDisplayBox, OnMinimizeCopyDisplay)
  ON_BN_CLICKED(kAutoCloseFinishBox, OnAutoCloseFinishMessage)
  ON_EN_CHANGE(kHoursEdit, OnCloseTimeChanged)
  ON_EN_CHANGE(kMinutesEdit, OnCloseTimeChanged)
  ON_MESSAGE(kSliderChanged, OnSliderChanged)
END_MESSAGE_MAP()

CPerformancePage::CPerformancePage() : CProgramSettingsPageBase(kTemplate, kPerformancePage) {}

CPerformancePage::~CPerformancePage() = default;

int CPerformancePage::OnCreate(LPCREATESTRUCT cs) {
  if (CProgramSettingsPageBase::OnCreate(cs) == -1) return -1;
  ShowPageBitmap(kPageBitmap);
  return 0;
}

// An id other than the first two gives the ZIP slider, so an unknown id is not reported.
CSliderBar& CPerformancePage::Slider(int id) {
  return id == kStartDelaySlider ? startDelay_ : id == kRatioSlider ? ratio_ : zipLevel_;
}

MyCString CPerformancePage::LabelText(int id) { return EditText(id); }

BOOL CPerformancePage::OnInitDialog() {
  CProgramSettingsPageBase::OnInitDialog();
  startDelay_.SubclassDlgItem(kStartDelaySlider, this);
  ratio_.SubclassDlgItem(kRatioSlider, this);
  zipLevel_.SubclassDlgItem(kZipSlider, this);
  normalPriority_.SubclassDlgItem(kNormalPriorityRadio, this);
  lowPriority_.SubclassDlgItem(kLowPriorityRadio, this);
  shutdownErrors_.SubclassDlgItem(kShutdownErrorsBox, this);
  minimizeDisplay_.SubclassDlgItem(kMinimizeDisplayBox, this);
  autoCloseFinish_.SubclassDlgItem(kAutoCloseFinishBox, this);
  hours_.SubclassDlgItem(kHoursEdit, this);
  minutes_.SubclassDlgItem(kMinutesEdit, this);
  localDisk_.SubclassDlgItem(kLocalDiskLabel, this);
  network_.SubclassDlgItem(kNetworkLabel, this);
  internet_.SubclassDlgItem(kInternetLabel, this);
  for (int id : {kStartDelaySlider, kZipSlider, kLocalDiskLabel, kNetworkLabel, kInternetLabel, kNormalPriorityRadio,
                 kLowPriorityRadio, kRatioSlider, kShutdownErrorsBox, kMinimizeDisplayBox, kAutoCloseFinishBox, kHoursEdit,
                 kMinutesEdit})
    PlaceControl(id, GetDlgItem(id));
  InitPageCommon();
  plainKeyHotkeys = TRUE;
  for (CCheckButton* box : {&shutdownErrors_, &minimizeDisplay_, &autoCloseFinish_}) {
    box->SetStyle(FALSE, 0);
    box->SetHelp(this, box->GetDlgCtrlID());
  }
  // Both radios have to be in the group before LoadPageData, at the end of this method, selects
  // one of them.
  normalPriority_.SetGroup(&priorityGroup_, 0, FALSE);
  lowPriority_.SetGroup(&priorityGroup_, 0, FALSE);
  priorityGroup_.Add(&normalPriority_);
  priorityGroup_.Add(&lowPriority_);
  normalPriority_.SetHelp(this, kNormalPriorityRadio);
  lowPriority_.SetHelp(this, kLowPriorityRadio);
  hours_.SetHelp(this, kCloseTimeHelp);
  hours_.digitsOnly = TRUE;
  minutes_.digitsOnly = TRUE;
  // The sliders: the delay's thumb covers 0-60 s, a typed value up to 600 s; the share 10-100 %.
  const pages::CopyRunSettings stored = pages::ReadCopyRunSettings();
  // The limits come before Init, so each slider knows its range when it receives the stored value.
  startDelay_.maximum = 60;
  startDelay_.upperLimit = 600;
  ratio_.maximum = 100;
  ratio_.lowerLimit = 10;
  ratio_.upperLimit = 100;
  ratio_.unitText.assign(1, '%');
  zipLevel_.maximum = 90;
  zipLevel_.showValueBox = FALSE;
  zipLevel_.fastNotification = TRUE;
  for (CSliderBar* slider : {&startDelay_, &ratio_, &zipLevel_}) slider->SetHelp(this, slider->GetDlgCtrlID());
  startDelay_.Init(this, stored.runStartDelay);
  ratio_.Init(this, stored.performanceRatio);
  zipLevel_.Init(this, stored.zipUpdateLevel);
  // Reads the slider's position, so it has to follow zipLevel_.Init.
  ShowZipThresholds();
  HotSpots().AddArea(&normalPriority_, 0, 50, 0, 0);
  HotSpots().AddArea(&lowPriority_, 0, 50, 0, 0);
  HotSpots().AddArea(&shutdownErrors_, 0, 350, -5, 5);
  HotSpots().AddArea(&minimizeDisplay_, 0, 295, 0, 0);
  HotSpots().AddArea(&autoCloseFinish_, 0, 320, 0, 0);
  LoadPageData();
  return TRUE;
}

void CPerformancePage::LoadPageData() {
  const pages::CopyRunSettings stored = pages::ReadCopyRunSettings();
  // The baseline for CheckLeavePage, which saves the priority only when the radios differ from it.
  priorityLowStored_ = stored.priorityLow;
  priorityGroup_.Select(stored.priorityLow ? &lowPriority_ : &normalPriority_);
  ratio_.SetValue(stored.performanceRatio, TRUE);
  startDelay_.SetValue(stored.runStartDelay, TRUE);
  zipLevel_.SetValue(stored.zipUpdateLevel, TRUE);
  ShowZipThresholds();
  const JobConfiguration& config = JobConfig();
  shutdownErrors_.SetCheck(config.GetGenFlagOption(pages::kOptionShutdownErrorsNextStart));
  minimizeDisplay_.SetCheck(config.GetGenFlagOption(pages::kOptionMinimizeCopyDisplay));
  autoCloseFinish_.SetCheck(config.GetGenFlagOption(pages::kOptionAutoCloseFinishMessage));
  const pages::CloseTime close = pages::CloseTimeFromSeconds(stored.dialogAutoCloseTime);
  ShowCloseTime(close.hours, close.minutes);
  // Filling the two edits raises EN_CHANGE, and OnCloseTimeChanged then starts the commit timer.
  // Stopping it last keeps a mere load from counting as a change by the user.
  KillTimer(kCommitTimer);
}

void CPerformancePage::ShowCloseTime(int hours, int minutes) {
  // ReadCloseField puts these numbers back when an entry is refused and cancelled.
  closeHours_ = hours;
  closeMinutes_ = minutes;
  SetEditText(kHoursEdit, IntToString(hours));
  SetEditText(kMinutesEdit, IntToString(minutes));
}

void CPerformancePage::ShowZipThresholds() {
  // Computed from the slider and not from the stored setting, so the labels follow a level that is
  // not saved yet.
  const pages::ZipThresholds t = pages::ZipThresholdsFor(zipLevel_.Value());
  SetEditText(kLocalDiskLabel, IntToString(t.localDisk));
  SetEditText(kNetworkLabel, IntToString(t.network));
  SetEditText(kInternetLabel, IntToString(t.internet));
}

void CPerformancePage::OnPriorityNormal() {
  priorityGroup_.Select(&normalPriority_);
  StartCommitTimer();
}

void CPerformancePage::OnPriorityLow() {
  priorityGroup_.Select(&lowPriority_);
  StartCommitTimer();
}

void CPerformancePage::ToggleOption(CCheckButton& box, int option) {
  box.Toggle();
  // The flag changes in the job configuration at once, but it is written out only by WriteGenFlags
  // in CheckLeavePage.
  JobConfig().SetGenFlagOption(option, box.checked);
  StartCommitTimer();
}

void CPerformancePage::OnShutdownErrorsNextStart() { ToggleOption(shutdownErrors_, pages::kOptionShutdownErrorsNextStart); }
void CPerformancePage::OnMinimizeCopyDisplay() { ToggleOption(minimizeDisplay_, pages::kOptionMinimizeCopyDisplay); }
void CPerformancePage::OnAutoCloseFinishMessage() { ToggleOption(autoCloseFinish_, pages::kOptionAutoCloseFinishMessage); }

// The text is not parsed here because it may be empty or half typed while the user edits;
// CheckLeavePage reads it.
void CPerformancePage::OnCloseTimeChanged() { StartCommitTimer(); }

LRESULT CPerformancePage::OnSliderChanged(WPARAM id, LPARAM value) {
  switch (static_cast<int>(id)) {
    case kStartDelaySlider:
      stored_.Save(&ProgramSettings::runStartDelay, static_cast<int>(value), ChangeNotice());
      break;
    case kRatioSlider:
      stored_.Save(&ProgramSettings::performanceRatio, static_cast<int>(value), ChangeNotice());
      break;
    // Nothing is saved here: each notice refreshes the labels and the timer, and CheckLeavePage
    // later stores the rounded position.
    case kZipSlider:
      ShowZipThresholds();
      StartCommitTimer();
      break;
    default:
      break;
  }
  return 0;
}

// Accepts a whole number from 0 to maximum. On a refusal `cancel` decides what happens to the
// field: either the stored number returns, or the bad text stays, focused and fully selected for
// retyping. Both answer FALSE, so the caller must not use `value` then.
BOOL CPerformancePage::ReadCloseField(int id, int maximum, int textId, int stored, int& value, BOOL showMessages) {
  BOOL cancel = TRUE;
  value = stored;
  if (ValidateIntInput(EditText(id), value, 0, maximum, LoadStr(static_cast<UINT>(textId)), cancel, showMessages)) return TRUE;
  if (cancel) {
    SetEditText(id, IntToString(stored));
  } else if (auto* edit = dynamic_cast<CEdit*>(GetDlgItem(id))) {
    edit->SetFocus();
    edit->SetSel(0, -1);
  }
  return FALSE;
}

BOOL CPerformancePage::CheckLeavePage(BOOL showMessages) {
  if (!CPageBase::CheckLeavePage(showMessages)) return FALSE;
  // The priority is handled before the time fields, so a bad number there does not hold it back.
  const int low = lowPriority_.checked ? 1 : 0;
  if (low != priorityLowStored_) {
    priorityLowStored_ = low;
    stored_.Save(&ProgramSettings::priorityLow, low, ChangeNotice());
  }
  int hours = 0, minutes = 0;
  if (!ReadCloseField(kHoursEdit, pages::kMaxCloseHours, kHoursText, closeHours_, hours, showMessages)) return FALSE;
  if (!ReadCloseField(kMinutesEdit, kMaxCloseMinutes, kMinutesText, closeMinutes_, minutes, showMessages)) return FALSE;
  // Both fields accept 0 alone, so the pair needs its own test: 1 hour 0 minutes passes, while 0
  // and 0 becomes 0 hours 1 minute, stored as 60 seconds. The page stays even though a valid time
  // was put in, so the user sees the replacement.
  if (hours == 0 && minutes < 1) {
    ShowCloseTime(0, 1);
    stored_.Save(&ProgramSettings::dialogAutoCloseTime, 60, ChangeNotice());
    if (showMessages) Ask(LoadStr(pages::kSmallestCloseTimeText), MB_OK);
    return FALSE;
  }
  // From here a refused entry falls back to this pair and no longer to the one loaded.
  closeHours_ = hours;
  closeMinutes_ = minutes;
  // Each later call stands left of the &&, so it runs even if an earlier write failed, and
  // `written` stays FALSE after one failure. Swapping the operands would skip the remaining
  // writes.
  BOOL written = stored_.Save(&ProgramSettings::dialogAutoCloseTime, static_cast<int>(pages::CloseTimeSeconds(hours, minutes)), ChangeNotice());
  written = stored_.Save(&ProgramSettings::zipUpdateLevel, RoundSliderValue(zipLevel_.Value()), ChangeNotice()) && written;
  written = JobConfig().WriteGenFlags(ChangeNotice()) && written;
  if (!written) {
    return ReportWriteFailure(showMessages);
  }
  return TRUE;
}
