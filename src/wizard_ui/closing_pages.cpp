/*
 * Connects the three last pages to the controller's start settings and to the step functions. The
 * page about what follows a run writes the choice as soon as it is made, while the immediate start
 * page hands its checked answer over only when the user leaves by Next, Finish or Back.
 */
#include "wizard_ui/closing_pages.h"

namespace wizard {

namespace {

// Indexed by answer, so the order must match the answer list in the constructor: the second
// answer, kLogOut, stands for the stored value 2.
constexpr int kAfterRunValues[] = {0, 2, 3};

}  // namespace

// ---- After the run

CLogOutWizardPage::CLogOutWizardPage(CWnd* parent, WizardController& controller)
    : CAnswerWizardPage(kTemplate, 4980, parent, controller,
                        {{kContinue, 1061, 2607}, {kLogOut, 1062, 2608}, {kShutDown, 1063, 2609}}) {}

BOOL CLogOutWizardPage::OnInitDialog() {
  CAnswerWizardPage::OnInitDialog();
  SetLabel(1060, 2606);
  Enable(kFinish, true);
  return FALSE;
}

// StartTimes::Store accepts 0 to 4, so a stored 1 or 4 opens the page with no button checked and
// survives unless an answer is chosen.
int CLogOutWizardPage::InitialAnswer() {
  // Another stored value checks nothing and stays unless the user chooses.
  for (int i = 0; i < 3; ++i)
    if (Controller().Times().shutdownParameter == kAfterRunValues[i]) return i;
  return -1;
}

// Check has already limited the index to the three buttons, so the table is not read past its end.
void CLogOutWizardPage::OnAnswer(int index) { ChooseAfterRun(Controller(), kAfterRunValues[index]); }

// ---- The start settings are complete

CRepeatWizardPage::CRepeatWizardPage(CWnd* parent, WizardController& controller)
    : WizardPage(kTemplate, 4981, parent, controller) {}

BOOL CRepeatWizardPage::OnInitDialog() {
  WizardPage::OnInitDialog();
  plainKeyHotkeys = TRUE;
  SetLabel(1060, 2611);
  SetLabel(1061, 2612);
  SetLabel(1062, 2613);
  Enable(kFinish, true);
  if (CWnd* next = GetDlgItem(kNext)) next->SetFocus();
  return FALSE;
}

BOOL CRepeatWizardPage::Next() { return RepeatNext(Controller()) ? TRUE : FALSE; }

// ---- Immediate start

CImmediateStartWizardPage::CImmediateStartWizardPage(CWnd* parent, WizardController& controller)
    : CAnswerWizardPage(kTemplate, 4982, parent, controller, {{kYes, 1165, 2045}, {kNo, 1166, 2046}}) {}

BOOL CImmediateStartWizardPage::OnInitDialog() {
  CAnswerWizardPage::OnInitDialog();
  SetLabel(1060, 874);
  // The greyed button alone would not be enough, since Esc also leads to OnCancel; the class
  // overrides that with an empty body.
  Enable(kCancel, false);
  Enable(kFinish, true);
  return FALSE;
}

// startNow is false by default, so the page first opens on No.
int CImmediateStartWizardPage::InitialAnswer() { return Controller().Times().startNow ? 0 : 1; }

BOOL CImmediateStartWizardPage::Next() { return ImmediateStartNext(Controller(), UpperChecked()) ? TRUE : FALSE; }

void CImmediateStartWizardPage::Finish() { ImmediateStartFinish(Controller(), UpperChecked()); }

void CImmediateStartWizardPage::Back() { ImmediateStartBack(Controller(), UpperChecked()); }

}  // namespace wizard
