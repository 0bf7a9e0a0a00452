#pragma once
// The wizard's start-time pages: switched off at night (template 265), before or after the work
// (266), every start-up or the first (267), at shut-down or at a clock time (268) and the clock
// time (269).
#include "toolkit/date_time_edit.h"
#include "wizard/start_time_steps.h"
#include "wizard_ui/answer_page.h"

namespace wizard {

class CNightOffWizardPage : public CAnswerWizardPage {
 public:
  enum : int { kTemplate = 265, kYes = 1011, kNo = 1012 };
  CNightOffWizardPage(CWnd* parent, WizardController& controller);
  BOOL OnInitDialog() override;
  BOOL Next() override;

 protected:
  int InitialAnswer() override;
  void OnAnswer(int index) override;
};

class CMorningWizardPage : public CAnswerWizardPage {
 public:
  enum : int { kTemplate = 266, kBeforeWork = 1011, kAfterWork = 1012, kClockTime = 3662, kDetailed = 1015, kNone = 1013 };
  enum : UINT { kShutdownNote = 2576, kDatingBackNote = 2582 };
  CMorningWizardPage(CWnd* parent, WizardController& controller);
  BOOL OnInitDialog() override;
  BOOL Next() override;
  void OnUpDown(bool up) override;

 protected:
  int InitialAnswer() override;
  void OnAnswer(int index) override;

 private:
  // The note under the question: what the choice does to the date the backups are stored under.
  void ShowDateNote();
};

class COnlyOnceWizardPage : public CAnswerWizardPage {
 public:
  enum : int { kTemplate = 267, kEveryStart = 1011, kFirstStart = 1012 };
  COnlyOnceWizardPage(CWnd* parent, WizardController& controller);
  BOOL OnInitDialog() override;
  BOOL Next() override;

 protected:
  int InitialAnswer() override;
  void OnAnswer(int index) override;
};

class CAtShutdownWizardPage : public CAnswerWizardPage {
 public:
  enum : int { kTemplate = 268, kAtShutdown = 1011, kAtClockTime = 1012 };
  CAtShutdownWizardPage(CWnd* parent, WizardController& controller);
  BOOL OnInitDialog() override;
  BOOL Next() override;

 protected:
  int InitialAnswer() override;
  void OnAnswer(int index) override;
};

class CClockTimeWizardPage : public WizardPage {
 public:
  enum : int { kTemplate = 269, kTime = 3662 };
  CClockTimeWizardPage(CWnd* parent, WizardController& controller);
  BOOL OnInitDialog() override;
  BOOL Next() override;
  CTimeEdit& TimeField() { return time_; }
  int DayHalf() const { return dayHalf_; }

 private:
  CTimeEdit time_;
  int dayHalf_ = 2;
};

}  // namespace wizard
