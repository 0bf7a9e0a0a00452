#pragma once
// The wizard's middle pages: exclusions (template 246), forced paths (248), the first copy
// (250), ZIP packing (251), the backup password (252), retention set by hand or by the system
// (253), the time horizon (254), deletion only after archiving (255), and the full backups:
// whether (256), counted how (257), every so many days with changes (258) or calendar days from
// a date (259), and whether a due one waits for a change (260).
#include <memory>
#include <utility>
#include <vector>

#include "toolkit/check_buttons.h"
#include "toolkit/date_time_edit.h"
#include "toolkit/edit_controls.h"
#include "wizard_ui/wizard_page.h"

namespace wizard {

// The page of a state from 6 to 20; null for the states between that have none.
std::unique_ptr<WizardPage> MakeOptionPage(int state, CWnd* parent, WizardController& controller);

using PageTexts = std::vector<std::pair<int, UINT>>;

// A page whose List button opens the list editor.
class CListWizardPage : public WizardPage {
 public:
  enum : int { kList = 2760 };
  CListWizardPage(UINT templateId, UINT heading, PageTexts texts, CWnd* parent, WizardController& controller);
  BOOL OnInitDialog() override;
  virtual void OnList() = 0;

 protected:
  void OnListButton() { OnList(); }
  DECLARE_MESSAGE_MAP()

 private:
  PageTexts texts_;
};

class CExcludeWizardPage : public CListWizardPage {
 public:
  enum : int { kTemplate = 246 };
  CExcludeWizardPage(CWnd* parent, WizardController& controller);
  void OnList() override;
  BOOL Next() override;
};

class CForceWizardPage : public CListWizardPage {
 public:
  enum : int { kTemplate = 248 };
  CForceWizardPage(CWnd* parent, WizardController& controller);
  void OnList() override;
  BOOL Next() override;
};

// A page of two answers: the upper (1011) and the lower (1012) radio button with their texts;
// Up and Down choose like a click.
class CTwoAnswerWizardPage : public WizardPage {
 public:
  enum : int { kUpper = 1011, kLower = 1012 };
  CTwoAnswerWizardPage(UINT templateId, UINT heading, PageTexts texts, int upperLabel, int lowerLabel, CWnd* parent,
                       WizardController& controller);
  BOOL OnInitDialog() override;
  void OnUpDown(bool up) override { Choose(up); }
  bool UpperChecked() const { return upper_.checked != FALSE; }
  // A click on an answer (or its key).
  virtual void Choose(bool upper);

 protected:
  // The answer the page opens with.
  virtual bool InitiallyUpper() = 0;
  void Select(bool upper) { radios_.Select(upper ? &upper_ : &lower_); }
  void OnUpper() { Choose(true); }
  void OnLower() { Choose(false); }
  DECLARE_MESSAGE_MAP()

 private:
  PageTexts texts_;
  int upperLabelId_, lowerLabelId_;
  CRadioGroup radios_;
  CRadioButton upper_, lower_;
  CCheckLabel upperLabel_, lowerLabel_;
};

class CInitialCopyWizardPage : public CTwoAnswerWizardPage {
 public:
  enum : int { kTemplate = 250 };
  CInitialCopyWizardPage(CWnd* parent, WizardController& controller);
  BOOL Next() override;

 protected:
  bool InitiallyUpper() override;
};

class CCompressWizardPage : public CTwoAnswerWizardPage {
 public:
  enum : int { kTemplate = 251 };
  CCompressWizardPage(CWnd* parent, WizardController& controller);
  BOOL Next() override;
  void Back() override;

 protected:
  bool InitiallyUpper() override;
};

class CPasswordWizardPage : public CTwoAnswerWizardPage {
 public:
  enum : int { kTemplate = 252, kPassword = 2783 };
  CPasswordWizardPage(CWnd* parent, WizardController& controller);
  BOOL OnInitDialog() override;
  void Choose(bool upper) override;
  void OnPassword();
  BOOL Next() override;
  void Back() override;

 protected:
  bool InitiallyUpper() override;
  DECLARE_MESSAGE_MAP()

 private:
  void EnablePasswordButton();
};

class CDetailedConfigWizardPage : public CTwoAnswerWizardPage {
 public:
  enum : int { kTemplate = 253 };
  CDetailedConfigWizardPage(CWnd* parent, WizardController& controller);
  void Choose(bool upper) override;
  BOOL Next() override;

 protected:
  bool InitiallyUpper() override;
};

class CArchiveWizardPage : public CTwoAnswerWizardPage {
 public:
  enum : int { kTemplate = 255 };
  CArchiveWizardPage(CWnd* parent, WizardController& controller);
  void Choose(bool upper) override;
  BOOL Next() override;

 protected:
  bool InitiallyUpper() override;
};

class CFullBackupsWizardPage : public CTwoAnswerWizardPage {
 public:
  enum : int { kTemplate = 256 };
  CFullBackupsWizardPage(CWnd* parent, WizardController& controller);
  BOOL Next() override;

 protected:
  bool InitiallyUpper() override;
};

class CFullBackupCriteriaWizardPage : public CTwoAnswerWizardPage {
 public:
  enum : int { kTemplate = 257 };
  CFullBackupCriteriaWizardPage(CWnd* parent, WizardController& controller);
  BOOL Next() override;
  void Back() override;

 protected:
  bool InitiallyUpper() override;
};

class CPostponeWizardPage : public CTwoAnswerWizardPage {
 public:
  enum : int { kTemplate = 260 };
  CPostponeWizardPage(CWnd* parent, WizardController& controller);
  BOOL Next() override;

 protected:
  bool InitiallyUpper() override;
};

// A page with one number field (1096) and its arrows; letters are typed, not hotkeys.
class CNumberWizardPage : public WizardPage {
 public:
  enum : int { kNumber = 1096 };
  CNumberWizardPage(UINT templateId, UINT heading, PageTexts texts, int maximum, CWnd* parent,
                    WizardController& controller);
  BOOL OnInitDialog() override;
  MyCString NumberText() const { return FieldText(kNumber); }

 protected:
  virtual int InitialNumber() = 0;
  // After a refused number: the field with its whole text selected.
  void FocusNumber();

 private:
  PageTexts texts_;
  int maximum_;
  CNumberEdit number_;
};

class CTimeHorizonWizardPage : public CNumberWizardPage {
 public:
  enum : int { kTemplate = 254 };
  CTimeHorizonWizardPage(CWnd* parent, WizardController& controller);
  BOOL Next() override;

 protected:
  int InitialNumber() override;
};

class CChangeIntervalWizardPage : public CNumberWizardPage {
 public:
  enum : int { kTemplate = 258 };
  CChangeIntervalWizardPage(CWnd* parent, WizardController& controller);
  BOOL Next() override;
  void Back() override;

 protected:
  int InitialNumber() override;
};

class CCalendarIntervalWizardPage : public CNumberWizardPage {
 public:
  enum : int { kTemplate = 259, kDate = 3663 };
  CCalendarIntervalWizardPage(CWnd* parent, WizardController& controller);
  BOOL OnInitDialog() override;
  BOOL Next() override;
  void Back() override;
  CDateEdit& Date() { return date_; }

 protected:
  int InitialNumber() override;

 private:
  CDateEdit date_;
};

}  // namespace wizard
