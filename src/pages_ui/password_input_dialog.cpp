#include "pages_ui/password_input_dialog.h"

#include "base/text_width.h"
#include "pages/secret_text.h"
#include <initializer_list>

#include "pages_ui/password_fields.h"
#include "platform/ui/messages.h"
#include "toolkit/button_catalogue.h"
#include "toolkit/message_beep.h"

namespace pages {

namespace {

constexpr int kNoMessageShift = 52;
constexpr int kMessageParkShift = 200;
constexpr int kShortPrompt = 45;

}  // namespace

BEGIN_MESSAGE_MAP(PasswordInputDialog, CMyDialog)
  ON_EN_CHANGE(kEdit, OnEditChanged)
  ON_COMMAND(kHelpButton, OnHelpButton)
  ON_WM_DESTROY()
END_MESSAGE_MAP()

PasswordInputDialog::PasswordInputDialog(bool hide, CWnd* parent)
    : CMyDialog(kPasswordInputTemplate, parent, 3000), hide_(hide) {
  RegisterButtonClasses();
}

PasswordInputDialog::~PasswordInputDialog() { WipeText(password); }

void PasswordInputDialog::MoveBy(int id, int dx, int dy) {
  CWnd* w = GetDlgItem(id);
  if (!w) return;
  CRect r;
  w->GetWindowRect(&r);
  ScreenToClient(&r);
  r.OffsetRect(dx, dy);
  w->MoveWindow(&r);
}

BOOL PasswordInputDialog::OnInitDialog() {
  CMyDialog::OnInitDialog();
  for (int id : std::initializer_list<int>{kMessage, kPrompt, kEdit, IDOK, IDCANCEL, kHelpButton}) PlaceControl(id, GetDlgItem(id));
  // 1. Captions, hot keys; OK looks like the default button and waits for input.
  for (int id : std::initializer_list<int>{IDOK, IDCANCEL, kHelpButton})
    if (auto* button = dynamic_cast<CatalogueButton*>(GetDlgItem(id))) button->SetText();
  RegisterHotkey(IDOK, 6329, [this] { OnOK(); });
  RegisterHotkey(IDCANCEL, 6300, [this] { OnCancel(); });
  if (auto* ok = dynamic_cast<CImageButton*>(GetDlgItem(IDOK))) {
    ok->alternate = TRUE;
    ok->Refresh(FALSE, TRUE, FALSE);
    ok->EnableWindow(FALSE);
  }
  // 2. Help only when asked for.
  if (!showHelp) {
    if (CWnd* help = GetDlgItem(kHelpButton)) help->ShowWindow(SW_HIDE);
    MoveBy(IDOK, -60, 0);
    MoveBy(IDCANCEL, -40, 0);
  } else {
    RegisterHotkey(kHelpButton, 6317, [this] { OnHelp(); });
  }
  // 3. Masking.
  SetEditMasked(GetDlgItem(kEdit), hide_);
  // 4. The message row, or none.
  CRect window;
  GetWindowRect(&window);
  if (message.IsEmpty()) {
    MoveBy(kMessage, 0, -kMessageParkShift);
    for (int id : std::initializer_list<int>{kPrompt, kEdit, IDOK, IDCANCEL, kHelpButton}) MoveBy(id, 0, -kNoMessageShift);
    SetWindowPos(nullptr, 0, 0, window.Width(), window.Height() - kNoMessageShift,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  } else {
    GetDlgItem(kMessage)->SetWindowText(message);
  }
  // 5. The prompt.
  if (prompt.IsEmpty()) prompt.LoadString(6040);
  if (prompt.GetLength() < kShortPrompt) prompt = MyCString("     ") + prompt;
  GetDlgItem(kPrompt)->SetWindowText(prompt);
  // 6. A prompt taller than its label pushes the rest down.
  CRect label;
  GetDlgItem(kPrompt)->GetWindowRect(&label);
  ScreenToClient(&label);
  const int textHeight = GetMultiLineTextHeight(prompt);
  if (textHeight > label.Height()) {
    const int extra = textHeight - label.Height();
    label.bottom += extra;
    GetDlgItem(kPrompt)->MoveWindow(&label);
    for (int id : std::initializer_list<int>{kEdit, IDOK, IDCANCEL, kHelpButton}) MoveBy(id, 0, extra);
    GetWindowRect(&window);
    SetWindowPos(nullptr, 0, 0, window.Width(), window.Height() + extra, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  if (CWnd* edit = GetDlgItem(kEdit)) edit->SetFocus();
  return FALSE;
}

void PasswordInputDialog::OnEditChanged() {
  CWnd* edit = GetDlgItem(kEdit);
  MyCString typed = EditText(edit);
  if (FitPasswordLength(typed.str())) {
    MessageBeep(MB_OK);
    edit->SetWindowText(typed);
    if (auto* e = dynamic_cast<CEdit*>(edit)) e->SetSel(-1, -1);
  }
  if (auto* ok = dynamic_cast<CImageButton*>(GetDlgItem(IDOK))) ok->EnableWindow(!typed.IsEmpty());
  WipeText(typed);
}

void PasswordInputDialog::OnOK() {
  MyCString typed = EditText(GetDlgItem(kEdit));
  if (typed.IsEmpty()) return;
  WipeText(password);
  password = typed;
  WipeText(typed);
  EndDialog(IDOK);
}

void PasswordInputDialog::OnDestroy() {
  EmptyEdit(GetDlgItem(kEdit));
  CMyDialog::OnDestroy();
}

}  // namespace pages
