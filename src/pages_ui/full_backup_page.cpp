/*
 * Edits when a job makes a full backup: after a number of runs, after a number of days, or by
 * detailed schedules. LoadPageData fills the controls from the host's working copy, the mode
 * handlers move the Active marks at once, and CheckLeave validates the fields and writes the
 * settings back. Both simple modes share the first rule, whose Separation holds the interval of
 * the mode in use; detailed mode uses the other rules. CheckLeave has to succeed before OnSwitch
 * changes the page or TransferToOtherJobs stores anything.
 */
#include "pages_ui/full_backup_page.h"

#include <list>

#include "base/message_box.h"
#include "base/number_input.h"
#include "base/numbers.h"
#include "pages/deletion_rules.h"
#include "pages_ui/job_paths_page.h"
#include "pages_ui/schedule_editor_dialog.h"
#include "platform/ui/messages.h"
#include "settings/job_configuration.h"
#include "shell/shell_state.h"
#include "shell_ui/job_list_link.h"
#include "shell_ui/page_frame.h"
#include "toolkit/button_catalogue.h"
#include "toolkit/control_notify.h"

namespace pages {

namespace {

// The cast is unchecked, so the list passed must hold TargetRecord pointers, as the working copy's
// schedules do.
TargetRecord* RuleAt(const PointerArray& list, int i) { return static_cast<TargetRecord*>(list.GetAt(i)); }

MyCString TextOf(const CWnd& field) {
  CString text;
  field.GetWindowText(text);
  return MyCString(text.str());
}

}  // namespace

// OnGroupB receives clicks for the whole id range from kWaitForChange to kEvenUnchanged, so a new
// button with an id in between would land there too.
BEGIN_MESSAGE_MAP(CFullBackupPage, SourcePathPage)
  ON_BN_CLICKED(kRegular, OnRegular)
  ON_BN_CLICKED(kByRuns, OnByRuns)
  ON_BN_CLICKED(kByDays, OnByDays)
  ON_BN_CLICKED(kDetailed, OnDetailed)
  ON_BN_CLICKED(kPlan, OnPlan)
  ON_BN_CLICKED(kSwitch, OnSwitch)
  ON_BN_CLICKED(kNextFull, OnNextFull)
  ON_CONTROL_RANGE(BN_CLICKED, kWaitForChange, kEvenUnchanged, OnGroupB)
  ON_EN_CHANGE(kRunInterval, OnRunIntervalChanged)
END_MESSAGE_MAP()

CFullBackupPage::CFullBackupPage() : SourcePathPage(kTemplate, kFullBackupPageType) {}

CFullBackupPage::~CFullBackupPage() = default;

int CFullBackupPage::OnCreate(LPCREATESTRUCT cs) {
  if (SourcePathPage::OnCreate(cs) == -1) return -1;
  ShowPageBitmap(kPageBitmap);
  return 0;
}

// The record behind both simple modes. It is null without a host or without such a rule, so
// callers test it before they read or write its fields.
TargetRecord* CFullBackupPage::First() const { return host ? host->copy.FirstFullBackupRule() : nullptr; }

BOOL CFullBackupPage::OnInitDialog() {
  SourcePathPage::OnInitDialog();
  regular_.SubclassDlgItem(kRegular, this);
  nextFull_.SubclassDlgItem(kNextFull, this);
  byRuns_.SubclassDlgItem(kByRuns, this);
  byDays_.SubclassDlgItem(kByDays, this);
  detailed_.SubclassDlgItem(kDetailed, this);
  waitForChange_.SubclassDlgItem(kWaitForChange, this);
  evenUnchanged_.SubclassDlgItem(kEvenUnchanged, this);
  runs_.SubclassDlgItem(kRunInterval, this);
  counter_.SubclassDlgItem(kRunCounter, this);
  days_.SubclassDlgItem(kDayInterval, this);
  for (const LayoutElement& e : std::list<LayoutElement>(Elements()))
    if (CWnd* w = GetDlgItem(e.id); w && e.id != kTitle) PlaceControl(e.id, w);
  date_.Create(nullptr, "", WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP, CRect(420, 190, 528, 210), this, kDate);
  date_.SetHelp(this, kDate);
  date_.Init(this, TRUE);
  for (CRadioButton* r : {&byRuns_, &byDays_, &detailed_}) {
    modes_.Add(r);
    r->SetGroup(&modes_, 0, FALSE);
  }
  for (CRadioButton* r : {&waitForChange_, &evenUnchanged_}) {
    dueRule_.Add(r);
    r->SetGroup(&dueRule_, 1, FALSE);
  }
  regular_.SetStyle(FALSE, 1);
  nextFull_.SetStyle(FALSE, 0);
  for (CNumberEdit* n : {&runs_, &counter_, &days_}) n->CreateSpin(this, FALSE);
  const std::pair<CImageButton*, int> helps[] = {{&regular_, kRegular}, {&nextFull_, kNextFull}, {&byRuns_, kByRuns},
                                                 {&byDays_, kByDays},   {&detailed_, 1184},      {&waitForChange_, kWaitForChange},
                                                 {&evenUnchanged_, kEvenUnchanged}};
  for (const auto& [control, help] : helps) control->SetHelp(this, help);
  runs_.textId = kRunInterval;
  counter_.textId = 1031;
  days_.textId = kDayInterval;
  for (int id : {static_cast<int>(kPlan), static_cast<int>(kSwitch)})
    if (auto* b = dynamic_cast<CatalogueButton*>(GetDlgItem(id))) {
      b->SetText();
      b->SetHelp(this, id == kPlan ? 1185 : 5009);
    }
  RegisterHotkey(kPlan, 6331, [this] { OnPlan(); });
  RegisterHotkey(kSwitch, 6368, [this] { OnSwitch(); });
  RegisterFrameHotkeys();
  HotSpots().AddArea(&regular_, 0, 220, 0, 0);
  HotSpots().AddArea(&nextFull_, 0, 255, 0, 0);
  HotSpots().AddArea(&detailed_, 0, 130, 0, 0);
  HotSpots().AddArea(&waitForChange_, 0, 250, -5, 5);
  HotSpots().AddArea(&evenUnchanged_, 0, 215, -5, 5);
  if (host) host->list.SetRememberedDetailedPage(kFullBackupPageType);
  // Date changes arrive through the shell's notices, not the message map; the second function
  // accepts only those that date_ itself sent.
  if (frame && frame->shell)
    dateNotices_ = frame->shell->controlNotices.Register(
        kDate, kDate, [this](int, int, int) { OnDateChanged(); }, [this] { return ControlNoticeSender() == &date_; });
  // LoadPageData returns early while regular_ has no window, so it has to run here, after the
  // controls are subclassed and date_ is created.
  LoadPageData();
  return TRUE;
}

void CFullBackupPage::LoadPageData() {
  SourcePathPage::LoadPageData();
  TargetRecord* first = First();
  if (!first || !regular_.GetSafeHwnd()) return;
  // Setting the texts below sends change notifications; the flag keeps OnRunIntervalChanged from
  // lowering the counter in response.
  loading_ = true;
  SourcePathRecord& job = host->copy.working;
  // The rule stores one interval, but the page keeps one per simple mode, so that switching
  // between them does not lose the other number. Both start from the stored one.
  runInterval_ = dayInterval_ = first->Separation;
  dateEdited_ = false;
  counter_.SetWindowText(IntToString(first->FBCounter));
  runs_.SetWindowText(IntToString(runInterval_));
  days_.SetWindowText(IntToString(dayInterval_));
  const bool daysMode = first->DaySelection == 2;
  const DateValue today(GetCurrentDateTime());
  // A past date moves up to today unless the rule is active in days mode (DaySelection 2); there
  // the overdue date is kept.
  if ((!first->Active || !daysMode) && first->NextDate.GetTime() < today.GetTime()) first->NextDate = today;
  date_.value = first->NextDate;
  date_.UpdateText();
  bool on = false, detailed = false;
  const PointerArray& list = host->copy.schedules;
  for (int i = 0; i < list.GetCount(); ++i) {
    TargetRecord* r = RuleAt(list, i);
    if (!r->Active) continue;
    on = true;
    if (first->Active) {
      if (r != first) r->Active = 0;  // the simple mode wins over leftover detailed schedules
    } else {
      detailed = true;
    }
  }
  // With no active rule, nothing in the list tells the mode, so the job's stored flag decides
  // whether the detailed button is selected while regular full backups are off.
  if (!on) detailed = job.DetailedFullBackupPlan != 0;
  modes_.Select(detailed ? &detailed_ : daysMode ? &byDays_ : &byRuns_);
  dueRule_.Select(job.FullBackupEvenUnchanged ? &evenUnchanged_ : &waitForChange_);
  regular_.SetCheck(on);
  nextFull_.SetCheck(job.FullBackupNext != 0);
  loading_ = false;
  UpdateEnableState();
}

void CFullBackupPage::UpdateEnableState() {
  const bool r = regular_.checked;
  const std::pair<int, bool> states[] = {
      {kByRuns, r}, {kByDays, r}, {kDetailed, r}, {kWaitForChange, r}, {kEvenUnchanged, r},
      {kRunInterval, r && byRuns_.checked}, {kRunCounter, r && byRuns_.checked},
      {kDayInterval, r && byDays_.checked}, {kPlan, r && detailed_.checked},
  };
  for (const auto& [id, enabled] : states)
    if (CWnd* w = GetDlgItem(id)) w->EnableWindow(enabled);
  date_.EnableWindow(r && byDays_.checked);
  Invalidate();
}

// Equal truth values mean active: TRUE leaves just the first rule active, FALSE activates all
// rules but the first. In either case the simple and the detailed rules never run side by side.
void CFullBackupPage::SetActiveByMode(bool firstActive) {
  TargetRecord* first = First();
  const PointerArray& list = host->copy.schedules;
  for (int i = 0; i < list.GetCount(); ++i) RuleAt(list, i)->Active = (RuleAt(list, i) == first) == firstActive;
}

void CFullBackupPage::OnRegular() {
  regular_.Toggle();
  // Runs after the toggle because CheckLeave derives the Active marks from the new state:
  // switching off clears them on all rules and skips the number checks.
  CheckLeave(TRUE);
  SourcePathRecord& job = host->copy.working;
  job.KeepMinFullBackups = regular_.checked;
  if (OfferDeleteProtection(this, job, TRUE)) {
    job.KeepRecoveryPeriod = 1;
    // Only raises the horizon to the minimum; a longer one the job already has stays, and the
    // message reports the resulting value.
    if (job.Keep_Zeithorizont < kProtectionMinimumDays) job.Keep_Zeithorizont = kProtectionMinimumDays;
    MyCString text;
    text.Format(LoadStr(kProtectionSwitchedOn), job.Keep_Zeithorizont);
    ShowMessageBox(this, text, MB_OK | MB_ICONINFORMATION);
  }
  UpdateEnableState();
}

void CFullBackupPage::OnByRuns() {
  int value = 0;
  // Saves the days entry before its field is disabled. An entry outside 1 to 999 is dropped: with
  // 30 remembered, typing 1500 brings 30 back. Separation is not touched here; ValidateNumbers
  // writes it for the selected mode.
  if (ParseIntInRange(TextOf(days_), value, 1, 999)) dayInterval_ = value;
  else days_.SetWindowText(IntToString(dayInterval_));
  modes_.Select(&byRuns_);
  UpdateEnableState();
  SetActiveByMode(true);
  if (TargetRecord* first = First()) first->DaySelection = 3;
}

void CFullBackupPage::OnByDays() {
  TargetRecord* first = First();
  int value = 0;
  // An entry outside 1 to 200 falls back to the rule's Separation, which then also becomes the
  // remembered run interval.
  if (ParseIntInRange(TextOf(runs_), value, 1, 200)) runInterval_ = value;
  else if (first) runs_.SetWindowText(IntToString(runInterval_ = first->Separation));
  if (first && ParseIntInRange(TextOf(counter_), value, 0, 200)) first->FBCounter = value;
  else if (first) counter_.SetWindowText(IntToString(first->FBCounter));
  modes_.Select(&byDays_);
  UpdateEnableState();
  SetActiveByMode(true);
  if (first) first->DaySelection = 2;
}

void CFullBackupPage::OnDetailed() {
  modes_.Select(&detailed_);
  UpdateEnableState();
  SetActiveByMode(false);
  // The first rule has just been made inactive, so with no second rule nothing would be active;
  // the editor opens at once to let the user add schedules.
  if (host->copy.schedules.GetCount() <= 1) OnPlan();
}

void CFullBackupPage::OnPlan() {
  // Brings the fields and Active marks into the working copy before the editor is given the
  // schedules.
  CheckLeave(TRUE);
  JobWorkingCopy& copy = host->copy;
  TargetRecord* first = copy.FirstFullBackupRule();
  const MyCString title = copy.working.Bezeichnung.IsEmpty() ? copy.working.SourcePath : copy.working.Bezeichnung;
  if (OpenJobScheduleEditor(this, copy.schedules, first, title)) {
    UpdateEnableState();
    return;
  }
  // The editor was not confirmed and there are no detailed schedules, so the page returns to the
  // simple mode the first rule still remembers. The rule is fetched again because the editor has
  // had the list in the meantime.
  if (copy.schedules.GetCount() <= 1 && (first = copy.FirstFullBackupRule()) != nullptr) {
    modes_.Select(first->DaySelection == 2 ? &byDays_ : &byRuns_);
    first->Active = 1;
    UpdateEnableState();
  }
}

void CFullBackupPage::OnGroupB(UINT id) { dueRule_.Select(id == kEvenUnchanged ? &evenUnchanged_ : &waitForChange_); }

void CFullBackupPage::OnRunIntervalChanged() {
  TargetRecord* first = First();
  if (loading_ || !first) return;
  const int n = runs_.GetValue();
  // Keeps the counter below an interval lowered under the stored one: with Separation 10 and
  // counter 7, entering 5 sets the counter to 4, while entering 8 leaves it at 7.
  if (n > 0 && n < first->Separation && counter_.GetValue() >= n) counter_.SetWindowText(IntToString(n - 1));
}

BOOL CFullBackupPage::ReadField(int id, int& value, int minimum, int maximum, UINT label, BOOL check, int restore) {
  CString text;
  GetDlgItem(id)->GetWindowText(text);
  BOOL cancel = TRUE;
  if (ValidateIntInput(MyCString(text.str()), value, minimum, maximum, LoadStr(label), cancel, check)) return TRUE;
  // The old number returns when cancel is TRUE or when check is FALSE; otherwise the rejected text
  // stays, selected, for correction.
  if (cancel == TRUE || !check) GetDlgItem(id)->SetWindowText(IntToString(restore));
  if (auto* edit = dynamic_cast<CEdit*>(GetDlgItem(id))) {
    edit->SetFocus();
    edit->SetSel(0, -1);
  }
  return FALSE;
}

BOOL CFullBackupPage::ValidateNumbers(BOOL check) {
  TargetRecord* first = First();
  if (!regular_.checked || !first) return TRUE;
  if (byRuns_.checked) {
    int runs = runInterval_;
    if (!ReadField(kRunInterval, runs, 1, 200, 2543, check, first->Separation)) return FALSE;
    runInterval_ = runs;
    int counter = first->FBCounter;
    if (!ReadField(kRunCounter, counter, 0, 200, 2978, check, first->FBCounter)) return FALSE;
    first->FBCounter = counter;
    // Written only after both fields have passed, so a refused counter leaves the rule's stored
    // interval as it was.
    first->Separation = runInterval_;
    return TRUE;
  }
  if (byDays_.checked) {
    int days = dayInterval_;
    if (!ReadField(kDayInterval, days, 1, 999, 2544, check, first->Separation)) return FALSE;
    dayInterval_ = days;
    first->Separation = days;
    const DateValue today(GetCurrentDateTime());
    // Only a date the user edited is tested, and it may lie up to one day behind; an overdue date
    // loaded from the rule passes untouched.
    if (dateEdited_ && DateValue(date_.value).PlusDays(1).GetTime() < today.GetTime()) {
      // Both answers keep the user on the page. OK leaves the entered date for correction; Cancel,
      // or a call without check, restores the rule's date, or today if that has passed.
      if (!check || ShowMessageBox(this, LoadStr(kDateInPast), MB_OKCANCEL | MB_ICONINFORMATION) == IDCANCEL) {
        date_.value = first->NextDate.GetTime() < today.GetTime() ? today : first->NextDate;
        date_.UpdateText();
      }
      date_.SetFocus();
      return FALSE;
    }
    first->NextDate = DateValue(date_.value);
  }
  return TRUE;
}

BOOL CFullBackupPage::CheckLeave(BOOL check) {
  TargetRecord* first = First();
  if (!host || !first || !regular_.GetSafeHwnd()) return TRUE;
  SourcePathRecord& job = host->copy.working;
  if (regular_.checked) {
    // A refused number returns before the job's flags and the Active marks below are written.
    if (!ValidateNumbers(check)) return FALSE;
    if (byDays_.checked) first->NextDate = DateValue(date_.value);
    if (byRuns_.checked) first->FBCounter = counter_.GetValue();
  }
  // Under detailed scheduling the first schedule keeps its simple mode for a return to it.
  if (!detailed_.checked) first->DaySelection = byDays_.checked ? 2 : 3;
  job.FullBackupNext = nextFull_.checked;
  job.DetailedFullBackupPlan = detailed_.checked;
  job.FullBackupEvenUnchanged = evenUnchanged_.checked;
  const PointerArray& list = host->copy.schedules;
  for (int i = 0; i < list.GetCount(); ++i) {
    TargetRecord* r = RuleAt(list, i);
    // With regular backups on, simple mode activates just the first rule and detailed mode all the
    // others; with them off, no rule is active.
    r->Active = regular_.checked && ((r == first) != (detailed_.checked != FALSE));
  }
  return TRUE;
}

void CFullBackupPage::OnSwitch() {
  if (!host || !CheckLeave(TRUE)) return;
  host->copy.working.SimpleMode = 1;
  SwitchPage(kSimpleDeletionPageType, FALSE);
}

void CFullBackupPage::TransferToOtherJobs() {
  if (!host || !CheckLeave(TRUE) || !SelectTransferTargets(TRUE)) return;
  const SourcePathRecord& working = host->copy.working;
  std::vector<SourcePathRecord> targets;
  {
    JobConfiguration::View view = JobConfig().Lock();
    for (int i = 0; i < view.JobCount(); ++i) {
      SourcePathRecord* job = view.Job(i);
      // The edited job's own stored record takes the three flags even when it is not selected;
      // schedules go to selected jobs only.
      if (!job->Selected && i != host->copy.storedIndex) continue;
      job->FullBackupNext = nextFull_.checked;
      job->DetailedFullBackupPlan = working.DetailedFullBackupPlan;
      job->FullBackupEvenUnchanged = evenUnchanged_.checked;
      // Copies are collected because the schedules are saved after the locked view has gone out of
      // scope.
      if (job->Selected) targets.push_back(*job);
    }
  }
  JobConfig().SaveJobParameters();
  for (const SourcePathRecord& job : targets) JobConfig().SaveJobScheduleRecords(&job, host->copy.schedules);
}

}  // namespace pages
