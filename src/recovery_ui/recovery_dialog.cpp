#include "recovery_ui/recovery_dialog.h"

#include "fileio/path_checks.h"
#include "pages_ui/select_directory_dialog.h"
#include "platform/ui/messages.h"
#include "toolkit/bubble_help.h"
#include "toolkit/button_catalogue.h"
#include "toolkit/help_topics.h"
#include "toolkit/image_button.h"
#include "toolkit/path_fields.h"

namespace {
constexpr UINT kStopWatchMs = 100;
}  // namespace

HelpContextScope::HelpContextScope(int context) { AppHelpContexts().PushHelpContext(context, FALSE); }
HelpContextScope::~HelpContextScope() { AppHelpContexts().PopHelpContext(); }

BEGIN_MESSAGE_MAP(RecoveryDialog, CMyDialog)
  ON_WM_TIMER()
  ON_WM_SIZE()
  ON_WM_GETMINMAXINFO()
END_MESSAGE_MAP()

MyCString RecoveryText(UINT id) {
  MyCString s;
  s.LoadString(id);
  return s;
}

RecoveryDialog::RecoveryDialog(UINT templateId, CWnd* parent) : CMyDialog(templateId, parent, 3000) {
  static std::atomic<int> made{0};
  serial_ = ++made;
  RegisterButtonClasses();
}

BOOL RecoveryDialog::OnInitDialog() {
  const BOOL result = CMyDialog::OnInitDialog();
  if (stopFlag) SetTimer(kStopWatchTimer, kStopWatchMs);
  return result;
}

void RecoveryDialog::OnTimer(UINT_PTR id) {
  if (id != kStopWatchTimer || !stopFlag || !stopFlag->load()) return;
  KillTimer(kStopWatchTimer);
  OnStopped();
}

void RecoveryDialog::OnSize(UINT type, int cx, int cy) {
  CDialog::OnSize(type, cx, cy);
  Relayout();
}

void RecoveryDialog::OnGetMinMaxInfo(MINMAXINFO* info) {
  info->ptMinTrackSize.x = MinTrackWidth;
  info->ptMinTrackSize.y = MinTrackHeight;
  info->ptMaxTrackSize.x = MaxTrackWidth;
  info->ptMaxTrackSize.y = MaxTrackHeight;
}

void RecoveryDialog::SetText(int id, const MyCString& text) {
  CWnd* w = GetDlgItem(id);
  if (!w) return;
  w->SetWindowText(text);
  // A label is an edit: it shows its text from the start.
  if (auto* edit = dynamic_cast<CEdit*>(w)) edit->SetSel(0, 0);
}

void RecoveryDialog::SetPathText(int id, const MyCString& path) {
  CWnd* w = GetDlgItem(id);
  if (!w) return;
  SetPathField(w, path);
  if (auto* edit = dynamic_cast<CEdit*>(w)) edit->SetSel(0, 0);
}

MyCString RecoveryDialog::GetPathText(int id) const { return PathFieldValue(GetDlgItem(id)); }

MyCString RecoveryDialog::GetText(int id) const {
  CString text;
  if (CWnd* w = GetDlgItem(id)) w->GetWindowText(text);
  return MyCString(text.str());
}

void RecoveryDialog::Show(int id, bool show) {
  if (CWnd* w = GetDlgItem(id)) w->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

CRect RecoveryDialog::ControlRect(int id) const {
  CRect r;
  if (CWnd* w = GetDlgItem(id)) {
    w->GetWindowRect(&r);
    ScreenToClient(&r);
  }
  return r;
}

void RecoveryDialog::MoveControl(int id, const CRect& rect) {
  if (CWnd* w = GetDlgItem(id)) w->MoveWindow(&rect);
}

void RecoveryDialog::MoveBy(int id, int dx, int dy) {
  CRect r = ControlRect(id);
  r.OffsetRect(dx, dy);
  MoveControl(id, r);
}

void RecoveryDialog::SetRightEdge(int id, int right) {
  CRect r = ControlRect(id);
  r.right = right;
  MoveControl(id, r);
}

void RecoveryDialog::GrowControl(int id, int dy) {
  CRect r = ControlRect(id);
  r.bottom += dy;
  MoveControl(id, r);
}

void RecoveryDialog::GrowWindow(int dy) {
  CRect r;
  GetWindowRect(&r);
  SetWindowPos(nullptr, 0, 0, r.Width(), r.Height() + dy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void RecoveryDialog::PlaceControls(std::initializer_list<int> ids) {
  for (int id : ids) PlaceControl(id, GetDlgItem(id));
}

void RecoveryDialog::SetButtonCaptions(std::initializer_list<int> ids, int emphasised) {
  for (int id : ids)
    if (auto* button = dynamic_cast<CatalogueButton*>(GetDlgItem(id))) button->SetText();
  if (auto* button = dynamic_cast<CImageButton*>(GetDlgItem(emphasised))) {
    button->alternate = TRUE;
    button->Refresh(FALSE, TRUE, FALSE);
  }
}

bool BrowseUntilAccepted(CWnd* owner, MyCString& path, const MyCString& subject, int helpContext,
                         const std::function<INT_PTR(MyCString& path)>& showModal) {
  for (;;) {
    MyCString chosen = path;
    INT_PTR result;
    {
      HelpContextScope help(helpContext);
      const BOOL bubbles = EnableBubbleHelp(FALSE);
      result = showModal(chosen);
      EnableBubbleHelp(bubbles);
    }
    if (result != IDOK) return false;
    BOOL cancel = FALSE;
    if (CheckPathInput(chosen, subject, FALSE, cancel, owner)) {
      path = chosen;
      return true;
    }
  }
}

bool BrowseForFolder(CWnd* owner, MyCString& path, const MyCString& subject, const MyCString& description,
                     int helpContext) {
  return BrowseUntilAccepted(owner, path, subject, helpContext, [&](MyCString& chosen) {
    pages::SelectDirectoryDialog select(owner);
    select.path = chosen;
    select.prompt = description;
    const INT_PTR result = select.DoModal();
    chosen = select.path;
    return result;
  });
}
