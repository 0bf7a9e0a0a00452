#pragma once
// The wizard's deletion pages and its "another job?" page: automatic deletion (template 261),
// the delete criteria (262), the keep criteria (263) and whether another job follows (264).
#include <array>

#include "toolkit/check_buttons.h"
#include "toolkit/edit_controls.h"
#include "wizard/deletion_steps.h"
#include "wizard_ui/answer_page.h"

namespace wizard {

class CAutoDeletionWizardPage : public CAnswerWizardPage {
 public:
  enum : int { kTemplate = 261, kYes = 1011, kNo = 1012 };
  CAutoDeletionWizardPage(CWnd* parent, WizardController& controller);
  BOOL OnInitDialog() override;
  BOOL Next() override;

 protected:
  int InitialAnswer() override;
};

// A criteria page: three check boxes, each with its number field enabled only while it is on.
class CCriteriaWizardPage : public WizardPage {
 public:
  struct Row {
    int box, field;
    std::array<int, 2> labels;  // 0: none
    std::array<UINT, 2> texts;
    bool spin;
  };
  CCriteriaWizardPage(UINT templateId, UINT headingText, CWnd* parent, WizardController& controller,
                      const std::array<CriterionNumber, 3>& numbers, std::array<Row, 3> rows);
  BOOL OnInitDialog() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  bool BoxChecked(int row) const { return boxes_[static_cast<size_t>(row)].checked != FALSE; }
  void UpdateEnabling();

 protected:
  // The boxes and texts of the page; a refused field gets its text back, the focus and a selection.
  CriteriaFields Fields() const;
  void ShowRefusal(const CriteriaFields& fields, int refused);
  virtual void OnBox(int /*id*/) {}
  std::array<CCheckButton, 3> boxes_;
  std::array<CNumberEdit, 3> fields_;

 private:
  const std::array<CriterionNumber, 3>& numbers_;
  std::array<Row, 3> rows_;
  std::array<CCheckLabel, 6> labels_;
};

class CDeleteCriteriaWizardPage : public CCriteriaWizardPage {
 public:
  enum : int { kTemplate = 262, kCount = 1034, kCountField = 1035, kAge = 1036, kAgeField = 1037, kSpace = 1038,
               kSpaceField = 1039 };
  CDeleteCriteriaWizardPage(CWnd* parent, WizardController& controller);
  BOOL OnInitDialog() override;
  BOOL Next() override;
  void Back() override;
};

class CKeepCriteriaWizardPage : public CCriteriaWizardPage {
 public:
  enum : int { kTemplate = 263, kCount = 1042, kCountField = 1043, kDays = 1040, kDaysField = 1041, kFullBackups = 1044,
               kFullBackupsField = 1045, kUnarchived = 1046 };
  CKeepCriteriaWizardPage(CWnd* parent, WizardController& controller);
  BOOL OnInitDialog() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  BOOL Next() override;
  void Back() override;
  bool UnarchivedChecked() const { return unarchived_.checked != FALSE; }

 private:
  CCheckButton unarchived_;
  CCheckLabel unarchivedLabel_;
};

class CAdditionalInputWizardPage : public CAnswerWizardPage {
 public:
  enum : int { kTemplate = 264, kYes = 1011, kNo = 1012 };
  CAdditionalInputWizardPage(CWnd* parent, WizardController& controller);
  BOOL OnInitDialog() override;
  BOOL Next() override;
  void Back() override;

 protected:
  int InitialAnswer() override;
  void OnAnswer(int index) override;
};

}  // namespace wizard
