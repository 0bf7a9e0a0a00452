/*
 * Lets the user pick the date rule and the day change time, storing a rule at the click and a time
 * after a pause in typing. Both paths also go through a timer: when it fires, the rule is compared
 * with the copy time class of the shutdown page, or the time is clamped and saved. The flags
 * wasCurrentDate_ and wasBackdating_ hold the rule last looked at, so a mismatch is raised for a
 * new choice and not for the one that was loaded.
 */
#include "pages_ui/date_rule_page.h"

#include "interop/window_messages.h"
#include "pages_ui/shutdown_page.h"
#include "settings/job_configuration.h"
#include "settings/registry_access.h"
#include "shell/shell_state.h"
#include "shell_ui/page_frame.h"
#include "toolkit/message_beep.h"
#include "toolkit/message_box_dialog.h"

BEGIN_MESSAGE_MAP(CDateRulePage, CRunSettingsPageBase)
  ON_WM_TIMER()
  ON_BN_CLICKED(kCurrentDateRadio, OnCurrentDate)
  ON_BN_CLICKED(kBackdatingRadio, OnBackdating)
END_MESSAGE_MAP()

CDateRulePage::CDateRulePage() : CRunSettingsPageBase(kTemplate, kDateRulePage) {}

CDateRulePage::~CDateRulePage() = default;

int CDateRulePage::OnCreate(LPCREATESTRUCT cs) {
  if (CRunSettingsPageBase::OnCreate(cs) == -1) return -1;
  ShowPageBitmap(kPageBitmap);
  return 0;
}

BOOL CDateRulePage::OnInitDialog() {
  CRunSettingsPageBase::OnInitDialog();
  dayChange_.SubclassDlgItem(kDayChangeField, this);
  currentDate_.SubclassDlgItem(kCurrentDateRadio, this);
  backdating_.SubclassDlgItem(kBackdatingRadio, this);
  for (int id : {kDayChangeField, kCurrentDateRadio, kBackdatingRadio}) PlaceControl(id, GetDlgItem(id));
  InitPageCommon();
  plainKeyHotkeys = TRUE;
  dayChange_.SetHelp(this, kDayChangeField);
  dayChange_.value = pages::ReadDayChangeTime();
  dayChange_.Init(this, TRUE);
  for (CRadioButton* radio : {&currentDate_, &backdating_}) {
    radio->SetGroup(&ruleGroup_, 0, FALSE);
    ruleGroup_.Add(radio);
    radio->SetHelp(this, radio->GetDlgCtrlID());
  }
  HotSpots().AddArea(&currentDate_, 0, 300, 0, 0);
  HotSpots().AddArea(&backdating_, 0, 300, -6, 18);
  if (frame && frame->shell)
    fieldNotices_ = frame->shell->controlNotices.Register(kDayChangeField, kDayChangeField,
                                                          [this](int, int, int) { OnDayChangeTimeChanged(); });
  LoadPageData();
  return TRUE;
}

void CDateRulePage::LoadPageData() {
  dayChange_.value = pages::ReadDayChangeTime();
  dayChange_.lastNotified = dayChange_.value;
  if (dayChange_.GetSafeHwnd()) dayChange_.UpdateText();
  // A stored rule other than 0 or 2 leaves both buttons unticked, and SelectedRule() then answers
  // -1.
  const int rule = LoadDateRule();
  if (rule == 0)
    ruleGroup_.Select(&currentDate_);
  else if (rule == 2)
    ruleGroup_.Select(&backdating_);
  else
    for (CRadioButton* radio : {&currentDate_, &backdating_}) radio->SetUnchecked(TRUE);
  wasCurrentDate_ = currentDate_.checked;
  wasBackdating_ = backdating_.checked;
}

int CDateRulePage::SelectedRule() const { return currentDate_.checked ? 0 : backdating_.checked ? 2 : -1; }

void CDateRulePage::OnCurrentDate() {
  ruleGroup_.Select(&currentDate_);
  stored_.Save(&ProgramSettings::dateRule, 0, ChangeNotice());
  SetTimer(kRuleCheckTimer, kRuleCheckDelayMs);
}

void CDateRulePage::OnBackdating() {
  ruleGroup_.Select(&backdating_);
  stored_.Save(&ProgramSettings::dateRule, 2, ChangeNotice());
  SetTimer(kRuleCheckTimer, kRuleCheckDelayMs);
}

// SetTimer with the same id replaces the running timer, so each notice starts the one second wait
// afresh and a time is not clamped while changes keep coming.
void CDateRulePage::OnDayChangeTimeChanged() { SetTimer(kDayChangeTimer, kDayChangeDelayMs); }

// Without the shutdown page the class is 0 and nothing is due. Class 1 objects to a newly chosen
// current date, class 2 to newly chosen backdating.
void CDateRulePage::CheckAgainstCopyTime() {
  auto* copyStart = dynamic_cast<CShutdownPage*>(GroupPage(kShutdownPage));
  const int timeClass = copyStart ? copyStart->LastCopyTimeClass() : 0;
  const bool due = (timeClass == 1 && currentDate_.checked && !wasCurrentDate_) ||
                   (timeClass == 2 && backdating_.checked && !wasBackdating_);
  if (due && !IsDialogHidden(kMismatchHide)) {
    const MyCString text = LoadStr(timeClass == 1 ? kMorningMismatchText : kEveningMismatchText) + LoadStr(kMismatchTailText);
    // The switch takes two answers: Cancel on the warning, then Yes to the recommended rule. The
    // handler called here starts the rule timer again, but that second check finds the fitting
    // rule ticked and stays silent.
    if (Ask(text, MB_OKCANCEL | MB_HELPBUTTON, kTemplate, kMismatchHide) == IDCANCEL &&
        Ask(LoadStr(kTakeRecommendedText), MB_YESNO | MB_ICONQUESTION) == IDYES) {
      if (timeClass == 1 && currentDate_.checked)
        OnBackdating();
      else if (timeClass == 2 && backdating_.checked)
        OnCurrentDate();
    }
  }
  wasCurrentDate_ = currentDate_.checked;
  wasBackdating_ = backdating_.checked;
}

// The field is rewritten only when clamping changed the time; the text saved is the clamped time
// in the form 07:05:00.
void CDateRulePage::StoreDayChangeTime() {
  BOOL corrected = FALSE;
  const TimeValue time = pages::ClampDayChangeTime(dayChange_.value, &corrected);
  if (corrected) {
    MessageBeep(MB_ICONQUESTION);
    dayChange_.value = time;
    dayChange_.lastNotified = time;
    dayChange_.UpdateText();
    dayChange_.Invalidate();
  }
  stored_.Save(&ProgramSettings::dayChangeTime, MyCString(time.Format("%H:%M:%S")), ChangeNotice());
}

void CDateRulePage::OnTimer(UINT_PTR id) {
  switch (id) {
    case kRuleCheckTimer:
      // Windows timers repeat until killed. The timer must go before the check, whose message box
      // runs its own message loop and would let it fire again.
      KillTimer(id);
      CheckAgainstCopyTime();
      break;
    case kDayChangeTimer:
      KillTimer(id);
      StoreDayChangeTime();
      break;
    default:
      CPageBase::OnTimer(id);
      break;
  }
}
