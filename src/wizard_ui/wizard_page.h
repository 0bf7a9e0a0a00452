#pragma once
// The base of the wizard's pages: the heading, the five buttons Help, Back, Next, Finish and
// Cancel with their letters, one screen position shared by all pages of a run, Backspace as Back
// when it is the first key on a page, and Next, Back, Finish and Cancel in terms of the
// wizard's steps. A page adds its controls and overrides Next, Back or Finish where it saves,
// checks or skips.
#include "toolkit/my_dialog.h"
#include "wizard/wizard_controller.h"

namespace wizard {

class WizardPage : public CMyDialog {
 public:
  enum : int { kHelpButton = 57670, kBack = 3, kNext = 1, kFinish = 4, kCancel = 2, kHeading = 1108, kHeadingPicture = 2308 };
  // The heading picture of a step: the job's part, the start times' part, the last step.
  static UINT HeadingBitmap(int state);
  WizardPage(UINT templateId, UINT headingText, CWnd* parent, WizardController& controller);
  ~WizardPage() override;

  int OnCreate(LPCREATESTRUCT cs) override;
  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* msg) override;
  void OnCancel() override;
  void OnOK() override {}  // Enter clicks the default button, never closes a page

  // TRUE when the page was left.
  virtual BOOL Next();
  virtual void Back();
  virtual void Finish();
  // Up and Down on a page of two answers choose the upper or the lower one.
  virtual void OnUpDown(bool /*up*/) {}

  WizardController& Controller() { return controller_; }
  void Enable(int id, bool on);
  MyCString FieldText(int id) const;
  void SetFieldText(int id, const MyCString& text);

 protected:
  // A second press before the next page is up (a double click, a repeating key) would take the
  // page's step again from the step it already moved to.
  void OnNextButton() { if (Current()) { RememberPosition(); Next(); } }
  void OnBackButton() { if (Current()) { RememberPosition(); Back(); } }
  void OnFinishButton() { if (Current()) { RememberPosition(); Finish(); } }
  bool Current() const { return controller_.State() == state_; }
  void OnHelpButton() { OnHelp(); }
  void SetLabel(int id, UINT text);
  // A picture button's caption from its catalogue row.
  void SetButtonCaption(int id);
  bool radioPage_ = false;
  DECLARE_MESSAGE_MAP()

 private:
  void RememberPosition();
  WizardController& controller_;
  int state_;  // the step the page was made for
  UINT headingText_;
  bool firstKeySeen_ = false;
  CStatic headingPicture_;
  CBitmap headingBitmap_;
};

}  // namespace wizard
