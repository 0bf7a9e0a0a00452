/*
 * Ties each radio button and the text beside it to one entry of the answer list, with one group
 * keeping a single button checked. Clicks and the Up and Down keys both go through Check, which
 * selects the button and then tells the derived page through OnAnswer. The opening choice is set
 * without that call.
 */
#include "wizard_ui/answer_page.h"

namespace wizard {

CAnswerWizardPage::CAnswerWizardPage(UINT templateId, UINT headingText, CWnd* parent, WizardController& controller,
                                     std::vector<Answer> answers)
    : WizardPage(templateId, headingText, parent, controller), answers_(std::move(answers)) {
  radioPage_ = true;
}

BOOL CAnswerWizardPage::OnInitDialog() {
  WizardPage::OnInitDialog();
  plainKeyHotkeys = TRUE;
  const int initial = InitialAnswer();
  for (size_t i = 0; i < answers_.size(); ++i) {
    auto radio = std::make_unique<CRadioButton>();
    auto label = std::make_unique<CCheckLabel>();
    radio->SubclassDlgItem(answers_[i].radio, this);
    label->SubclassDlgItem(answers_[i].label, this);
    label->SetWindowText(LoadStr(answers_[i].text));
    label->SetSel(0, 0);
    radio->SetGroup(&group_, 0, static_cast<int>(i) == initial);
    // The label keeps a pointer to its button. Both are held by unique_ptr, so their addresses
    // stay valid while the vectors grow.
    label->SetCheckBox(radio.get());
    radios_.push_back(std::move(radio));
    labels_.push_back(std::move(label));
  }
  if (CWnd* next = GetDlgItem(kNext)) next->SetFocus();
  // FALSE tells the dialog manager to keep the focus just set on Next.
  return FALSE;
}

BOOL CAnswerWizardPage::OnCommand(WPARAM wParam, LPARAM lParam) {
  const int id = static_cast<int>(LOWORD(wParam));
  for (size_t i = 0; i < answers_.size(); ++i) {
    if (answers_[i].radio != id || HIWORD(wParam) != BN_CLICKED) continue;
    Check(static_cast<int>(i));
    return TRUE;
  }
  return WizardPage::OnCommand(wParam, lParam);
}

// On a page with three answers the keys reach only the first two.
void CAnswerWizardPage::OnUpDown(bool up) { Check(up ? 0 : 1); }

int CAnswerWizardPage::Checked() const {
  for (size_t i = 0; i < radios_.size(); ++i)
    if (radios_[i]->checked) return static_cast<int>(i);
  return -1;
}

void CAnswerWizardPage::Check(int index) {
  // Before OnInitDialog has filled radios_, this turns away every index.
  if (index < 0 || index >= static_cast<int>(radios_.size())) return;
  group_.Select(radios_[static_cast<size_t>(index)].get());
  OnAnswer(index);
}

}  // namespace wizard
