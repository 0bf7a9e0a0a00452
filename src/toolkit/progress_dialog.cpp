/*
 * Shows how far a long operation has come and carries the user's wish to cancel back to it. The
 * operation calls SetProgress between steps; that call clamps the fraction, moves the bar and the
 * percentage upwards, and hands over the request that OnCancelAction left in cancelRequested_.
 * Text changes keep the previous line in texts_ so that RestoreText can bring it back. The owner
 * has to set breakMode and extraLine before Create, because the layout and the button pictures are
 * chosen while the window is initialised.
 */
#include "toolkit/progress_dialog.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kTextId = 1060, kPercentSignId = 1061, kSecondLineId = 1062, kPercentId = 1100, kCancelId = 1090;
constexpr int kBarId = 80, kBarTop = 55;
constexpr int kExtraLineHeight = 22;

std::atomic<bool> g_dataTransferred{false};

}  // namespace

// The factor makes 34.4 of 35 segments, and 0.9 lights the first one early: 0 gives 0, 0.01 gives
// 1.244 and so 1, 0.5 gives 18.1 and so 18, and 1 gives 35.3 and so 35.
int ProgressSegments(double fraction) {
  const int n = static_cast<int>(std::floor(fraction * 0.9828571428571429 * kProgressSegments + 0.9));
  return std::clamp(n, 0, kProgressSegments);
}

// A fraction of 0.005 lights one segment and so reads 1 instead of 0; rounding down keeps 100 back
// until the fraction reaches 1.
int ProgressPercent(double fraction, int segments) {
  int p = static_cast<int>(std::floor(fraction * 100));
  if (segments > 0 && p < 1) p = 1;
  return p;
}

void SetProgressDataTransferred(BOOL transferred) { g_dataTransferred = transferred != FALSE; }

BEGIN_MESSAGE_MAP(ProgressDialog, CMyDialog)
  ON_WM_CREATE()
  ON_COMMAND(kCancelId, OnCancelAction)
END_MESSAGE_MAP()

ProgressDialog::ProgressDialog(CWnd* parent, int cancelTextId)
    : CMyDialog(kProgressTemplate, parent, 600), cancelTextId_(cancelTextId) {
  showPictures = FALSE;
}

ProgressDialog::~ProgressDialog() = default;

int ProgressDialog::OnCreate(LPCREATESTRUCT cs) {
  if (CMyDialog::OnCreate(cs) == -1) return -1;
  cancelRequested_ = FALSE;
  bar_.Create(this, 12, kBarTop, kBarId);
  forceRedraw = FALSE;
  if (CWnd* parent = m_pParentWnd; IsValidWindow(parent)) {
    CRect outer, own;
    parent->GetWindowRect(&outer);
    GetWindowRect(&own);
    // Centred across the parent, but with only a quarter of the spare height above: a parent 800
    // high and a dialog 200 high leave 150 pixels at the top.
    SetWindowPos(nullptr, outer.left + (outer.Width() - own.Width()) / 2,
                 outer.top + (outer.Height() - own.Height()) / 4, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  ShowWindow(SW_SHOW);
  return 0;
}

BOOL ProgressDialog::OnInitDialog() {
  CMyDialog::OnInitDialog();
  cancel_.SubclassDlgItem(kCancelId, this);
  for (int id : {kCancelId, kTextId, kPercentSignId, kSecondLineId, kPercentId}) PlaceControl(id, GetDlgItem(id));
  RegisterHotkey(kCancelId, -1, [this] { OnCancelAction(); });
  if (breakMode) {
    cancel_.SetBitmaps(354, 3, 6339);
  } else {
    cancel_.SetBitmaps(208, 5, 6300);
  }
  if (extraLine) {
    CRect rect;
    GetClientRect(&rect);
    SetWindowPos(nullptr, 0, 0, rect.Width(), rect.Height() + kExtraLineHeight,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    CRect button;
    cancel_.GetWindowRect(&button);
    // MoveWindow expects the parent's client coordinates, while GetWindowRect gives those of the
    // screen.
    ScreenToClient(&button);
    button.OffsetRect(0, kExtraLineHeight);
    cancel_.MoveWindow(&button);
    if (CWnd* second = GetDlgItem(kSecondLineId)) second->ShowWindow(SW_SHOW);
  }
  return TRUE;
}

BOOL ProgressDialog::Create(CWnd* parent, const MyCString& text, const MyCString& caption,
                            const MyCString& alternativeText) {
  if (!CMyDialog::Create(kProgressTemplate, parent)) return FALSE;
  texts_[0] = text;
  texts_[3] = alternativeText;
  alternativeShown_ = FALSE;
  if (text.IsEmpty()) {
    texts_[1] = LoadStr(2119);
    ShowLine(kTextId, texts_[1]);
  } else {
    ShowLine(kTextId, text);
  }
  SetWindowText(caption.IsEmpty() ? MyCString("Chronoarchive") : caption);
  ShowLine(kPercentSignId, "%");
  ShowLine(kPercentId, "0");
  shownPercent_ = 0;
  return TRUE;
}

void ProgressDialog::ShowLine(int id, const MyCString& text) {
  if (CWnd* line = GetDlgItem(id)) line->SetWindowText(text);
}

MyCString ProgressDialog::LineText(int id) const {
  CString text;
  if (CWnd* line = GetDlgItem(id)) line->GetWindowText(text);
  return MyCString(static_cast<LPCTSTR>(text));
}

MyCString ProgressDialog::TextLine() const { return LineText(kTextId); }

BOOL ProgressDialog::SegmentLit(int index) const {
  return bar_.Lit(index);
}

BOOL ProgressDialog::SetProgress(double f, BOOL backToMainText) {
  f = std::min(f, 1.0);
  // Once data has been transferred, even a fraction of 0 shows as 0.01, that is one segment and 1
  // percent.
  f = std::max(f, g_dataTransferred ? 0.01 : 0.0);
  // The line is written only when the choice of text changes, so a text set through SetText is not
  // overwritten at every step.
  if (backToMainText && alternativeShown_) {
    ShowLine(kTextId, texts_[0]);
    alternativeShown_ = FALSE;
  } else if (!backToMainText && !alternativeShown_ && !texts_[3].IsEmpty() && f > 0) {
    ShowLine(kTextId, texts_[3]);
    alternativeShown_ = TRUE;
  }
  const int n = ProgressSegments(f);
  if (n > bar_.Shown() || forceRedraw) bar_.Show(n);
  const int p = ProgressPercent(f, n);
  // With 40 shown, a fraction of 0.3 changes nothing unless forceRedraw is set.
  if (p > shownPercent_ || forceRedraw) {
    ShowLine(kPercentId, std::to_string(p).c_str());
    shownPercent_ = p;
  }
  if (cancelEnabledWanted != cancelEnabledShown_) {
    cancel_.EnableWindow(cancelEnabledWanted);
    cancelEnabledShown_ = cancelEnabledWanted;
  }
  forceRedraw = FALSE;
  // Reading and clearing together is what makes one cancel yield a single TRUE.
  const BOOL requested = cancelRequested_;
  cancelRequested_ = FALSE;
  return requested;
}

void ProgressDialog::Reset() {
  // With the bar and the percentage both at 0, the next SetProgress can climb again without
  // forceRedraw.
  bar_.Show(0);
  ShowLine(kPercentId, "0");
  shownPercent_ = 0;
}

void ProgressDialog::SetText(ProgressDialog* dialog, const MyCString& text) {
  if (!dialog) return;
  // Only one earlier line is kept, so a second SetText replaces it with the first one's text.
  dialog->texts_[1] = dialog->TextLine();
  dialog->ShowLine(kTextId, text);
}

void ProgressDialog::SetSecondLine(ProgressDialog* dialog, const MyCString& text) {
  if (!dialog) return;
  dialog->texts_[2] = dialog->LineText(kSecondLineId);
  dialog->ShowLine(kSecondLineId, text);
}

void ProgressDialog::RestoreText(ProgressDialog* dialog) {
  if (dialog) dialog->ShowLine(kTextId, dialog->texts_[1]);
}

void ProgressDialog::OnCancelAction() {
  // Only an enabled Cancel button cancels: once cancelled, or while the owner keeps it
  // disabled, neither a click, Escape nor the hot key asks again.
  if (!cancelEnabledShown_ || !cancel_.IsWindowEnabled()) return;
  cancelRequested_ = TRUE;
  // An id of 0 from the constructor is settled at the first cancel, when breakMode is known.
  if (cancelTextId_ == 0) cancelTextId_ = breakMode ? 2260 : 2259;
  texts_[1] = TextLine();
  ShowLine(kTextId, LoadStr(static_cast<UINT>(cancelTextId_)));
  cancel_.EnableWindow(FALSE);
  // Both flags drop together, so SetProgress sees no difference and leaves the button disabled
  // until the owner sets cancelEnabledWanted again.
  cancelEnabledWanted = FALSE;
  cancelEnabledShown_ = FALSE;
  Invalidate();
}

BOOL ProgressDialog::PreTranslateMessage(MSG* msg) {
  // No click test of a fixed screen area here: a click cancels through the button itself.
  if (msg->message == WM_KEYDOWN) {
    if (msg->wParam == VK_ESCAPE) OnCancelAction();
    return TRUE;
  }
  return CMyDialog::PreTranslateMessage(msg);
}
