#include "shell_ui/select_configuration_dialog.h"

#include "settings/job_configuration.h"
#include "shell_ui/path_selection_dialog.h"
#include "toolkit/bubble_help.h"
#include "toolkit/button_captions.h"
#include "toolkit/help_topics.h"

namespace {

constexpr int kHeadingText = 2166;
constexpr int kSubHeadingText = 2168;
// The labels cannot underline their radio button's letter: the dialog draws a stroke of 7
// pixels under it, at these x positions of the dialog (fitting the English texts).
constexpr int kUnderlineX[7] = {156, 79, 266, 172, 190, 134, 201};
constexpr char kChoiceLetters[7] = {'W', 'M', 'A', 'E', 'B', 'F', 'D'};

}  // namespace

BEGIN_MESSAGE_MAP(CKonfigurationsAuswahl, CMyDialog)
  ON_CONTROL_RANGE(BN_CLICKED, 1011, 1017, OnChoice)
  ON_CONTROL_RANGE(BN_CLICKED, kWizardChoice, kWizardChoice, OnChoice)
  ON_COMMAND(kHelpButtonId, OnHelpButton)
  ON_WM_PAINT()
END_MESSAGE_MAP()

CKonfigurationsAuswahl::CKonfigurationsAuswahl(CWnd* parent) : CMyDialog(kTemplate, parent, 3000) {
  RegisterButtonClasses();
}

CKonfigurationsAuswahl::~CKonfigurationsAuswahl() = default;

std::function<INT_PTR(CKonfigurationsAuswahl&)>& CKonfigurationsAuswahl::PathSelectionRunner() {
  static std::function<INT_PTR(CKonfigurationsAuswahl&)> runner = [](CKonfigurationsAuswahl& owner) {
    CPathSelectionDialog dialog(&owner, &owner.chosenJob);
    return dialog.DoModal();
  };
  return runner;
}

int CKonfigurationsAuswahl::JobPageOf(int choice) {
  switch (choice) {
    case kExclusionsChoice: return 12;
    case kJobOptionsChoice: return 13;
    case kFullBackupChoice: return 14;
    case kDeletionChoice: return 15;
    default: return 0;
  }
}

BOOL CKonfigurationsAuswahl::OnInitDialog() {
  CMyDialog::OnInitDialog();
  // 1. - 2. The controls on their places.
  for (size_t i = 0; i < 7; ++i) {
    radios_[i].SubclassDlgItem(static_cast<UINT>(kChoices[i]), this);
    labels_[i].SubclassDlgItem(static_cast<UINT>(kLabels[i]), this);
    PlaceControl(kChoices[i], &radios_[i]);
    PlaceControl(kLabels[i], &labels_[i]);
  }
  heading_.SubclassDlgItem(kHeadingId, this);
  subHeading_.SubclassDlgItem(kSubHeadingId, this);
  help_.SubclassDlgItem(kHelpButtonId, this);
  ok_.SubclassDlgItem(IDOK, this);
  cancel_.SubclassDlgItem(IDCANCEL, this);
  PlaceControl(kHeadingId, &heading_);
  PlaceControl(kSubHeadingId, &subHeading_);
  PlaceControl(kHelpButtonId, &help_);
  PlaceControl(IDCANCEL, &cancel_);
  PlaceControl(IDOK, &ok_);
  // 3. - 4. Hot keys and captions of the three buttons; plain letters work too.
  help_.SetText(kHelpCaption);
  ok_.SetText(kOkCaption);
  cancel_.SetText(kCancelCaption);
  RegisterHotkey(kHelpButtonId, -1, [this] { OnHelp(); });
  RegisterHotkey(IDOK, -1, [this] {
    if (ok_.IsEnabledByRecord()) OnOK();
  });
  RegisterHotkey(IDCANCEL, -1, [this] { OnCancel(); });
  for (size_t i = 0; i < 7; ++i) {
    const int id = kChoices[i];
    SetHotkey(id, kChoiceLetters[i], [this, id] { OnChoice(static_cast<UINT>(id)); });
  }
  plainKeyHotkeys = TRUE;
  // 5. - 7. Texts, labels linked to their buttons, the group unchecked.
  heading_.SetWindowText(LoadStr(kHeadingText));
  subHeading_.SetWindowText(LoadStr(kSubHeadingText));
  for (size_t i = 0; i < 7; ++i) {
    labels_[i].SetWindowText(LoadStr(static_cast<UINT>(kTexts[i])));
    labels_[i].SetSel(0, 0);  // a text wider than its label shows its start
    labels_[i].SetCheckBox(&radios_[i]);
    radios_[i].SetGroup(&group_, 0, FALSE);
  }
  // 8. Without jobs there is no job to configure.
  if (JobConfig().GetJobCount() == 0) {
    for (size_t i = 3; i < 7; ++i) {
      radios_[i].EnableWindow(FALSE);
      labels_[i].EnableWindow(FALSE);
    }
  }
  // 9. OK waits for a choice.
  ok_.EnableWindow(FALSE);
  return TRUE;
}

void CKonfigurationsAuswahl::OnChoice(UINT id) {
  for (size_t i = 0; i < 7; ++i) {
    if (kChoices[i] != static_cast<int>(id)) continue;
    if (!radios_[i].IsEnabledByRecord()) return;
    group_.Select(&radios_[i]);
    ok_.EnableWindow(TRUE);
    return;
  }
}

int CKonfigurationsAuswahl::CheckedRadio() const {
  for (size_t i = 0; i < 7; ++i)
    if (radios_[i].checked) return kChoices[i];
  return 0;
}

void CKonfigurationsAuswahl::OnOK() {
  const int choice = CheckedRadio();
  if (choice == 0) return;
  if (JobPageOf(choice) == 0) {
    CMyDialog::OnOK();
    return;
  }
  // A job choice first asks which job; cancelling that keeps this dialog and its choice.
  AppHelpContexts().PushHelpContext(kPathSelectionHelp, FALSE);
  const BOOL bubbles = EnableBubbleHelp(FALSE);
  const INT_PTR answer = PathSelectionRunner()(*this);
  EnableBubbleHelp(bubbles);
  AppHelpContexts().PopHelpContext();
  if (answer == IDOK) CMyDialog::OnOK();
}

void CKonfigurationsAuswahl::OnPaint() {
  CPaintDC dc(this);
  CPen pen(PS_SOLID, 1, RGB(0, 0, 0));
  CPen* old = dc.SelectObject(&pen);
  for (size_t i = 0; i < 7; ++i) {
    CRect r;
    labels_[i].GetWindowRect(&r);
    ScreenToClient(&r);
    dc.MoveTo(kUnderlineX[i], r.bottom);
    dc.LineTo(kUnderlineX[i] + 7, r.bottom);
  }
  dc.SelectObject(old);
}
