#pragma once
// The wizard's first two pages: the source path with an optional job identifier (template 241)
// and whether the source's subdirectories are saved too, with the reset of every setting to its
// standard (template 242).
#include "toolkit/check_buttons.h"
#include "wizard_ui/wizard_page.h"

namespace wizard {

class CSourcePathWizardPage : public WizardPage {
 public:
  enum : int { kTemplate = 241, kSource = 1100, kIdentifier = 2784, kBrowse = 2766 };
  CSourcePathWizardPage(CWnd* parent, WizardController& controller);
  BOOL OnInitDialog() override;
  BOOL Next() override;
  void Finish() override;
  void OnBrowse();

 protected:
  void OnSourceChange();
  DECLARE_MESSAGE_MAP()

 private:
  void UpdateButtons();
};

class CSubdirectoriesWizardPage : public WizardPage {
 public:
  enum : int { kTemplate = 242, kYes = 1011, kNo = 1012, kReset = 1168, kSourceLine = 1100 };
  CSubdirectoriesWizardPage(CWnd* parent, WizardController& controller);
  BOOL OnInitDialog() override;
  BOOL Next() override;
  void Finish() override;
  void OnUpDown(bool up) override;
  void OnYes();
  void OnNo();
  void OnReset();
  bool YesChecked() const { return yes_.checked != FALSE; }
  bool ResetChecked() const { return reset_.checked != FALSE; }

 protected:
  DECLARE_MESSAGE_MAP()

 private:
  CRadioGroup radios_;
  CRadioButton yes_, no_;
  CCheckButton reset_;
};

}  // namespace wizard
