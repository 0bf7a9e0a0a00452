/*
 * Asks for one line of text and lets OK through only when NameFault returns 0. OnInitDialog binds
 * the controls, moves the dialog if a shift is set and fills in the texts, so `shift` and `prompt`
 * must be set before the dialog opens. DoDataExchange links `text` with the edit control.
 */
#include "shell_ui/name_input_dialog.h"

#include "base/message_box.h"
#include "toolkit/button_captions.h"

namespace {

constexpr int kEmptyNameText = 2591;
constexpr int kControlCharacterText = 2592;

}  // namespace

CNameInputDialog::CNameInputDialog(CWnd* parent, UINT templateId) : CMyDialog(templateId, parent, 3000) {
  RegisterButtonClasses();
}

CNameInputDialog::~CNameInputDialog() = default;

void CNameInputDialog::DoDataExchange(CDataExchange* dx) { DDX_Text(dx, kEditId, text); }

CRect CNameInputDialog::ShiftedPlace(const CRect& parent, const CRect& dialog, int shiftY, int desktopBottom) {
  // An offset from the dialog's present left edge: a parent 1000 wide gives 730 - 216 = 514 to the
  // right.
  const int dx = static_cast<int>((parent.right - parent.left) * 0.73) - 216;
  const int dy = parent.bottom + shiftY - dialog.top;
  CRect r = dialog;
  r.OffsetRect(dx, dy);
  // With a desktop bottom of 1080 the limit is 1050, so a dialog ending at 1100 moves up by 50.
  if (r.bottom > desktopBottom - 30) r.OffsetRect(0, -(r.bottom - (desktopBottom - 30)));
  return r;
}

int CNameInputDialog::NameFault(const CString& name) {
  bool blank = true;
  // Unsigned, because bytes above 127 could be negative as plain char and be taken for control
  // characters. An empty name skips the loop and counts as blank; a tab among spaces reports the
  // control character.
  for (unsigned char c : std::string(name)) {
    if (c < 32) return kControlCharacterText;
    if (c != ' ') blank = false;
  }
  return blank ? kEmptyNameText : 0;
}

BOOL CNameInputDialog::OnInitDialog() {
  CMyDialog::OnInitDialog();
  // 1. Controls and hot keys.
  prompt_.SubclassDlgItem(kPromptId, this);
  edit_.SubclassDlgItem(kEditId, this);
  cancel_.SubclassDlgItem(IDCANCEL, this);
  ok_.SubclassDlgItem(IDOK, this);
  PlaceControl(kPromptId, &prompt_);
  PlaceControl(kEditId, &edit_);
  PlaceControl(IDCANCEL, &cancel_);
  PlaceControl(IDOK, &ok_);
  RegisterHotkey(IDOK, -1, [this] { OnOK(); });
  RegisterHotkey(IDCANCEL, -1, [this] { OnCancel(); });
  // 2. Placed relative to the parent.
  CWnd* parent = m_pParentWnd;
  if (shift != 0 && parent && parent->GetSafeHwnd()) {
    CRect p, r, desktop;
    parent->GetWindowRect(&p);
    GetWindowRect(&r);
    CWnd::GetDesktopWindow()->GetWindowRect(&desktop);
    const CRect placed = ShiftedPlace(p, r, shift, desktop.bottom);
    SetWindowPos(nullptr, placed.left, placed.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  // 3. - 4.
  cancel_.SetText(kCancelCaption);
  ok_.SetText(kOkCaption);
  if (prompt.IsEmpty()) prompt.LoadString(kDefaultPrompt);
  prompt_.SetWindowText(prompt);
  edit_.SetFocus();
  // FALSE keeps the focus just set on the edit control; TRUE would let the dialog manager choose
  // the control.
  return FALSE;
}

void CNameInputDialog::OnOK() {
  CString typed;
  // Read into a local, so a refused name leaves `text` as it was.
  edit_.GetWindowText(typed);
  if (const int fault = NameFault(typed)) {
    ShowMessageBox(this, LoadStr(static_cast<UINT>(fault)), MB_OK | MB_ICONEXCLAMATION);
    edit_.SetFocus();
    return;
  }
  CMyDialog::OnOK();
}
