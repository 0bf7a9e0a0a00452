/*
 * Runs the search dialog: OnInitDialog fills the controls from the public search fields, and
 * ReadControls copies them back for the caller. The dialog is placed over its view twice, at
 * creation and when first shown. A file-wide pointer makes the open dialog available through
 * ActiveFindDialog.
 */
#include "logview_ui/viewer_find_dialog.h"

#include <algorithm>

#include "logview/text_search.h"

namespace {

constexpr int kFindDialogArena = 3000;
constexpr int kAboveParent = 150;
constexpr int kBottomGap = 20;

CViewerFindDlg* g_active = nullptr;

QString FromText(const CString& text) { return QString::fromUtf8(text.str().data(), static_cast<qsizetype>(text.str().size())); }

}  // namespace

// Centres the dialog sideways and puts its top 150 pixels above the parent's. A dialog of 400 by
// 200 over a parent at 100, 300 with width 900 goes to 350, 150. Near the bottom a gap of 20 is
// kept: on a desktop 1080 high, a top of 900 becomes 1080 - 20 - 200 = 860.
CRect PlaceFindDialog(const CRect& dialog, const CRect& parent, const CRect& desktop) {
  const int width = dialog.Width();
  const int height = dialog.Height();
  int left = parent.left + (parent.Width() - width) / 2;
  int top = std::max(0, static_cast<int>(parent.top) - kAboveParent);
  if (left + width > desktop.right) left = std::max(0, static_cast<int>(desktop.right) - width);
  if (top + height + kBottomGap > desktop.bottom) top = std::max(0, static_cast<int>(desktop.bottom) - kBottomGap - height);
  return CRect(left, top, left + width, top + height);
}

CViewerFindDlg* ActiveFindDialog() { return g_active; }

BEGIN_MESSAGE_MAP(CViewerFindDlg, CMyDialog)
  ON_EN_CHANGE(1100, OnTextChange)
  ON_BN_CLICKED(1013, OnCaseClicked)
  ON_BN_CLICKED(1011, OnUpwardsClicked)
  ON_BN_CLICKED(1012, OnDownwardsClicked)
  ON_WM_SHOWWINDOW()
END_MESSAGE_MAP()

CViewerFindDlg::CViewerFindDlg(CWnd* parent)
    : CMyDialog(kFindDialogTemplate, parent, kFindDialogArena), view_(parent) {}

CViewerFindDlg::~CViewerFindDlg() {
  // Only the dialog's own registration is removed, so a newer dialog's entry survives the end of
  // an older one.
  if (g_active == this) g_active = nullptr;
}

BOOL CViewerFindDlg::OnInitDialog() {
  CMyDialog::OnInitDialog();
  searchLabel_.SubclassDlgItem(132, this);
  caseLabel_.SubclassDlgItem(133, this);
  upLabel_.SubclassDlgItem(134, this);
  downLabel_.SubclassDlgItem(135, this);
  directionLabel_.SubclassDlgItem(1064, this);
  text_.SubclassDlgItem(1100, this);
  down_.SubclassDlgItem(1012, this);
  up_.SubclassDlgItem(1011, this);
  case_.SubclassDlgItem(1013, this);
  help_.SubclassDlgItem(9, this);
  close_.SubclassDlgItem(2, this);
  find_.SubclassDlgItem(1, this);
  for (int id : {132, 133, 134, 135, 1064, 1100, 1012, 1011, 1013, 9, 2, 1, 1000}) PlaceControl(id, GetDlgItem(id));

  SetHotkey(9, LayoutElement::kNoLetter, [this] { OnHelp(); });
  SetHotkey(2, LayoutElement::kNoLetter, [this] { OnCancel(); });
  SetHotkey(1, LayoutElement::kNoLetter, [this] { OnOK(); });

  searchLabel_.SetWindowText(LoadStr(57346));
  caseLabel_.SetWindowText(LoadStr(57347));
  upLabel_.SetWindowText(LoadStr(57348));
  downLabel_.SetWindowText(LoadStr(57349));
  directionLabel_.SetWindowText(LoadStr(57350));
  help_.SetText();
  close_.SetText();
  find_.SetText();

  // directionFlag is 1 for upwards and 0 for downwards, so exactly one of the two buttons starts
  // selected for these values.
  up_.SetGroup(&group_, 0, directionFlag == 1);
  down_.SetGroup(&group_, 0, directionFlag == 0);
  case_.SetStyle(caseFlag, 0);
  caseLabel_.SetCheckBox(&case_);
  upLabel_.SetCheckBox(&up_);
  downLabel_.SetCheckBox(&down_);

  text_.LimitText(static_cast<int>(kMaxSearchTextLength));
  // Setting the text can raise the change notice, whose handler reads the flags back from the
  // buttons. The buttons must therefore already show caseFlag and directionFlag, or both would be
  // overwritten.
  text_.SetWindowText(searchText.toUtf8().constData());
  find_.EnableWindow(!searchText.isEmpty());
  Place();
  text_.SetFocus();
  text_.SetSel(0, -1);
  g_active = this;
  // FALSE tells the dialog code that the focus was set here; TRUE would move it to the first
  // control. The old search text is selected, so typing replaces it.
  return FALSE;
}

void CViewerFindDlg::Place() {
  CRect dialog, parent;
  GetWindowRect(&dialog);
  if (IsValidWindow(view_)) {
    view_->GetWindowRect(&parent);
  } else {
    // Without a valid view the dialog stands in for its own parent, so it isn't moved sideways for
    // centring.
    parent = dialog;
  }
  const CRect placed = PlaceFindDialog(dialog, parent, GetDesktopRect());
  MoveWindow(placed.left, placed.top, placed.Width(), placed.Height(), TRUE);
}

void CViewerFindDlg::OnShowWindow(BOOL show, UINT) {
  Default();
  // The window's frame is known once it shows: place it again with its real size.
  if (show && !placedShown_) {
    // Done for the first show only, so that showing the dialog again doesn't undo a move by the
    // user.
    placedShown_ = TRUE;
    Place();
  }
}

void CViewerFindDlg::ReadControls() {
  CString text;
  text_.GetWindowText(text);
  searchText = FromText(text);
  caseFlag = case_.checked;
  directionFlag = up_.checked;
}

void CViewerFindDlg::OnTextChange() {
  ReadControls();
  find_.EnableWindow(!searchText.isEmpty());
}

// Changes the button only; caseFlag follows at the next ReadControls.
void CViewerFindDlg::OnCaseClicked() { case_.Toggle(); }

void CViewerFindDlg::OnUpwardsClicked() { group_.Select(&up_); }

void CViewerFindDlg::OnDownwardsClicked() { group_.Select(&down_); }

// Clicks on the case and direction buttons don't update the fields, so they are read once more
// before the dialog closes.
void CViewerFindDlg::OnOK() {
  ReadControls();
  if (searchText.isEmpty()) return;  // Find stays disabled without a search text
  EndDialog(IDOK);
}
