/*
 * Adds bubble help, a drawn frame, a label that works a check box, and a number field with an
 * up/down strip to the plain edit and spin controls. Handlers call Default() where the control
 * should still react as usual; leaving it out swallows the message. The number field holds its
 * value only as text: the strip finds the field as its buddy and calls Step, which reads the text
 * and writes the new number back. Frame and strip are children of the parent window, not of the
 * field, so moving and showing must be passed on to them.
 */
#include "toolkit/edit_controls.h"

#include "base/numbers.h"
#include "platform/ui/input.h"
#include "toolkit/hover_tracking.h"
#include "toolkit/image_button.h"

namespace {
constexpr DWORD kBlackFrameStyle = 0x7;  // SS_BLACKFRAME

// GetKeyState sets the high bit of its SHORT while the key is down, which makes the value
// negative.
BOOL CtrlDown() { return GetKeyState(VK_CONTROL) < 0; }

void SetArrowCursor() { SetCursor(LoadStandardCursor(IDC_ARROW)); }
}  // namespace

// ---- CBlackFrame

BEGIN_MESSAGE_MAP(CBlackFrame, CStatic)
  ON_WM_PAINT()
END_MESSAGE_MAP()

void CBlackFrame::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  CBrush black(RGB(0, 0, 0));
  // FrameRect draws a border one unit wide just inside the rectangle and leaves the interior
  // unpainted.
  dc.FrameRect(&client, &black);
}

// ---- CHelpEdit

BEGIN_MESSAGE_MAP(CHelpEdit, CEdit)
  ON_WM_MOUSEMOVE()
  ON_WM_LBUTTONDOWN()
  ON_WM_RBUTTONDOWN()
  ON_WM_LBUTTONDBLCLK()
  ON_WM_TIMER()
END_MESSAGE_MAP()

CHelpEdit::CHelpEdit() : CBubbleHelp(this) {}

void CHelpEdit::SetHelp(CWnd* window, int id) {
  helpWindow = window;
  textId = id;
}

void CHelpEdit::CreateFrame(CWnd* parent, int margin, int extra, BOOL taller) {
  // The frame's parent also becomes the help window, replacing one set earlier by SetHelp.
  helpWindow = parent;
  frameMargin_ = margin;
  frameExtra_ = extra + (taller ? 2 : 0);
  const CRect rect = GetFrameRect();
  frameCreated_ = frame_.Create(nullptr, "", WS_CHILD | WS_VISIBLE | kBlackFrameStyle, rect, parent, kFrameControlId);
}

// Works in the parent's client coordinates, from where the edit is now. With margin 2 and extra 2,
// an edit at (10, 10, 110, 30) gets the frame (7, 5, 114, 30).
CRect CHelpEdit::GetFrameRect() const {
  CRect rect;
  GetWindowRect(&rect);
  if (CWnd* parent = GetParent()) parent->ScreenToClient(&rect);
  const int m = frameMargin_, e = frameExtra_;
  return CRect(rect.left - m - 1, rect.top - m - 3, rect.right + m + 2, rect.bottom + m + e - 4);
}

void CHelpEdit::SetWindowText(LPCTSTR text) {
  CWnd::SetWindowText(text);
  if (frameCreated_) frame_.Invalidate(TRUE);
}

BOOL CHelpEdit::ShowWindow(int command) {
  if (frameCreated_) frame_.ShowWindow(command);
  return CWnd::ShowWindow(command);
}

void CHelpEdit::MoveWindow(LPCRECT rect, BOOL) {
  // The edit moves first because GetFrameRect reads its current position; the other order would
  // leave the frame at the old place.
  CWnd::MoveWindow(rect, TRUE);
  if (frameCreated_) {
    const CRect frame = GetFrameRect();
    frame_.MoveWindow(&frame, TRUE);
  }
}

void CHelpEdit::Invalidate(BOOL erase) {
  CWnd::Invalidate(erase);
  if (frameCreated_) frame_.Invalidate(TRUE);
}

BOOL CHelpEdit::PreTranslateMessage(MSG* msg) {
  if (msg->hwnd == m_hWnd) {
    if (readOnly) {
      if (msg->message == WM_KEYDOWN) {
        const WPARAM key = msg->wParam;
        // Read-only text can still be copied and walked through; other key presses end here.
        const BOOL passes = (key == 'C' && CtrlDown()) || key == VK_END || key == VK_HOME || key == VK_LEFT ||
                            key == VK_RIGHT || key == VK_UP || key == VK_DOWN;
        if (!passes) return TRUE;
      }
      // The character that Ctrl+C produces has to pass as well, hence the test for Ctrl.
      if (msg->message == WM_CHAR && !CtrlDown()) return TRUE;
    }
    // Codes up to 32 pass, so Backspace (8) still works; above them only 48 to 57, the digits, get
    // through.
    if (digitsOnly && msg->message == WM_CHAR && ((msg->wParam >= 33 && msg->wParam <= 47) || msg->wParam > 57)) {
      return TRUE;
    }
    // Sent before the edit handles the character, so a receiver that reads the text now still
    // finds it without the new one.
    if (msg->message == WM_CHAR && IsValidWindow(notifyWindow)) notifyWindow->SendMessage(kNotifyTyped, 0, 0);
  }
  return CEdit::PreTranslateMessage(msg);
}

void CHelpEdit::OnMouseMove(UINT flags, CPoint point) {
  TrackBubbleHover(this, this, flags, point);
  if (frameCreated_) frame_.Invalidate(TRUE);
  Default();
}

void CHelpEdit::OnLButtonDown(UINT, CPoint) {
  HideBubbleHelp();
  Default();
}
void CHelpEdit::OnRButtonDown(UINT, CPoint) {
  HideBubbleHelp();
  Default();
}
void CHelpEdit::OnLButtonDblClk(UINT, CPoint) {
  HideBubbleHelp();
  Default();
}

void CHelpEdit::OnTimer(UINT_PTR id) {
  if (!TakeBubbleTimer(this, id)) Default();
}

// ---- CLabelEdit

BEGIN_MESSAGE_MAP(CLabelEdit, CEdit)
  ON_WM_SETFOCUS()
  ON_WM_LBUTTONDOWN()
  ON_WM_RBUTTONDOWN()
  ON_WM_MOUSEMOVE()
END_MESSAGE_MAP()

BOOL CLabelEdit::PreTranslateMessage(MSG* msg) {
  // Key presses for this control go no further, so the keyboard can neither edit the text nor move
  // the caret.
  if (msg->hwnd == m_hWnd && msg->message == WM_KEYDOWN) return TRUE;
  return CEdit::PreTranslateMessage(msg);
}

// Default() is left out, which keeps the edit from putting its own text cursor back.
void CLabelEdit::OnMouseMove(UINT, CPoint) { SetArrowCursor(); }

// ---- CCheckLabel

BEGIN_MESSAGE_MAP(CCheckLabel, CLabelEdit)
  ON_WM_MOUSEMOVE()
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
  ON_WM_TIMER()
END_MESSAGE_MAP()

CCheckLabel::CCheckLabel() : CBubbleHelp(this) {}

void CCheckLabel::SetCheckBox(CImageButton* box) {
  box_ = box;
  pressed_ = FALSE;
  // The help id is taken over at this moment; a SetHelp call must come afterwards to have effect.
  textId = box ? box->textId : 0;
}

void CCheckLabel::SetHelp(CWnd* window, int id) {
  helpWindow = window;
  textId = id;
}

void CCheckLabel::OnMouseMove(UINT flags, CPoint point) {
  // Hovering over the label shows the box in its hover state, as if the mouse were on the box
  // itself.
  TrackBubbleHover(this, this, flags, point, [this](BOOL inside) {
    if (IsValidWindow(box_)) box_->UpdateBitmaps(inside, FALSE, FALSE);
  });
  // If the capture has gone elsewhere, the press is forgotten and a later button-up does not click
  // the box.
  if (GetCapture() != this) pressed_ = FALSE;
  SetArrowCursor();
}

void CCheckLabel::OnLButtonDown(UINT, CPoint) {
  if (!box_) return;
  SetArrowCursor();
  if (!box_->IsEnabledByRecord()) return;
  box_->SetPressed(TRUE);
  pressed_ = TRUE;
  SetCapture();
}

void CCheckLabel::OnLButtonUp(UINT, CPoint) {
  if (!box_ || !pressed_) return;
  // Cleared before the click, so another button-up arriving while the click is handled does
  // nothing.
  pressed_ = FALSE;
  ClickLikeMouse(box_);
}

void CCheckLabel::OnTimer(UINT_PTR id) {
  if (!TakeBubbleTimer(this, id)) Default();
}

// ---- CNumberSpin

BEGIN_MESSAGE_MAP(CNumberSpin, CSpinButtonCtrl)
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
  ON_WM_TIMER()
END_MESSAGE_MAP()

CNumberEdit* CNumberSpin::Buddy() const { return dynamic_cast<CNumberEdit*>(GetBuddy()); }

void CNumberSpin::OnLButtonDown(UINT, CPoint point) {
  CRect client;
  GetClientRect(&client);
  // The upper half counts up: at a height of 21, rows 0 to 9 do. The direction is kept for the
  // timer's repeats.
  up = point.y < client.Height() / 2;
  // The first step comes at once with the press, the following ones from the timer.
  if (CNumberEdit* buddy = Buddy()) buddy->Step(up);
  firstRepeat = TRUE;
  SetTimer(kRepeatTimerId, kRepeatFirstMs);
  Default();
}

void CNumberSpin::OnTimer(UINT_PTR id) {
  if (id != kRepeatTimerId) {
    Default();
    return;
  }
  if (CNumberEdit* buddy = Buddy()) buddy->Step(up);
  if (firstRepeat) {
    // Setting the same timer id again replaces the longer first delay by the short repeat
    // interval.
    SetTimer(kRepeatTimerId, kRepeatNextMs);
    firstRepeat = FALSE;
  }
}

void CNumberSpin::OnLButtonUp(UINT, CPoint) {
  KillTimer(kRepeatTimerId);
  Default();
  // A start of -1 removes the selection, so the number is not left marked after stepping.
  if (CNumberEdit* buddy = Buddy()) buddy->SetSel(-1, -1, TRUE);
}

// ---- CNumberEdit

BEGIN_MESSAGE_MAP(CNumberEdit, CEdit)
  ON_WM_CREATE()
  ON_WM_CHAR()
  ON_WM_KEYDOWN()
  ON_WM_SETFOCUS()
  ON_WM_ENABLE()
  ON_WM_MOUSEMOVE()
  ON_WM_TIMER()
END_MESSAGE_MAP()

CNumberEdit::CNumberEdit() : CBubbleHelp(this) {}

int CNumberEdit::OnCreate(LPCREATESTRUCT cs) {
  const int result = CWnd::OnCreate(cs);
  if (result != -1) CreateSpin(GetParent(), FALSE);
  return result;
}

void CNumberEdit::CreateSpin(CWnd* parent, BOOL linked) {
  helpWindow = parent;
  linked_ = linked;
  // OnCreate has normally built the strip already; a later call then changes just the help window
  // and the linking.
  if (spin_.GetSafeHwnd()) return;
  spin_.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE | UDS_ALIGNRIGHT, CRect(0, 0, 0, 0), parent, kNumberSpinId);
  spin_.SetBuddy(this);
  CRect rect;
  GetWindowRect(&rect);
  if (parent) parent->ScreenToClient(&rect);
  // The strip is 16 pixels wide beside the field's right edge.
  spin_.MoveWindow(rect.right - 2, rect.top, 16, rect.Height(), TRUE);
}

void CNumberEdit::SetMin(int n) {
  minimum_ = n;
  CheckRange();
}

void CNumberEdit::SetMax(int n) {
  maximum_ = n;
  CheckRange();
}

// Pulls the number into the range. An empty field stays empty and gives FALSE; TRUE means there
// was text, not that it was within the range.
BOOL CNumberEdit::CheckRange() {
  if (GetWindowTextLength() == 0) return FALSE;
  const int value = GetValue();
  if (value < minimum_) SetValue(minimum_);
  if (value > maximum_) SetValue(maximum_);
  return TRUE;
}

int CNumberEdit::GetValue() const {
  CString text;
  GetWindowText(text);
  return ParseIntStr(MyCString(text.str()));
}

void CNumberEdit::SetValue(int n) {
  // Selecting everything makes ReplaceSel exchange the whole text; its FALSE keeps the change out
  // of undo.
  SetSel(0, -1, TRUE);
  ReplaceSel(IntToStringRightAligned(&n, 2), FALSE);
}

// Does nothing once the bound in that direction is reached. `step` must not be 0, as it is a
// divisor.
void CNumberEdit::Step(BOOL up) {
  const int v = GetValue();
  if (up ? v >= maximum_ : v <= minimum_) return;
  int next;
  if (step == 1) {
    next = up ? v + 1 : v - 1;
  } else if (up) {
    // Goes to the next multiple of `step`, capped at the maximum: with step 5, 7 gives 5 * (1 + 1)
    // = 10, and 28 gives 30.
    next = std::min(step * (v / step + 1), maximum_);
  } else {
    next = std::max(step * (v / step - 1), minimum_);
  }
  SetValue(next);
}

void CNumberEdit::ShowSpin(BOOL show) {
  // A repeated call must not get past here, or the field would change its width by another 14
  // pixels.
  if (show == spinShown_) return;
  if (spin_.GetSafeHwnd()) spin_.ShowWindow(show ? SW_SHOW : SW_HIDE);
  if (helpWindow && GetParent()) {
    CRect rect;
    GetWindowRect(&rect);
    GetParent()->ScreenToClient(&rect);
    // The strip is 16 wide and overlaps the field by 2, so it takes up 14 pixels, which the field
    // gains when the strip is hidden.
    rect.right += show ? -14 : 14;
    MoveWindow(&rect, TRUE);
  }
  spinShown_ = show;
}

void CNumberEdit::MoveWindow(LPCRECT rect, BOOL repaint) {
  CWnd::MoveWindow(rect, repaint);
  if (!spin_.GetSafeHwnd()) return;
  CRect spin;
  spin_.GetWindowRect(&spin);
  // The strip keeps its width and takes the field's height; `rect` serves both, as both lie in the
  // parent's coordinates.
  spin_.MoveWindow(rect->right - 2, rect->top, spin.Width(), rect->bottom - rect->top, repaint);
}

BOOL CNumberEdit::ShowWindow(int command) {
  if (spin_.GetSafeHwnd()) spin_.ShowWindow(command);
  return CWnd::ShowWindow(command);
}

// For a linked field this also sets disabled_, which holds back focus handling and bubble help.
BOOL CNumberEdit::EnableWindow(BOOL enable) {
  if (linked_ && spin_.GetSafeHwnd()) {
    disabled_ = !enable;
    spin_.EnableWindow(enable);
  }
  return CWnd::EnableWindow(enable);
}

void CNumberEdit::OnChar(UINT ch, UINT, UINT) {
  // Other characters, a minus sign included, are dropped. The range is not checked while typing,
  // but by CheckRange.
  if (ch == VK_BACK || (ch >= '0' && ch <= '9')) Default();
}

void CNumberEdit::OnKeyDown(UINT key, UINT, UINT) {
  // Up and Down step the number and skip Default(), so they do not move the caret.
  if (key == VK_UP) {
    Step(TRUE);
  } else if (key == VK_DOWN) {
    Step(FALSE);
  } else {
    Default();
  }
}

void CNumberEdit::OnSetFocus(CWnd*) {
  if (!disabled_) Default();
}

void CNumberEdit::OnEnable(BOOL enable) {
  Default();
  // The strip follows here even if the field is not linked.
  if (spin_.GetSafeHwnd()) spin_.EnableWindow(enable);
}

void CNumberEdit::OnMouseMove(UINT flags, CPoint point) {
  if (!disabled_) TrackBubbleHover(this, this, flags, point);
  Default();
}

void CNumberEdit::OnTimer(UINT_PTR id) {
  if (!TakeBubbleTimer(this, id)) Default();
}

// The window's corner in its own client coordinates is zero or negative; negated, it is the offset
// from window to client area. A 2-pixel border gives (2, 2).
CPoint GetBorderOffset(CWnd* window) {
  CRect rect;
  window->GetWindowRect(&rect);
  window->ScreenToClient(&rect);
  return CPoint(-rect.left, -rect.top);
}
