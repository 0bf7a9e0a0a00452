/*
 * Gives the settings pages of one group their common frame: tabs, hotkeys, arrow-key handling,
 * text access and failure messages. OnCreate builds the tabs and closes the gap when the
 * Performance page does not exist; OnInitDialog then attaches their help. A derived page calls
 * InitPageCommon from its own OnInitDialog, once the tabs are there.
 */
#include "pages_ui/program_settings_page_base.h"

#include "base/message_box.h"
#include "platform/errors/errors.h"
#include "shell/shell_state.h"
#include "shell_ui/page_frame.h"

CProgramSettingsPageBase::CProgramSettingsPageBase(UINT templateId, int pageNumber) : CPageBase(templateId, pageNumber) {
  titleBitmapId = kGroupTitleBitmap;
}

int CProgramSettingsPageBase::OnCreate(LPCREATESTRUCT cs) {
  if (CPageBase::OnCreate(cs) == -1) return -1;
  CreateGroupTabs(3, kTabWidth, kFirstTabBitmap, {0, 0, 0, 0, 0});
  if (frame && !frame->PageExists(kPerformancePage)) {
    // Portable mode: the Logging tab takes the place of the missing Performance tab.
    if (CWnd* performance = GetDlgItem(kFirstGroupTab + 1)) performance->ShowWindow(SW_HIDE);
    if (CWnd* logging = GetDlgItem(kFirstGroupTab + 2)) {
      CRect place;
      logging->GetWindowRect(&place);
      // GetWindowRect answers in screen coordinates, but a child window is positioned in its
      // parent's client area.
      ScreenToClient(&place);
      logging->SetWindowPos(nullptr, place.left - kTabWidth, place.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }
  return 0;
}

BOOL CProgramSettingsPageBase::OnInitDialog() {
  CPageBase::OnInitDialog();
  GroupButtonOf(4).EnableWindow(FALSE);
  const bool performance = !frame || frame->PageExists(kPerformancePage);
  for (int i = 0; i < 3; ++i) {
    // The hidden tab gets no help, yet the numbering keeps its gap: Logging still uses 1192 + 2 =
    // 1194.
    if (i == 1 && !performance) continue;
    if (auto* tab = dynamic_cast<CImageButton*>(GetDlgItem(kFirstGroupTab + i))) tab->SetHelp(this, kFirstTabBubble + i);
  }
  return TRUE;
}

// The last digit of the page number is the tab's offset: page 41 gives kFirstGroupTab + 1.
CWnd* CProgramSettingsPageBase::GroupTab(int page) { return GetDlgItem(kFirstGroupTab + page % 10); }

void CProgramSettingsPageBase::InitPageCommon() {
  RegisterHotkey(kHelpButtonId, kHelpCaptionRow, [this] { OnHelp(); }, {}, TRUE);
  RegisterHotkey(kCloseButtonId, kCloseCaptionRow, [this] { OnCloseCommand(); }, {}, TRUE);
  if (CWnd* own = GroupTab(pageNumber)) own->EnableWindow(FALSE);
}

BOOL CProgramSettingsPageBase::PreTranslateMessage(MSG* msg) {
  // The arrows move in the text of an edit instead of switching pages.
  if (frame && msg->message == WM_KEYDOWN && IsOwnWindow(msg->hwnd)) {
    // Decided anew at each key press, before the base class handles it. Only an edit placed
    // directly on the page counts; one nested in another control leaves the page keys on.
    if (auto* edit = dynamic_cast<CEdit*>(CWnd::FromHandle(msg->hwnd)); edit && edit->GetParent() == this)
      frame->pageKeysEnabled = FALSE;
    else
      frame->pageKeysEnabled = TRUE;
  }
  return CPageBase::PreTranslateMessage(msg);
}

int CProgramSettingsPageBase::Ask(const MyCString& text, UINT type, UINT helpId) {
  return ShowMessageBox(this, text, type, helpId);
}

BOOL CProgramSettingsPageBase::ReportWriteFailure(BOOL showMessages) {
  // Taken first, because loading and formatting the text could overwrite the thread's last error.
  const DWORD error = GetLastError();
  if (showMessages) {
    MyCString text;
    text.Format(LoadStr(kRegistryWriteFailedText), static_cast<unsigned long>(error));
    Ask(text, MB_OK | MB_ICONSTOP);
  }
  return FALSE;
}

MyCString CProgramSettingsPageBase::EditText(int id) {
  CString text;
  if (CWnd* edit = GetDlgItem(id)) edit->GetWindowText(text);
  return MyCString(text);
}

void CProgramSettingsPageBase::SetEditText(int id, const MyCString& text) {
  if (CWnd* edit = GetDlgItem(id)) edit->SetWindowText(text);
}

// Without a frame or shell the answer is TRUE.
BOOL CProgramSettingsPageBase::ChangeNotice() const { return frame && frame->shell ? frame->shell->configChangeNotice : TRUE; }
