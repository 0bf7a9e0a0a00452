/*
 * Turns the answers about the automatic start into the run's time settings. The radio pages find
 * their opening answer in the controller's Times() or through ChosenStart, write a new answer back
 * as soon as OnAnswer reports it, and leave the way onward to a step function called from Next.
 * The clock time page differs: its time stays in the edit field and is handed over in Next.
 * Answers travel as indexes, so the order of the answer lists in the constructors carries meaning.
 */
#include "wizard_ui/start_time_pages.h"

namespace wizard {

namespace {

// Same order as the answer list of CMorningWizardPage, because an answer's index is used directly
// here: index 2 is the clock time in both.
constexpr StartChoice kChoices[] = {StartChoice::kBeforeWork, StartChoice::kAfterWork, StartChoice::kClockTime,
                                    StartChoice::kDetailed, StartChoice::kNone};

// A choice that is not in the table ends on 4, the index of kNone.
int IndexOf(StartChoice choice) {
  for (int i = 0; i < 5; ++i)
    if (kChoices[i] == choice) return i;
  return 4;
}

}  // namespace

// ---- Switched off at night?

CNightOffWizardPage::CNightOffWizardPage(CWnd* parent, WizardController& controller)
    : CAnswerWizardPage(kTemplate, 4975, parent, controller, {{kYes, 1165, 2045}, {kNo, 1166, 2046}}) {}

BOOL CNightOffWizardPage::OnInitDialog() {
  CAnswerWizardPage::OnInitDialog();
  SetLabel(1060, 2573);
  // A run of the start-time part alone cannot go back from here, whatever BackEnabled says.
  Enable(kBack, !Controller().StartTimesOnly() && Controller().BackEnabled());
  Enable(kFinish, false);
  return FALSE;
}

// Index 0 is Yes, which stands for notClockTime; OnAnswer uses the same pairing in the other
// direction.
int CNightOffWizardPage::InitialAnswer() { return Controller().Times().notClockTime ? 0 : 1; }

void CNightOffWizardPage::OnAnswer(int index) { Controller().Times().notClockTime = index == 0; }

BOOL CNightOffWizardPage::Next() { return NightOffNext(Controller()) ? TRUE : FALSE; }

// ---- Before or after the work

CMorningWizardPage::CMorningWizardPage(CWnd* parent, WizardController& controller)
    : CAnswerWizardPage(kTemplate, 4976, parent, controller,
                        {{kBeforeWork, 1165, 2577},
                         {kAfterWork, 1166, 2578},
                         {kClockTime, 1168, 2579},
                         {kDetailed, 1169, 2580},
                         {kNone, 1167, 2581}}) {}

BOOL CMorningWizardPage::OnInitDialog() {
  CAnswerWizardPage::OnInitDialog();
  SetLabel(1060, 2575);
  ShowDateNote();
  return FALSE;
}

// noAutoStart outranks the stored choice and shows the last answer, index 4.
int CMorningWizardPage::InitialAnswer() { return Controller().Times().noAutoStart ? 4 : IndexOf(ChosenStart(Controller())); }

void CMorningWizardPage::OnAnswer(int index) {
  ChooseStart(Controller(), kChoices[index]);
  ShowDateNote();
}

void CMorningWizardPage::ShowDateNote() {
  // These two choices turn the dating back on (Next sets the date rule): the page says so.
  const int checked = Checked();
  // Checked() may be negative while nothing is chosen, so it is tested before it indexes the
  // table.
  const bool datingBack = checked >= 0 && (kChoices[checked] == StartChoice::kBeforeWork || kChoices[checked] == StartChoice::kDetailed);
  SetLabel(1061, datingBack ? kDatingBackNote : kShutdownNote);
}

// With nothing checked, -1 is raised to 0 and the key moves on from the first answer.
void CMorningWizardPage::OnUpDown(bool up) { Check(IndexOf(StartChoiceAfterKey(kChoices[std::max(Checked(), 0)], up))); }

BOOL CMorningWizardPage::Next() { return MorningNext(Controller()) ? TRUE : FALSE; }

// ---- Every start-up or the first

COnlyOnceWizardPage::COnlyOnceWizardPage(CWnd* parent, WizardController& controller)
    : CAnswerWizardPage(kTemplate, 4977, parent, controller, {{kEveryStart, 1165, 2584}, {kFirstStart, 1166, 2585}}) {}

BOOL COnlyOnceWizardPage::OnInitDialog() {
  CAnswerWizardPage::OnInitDialog();
  SetLabel(1060, 2583);
  return FALSE;
}

// Start kind 2 counts as "every start-up" only while automatic starting is on; otherwise the lower
// answer is shown.
int COnlyOnceWizardPage::InitialAnswer() { return Controller().Times().startKind == 2 && !Controller().Times().noAutoStart ? 0 : 1; }

void COnlyOnceWizardPage::OnAnswer(int index) {
  Controller().Times().startKind = index == 0 ? 2 : 1;
  // Both answers ask for an automatic start, so an earlier "none" is withdrawn.
  Controller().Times().noAutoStart = false;
}

BOOL COnlyOnceWizardPage::Next() { return OnlyOnceNext(Controller()) ? TRUE : FALSE; }

// ---- At shut-down or at a clock time

CAtShutdownWizardPage::CAtShutdownWizardPage(CWnd* parent, WizardController& controller)
    : CAnswerWizardPage(kTemplate, 4978, parent, controller, {{kAtShutdown, 1165, 24590}, {kAtClockTime, 1166, 24591}}) {}

BOOL CAtShutdownWizardPage::OnInitDialog() {
  CAnswerWizardPage::OnInitDialog();
  SetLabel(1060, 2587);
  SetLabel(1061, 2588);
  SetLabel(1062, 2589);
  return FALSE;
}

// 3 selects the clock time; another value shows the upper answer, which OnAnswer stores as 0.
int CAtShutdownWizardPage::InitialAnswer() { return Controller().Times().shutdownParameter == 3 ? 1 : 0; }

void CAtShutdownWizardPage::OnAnswer(int index) { Controller().Times().shutdownParameter = index == 0 ? 0 : 3; }

BOOL CAtShutdownWizardPage::Next() { return AtShutdownNext(Controller(), UpperChecked()) ? TRUE : FALSE; }

// ---- Clock time

CClockTimeWizardPage::CClockTimeWizardPage(CWnd* parent, WizardController& controller)
    : WizardPage(kTemplate, 4979, parent, controller) {}

BOOL CClockTimeWizardPage::OnInitDialog() {
  WizardPage::OnInitDialog();
  // The result is kept for Next and also picks the heading when clockTimeStart is off: 2594 for 1,
  // otherwise 24593.
  dayHalf_ = ClockTimeInit(Controller());
  SetLabel(1060, Controller().Times().clockTimeStart ? 4979 : dayHalf_ == 1 ? 2594 : 24593);
  SetLabel(1061, 2595);
  time_.SubclassDlgItem(kTime, this);
  time_.value = Controller().Times().startTime;
  time_.Init(this, TRUE);
  Enable(kFinish, true);
  time_.SetFocus();
  // FALSE keeps the focus set just above; TRUE would let the dialog choose the control itself.
  return FALSE;
}

BOOL CClockTimeWizardPage::Next() {
  // The typed text has to be parsed before value is passed on.
  time_.ParseText();
  return ClockTimeNext(Controller(), dayHalf_, time_.value) ? TRUE : FALSE;
}

}  // namespace wizard
