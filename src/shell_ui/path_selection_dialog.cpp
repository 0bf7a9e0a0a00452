/*
 * Lets the user pick one backup job and hands its row number back through the caller's pointer.
 * OnInitDialog fills the list in the order of the job configuration, so a row number doubles as
 * the job's number when OnOK looks the job up again. Resizing runs through OnSize and ApplyLayout,
 * which feeds the present control places to the pure function Layout.
 */
#include "shell_ui/path_selection_dialog.h"

#include <algorithm>

#include "base/message_box.h"
#include "base/text_width.h"
#include "base_ui/window_app.h"
#include "fileio/drive_queries.h"
#include "fileio/path_checks.h"
#include "fileio/screen_paths.h"
#include "settings/job_configuration.h"
#include "toolkit/button_captions.h"

namespace {

constexpr int kPromptText = 2542;
constexpr int kDriveMissingText = 2593;

}  // namespace

BEGIN_MESSAGE_MAP(CPathSelectionDialog, CMyDialog)
  ON_WM_GETMINMAXINFO()
  ON_WM_SIZE()
  ON_LBN_SELCHANGE(kListId, OnSelChange)
  ON_LBN_DBLCLK(kListId, OnDblClk)
END_MESSAGE_MAP()

CPathSelectionDialog::CPathSelectionDialog(CWnd* owner, int* chosenJob)
    : CMyDialog(kTemplate, owner, 3000), chosenJob_(chosenJob) {
  RegisterButtonClasses();
}

CPathSelectionDialog::~CPathSelectionDialog() = default;

// Returned by reference to one shared static, so a replacement holds for every later dialog until
// it is set back.
std::function<BOOL(const MyCString&)>& CPathSelectionDialog::PathReachable() {
  static std::function<BOOL(const MyCString&)> check = [](const MyCString& path) -> BOOL {
    MyCString checked = path;
    BOOL cancel = FALSE;
    // The form first (its own message), then the drive.
    if (!CheckPathInput(checked, "", FALSE, cancel, nullptr, FALSE)) return FALSE;
    // Only a path with a colon as its second character is tested for its drive: D:\Data needs
    // drive D, while a network path such as \\server\share passes once its form is accepted.
    return checked.GetLength() < 2 || checked.GetAt(1) != ':' || ExistsDrive(checked) ? TRUE : FALSE;
  };
  return check;
}

MyCString CPathSelectionDialog::RowText(const MyCString& identifier, const MyCString& sourcePath) {
  return identifier.IsEmpty() ? ScreenPathOf(sourcePath) : "\"" + identifier + "\"";
}

PathSelectionPlaces CPathSelectionDialog::Layout(int w, int h, const CRect& prompt, const CRect& list) {
  // The 282 are two buttons of 81 and two margins of 60; the rest is shared in thirds. At w = 330,
  // e is 16: OK spans 76 to 157, Cancel 173 to 254, leaving 76 on the right as on the left.
  const int e = (w - 282) / 3;
  PathSelectionPlaces p;
  p.prompt = CRect(prompt.left, prompt.top, w - 10, prompt.bottom);
  p.ok = CRect(e + 60, h - 33, e + 141, h - 13);
  p.cancel = CRect(2 * e + 141, h - 33, 2 * e + 222, h - 13);
  p.list = CRect(list.left, list.top, w - 20, h - 51);
  return p;
}

CRect CPathSelectionDialog::OpeningPlace(const CRect& dialog, const CRect& desktop) {
  // With a desktop bottom of 1080, a dialog ending at 700 moves down 250 and one ending at 900
  // moves 140. One ending at 1060 gets -20 and moves up, keeping 40 pixels free below.
  const int d = std::min(desktop.bottom - dialog.bottom - 40, 250);
  CRect r = dialog;
  r.OffsetRect(20, d);
  return r;
}

BOOL CPathSelectionDialog::OnInitDialog() {
  CMyDialog::OnInitDialog();
  // 1. Controls, hot keys, captions.
  ok_.SubclassDlgItem(IDOK, this);
  cancel_.SubclassDlgItem(IDCANCEL, this);
  prompt_.SubclassDlgItem(kPromptId, this);
  list_.SubclassDlgItem(kListId, this);
  PlaceControl(IDOK, &ok_);
  PlaceControl(IDCANCEL, &cancel_);
  PlaceControl(kPromptId, &prompt_);
  PlaceControl(kListId, &list_);
  ok_.SetText(kOkCaption);
  cancel_.SetText(kCancelCaption);
  RegisterHotkey(IDOK, -1, [this] {
    // The hot key calls OnOK directly rather than through the button, so the disabled state has to
    // be checked here.
    if (ok_.IsEnabledByRecord()) OnOK();
  });
  RegisterHotkey(IDCANCEL, -1, [this] { OnCancel(); });
  // 2. - 4. The prompt, one row per job, the extent of the widest source path.
  prompt_.SetWindowText(LoadStr(kPromptText));
  int extent = 0;
  for (const SourcePathRecord& job : JobConfig().JobsSnapshot()) {
    list_.AddString(RowText(job.Bezeichnung, job.SourcePath));
    extent = std::max(extent, GetTextWidth(ScreenPathOf(job.SourcePath)));
  }
  list_.SetHorizontalExtent(extent + 5);
  // 5. The first job is picked; OK needs a job.
  if (list_.GetCount() > 0) list_.SetCurSel(0);
  // Selecting a row by code sends no LBN_SELCHANGE, so OnSelChange does not run and OK is set
  // here.
  ok_.EnableWindow(list_.GetCount() > 0);
  // 6. Lower on the screen.
  CRect window;
  GetWindowRect(&window);
  CRect desktop;
  CWnd::GetDesktopWindow()->GetWindowRect(&desktop);
  const CRect placed = OpeningPlace(window, desktop);
  SetWindowPos(nullptr, placed.left, placed.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  // 7. Never smaller than the first size the layout was made for.
  auto* app = dynamic_cast<CWindowApp*>(AfxGetApp());
  // Track sizes measure the whole window while the layout works on the client area, hence the
  // added frame. With another application class the frame counts as 0.
  minTrackWidth = kMinWidth + (app ? app->FrameWidth : 0);
  minTrackHeight = kMinHeight + (app ? app->FrameHeight : 0);
  // 8.
  ApplyLayout();
  list_.SetFocus();
  // FALSE keeps the focus just given to the list; TRUE would let Windows move it to the first
  // control.
  return FALSE;
}

void CPathSelectionDialog::ApplyLayout() {
  // WM_SIZE can arrive before OnInitDialog has attached the controls.
  if (!list_.GetSafeHwnd() || !ok_.GetSafeHwnd()) return;
  CRect client, prompt, list;
  GetClientRect(&client);
  prompt_.GetWindowRect(&prompt);
  ScreenToClient(&prompt);
  list_.GetWindowRect(&list);
  ScreenToClient(&list);
  // Layout expects client coordinates, hence the conversions above. It keeps the left and top
  // edges it is given, so repeated calls do not make the controls drift.
  const PathSelectionPlaces p = Layout(client.Width(), client.Height(), prompt, list);
  prompt_.MoveWindow(&p.prompt);
  ok_.MoveWindow(&p.ok);
  cancel_.MoveWindow(&p.cancel);
  list_.MoveWindow(&p.list);
  Invalidate();
}

void CPathSelectionDialog::OnGetMinMaxInfo(MINMAXINFO* info) {
  Default();
  info->ptMinTrackSize.x = minTrackWidth;
  info->ptMinTrackSize.y = minTrackHeight;
  info->ptMaxTrackSize.x = maxTrackWidth;
  info->ptMaxTrackSize.y = maxTrackHeight;
}

void CPathSelectionDialog::OnSize(UINT, int, int) {
  Default();
  ApplyLayout();
}

void CPathSelectionDialog::OnSelChange() { ok_.EnableWindow(TRUE); }

void CPathSelectionDialog::OnOK() {
  const int row = list_.GetCurSel();
  if (row >= 0) {
    // A job whose path cannot be reached now: the user may still go on to its settings.
    const std::optional<SourcePathRecord> job = JobConfig().JobCopy(row);
    // A job that can no longer be found skips the path check, and its row is still accepted.
    if (job && !PathReachable()(job->SourcePath)) {
      MyCString text;
      text.Format(LoadStr(kDriveMissingText), static_cast<LPCTSTR>(ScreenPathOf(job->SourcePath)));
      // Returning here leaves the dialog open and the caller's variable untouched, so another job
      // can be picked.
      if (ShowMessageBox(this, text, MB_OKCANCEL | MB_ICONEXCLAMATION) != IDOK) return;
    }
  }
  if (chosenJob_) *chosenJob_ = row < 0 ? -1 : row;
  EndDialog(IDOK);
}
