#pragma once
// A wizard page whose answers are radio buttons, each with the text beside it that acts like the
// button: the first two answers are the upper and lower one that Up and Down choose; plain
// letters work as hot keys.
#include <array>
#include <memory>
#include <vector>

#include "toolkit/check_buttons.h"
#include "toolkit/edit_controls.h"
#include "wizard_ui/wizard_page.h"

namespace wizard {

class CAnswerWizardPage : public WizardPage {
 public:
  struct Answer {
    int radio, label;
    UINT text;
  };
  CAnswerWizardPage(UINT templateId, UINT headingText, CWnd* parent, WizardController& controller,
                    std::vector<Answer> answers);
  BOOL OnInitDialog() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void OnUpDown(bool up) override;

  // The index of the checked answer, -1 none.
  int Checked() const;
  void Check(int index);
  bool UpperChecked() const { return Checked() == 0; }

 protected:
  // The answer the page opens with (-1 none).
  virtual int InitialAnswer() = 0;
  // A click or key chose `index`.
  virtual void OnAnswer(int /*index*/) {}

 private:
  std::vector<Answer> answers_;
  CRadioGroup group_;
  std::vector<std::unique_ptr<CRadioButton>> radios_;
  std::vector<std::unique_ptr<CCheckLabel>> labels_;
};

}  // namespace wizard
