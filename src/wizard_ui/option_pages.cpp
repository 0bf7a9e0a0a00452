/*
 * Builds the wizard's middle pages and carries their answers between the controls and the job.
 * Three base classes do the shared work: list pages open an editor, two-answer pages manage a
 * radio pair, and number pages manage a spin field. A derived page supplies its texts and its
 * opening value, mostly read from the job record. Next passes the current answer to a step
 * function, whose result decides whether the page is accepted, except on pages that already hand
 * over the answer at each click.
 */
#include "wizard_ui/option_pages.h"

#include "base/number_input.h"
#include "base/numbers.h"
#include "base/string_lists.h"
#include "pages/backup_password_manager.h"
#include "pages_ui/list_edit_dialog.h"
#include "pages_ui/program_settings_pages.h"
#include "settings/schedule_records.h"
#include "toolkit/help_topics.h"
#include "wizard/option_steps.h"

namespace wizard {

namespace {

enum : int {
  kListCaption = 6356,
  kPasswordCaption = 6330,
  kExclusionHelp = 3113,
  kForceHelp = 3114,
  kYesText = 2045,
  kNoText = 2046,
};

// The texts of a two-answer page whose answers are Yes and No.
PageTexts WithYesNo(PageTexts texts) {
  // Controls 1165 and 1166 are also the label numbers that the Yes/No pages pass to their base
  // class, Yes being the upper answer.
  texts.emplace_back(1165, kYesText);
  texts.emplace_back(1166, kNoText);
  return texts;
}

// Gives null when no provider is set up or the provider has no manager to give. Code that calls
// the manager has to test for that first.
pages::BackupPasswordManager* Passwords() {
  const auto& get = ProgramPageServices().passwords;
  return get ? get() : nullptr;
}

// Runs the list editor on `list` (changed only by OK); TRUE for OK.
bool EditList(CWnd* parent, WizardController& wizard, CStringList& list, int kind, UINT title, UINT description,
              int help) {
  pages::ListEditDialog dialog(parent);
  dialog.title = LoadStr(title);
  dialog.description = LoadStr(description);
  dialog.sourcePath = wizard.Job().record.SourcePath;
  // The dialog works through pointers to the caller's list and the job record, so both must stay
  // alive until DoModal returns.
  dialog.list = &list;
  dialog.job = &wizard.Job().record;
  dialog.kind = kind;
  // Set for the exclusion list only; the forced list is edited without this lock.
  dialog.standardLocked = kind == pages::kExclusionList;
  AppHelpContexts().PushHelpContext(help, FALSE);
  // The result is kept in a variable so that the help context is popped on both outcomes.
  const bool ok = dialog.DoModal() == IDOK;
  AppHelpContexts().PopHelpContext();
  return ok;
}

}  // namespace

// Turns a wizard state into its page. The caller owns the result and has to test it for null; a
// new page needs a case here to be reachable through this function.
std::unique_ptr<WizardPage> MakeOptionPage(int state, CWnd* parent, WizardController& controller) {
  switch (state) {
    case kExclusionStep: return std::make_unique<CExcludeWizardPage>(parent, controller);
    case kForceStep: return std::make_unique<CForceWizardPage>(parent, controller);
    case kInitialCopyStep: return std::make_unique<CInitialCopyWizardPage>(parent, controller);
    case kCompressStep: return std::make_unique<CCompressWizardPage>(parent, controller);
    case kPasswordStep: return std::make_unique<CPasswordWizardPage>(parent, controller);
    case kConfigurationModeStep: return std::make_unique<CDetailedConfigWizardPage>(parent, controller);
    case kTimeHorizonStep: return std::make_unique<CTimeHorizonWizardPage>(parent, controller);
    case kArchiveStep: return std::make_unique<CArchiveWizardPage>(parent, controller);
    case kFullBackupsStep: return std::make_unique<CFullBackupsWizardPage>(parent, controller);
    case kFullBackupCriteriaStep: return std::make_unique<CFullBackupCriteriaWizardPage>(parent, controller);
    case kChangeIntervalStep: return std::make_unique<CChangeIntervalWizardPage>(parent, controller);
    case kCalendarIntervalStep: return std::make_unique<CCalendarIntervalWizardPage>(parent, controller);
    case kPostponeStep: return std::make_unique<CPostponeWizardPage>(parent, controller);
    default: return nullptr;
  }
}

// ---- List pages

BEGIN_MESSAGE_MAP(CListWizardPage, WizardPage)
  ON_BN_CLICKED(kList, OnListButton)
END_MESSAGE_MAP()

CListWizardPage::CListWizardPage(UINT templateId, UINT heading, PageTexts texts, CWnd* parent,
                                 WizardController& controller)
    : WizardPage(templateId, heading, parent, controller), texts_(std::move(texts)) {}

BOOL CListWizardPage::OnInitDialog() {
  WizardPage::OnInitDialog();
  plainKeyHotkeys = TRUE;
  // Each pair holds a control number and a text number, so {1060, 818} puts text 818 into control
  // 1060.
  for (const auto& [id, text] : texts_) SetLabel(id, text);
  SetButtonCaption(kList);
  // The hotkey and the button click both end in the virtual OnList, so a derived page only has to
  // override that one method.
  RegisterHotkey(kList, kListCaption, [this] { OnList(); });
  if (CWnd* list = GetDlgItem(kList)) list->SetFocus();
  return FALSE;
}

CExcludeWizardPage::CExcludeWizardPage(CWnd* parent, WizardController& controller)
    : CListWizardPage(kTemplate, 4956, {{1060, 818}, {1061, 819}}, parent, controller) {}

// Edits a temporary list, not the job itself: ExclusionsToEdit fills it, and only OK hands it back
// through TakeEditedExclusions. Cancel simply drops it.
void CExcludeWizardPage::OnList() {
  CStringList list;
  Controller().Job().ExclusionsToEdit(list);
  if (EditList(this, Controller(), list, pages::kExclusionList, 2858, 2859, kExclusionHelp))
    Controller().Job().TakeEditedExclusions(list);
}

BOOL CExcludeWizardPage::Next() { return ExclusionNext(Controller()) ? TRUE : FALSE; }

CForceWizardPage::CForceWizardPage(CWnd* parent, WizardController& controller)
    : CListWizardPage(kTemplate, 4958, {{1060, 823}, {1061, 819}}, parent, controller) {}

// Unlike the exclusions, the forced list is edited directly in the job record. The result can be
// ignored because the editor changes the list only on OK.
void CForceWizardPage::OnList() {
  EditList(this, Controller(), Controller().Job().record.ForceList, pages::kForceList, 2860, 2861, kForceHelp);
}

BOOL CForceWizardPage::Next() { return ForceNext(Controller()) ? TRUE : FALSE; }

// ---- Two-answer pages

BEGIN_MESSAGE_MAP(CTwoAnswerWizardPage, WizardPage)
  ON_BN_CLICKED(kUpper, OnUpper)
  ON_BN_CLICKED(kLower, OnLower)
END_MESSAGE_MAP()

CTwoAnswerWizardPage::CTwoAnswerWizardPage(UINT templateId, UINT heading, PageTexts texts, int upperLabel,
                                           int lowerLabel, CWnd* parent, WizardController& controller)
    : WizardPage(templateId, heading, parent, controller),
      texts_(std::move(texts)),
      upperLabelId_(upperLabel),
      lowerLabelId_(lowerLabel) {
  radioPage_ = true;
}

// Connects the control objects to the dialog and then sets the opening answer. InitiallyUpper is
// pure virtual and needs the derived object, so it is asked here and not in the constructor.
BOOL CTwoAnswerWizardPage::OnInitDialog() {
  WizardPage::OnInitDialog();
  plainKeyHotkeys = TRUE;
  for (const auto& [id, text] : texts_) SetLabel(id, text);
  // The buttons and labels must be attached to their windows before they are grouped, checked and
  // linked below.
  upper_.SubclassDlgItem(kUpper, this);
  lower_.SubclassDlgItem(kLower, this);
  upperLabel_.SubclassDlgItem(upperLabelId_, this);
  lowerLabel_.SubclassDlgItem(lowerLabelId_, this);
  const bool upper = InitiallyUpper();
  // The two flags are opposites, so the page opens with exactly one answer checked.
  upper_.SetGroup(&radios_, 0, upper);
  lower_.SetGroup(&radios_, 0, !upper);
  upperLabel_.SetCheckBox(&upper_);
  lowerLabel_.SetCheckBox(&lower_);
  if (CWnd* next = GetDlgItem(kNext)) next->SetFocus();
  return FALSE;
}

// Clicks on both buttons and the Up and Down keys all arrive here. The base version only moves the
// selection; pages that must react at once override it.
void CTwoAnswerWizardPage::Choose(bool upper) { Select(upper); }

CInitialCopyWizardPage::CInitialCopyWizardPage(CWnd* parent, WizardController& controller)
    : CTwoAnswerWizardPage(kTemplate, 7460, {{1060, 828}, {1061, 829}, {1066, 830}, {1063, 831}}, 1066, 1063, parent,
                           controller) {}

// A nonzero value in the record selects the upper answer.
bool CInitialCopyWizardPage::InitiallyUpper() { return Controller().Job().record.InitialBackup != 0; }

BOOL CInitialCopyWizardPage::Next() { return InitialCopyNext(Controller(), UpperChecked()) ? TRUE : FALSE; }

CCompressWizardPage::CCompressWizardPage(CWnd* parent, WizardController& controller)
    : CTwoAnswerWizardPage(kTemplate, 4961, WithYesNo({{1060, 897}, {1061, 898}, {1064, 901}}), 1165, 1166, parent,
                           controller) {}

bool CCompressWizardPage::InitiallyUpper() { return Controller().Job().record.ZipPacking != 0; }

BOOL CCompressWizardPage::Next() { return CompressNext(Controller(), UpperChecked()) ? TRUE : FALSE; }

// Going back hands over the current answer as well, not only going forward.
void CCompressWizardPage::Back() { CompressBack(Controller(), UpperChecked()); }

BEGIN_MESSAGE_MAP(CPasswordWizardPage, CTwoAnswerWizardPage)
  ON_BN_CLICKED(kPassword, OnPassword)
END_MESSAGE_MAP()

CPasswordWizardPage::CPasswordWizardPage(CWnd* parent, WizardController& controller)
    : CTwoAnswerWizardPage(kTemplate, 4962, WithYesNo({{1060, 902}}), 1165, 1166, parent, controller) {}

// Runs from within the base OnInitDialog. Whether a password exists is only one input to
// PasswordPreselectYes; without a manager it counts as no password.
bool CPasswordWizardPage::InitiallyUpper() {
  const pages::BackupPasswordManager* passwords = Passwords();
  return PasswordPreselectYes(Controller(), passwords && passwords->HasPassword());
}

BOOL CPasswordWizardPage::OnInitDialog() {
  // The base class must run first: EnablePasswordButton reads the radio state, which is set up
  // there.
  CTwoAnswerWizardPage::OnInitDialog();
  SetButtonCaption(kPassword);
  RegisterHotkey(kPassword, kPasswordCaption, [this] { OnPassword(); });
  EnablePasswordButton();
  return FALSE;
}

// The button is available only while Yes is selected and a manager exists whose input is not
// locked. A missing manager counts as locked, so Yes alone does not enable it.
void CPasswordWizardPage::EnablePasswordButton() {
  pages::BackupPasswordManager* passwords = Passwords();
  const bool locked = !passwords || passwords->IsInputLocked();
  Enable(kPassword, UpperChecked() && !locked);
}

void CPasswordWizardPage::Choose(bool upper) {
  // Selected before anything else, since EnablePasswordButton looks at the radio state and not at
  // the argument.
  Select(upper);
  if (!upper) {
    Enable(kPassword, false);
    return;
  }
  EnablePasswordButton();
  // Yes is already showing while ConfirmPasswordChoice runs; if that returns false, the selection
  // goes back to No. This uses Select, because Choose would run the whole reaction again.
  if (!ConfirmPasswordChoice(Passwords(), this)) Select(false);
}

void CPasswordWizardPage::OnPassword() {
  CWnd* button = GetDlgItem(kPassword);
  // The hotkey calls this method directly and not through a click, so the disabled state of the
  // button has to be respected here.
  if (button && !button->IsWindowEnabled()) return;
  if (pages::BackupPasswordManager* passwords = Passwords())
    passwords->EnterOrChangePassword(this, pages::BackupPasswordManager::kFromSettings);
}

BOOL CPasswordWizardPage::Next() { return PasswordNext(Controller(), UpperChecked()) ? TRUE : FALSE; }

void CPasswordWizardPage::Back() { PasswordBack(Controller(), UpperChecked()); }

CDetailedConfigWizardPage::CDetailedConfigWizardPage(CWnd* parent, WizardController& controller)
    : CTwoAnswerWizardPage(kTemplate, 4963, WithYesNo({{1060, 4983}, {1061, 4984}}), 1165, 1166, parent, controller) {}

// The sense is reversed: SimpleMode 0 opens the page on Yes, and any other value on No.
bool CDetailedConfigWizardPage::InitiallyUpper() { return Controller().Job().record.SimpleMode == 0; }

// The answer goes to the controller at each choice, by click or by key, which is why
// ConfigurationModeNext is called without one.
void CDetailedConfigWizardPage::Choose(bool upper) {
  Select(upper);
  ConfigurationModeChoose(Controller(), upper);
}

BOOL CDetailedConfigWizardPage::Next() { return ConfigurationModeNext(Controller()) ? TRUE : FALSE; }

CArchiveWizardPage::CArchiveWizardPage(CWnd* parent, WizardController& controller)
    : CTwoAnswerWizardPage(kTemplate, 4965, WithYesNo({{1060, 4988}, {1061, 4989}}), 1165, 1166, parent, controller) {}

bool CArchiveWizardPage::InitiallyUpper() { return Controller().Job().record.KeepUnarchived != 0; }

// Works like the configuration mode page: the answer is passed on at once, and ArchiveNext relies
// on that.
void CArchiveWizardPage::Choose(bool upper) {
  Select(upper);
  ArchiveChoose(Controller(), upper);
}

BOOL CArchiveWizardPage::Next() { return ArchiveNext(Controller()) ? TRUE : FALSE; }

CFullBackupsWizardPage::CFullBackupsWizardPage(CWnd* parent, WizardController& controller)
    : CTwoAnswerWizardPage(kTemplate, 4966, WithYesNo({{1060, 832}, {1061, 833}, {1062, 834}}), 1165, 1166, parent,
                           controller) {}

// The job must have a full backup rule by the time this page opens, since Active is read straight
// through the pointer.
bool CFullBackupsWizardPage::InitiallyUpper() { return Controller().Job().FullBackupRule()->Active != 0; }

BOOL CFullBackupsWizardPage::Next() { return FullBackupsNext(Controller(), UpperChecked()) ? TRUE : FALSE; }

CFullBackupCriteriaWizardPage::CFullBackupCriteriaWizardPage(CWnd* parent, WizardController& controller)
    : CTwoAnswerWizardPage(kTemplate, 4967, {{1060, 835}, {1061, 836}, {1066, 837}, {1063, 838}}, 1066, 1063, parent,
                           controller) {}

// The opening answer is worked out by CriteriaCountsChanges and not read from a single field here.
bool CFullBackupCriteriaWizardPage::InitiallyUpper() { return CriteriaCountsChanges(Controller()); }

BOOL CFullBackupCriteriaWizardPage::Next() { return CriteriaNext(Controller(), UpperChecked()) ? TRUE : FALSE; }

void CFullBackupCriteriaWizardPage::Back() { CriteriaBack(Controller(), UpperChecked()); }

CPostponeWizardPage::CPostponeWizardPage(CWnd* parent, WizardController& controller)
    : CTwoAnswerWizardPage(kTemplate, 4970, {{1060, 846}, {1061, 847}, {1066, 848}, {1063, 849}}, 1061, 1063, parent,
                           controller) {}

// The upper answer stands for a zero in FullBackupEvenUnchanged, so Next has to negate it again. A
// stored 1 opens the page on the lower answer, and Next then passes true.
bool CPostponeWizardPage::InitiallyUpper() { return Controller().Job().record.FullBackupEvenUnchanged == 0; }

BOOL CPostponeWizardPage::Next() { return PostponeNext(Controller(), !UpperChecked()) ? TRUE : FALSE; }

// ---- Number pages

CNumberWizardPage::CNumberWizardPage(UINT templateId, UINT heading, PageTexts texts, int maximum, CWnd* parent,
                                     WizardController& controller)
    : WizardPage(templateId, heading, parent, controller), texts_(std::move(texts)), maximum_(maximum) {}

// Prepares the number field with a range of 1 to maximum_ and steps of 1, then shows the opening
// number. The limits are set before the text, and the focus comes last so that the finished text
// is selected.
BOOL CNumberWizardPage::OnInitDialog() {
  WizardPage::OnInitDialog();
  for (const auto& [id, text] : texts_) SetLabel(id, text);
  number_.SubclassDlgItem(kNumber, this);
  number_.step = 1;
  number_.CreateSpin(this, FALSE);
  number_.SetMin(1);
  number_.SetMax(maximum_);
  number_.SetWindowText(IntToString(InitialNumber()));
  FocusNumber();
  return FALSE;
}

void CNumberWizardPage::FocusNumber() {
  number_.SetFocus();
  // From 0 to -1 selects the whole text, so the next typed digit replaces it.
  number_.SetSel(0, -1);
}

CTimeHorizonWizardPage::CTimeHorizonWizardPage(CWnd* parent, WizardController& controller)
    : CNumberWizardPage(kTemplate, 4964, {{1060, 4985}, {1061, 4986}, {1062, 4987}}, kTimeHorizonMax, parent,
                        controller) {}

int CTimeHorizonWizardPage::InitialNumber() { return Controller().Job().record.Keep_Zeithorizont; }

// The text is passed on as typed, and TimeHorizonNext judges it. After a refusal the page stays
// and the field is ready for a new entry.
BOOL CTimeHorizonWizardPage::Next() {
  if (TimeHorizonNext(Controller(), NumberText())) return TRUE;
  FocusNumber();
  return FALSE;
}

CChangeIntervalWizardPage::CChangeIntervalWizardPage(CWnd* parent, WizardController& controller)
    : CNumberWizardPage(kTemplate, 4968, {{1060, 839}, {1061, 2048}, {1066, 841}}, kFullBackupIntervalMax, parent,
                        controller) {}

// Both interval pages open with the same Separation field, so a stored 7 shows up as 7 on either
// one.
int CChangeIntervalWizardPage::InitialNumber() { return Controller().Job().FullBackupRule()->Separation; }

BOOL CChangeIntervalWizardPage::Next() {
  if (ChangeIntervalNext(Controller(), NumberText())) return TRUE;
  FocusNumber();
  return FALSE;
}

// The text goes along unchecked and no result comes back, so an unusable number does not keep the
// user from going back.
void CChangeIntervalWizardPage::Back() { IntervalBack(Controller(), NumberText()); }

CCalendarIntervalWizardPage::CCalendarIntervalWizardPage(CWnd* parent, WizardController& controller)
    : CNumberWizardPage(kTemplate, 4969, {{1060, 842}, {1061, 843}, {1066, 844}, {1063, 845}},
                        kFullBackupIntervalMax, parent, controller) {}

int CCalendarIntervalWizardPage::InitialNumber() { return Controller().Job().FullBackupRule()->Separation; }

// Adds a date field to the number page. The field is created in code, not attached to a template
// control, so its place is fixed here: 120 pixels wide and 21 high.
BOOL CCalendarIntervalWizardPage::OnInitDialog() {
  CNumberWizardPage::OnInitDialog();
  date_.Create(nullptr, "", WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP, CRect(150, 140, 270, 161), this, kDate);
  date_.arrowButtons = FALSE;  // the up-down strip beside the field
  // The date is set before Init and UpdateText, so the field shows it from the start.
  date_.value = CalendarStartDate(Controller());
  date_.Init(this, TRUE);
  date_.UpdateText();
  FocusNumber();
  return FALSE;
}

BOOL CCalendarIntervalWizardPage::Next() {
  if (CalendarIntervalNext(Controller(), NumberText(), date_.value)) return TRUE;
  // CalendarIntervalNext reports one result for both fields, so the number is parsed again to find
  // out where to put the focus. A "0" lies below the minimum of 1 and selects the number field; a
  // number in range leads to the date field. The parsed value itself is not used.
  int interval = 0;
  if (!ParseIntInRange(NumberText(), interval, 1, kFullBackupIntervalMax)) FocusNumber();
  else date_.SetFocus();
  return FALSE;
}

void CCalendarIntervalWizardPage::Back() { IntervalBack(Controller(), NumberText()); }

}  // namespace wizard
