/*
 * Takes one password and gives it out in `password` after IDOK. OnInitDialog places the controls
 * and then shifts them for a missing help button, a missing message and a tall prompt, in that
 * order; OnEditChanged keeps the text within the length limit and OK enabled only while there is
 * text. The destructor wipes the result, so callers must take it while the dialog object lives.
 */
#include "pages_ui/password_input_dialog.h"

#include "base/text_width.h"
#include "pages/secret_text.h"

#include "pages_ui/password_fields.h"
#include "platform/ui/messages.h"
#include "toolkit/button_catalogue.h"
#include "toolkit/image_button.h"
#include "toolkit/message_beep.h"

namespace pages {

namespace {

constexpr int kNoMessageShift = 52;
constexpr int kMessageParkShift = 200;
constexpr int kShortPrompt = 45;

}  // namespace

BEGIN_MESSAGE_MAP(PasswordInputDialog, KitDialog)
  ON_EN_CHANGE(kEdit, OnEditChanged)
  ON_COMMAND(kHelpButton, OnHelpButton)
  ON_WM_DESTROY()
END_MESSAGE_MAP()

PasswordInputDialog::PasswordInputDialog(bool hide, CWnd* parent)
    : KitDialog(kPasswordInputTemplate, parent, 3000), hide_(hide) {
  RegisterButtonClasses();
}

PasswordInputDialog::~PasswordInputDialog() { WipeText(password); }

BOOL PasswordInputDialog::OnInitDialog() {
  CMyDialog::OnInitDialog();
  PlaceControls({kMessage, kPrompt, kEdit, IDOK, IDCANCEL, kHelpButton});
  SetUpButtons();
  SetEditMasked(GetDlgItem(kEdit), hide_);
  ArrangeMessage();
  ArrangePrompt();
  if (CWnd* edit = GetDlgItem(kEdit)) edit->SetFocus();
  // FALSE tells the framework that the focus has been set here.
  return FALSE;
}

void PasswordInputDialog::SetUpButtons() {
  // OK looks like the default button and waits for input; help only when asked for.
  SetButtonCaptions({IDOK, IDCANCEL, kHelpButton}, IDOK);
  RegisterHotkey(IDOK, 6329, [this] { OnOK(); });
  RegisterHotkey(IDCANCEL, 6300, [this] { OnCancel(); });
  if (auto* ok = dynamic_cast<CImageButton*>(GetDlgItem(IDOK))) ok->EnableWindow(FALSE);
  if (!showHelp) {
    Show(kHelpButton, false);
    MoveBy(IDOK, -60, 0);
    MoveBy(IDCANCEL, -40, 0);
  } else {
    RegisterHotkey(kHelpButton, 6317, [this] { OnHelp(); });
  }
}

void PasswordInputDialog::ArrangeMessage() {
  if (!message.IsEmpty()) {
    GetDlgItem(kMessage)->SetWindowText(message);
    return;
  }
  // The empty message row is moved up by 200, out of the way, the rest closes the gap of 52 and
  // the window shrinks by as much.
  MoveBy(kMessage, 0, -kMessageParkShift);
  MoveAllBy({kPrompt, kEdit, IDOK, IDCANCEL, kHelpButton}, 0, -kNoMessageShift);
  GrowWindow(-kNoMessageShift);
}

void PasswordInputDialog::ArrangePrompt() {
  if (prompt.IsEmpty()) prompt.LoadString(6040);
  // Prompts under 45 characters get five leading spaces: 34 characters become 39.
  if (prompt.GetLength() < kShortPrompt) prompt = MyCString("     ") + prompt;
  GetDlgItem(kPrompt)->SetWindowText(prompt);
  // A prompt taller than its label pushes the rest down.
  const int textHeight = GetMultiLineTextHeight(prompt);
  const int extra = textHeight - ControlRect(kPrompt).Height();
  if (extra <= 0) return;
  GrowControl(kPrompt, extra);
  MoveAllBy({kEdit, IDOK, IDCANCEL, kHelpButton}, 0, extra);
  GrowWindow(extra);
}

void PasswordInputDialog::OnEditChanged() {
  CWnd* edit = GetDlgItem(kEdit);
  MyCString typed = EditText(edit);
  if (FitPasswordLength(typed.str())) {
    MessageBeep(MB_OK);
    // This can raise the change notification again; the nested call finds a text that fits and
    // cuts nothing.
    edit->SetWindowText(typed);
    if (auto* e = dynamic_cast<CEdit*>(edit)) e->SetSel(-1, -1);
  }
  if (auto* ok = dynamic_cast<CImageButton*>(GetDlgItem(IDOK))) ok->EnableWindow(!typed.IsEmpty());
  WipeText(typed);
}

void PasswordInputDialog::OnOK() {
  MyCString typed = EditText(GetDlgItem(kEdit));
  // An empty field keeps the dialog open however OK is reached, by the button or by its hotkey.
  if (typed.IsEmpty()) return;
  WipeText(password);
  password = typed;
  WipeText(typed);
  EndDialog(IDOK);
}

void PasswordInputDialog::OnDestroy() {
  // Emptied before the base class handles the destruction, while the edit still exists.
  EmptyEdit(GetDlgItem(kEdit));
  CMyDialog::OnDestroy();
}

}  // namespace pages
