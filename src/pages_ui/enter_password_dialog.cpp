/*
 * Runs the modal form that takes a backup password, in change mode also the old one, and a choice
 * of how long passwords stay active. OnInitDialog binds the controls, fills in default texts and
 * then shifts or hides whole sections by the request's flags, so its steps depend on their order.
 * While the form is open, the edit and radio handlers keep the OK button and the selected mode
 * current. OnOK has the manager check the old password and writes the results into the caller's
 * request, which must outlive the dialog; OnCancel ends without that step.
 */
#include "pages_ui/enter_password_dialog.h"

#include "base/message_box.h"
#include "pages/secret_text.h"
#include <initializer_list>

#include "pages_ui/password_fields.h"
#include "platform/ui/input.h"
#include "platform/ui/messages.h"
#include "settings/app_context.h"
#include "toolkit/button_catalogue.h"
#include "toolkit/message_beep.h"

namespace pages {

namespace {

// The position in both arrays is the mode number: radio i stands for request_.mode == i.
// Reordering one array without the other would pair a radio with the wrong label.
constexpr int kRadioIds[4] = {EnterPasswordDialog::kRadio0, EnterPasswordDialog::kRadio1, EnterPasswordDialog::kRadio2,
                              EnterPasswordDialog::kRadio3};
constexpr int kRadioLabelIds[4] = {EnterPasswordDialog::kRadio0Label, EnterPasswordDialog::kRadio1Label,
                                   EnterPasswordDialog::kRadio2Label, EnterPasswordDialog::kRadio3Label};
constexpr int kOneMoreShift = 22;
constexpr int kChangeShift = 26;
constexpr int kNoDurationShift = 180;
constexpr int kTallIntroExtra = 15;
constexpr int kMinLeft = 15;

}  // namespace

// The four radio entries all end in OnRadioClicked with their index. OnOK and OnCancel need no
// entry, as they override virtual methods of the base class.
BEGIN_MESSAGE_MAP(EnterPasswordDialog, KitDialog)
  ON_EN_CHANGE(kPasswordEdit, OnPasswordChanged)
  ON_BN_CLICKED(kHideBox, OnHideClicked)
  ON_BN_CLICKED(kOneMoreBox, OnOneMoreClicked)
  ON_BN_CLICKED(kRadio0, OnRadio0)
  ON_BN_CLICKED(kRadio1, OnRadio1)
  ON_BN_CLICKED(kRadio2, OnRadio2)
  ON_BN_CLICKED(kRadio3, OnRadio3)
  ON_COMMAND(kHelpButton, OnHelpButton)
  ON_WM_TIMER()
  ON_WM_DESTROY()
END_MESSAGE_MAP()

EnterPasswordDialog::EnterPasswordDialog(BackupPasswordManager& manager, EnterPasswordRequest& request, CWnd* parent)
    : KitDialog(kEnterPasswordTemplate, parent, 3000), manager_(manager), request_(request) {
  RegisterButtonClasses();
}

EnterPasswordDialog::~EnterPasswordDialog() = default;

// Gives the index of the checked radio, which is also its mode number, or -1 when none is checked,
// as when the duration section was left out and no radio was given to the group.
int EnterPasswordDialog::CheckedRadio() const {
  for (int i = 0; i < 4; ++i)
    if (radios_[i].checked) return i;
  return -1;
}

BOOL EnterPasswordDialog::OnInitDialog() {
  CMyDialog::OnInitDialog();
  // The controls must be bound and placed first, because the later steps set check states and
  // measure and shift the placed rectangles.
  BindControls();
  SetUpButtons();
  SetStartValues();
  SetFixedTexts();
  ArrangeOneMoreRow();
  ArrangeTallIntro();
  ArrangeDurationSection();
  ArrangeChangeMode();
  // Runs after the steps that put default texts into empty request fields; any earlier and the
  // empty strings would be shown.
  ShowRequestTexts();
  // The opening check waits for a timer, so its message box comes up from the message loop and not
  // from inside the initialization.
  SetTimer(kOpenTimer, 100);
  if (CWnd* edit = GetDlgItem(kPasswordEdit)) edit->SetFocus();
  // FALSE tells Windows that the focus was set here; TRUE would let it move the focus to the first
  // control in tab order.
  return FALSE;
}

void EnterPasswordDialog::BindControls() {
  hide_.SubclassDlgItem(kHideBox, this);
  oneMore_.SubclassDlgItem(kOneMoreBox, this);
  hideLabel_.SubclassDlgItem(kHideLabel, this);
  oneMoreLabel_.SubclassDlgItem(kOneMoreLabel, this);
  for (int i = 0; i < 4; ++i) {
    radios_[i].SubclassDlgItem(kRadioIds[i], this);
    radioLabels_[i].SubclassDlgItem(kRadioLabelIds[i], this);
  }
  PlaceControls({kIntro1, kIntro2, kOldEdit, kOldLabel, kPasswordEdit, kPasswordLabel, kHideBox, kHideLabel, kHeading,
                 kOneMoreLabel, kOneMoreBox, kRadio0Label, kRadio0, kRadio1Label, kRadio1, kRadio2Label, kRadio2,
                 kRadio3Label, kRadio3, IDOK, IDCANCEL, kHelpButton, kGroupBox, kCapsNote, kSeparator});
}

void EnterPasswordDialog::SetUpButtons() {
  SetButtonCaptions({IDOK, IDCANCEL, kHelpButton}, IDOK);
  RegisterHotkey(kHelpButton, 6317, [this] { OnHelp(); });
  RegisterHotkey(IDOK, 6329, [this] { OnOK(); });
  RegisterHotkey(IDCANCEL, 6300, [this] { OnCancel(); });
}

void EnterPasswordDialog::SetStartValues() {
  const bool masked = manager_.HidePasswords();
  hide_.SetStyle(masked, 0);
  oneMore_.SetStyle(FALSE, 0);
  // The password field starts empty, so OK can be enabled at the start only if an empty password
  // is allowed, the same answer OkAllowed gives for no characters.
  if (auto* ok = dynamic_cast<CImageButton*>(GetDlgItem(IDOK))) ok->EnableWindow(request_.emptyAllowed);
  SetEditMasked(GetDlgItem(kPasswordEdit), masked);
  SetEditMasked(GetDlgItem(kOldEdit), masked);
}

void EnterPasswordDialog::SetFixedTexts() {
  // The default goes into the request itself, from where ShowRequestTexts later takes it.
  if (request_.intro2.IsEmpty()) request_.intro2 = LoadStr(6022);
  if (request_.changeMode) SetText(kOldLabel, LoadStr(6023));
  SetText(kPasswordLabel, LoadStr(request_.changeMode ? 6024 : 6025));
  SetText(kHideLabel, LoadStr(6026));
  hideLabel_.SetCheckBox(&hide_);
  SetTexts({{kGroupBox, 6027}, {kCapsNote, 6028}});
  Show(kCapsNote, false);
  SetTimer(kCapsTimer, 1000);
}

void EnterPasswordDialog::ArrangeOneMoreRow() {
  if (!request_.oneMore) {
    Show(kOneMoreBox, false);
    Show(kOneMoreLabel, false);
    return;
  }
  SetText(kOneMoreLabel, LoadStr(6029));
  oneMoreLabel_.SetCheckBox(&oneMore_);
  // The extra row needs 22 more units of height. The controls below it move down by the same
  // amount, while the password and hide rows keep their height on the form.
  GrowWindow(kOneMoreShift);
  MoveAllBy({kRadio0, kRadio1, kRadio2, kRadio3, kRadio0Label, kRadio1Label, kRadio2Label, kRadio3Label, kSeparator,
             kGroupBox, kHeading, kHelpButton, IDOK, IDCANCEL, kCapsNote},
            0, kOneMoreShift);
  // Lines the hide box up with the one-more box and takes the password row along, but keeps the
  // leftmost of the four controls at 15 or more. With the hide box at 60, the one-more box at 30
  // and the leftmost control at 40, dx starts as -30; 40 - 30 is 10, below 15, so dx becomes -25.
  int dx = ControlRect(kOneMoreBox).left - ControlRect(kHideBox).left;
  const int left = std::min({ControlRect(kHideBox).left, ControlRect(kHideLabel).left, ControlRect(kPasswordEdit).left,
                             ControlRect(kPasswordLabel).left});
  if (left + dx < kMinLeft) dx = kMinLeft - left;
  MoveAllBy({kHideBox, kHideLabel, kPasswordEdit, kPasswordLabel}, dx, 0);
}

void EnterPasswordDialog::ArrangeTallIntro() {
  if (!request_.tallIntro) return;
  GrowControl(kIntro1, kTallIntroExtra);
  MoveBy(kIntro2, 0, kTallIntroExtra);
}

void EnterPasswordDialog::ArrangeDurationSection() {
  if (request_.noDuration) {
    for (int id : {kSeparator, kGroupBox, kHeading, kRadio0, kRadio1, kRadio2, kRadio3, kRadio0Label, kRadio1Label,
                   kRadio2Label, kRadio3Label})
      Show(id, false);
    // The buttons move up by the height the hidden section took, and the window shrinks by the
    // same 180, so the two values must stay equal.
    MoveAllBy({kHelpButton, IDOK, IDCANCEL}, 0, -kNoDurationShift);
    GrowWindow(-kNoDurationShift);
  } else {
    // On a portable installation the mode is 3 if the manager reports passwords going onto the
    // portable copy; otherwise it is cut to 1 at most, so a request for 2 or 3 becomes 1. Mode 2
    // can't result, which fits its radio being disabled below.
    if (App().portable)
      request_.mode = manager_.PasswordsOntoPortableCopy() ? 3 : std::min(request_.mode, 1);
    // Brings a mode outside the four radios back into range, so that exactly one is checked: -1
    // becomes 0 and 7 becomes 3.
    request_.mode = std::clamp(request_.mode, 0, 3);
    for (int i = 0; i < 4; ++i) radios_[i].SetGroup(&group_, 0, i == request_.mode);
    if (App().portable) radios_[2].EnableWindow(FALSE);
    if (request_.durationHeading.IsEmpty()) request_.durationHeading = LoadStr(6030);
    if (request_.radio0Text.IsEmpty()) request_.radio0Text = LoadStr(6032);
    SetTexts({{kRadio1Label, 6033}, {kRadio2Label, 6034}, {kRadio3Label, 6031}});
    for (int i = 0; i < 4; ++i) radioLabels_[i].SetCheckBox(&radios_[i]);
  }
  // Taken after the corrections above, so that DurationWarning compares a click with the mode the
  // user was first shown.
  startMode_ = request_.mode;
}

void EnterPasswordDialog::ArrangeChangeMode() {
  if (!request_.changeMode) {
    Show(kOldLabel, false);
    Show(kOldEdit, false);
    return;
  }
  // The old password's row takes the password row's place.
  GrowWindow(kChangeShift);
  // Both rectangles are read before the shift, since they mark the place the old password's row
  // will take. Read afterwards, they would put the old row on top of the moved one.
  const CRect label = ControlRect(kPasswordLabel);
  const CRect edit = ControlRect(kPasswordEdit);
  MoveAllBy({kPasswordLabel, kPasswordEdit, kHideBox, kHideLabel, kOneMoreBox, kOneMoreLabel, kRadio0, kRadio1, kRadio2,
             kRadio3, kRadio0Label, kRadio1Label, kRadio2Label, kRadio3Label, kSeparator, kGroupBox, kHeading,
             kHelpButton, IDOK, IDCANCEL, kCapsNote},
            0, kChangeShift);
  const CRect oldLabel = ControlRect(kOldLabel);
  // Only the position comes from the password row; the old label and edit keep their own width and
  // height.
  MoveControl(kOldLabel, CRect(label.left, label.top, label.left + oldLabel.Width(), label.top + oldLabel.Height()));
  const CRect oldEdit = ControlRect(kOldEdit);
  MoveControl(kOldEdit, CRect(edit.left, edit.top, edit.left + oldEdit.Width(), edit.top + oldEdit.Height()));
  // OnInitDialog gives the focus to the new password field at its end, so the move to the old one
  // is left to a timer that fires later.
  SetTimer(kFocusOldTimer, 50);
}

void EnterPasswordDialog::ShowRequestTexts() {
  SetText(kIntro1, request_.intro1);
  SetText(kIntro2, request_.intro2);
  SetText(kHeading, request_.durationHeading);
  SetText(kRadio0Label, request_.radio0Text);
}

void EnterPasswordDialog::OnTimer(UINT_PTR id) {
  switch (id) {
    case kOpenTimer:
      // Killed before any message box opens, because the box runs its own message loop, in which
      // the timer would fire again.
      KillTimer(kOpenTimer);
      if (openChecked_) break;
      openChecked_ = true;
      if (manager_.IsInputLocked()) {
        ShowMessageBox(this, LoadStr(2909), MB_OK | MB_ICONSTOP);
        // Ends the dialog directly and not through OnCancel, so no question about discarding
        // entries appears.
        EndDialog(IDCANCEL);
      } else if (request_.protectionOff) {
        ShowMessageBox(this, LoadStr(2910), MB_OK | MB_ICONINFORMATION);
      }
      break;
    case kFocusOldTimer:
      KillTimer(kFocusOldTimer);
      if (CWnd* edit = GetDlgItem(kOldEdit)) edit->SetFocus();
      break;
    case kCapsTimer:
      // The low bit of GetKeyState is the toggle state of Caps Lock, not whether the key is held
      // down. This timer keeps running, so the note follows the key within about a second.
      Show(kCapsNote, (GetKeyState(VK_CAPITAL) & 1) != 0);
      break;
  }
}

// Accepts no characters at all if the request allows it, or at least kMinPasswordLength of them. A
// length in between is refused even when an empty password is allowed.
bool EnterPasswordDialog::OkAllowed() const {
  const MyCString typed = EditText(GetDlgItem(kPasswordEdit));
  const int n = PasswordCharacters(typed.str());
  return (request_.emptyAllowed && n == 0) || n >= kMinPasswordLength;
}

void EnterPasswordDialog::OnPasswordChanged() {
  CWnd* edit = GetDlgItem(kPasswordEdit);
  if (!edit) return;
  MyCString typed = EditText(edit);
  if (FitPasswordLength(typed.str())) {
    MessageBeep(MB_OK);
    // Writing the text back can raise EN_CHANGE and enter this method again, so the adjusted text
    // must be one that FitPasswordLength leaves alone; otherwise the calls would not end.
    edit->SetWindowText(typed);
    if (auto* e = dynamic_cast<CEdit*>(edit)) e->SetSel(-1, -1);
  }
  WipeText(typed);
  if (auto* ok = dynamic_cast<CImageButton*>(GetDlgItem(IDOK))) ok->EnableWindow(OkAllowed());
}

void EnterPasswordDialog::OnHideClicked() {
  hide_.Toggle();
  const bool masked = hide_.checked != FALSE;
  for (int id : std::initializer_list<int>{kPasswordEdit, kOldEdit}) {
    // Outside change mode the old password's field is hidden and not used, so its masking is left
    // as it is.
    if (id == kOldEdit && !request_.changeMode) continue;
    SetEditMasked(GetDlgItem(id), masked);
  }
  if (CWnd* edit = GetDlgItem(kPasswordEdit)) {
    edit->SetFocus();
    if (auto* e = dynamic_cast<CEdit*>(edit)) e->SetSel(-1, -1);
  }
}

void EnterPasswordDialog::OnOneMoreClicked() { oneMore_.Toggle(); }

void EnterPasswordDialog::OnRadioClicked(int index) {
  // The radio is selected in the last step, so returning early, for a disabled radio or a declined
  // warning, leaves the previous choice standing. Cancel is the default button of the warning.
  if (!radios_[index].IsEnabledByRecord()) return;
  const bool empty = EditText(GetDlgItem(kPasswordEdit)).IsEmpty();
  const MyCString warning = manager_.DurationWarning(startMode_, index, empty);
  if (!warning.IsEmpty()) {
    if (ShowMessageBox(this, warning, MB_OKCANCEL | MB_DEFBUTTON2 | MB_ICONEXCLAMATION, 1290) != IDOK) return;
    // Stays set for the rest of the dialog, even if another radio is chosen later, and reaches the
    // manager through AcceptDialog.
    lockActive_ = true;
  }
  request_.changed = true;
  group_.Select(&radios_[index]);
}

void EnterPasswordDialog::OnOK() {
  // Checked again here because the hotkey calls OnOK directly, without going through the button's
  // enabled state.
  if (!OkAllowed()) return;
  MyCString typed = EditText(GetDlgItem(kPasswordEdit));
  MyCString old = request_.changeMode ? EditText(GetDlgItem(kOldEdit)) : MyCString();
  if (request_.changeMode && !old.IsEmpty() && typed.IsEmpty()) {
    // Yes returns to the new password field; any other answer goes on with the empty password.
    if (ShowMessageBox(this, LoadStr(6038), MB_YESNO | MB_ICONQUESTION) == IDYES) {
      WipeText(old);
      if (CWnd* edit = GetDlgItem(kPasswordEdit)) edit->SetFocus();
      return;
    }
  }
  if (!typed.IsEmpty() && request_.changeMode) {
    const BackupPasswordManager::OldPasswordCheck check = manager_.CheckOldPassword(old);
    WipeText(old);
    // A locked result closes the dialog, whereas a missing or wrong old password keeps it open,
    // with the focus in the old field for another try.
    if (check == BackupPasswordManager::kOldPasswordLocked) {
      WipeText(typed);
      ShowMessageBox(this, LoadStr(6036), MB_OK | MB_ICONSTOP);
      EndDialog(IDCANCEL);
      return;
    }
    if (check != BackupPasswordManager::kOldPasswordRight) {
      WipeText(typed);
      ShowMessageBox(this, LoadStr(check == BackupPasswordManager::kOldPasswordMissing ? 6035 : 6037),
                     MB_OK | MB_ICONEXCLAMATION);
      if (CWnd* edit = GetDlgItem(kOldEdit)) edit->SetFocus();
      return;
    }
  }
  WipeText(old);
  manager_.SetHidePasswords(hide_.checked != FALSE);
  // Without the duration section the request keeps the mode it came with.
  if (CheckedRadio() >= 0 && !request_.noDuration) request_.mode = CheckedRadio();
  // The password the request held before is wiped before the new one replaces it.
  WipeText(request_.password);
  request_.password = typed;
  WipeText(typed);
  request_.oneMoreChecked = oneMore_.checked != FALSE;
  manager_.AcceptDialog(lockActive_);
  EndDialog(IDOK);
}

void EnterPasswordDialog::OnCancel() {
  // Asks before discarding only if a mode click was accepted or a new password is typed; text in
  // the old password's field alone does not count. No is the default answer.
  if (request_.changed || !EditText(GetDlgItem(kPasswordEdit)).IsEmpty()) {
    if (ShowMessageBox(this, LoadStr(6039), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES) return;
  }
  EndDialog(IDCANCEL);
}

void EnterPasswordDialog::OnDestroy() {
  // What was typed does not outlive the dialog.
  EmptyEdit(GetDlgItem(kPasswordEdit));
  // Must come before the base call and while the edits still exist: Windows sends WM_DESTROY to a
  // window before its children are destroyed.
  EmptyEdit(GetDlgItem(kOldEdit));
  CMyDialog::OnDestroy();
}

}  // namespace pages
