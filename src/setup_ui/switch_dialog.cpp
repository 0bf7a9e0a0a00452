/*
 * Shows the current step of the flow in one window and turns the user's answers into calls on it.
 * The flow holds the step; the dialog keeps no copy and reads it again after each answer. OnOK and
 * OnCancel pass the answer on, then AfterStep asks the message-box questions and either closes the
 * dialog or lets ShowStep lay out the next step. While the medium is chosen, UpdateMediumControls
 * keeps the enabled controls in line with the choice.
 */
#include "setup_ui/switch_dialog.h"

#include "base/message_box.h"
#include "fileio/screen_paths.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/messages.h"

namespace setup {

namespace {

constexpr int kShortestPath = 7;  // a path of six characters or fewer names nothing

}  // namespace

BEGIN_MESSAGE_MAP(SwitchDialog, CDialog)
  ON_BN_CLICKED(SwitchDialog::kInternet, OnMediumClicked)
  ON_BN_CLICKED(SwitchDialog::kMediumCd, OnMediumClicked)
  ON_BN_CLICKED(SwitchDialog::kFile, OnMediumClicked)
  ON_EN_CHANGE(SwitchDialog::kPath, OnPathChanged)
  ON_BN_CLICKED(SwitchDialog::kBrowse, OnBrowse)
  ON_LBN_SELCHANGE(SwitchDialog::kSetups, OnSetupSelected)
  ON_LBN_DBLCLK(SwitchDialog::kSetups, OnSetupDoubleClicked)
END_MESSAGE_MAP()

SwitchDialog::SwitchDialog(UninstallerFlow& flow, std::vector<MyCString> drives, CWnd* parent)
    : CDialog(kSwitchDialogTemplate, parent), flow_(flow), drives_(std::move(drives)) {}

BOOL SwitchDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  picture_.SubclassDlgItem(kPicture, this);
  repair_.SubclassDlgItem(kRepair, this);
  uninstall_.SubclassDlgItem(kUninstall, this);
  internet_.SubclassDlgItem(kInternet, this);
  cd_.SubclassDlgItem(kMediumCd, this);
  file_.SubclassDlgItem(kFile, this);
  driveList_.SubclassDlgItem(kDrives, this);
  path_.SubclassDlgItem(kPath, this);
  setups_.SubclassDlgItem(kSetups, this);
  if (bitmap_.LoadBitmap(132)) picture_.SetBitmap(&bitmap_);

  GetDlgItem(kRepairText)->SetWindowText(LoadStr(2003));
  GetDlgItem(kUninstallText)->SetWindowText(LoadStr(2005));
  internet_.SetWindowText(LoadStr(2012));
  cd_.SetWindowText(LoadStr(2013));
  file_.SetWindowText(LoadStr(2015) + "_5.0_" + LoadStr(2016));
  GetDlgItem(kDriveLabel)->SetWindowText(LoadStr(2014));
  GetDlgItem(kPathLabel)->SetWindowText(LoadStr(2017));
  for (const MyCString& d : drives_) driveList_.AddString(d);
  if (!drives_.empty()) driveList_.SetCurSel(0);
  // The two presets belong to separate questions: OK on the first step means repair, and the
  // medium step opens with the file choice.
  repair_.SetCheck(1);
  file_.SetCheck(1);
  ShowStep();
  return TRUE;
}

void SwitchDialog::Show(std::initializer_list<int> ids, bool show) {
  for (int id : ids)
    if (CWnd* w = GetDlgItem(id)) w->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

// The file choice is the fallback, so the result is 2 even when no button is checked.
int SwitchDialog::MediumChoice() const {
  if (internet_.GetCheck()) return 0;
  if (cd_.GetCheck()) return 1;
  return 2;
}

MyCString SwitchDialog::TypedPath() const {
  CString typed;
  path_.GetWindowText(typed);
  std::string path = typed.str();
  while (!path.empty() && path.back() == ' ') path.pop_back();
  MyCString stored;
  // Text that StoredPathOf does not accept goes on as typed, without its trailing spaces.
  return StoredPathOf(MyCString(path), &stored) ? stored : MyCString(path);
}

// Sets up the whole window for the step, including what an earlier step changed: visibility,
// button texts, the enabled state of OK and the height of the heading.
void SwitchDialog::ShowStep() {
  const UninstallStep step = flow_.Step();
  const bool choice = step == UninstallStep::kChoice;
  const bool medium = step == UninstallStep::kMedium;
  const bool list = step == UninstallStep::kSetupList;
  const bool feedback = step == UninstallStep::kFeedback;
  Show({kRepair, kRepairText, kUninstall, kUninstallText}, choice);
  Show({kInternet, kMediumCd, kDriveLabel, kDrives, kFile, kPathLabel, kPath, kBrowse}, medium);
  Show({kSetups}, list);
  CWnd* ok = GetDlgItem(IDOK);
  CWnd* cancel = GetDlgItem(IDCANCEL);
  ok->SetWindowText(feedback ? LoadStr(2007) : MyCString("OK"));
  cancel->SetWindowText(feedback ? LoadStr(2008) : MyCString("Cancel"));
  // OK may still be disabled from the step before; the medium and list cases below decide again
  // for themselves.
  ok->EnableWindow(TRUE);
  // The feedback text takes the room of the hidden choices.
  const CRect heading(104, 14, 454, feedback ? 240 : 74);
  GetDlgItem(kHeading)->MoveWindow(&heading);
  switch (step) {
    case UninstallStep::kChoice:
      SetWindowText("Chronoarchive");
      GetDlgItem(kHeading)->SetWindowText(LoadStr(2002));
      break;
    case UninstallStep::kMedium:
      SetWindowText("Find Chronoarchive Installation Media");
      GetDlgItem(kHeading)->SetWindowText(LoadStr(2011));
      UpdateMediumControls();
      break;
    case UninstallStep::kSetupList:
      SetWindowText("Select Installation File");
      GetDlgItem(kHeading)->SetWindowText(LoadStr(2010));
      setups_.ResetContent();
      for (const MyCString& p : flow_.Found()) setups_.AddString(p);
      ok->EnableWindow(FALSE);  // until one is selected
      break;
    case UninstallStep::kFeedback:
      SetWindowText("Chronoarchive");
      GetDlgItem(kHeading)->SetWindowText(LoadStr(2006));
      break;
    // AfterStep settles the confirmation, the no-setup question and the end before it calls
    // ShowStep, so these steps need no layout.
    default: break;
  }
}

void SwitchDialog::UpdateMediumControls() {
  const bool haveDrives = !drives_.empty();
  // Without drives the CD button gets disabled, so its check moves to the file choice first;
  // otherwise a choice that cannot be used would stay selected.
  if (!haveDrives && cd_.GetCheck()) {
    cd_.SetCheck(0);
    file_.SetCheck(1);
  }
  const int choice = MediumChoice();
  cd_.EnableWindow(haveDrives);
  GetDlgItem(kDriveLabel)->EnableWindow(haveDrives);
  driveList_.EnableWindow(choice == 1 && haveDrives);
  path_.EnableWindow(choice == 2);
  GetDlgItem(kBrowse)->EnableWindow(choice == 2);
  CString typed;
  path_.GetWindowText(typed);
  // Only the file choice needs text: "C:\a.ex" with seven characters enables OK, "C:\a.e" with six
  // does not.
  GetDlgItem(IDOK)->EnableWindow(choice != 2 || typed.GetLength() >= kShortestPath);
}

void SwitchDialog::OnBrowse() {
  CFileDialog dialog(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST,
                     LoadStr(2009, TRUE), this);
  if (dialog.DoModal() == IDOK) path_.SetWindowText(dialog.GetPathName());
}

void SwitchDialog::OnSetupSelected() { GetDlgItem(IDOK)->EnableWindow(setups_.GetCurSel() >= 0); }

// Does not call the base class, because OK only answers the current step; the dialog closes in
// AfterStep once the flow is done.
void SwitchDialog::OnOK() {
  switch (flow_.Step()) {
    case UninstallStep::kChoice:
      flow_.Choose(uninstall_.GetCheck() ? 1 : 0);
      break;
    case UninstallStep::kMedium: {
      CString drive;
      // With no drive selected the text stays empty; the flow reads it only for medium 1.
      if (driveList_.GetCurSel() >= 0) driveList_.GetLBText(driveList_.GetCurSel(), drive);
      flow_.ChooseMedium(MediumChoice(), MyCString(drive), TypedPath());
      break;
    }
    case UninstallStep::kSetupList:
      // A double click calls OnOK directly, past the disabled button, so the selection is checked
      // here too.
      if (setups_.GetCurSel() < 0) return;
      flow_.ChooseSetup(setups_.GetCurSel());
      break;
    case UninstallStep::kFeedback:
      flow_.AnswerFeedback(true);
      break;
    default: break;
  }
  AfterStep();
}

void SwitchDialog::OnCancel() {
  // On the feedback question Cancel carries the text for "no": the removal still starts, only the
  // page stays closed. On other steps it ends the flow.
  if (flow_.Step() == UninstallStep::kFeedback) {
    flow_.AnswerFeedback(false);
  } else {
    flow_.Cancel();
  }
  AfterStep();
}

// The questions between the steps are message boxes; then the next step shows, or the end.
void SwitchDialog::AfterStep() {
  // These are separate ifs, not an else chain, because an answer moves the step on: No here leads
  // to kDone, which the last check must see in the same call. The default button is No, so a stray
  // Enter does not confirm the removal.
  if (flow_.Step() == UninstallStep::kConfirmRemoval)
    flow_.ConfirmRemoval(ShowMessageBox(this, LoadStr(2019), MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION) == IDYES);
  if (flow_.Step() == UninstallStep::kNoSetup)
    flow_.AnswerNoSetup(ShowMessageBox(this, LoadStr(2018), MB_OKCANCEL | MB_ICONEXCLAMATION) == IDOK);
  if (flow_.Step() == UninstallStep::kDone) {
    // The result is IDOK after a cancel as well, so callers cannot tell the outcome from it.
    EndDialog(IDOK);
    return;
  }
  ShowStep();
}

}  // namespace setup
