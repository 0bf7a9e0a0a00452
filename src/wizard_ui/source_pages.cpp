/*
 * Runs the pages that ask which folder to back up and whether its subdirectories belong to it.
 * Both fill their controls from the job record and pass the answers on through Next or Finish,
 * which read the controls afresh and give the same values to different step functions. On the path
 * page, UpdateButtons keeps Next and Finish in step with the typed path.
 */
#include "wizard_ui/source_pages.h"

#include "base/path_strings.h"
#include "fileio/path_checks.h"
#include "fileio/screen_paths.h"
#include "pages_ui/select_directory_dialog.h"
#include "toolkit/button_captions.h"
#include "toolkit/help_topics.h"
#include "toolkit/path_fields.h"
#include "wizard/path_steps.h"

namespace wizard {

namespace {

// The same text number as the page heading; here it names the field for CheckPathInput.
enum : int { kSourceLabel = 2041 };

}  // namespace

// ---- Source path

BEGIN_MESSAGE_MAP(CSourcePathWizardPage, WizardPage)
  ON_BN_CLICKED(kBrowse, OnBrowse)
  ON_EN_CHANGE(kSource, OnSourceChange)
END_MESSAGE_MAP()

CSourcePathWizardPage::CSourcePathWizardPage(CWnd* parent, WizardController& controller)
    : WizardPage(kTemplate, 2041, parent, controller) {}

BOOL CSourcePathWizardPage::OnInitDialog() {
  WizardPage::OnInitDialog();
  SetLabel(1060, 800);
  SetLabel(1061, 801);
  SetLabel(1062, 802);
  SetButtonCaption(kBrowse);
  RegisterHotkey(kBrowse, kBrowseCaption, [this] { OnBrowse(); });
  SetFieldText(kIdentifier, Controller().Job().record.Bezeichnung);
  SetPathField(GetDlgItem(kSource), InitialSourcePath(Controller()));
  UpdateButtons();
  if (CWnd* field = GetDlgItem(kSource)) field->SetFocus();
  return FALSE;
}

// Next needs a path of at least two characters, so "C" is too short and "C:" is enough. Finish
// needs the same and also a job that was added during this run.
void CSourcePathWizardPage::UpdateButtons() {
  const bool typed = PathFieldValue(GetDlgItem(kSource)).GetLength() >= 2;
  Enable(kNext, typed);
  Enable(kFinish, typed && Controller().Host().JobAddedThisRun());
}

void CSourcePathWizardPage::OnSourceChange() { UpdateButtons(); }

void CSourcePathWizardPage::OnBrowse() {
  MyCString start = PathFieldValue(GetDlgItem(kSource));
  // With an empty field, browsing starts in the parent of the previous source: "D:\Data\Photos"
  // gives "D:\Data". If that path has no backslash, the start stays empty.
  if (start.IsEmpty()) {
    const int slash = Controller().Job().previousSourcePath.ReverseFind('\\');
    if (slash >= 0) start = Controller().Job().previousSourcePath.Left(slash);
  }
  MyCString chosen;
  // A refused folder is offered again as the starting point; only an accepted one leaves the loop
  // and reaches the field.
  while (true) {
    AppHelpContexts().PushHelpContext(pages::kSelectDirectoryHelp, FALSE);
    pages::SelectDirectoryDialog dialog(this);
    dialog.path = start;
    const bool ok = dialog.DoModal() == IDOK;
    AppHelpContexts().PopHelpContext();
    if (!ok) return;
    chosen = dialog.path;
    BOOL cancel = FALSE;
    if (CheckPathInput(chosen, LoadStr(kSourceLabel), FALSE, cancel, this)) break;
    start = chosen;
  }
  RemoveTrailingBackslash(chosen);
  SetPathField(GetDlgItem(kSource), chosen);
  UpdateButtons();
}

BOOL CSourcePathWizardPage::Next() {
  return SourceNext(Controller(), PathFieldValue(GetDlgItem(kSource)), FieldText(kIdentifier)) ? TRUE : FALSE;
}

void CSourcePathWizardPage::Finish() {
  CWnd* finish = GetDlgItem(kFinish);
  // Does nothing while the Finish button is disabled, so a call that does not come from a click
  // keeps to the same condition. A page without the button goes on.
  if (finish && !finish->IsWindowEnabled()) return;
  SourceFinish(Controller(), PathFieldValue(GetDlgItem(kSource)), FieldText(kIdentifier));
}

// ---- Subdirectories

BEGIN_MESSAGE_MAP(CSubdirectoriesWizardPage, WizardPage)
  ON_BN_CLICKED(kYes, OnYes)
  ON_BN_CLICKED(kNo, OnNo)
  ON_BN_CLICKED(kReset, OnReset)
END_MESSAGE_MAP()

CSubdirectoriesWizardPage::CSubdirectoriesWizardPage(CWnd* parent, WizardController& controller)
    : WizardPage(kTemplate, 4952, parent, controller) {
  radioPage_ = true;
}

BOOL CSubdirectoriesWizardPage::OnInitDialog() {
  WizardPage::OnInitDialog();
  plainKeyHotkeys = TRUE;
  SetLabel(1060, 803);
  SetLabel(1061, 804);
  SetLabel(1165, 2045);
  SetLabel(1166, 2046);
  SetFieldText(kSourceLine, "      " + ScreenPathOf(Controller().Job().record.SourcePath));
  yes_.SubclassDlgItem(kYes, this);
  no_.SubclassDlgItem(kNo, this);
  reset_.SubclassDlgItem(kReset, this);
  const bool withSubdirectories = Controller().Job().record.WithSubdirectories != 0;
  // The group gets opposite flags, so one answer is checked from the start. The Reset box always
  // opens clear, whatever the job holds.
  yes_.SetGroup(&radios_, 0, withSubdirectories);
  no_.SetGroup(&radios_, 0, !withSubdirectories);
  reset_.SetStyle(FALSE, 0);
  if (CWnd* next = GetDlgItem(kNext)) next->SetFocus();
  return FALSE;
}

void CSubdirectoriesWizardPage::OnYes() { radios_.Select(&yes_); }
void CSubdirectoriesWizardPage::OnNo() { radios_.Select(&no_); }

// Ticking the box also selects Yes; clearing it leaves the radio buttons as they are.
void CSubdirectoriesWizardPage::OnReset() {
  reset_.Toggle();
  if (reset_.checked) radios_.Select(&yes_);
}

// Up selects Yes and Down selects No, whichever was selected before, so repeating a key changes
// nothing.
void CSubdirectoriesWizardPage::OnUpDown(bool up) { radios_.Select(up ? &yes_ : &no_); }

BOOL CSubdirectoriesWizardPage::Next() {
  return SubdirectoriesNext(Controller(), YesChecked(), ResetChecked()) ? TRUE : FALSE;
}

// Passes the same two answers as Next, but to SubdirectoriesFinish, and like the path page only
// when the button is not disabled.
void CSubdirectoriesWizardPage::Finish() {
  CWnd* finish = GetDlgItem(kFinish);
  if (finish && !finish->IsWindowEnabled()) return;
  SubdirectoriesFinish(Controller(), YesChecked(), ResetChecked());
}

}  // namespace wizard
