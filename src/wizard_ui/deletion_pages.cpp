/*
 * Shows the new job's deletion settings and takes the user's entries back to its record through
 * the step functions. The two criteria pages share a base that builds three rows of box, number
 * field and labels from a table, reads them into a CriteriaFields and shows which field a step
 * refused. Derived pages call the base OnInitDialog first, because it binds the row controls, and
 * then add their own texts and controls.
 */
#include "wizard_ui/deletion_pages.h"

namespace wizard {

namespace {

enum : UINT { kFinishId = WizardPage::kFinish };

}  // namespace

// ---- Automatic deletion

CAutoDeletionWizardPage::CAutoDeletionWizardPage(CWnd* parent, WizardController& controller)
    : CAnswerWizardPage(kTemplate, 4971, parent, controller, {{kYes, 1066, 852}, {kNo, 1063, 853}}) {}

BOOL CAutoDeletionWizardPage::OnInitDialog() {
  CAnswerWizardPage::OnInitDialog();
  SetLabel(1060, 850);
  SetLabel(1061, 851);
  return FALSE;
}

int CAutoDeletionWizardPage::InitialAnswer() { return Controller().Job().record.DeleteEnabled ? 0 : 1; }

BOOL CAutoDeletionWizardPage::Next() { return AutoDeletionNext(Controller(), UpperChecked()) ? TRUE : FALSE; }

// ---- Criteria pages

CCriteriaWizardPage::CCriteriaWizardPage(UINT templateId, UINT headingText, CWnd* parent, WizardController& controller,
                                         const std::array<CriterionNumber, 3>& numbers, std::array<Row, 3> rows)
    : WizardPage(templateId, headingText, parent, controller), numbers_(numbers), rows_(rows) {}

BOOL CCriteriaWizardPage::OnInitDialog() {
  WizardPage::OnInitDialog();
  // numbers_ is a reference to the array given to the constructor, so that array must outlive the
  // page. Its entries, the rows, the boxes and the fields all share one index.
  const CriteriaFields fields = CriteriaOf(Controller().Job().record, numbers_);
  // Counts labels across all rows, so an empty slot leaves no gap. On the delete page the rows
  // take labels 0 and 1, then 2, then 3 and 4; three rows of two can fill the six places at most.
  size_t l = 0;
  for (size_t i = 0; i < rows_.size(); ++i) {
    const Row& row = rows_[i];
    boxes_[i].SubclassDlgItem(row.box, this);
    boxes_[i].SetStyle(fields[i].checked, 0);
    fields_[i].SubclassDlgItem(row.field, this);
    fields_[i].SetWindowText(fields[i].text);
    // A row without spin, such as the space row of the delete page, gets no limits here, so its
    // text has to be checked by the step function.
    if (row.spin) {
      fields_[i].CreateSpin(this, TRUE);
      fields_[i].SetMin(numbers_[i].minimum);
      fields_[i].SetMax(numbers_[i].maximum);
    }
    for (size_t k = 0; k < row.labels.size(); ++k) {
      if (!row.labels[k]) continue;
      labels_[l].SubclassDlgItem(row.labels[k], this);
      labels_[l].SetWindowText(LoadStr(row.texts[k]));
      labels_[l].SetSel(0, 0);
      labels_[l].SetCheckBox(&boxes_[i]);
      ++l;
    }
  }
  // Comes last because it needs both the state of the boxes and the bound fields.
  UpdateEnabling();
  return TRUE;
}

BOOL CCriteriaWizardPage::OnCommand(WPARAM wParam, LPARAM lParam) {
  const int id = static_cast<int>(LOWORD(wParam));
  if (HIWORD(wParam) == BN_CLICKED) {
    for (size_t i = 0; i < rows_.size(); ++i) {
      if (rows_[i].box != id) continue;
      // Toggle must come first, since UpdateEnabling reads the new state of the box.
      boxes_[i].Toggle();
      UpdateEnabling();
      return TRUE;
    }
  }
  return WizardPage::OnCommand(wParam, lParam);
}

void CCriteriaWizardPage::UpdateEnabling() {
  for (size_t i = 0; i < rows_.size(); ++i) fields_[i].EnableWindow(boxes_[i].checked);
}

// The text of a disabled field is read too, so an unchecked row still hands over its number along
// with checked = false.
CriteriaFields CCriteriaWizardPage::Fields() const {
  CriteriaFields fields;
  for (size_t i = 0; i < rows_.size(); ++i) {
    fields[i].checked = boxes_[i].checked != FALSE;
    fields_[i].GetWindowText(fields[i].text);
  }
  return fields;
}

void CCriteriaWizardPage::ShowRefusal(const CriteriaFields& fields, int refused) {
  for (size_t i = 0; i < rows_.size(); ++i) {
    MyCString shown;
    fields_[i].GetWindowText(shown);
    // Only a text that differs is written, which spares the other fields a needless change and
    // keeps their caret where it is.
    if (shown != fields[i].text) fields_[i].SetWindowText(fields[i].text);
  }
  // A negative index means no field was refused: the texts are brought up to date, but the focus
  // stays.
  if (refused < 0) return;
  CNumberEdit& field = fields_[static_cast<size_t>(refused)];
  field.SetFocus();
  // Selects the whole text, so typing replaces the refused entry.
  field.SetSel(0, -1);
}

// ---- Delete criteria

CDeleteCriteriaWizardPage::CDeleteCriteriaWizardPage(CWnd* parent, WizardController& controller)
    : CCriteriaWizardPage(kTemplate, 4972, parent, controller, DeleteCriteria(),
                          {{{kCount, kCountField, {1061, 1066}, {855, 856}, true},
                            {kAge, kAgeField, {1063, 0}, {857, 0}, true},
                            {kSpace, kSpaceField, {1065, 1068}, {859, 861}, false}}}) {}

BOOL CDeleteCriteriaWizardPage::OnInitDialog() {
  CCriteriaWizardPage::OnInitDialog();
  // These four ids stand in no row of the table, so unlike the row labels they are not tied to a
  // box.
  SetLabel(1060, 854);
  SetLabel(1064, 858);
  SetLabel(1128, 860);
  SetLabel(1158, 862);
  return TRUE;
}

BOOL CDeleteCriteriaWizardPage::Next() {
  CriteriaFields fields = Fields();
  int refused = -1;
  const bool left = DeleteCriteriaNext(Controller(), fields, &refused);
  // When the step succeeds, -1 is passed even if `refused` was set, so no field takes the focus on
  // the way out.
  ShowRefusal(fields, left ? -1 : refused);
  return left ? TRUE : FALSE;
}

// Going back from here shows no refusal, unlike the keep page, whose Back can be held up by a
// field.
void CDeleteCriteriaWizardPage::Back() {
  CriteriaFields fields = Fields();
  DeleteCriteriaBack(Controller(), fields);
}

// ---- Keep criteria

CKeepCriteriaWizardPage::CKeepCriteriaWizardPage(CWnd* parent, WizardController& controller)
    : CCriteriaWizardPage(kTemplate, 4973, parent, controller, KeepCriteria(),
                          {{{kCount, kCountField, {1066, 1063}, {865, 866}, true},
                            {kDays, kDaysField, {1064, 1065}, {867, 868}, true},
                            {kFullBackups, kFullBackupsField, {1128, 1068}, {869, 870}, true}}}) {}

BOOL CKeepCriteriaWizardPage::OnInitDialog() {
  CCriteriaWizardPage::OnInitDialog();
  SetLabel(1060, 863);
  SetLabel(1061, 864);
  // The fourth box has no number field and so is no row of the base; its label needs its own
  // member too, as the three rows already use all six label places.
  unarchived_.SubclassDlgItem(kUnarchived, this);
  unarchived_.SetStyle(Controller().Job().record.KeepUnarchived, 0);
  unarchivedLabel_.SubclassDlgItem(1158, this);
  unarchivedLabel_.SetWindowText(LoadStr(871));
  unarchivedLabel_.SetSel(0, 0);
  unarchivedLabel_.SetCheckBox(&unarchived_);
  Enable(kFinish, true);
  return TRUE;
}

BOOL CKeepCriteriaWizardPage::OnCommand(WPARAM wParam, LPARAM lParam) {
  // Handled before the base call, which knows only the boxes of the rows. No field depends on this
  // box, so UpdateEnabling is not needed.
  if (LOWORD(wParam) == kUnarchived && HIWORD(wParam) == BN_CLICKED) {
    unarchived_.Toggle();
    return TRUE;
  }
  return CCriteriaWizardPage::OnCommand(wParam, lParam);
}

BOOL CKeepCriteriaWizardPage::Next() {
  CriteriaFields fields = Fields();
  int refused = -1;
  // Fields covers the three rows only, so the state of the fourth box is passed separately.
  const bool left = KeepCriteriaNext(Controller(), fields, UnarchivedChecked(), &refused);
  ShowRefusal(fields, left ? -1 : refused);
  return left ? TRUE : FALSE;
}

void CKeepCriteriaWizardPage::Back() {
  CriteriaFields fields = Fields();
  int refused = -1;
  const bool left = KeepCriteriaBack(Controller(), fields, UnarchivedChecked(), &refused);
  // Only a refused Back touches the fields; after a successful one the page is left as it stands.
  if (!left) ShowRefusal(fields, refused);
}

// ---- Another job?

CAdditionalInputWizardPage::CAdditionalInputWizardPage(CWnd* parent, WizardController& controller)
    : CAnswerWizardPage(kTemplate, 4974, parent, controller, {{kYes, 1165, 2045}, {kNo, 1166, 2046}}) {}

BOOL CAdditionalInputWizardPage::OnInitDialog() {
  CAnswerWizardPage::OnInitDialog();
  SetLabel(1060, 872);
  SetLabel(1061, 873);
  SetLabel(1062, 2571);
  // The base sets the opening answer without calling OnAnswer, so the Finish button is brought in
  // line with it here.
  OnAnswer(Checked());
  return FALSE;
}

int CAdditionalInputWizardPage::InitialAnswer() { return Controller().Job().anotherJob ? 0 : 1; }

// Index 0 is Yes; No, and also -1 for no checked button, are passed on as false.
void CAdditionalInputWizardPage::OnAnswer(int index) { Enable(kFinishId, AdditionalInputFinishEnabled(index == 0)); }

BOOL CAdditionalInputWizardPage::Next() { return AdditionalInputNext(Controller(), UpperChecked()) ? TRUE : FALSE; }

// The answer goes along on the way back too, so the step function receives it whichever way the
// user leaves.
void CAdditionalInputWizardPage::Back() { AdditionalInputBack(Controller(), UpperChecked()); }

}  // namespace wizard
