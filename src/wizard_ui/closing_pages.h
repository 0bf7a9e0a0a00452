#pragma once
// The wizard's last pages: what follows an automatic run (template 4942), the start settings are
// complete (4944), and the new job with its first run now or later (4946).
#include "wizard/start_time_steps.h"
#include "wizard_ui/answer_page.h"

namespace wizard {

class CLogOutWizardPage : public CAnswerWizardPage {
 public:
  enum : int { kTemplate = 4942, kContinue = 2317, kLogOut = 1248, kShutDown = 1249 };
  CLogOutWizardPage(CWnd* parent, WizardController& controller);
  BOOL OnInitDialog() override;

 protected:
  int InitialAnswer() override;
  void OnAnswer(int index) override;
};

class CRepeatWizardPage : public WizardPage {
 public:
  enum : int { kTemplate = 4944 };
  CRepeatWizardPage(CWnd* parent, WizardController& controller);
  BOOL OnInitDialog() override;
  BOOL Next() override;
};

class CImmediateStartWizardPage : public CAnswerWizardPage {
 public:
  enum : int { kTemplate = 4946, kYes = 1011, kNo = 1012 };
  CImmediateStartWizardPage(CWnd* parent, WizardController& controller);
  BOOL OnInitDialog() override;
  BOOL Next() override;
  void Back() override;
  void Finish() override;
  void OnCancel() override {}  // the job is made on every way out but Back

 protected:
  int InitialAnswer() override;
};

}  // namespace wizard
