/*
 * Detects the mouse entering and leaving a control, and passes clicks and timer ticks on. Mouse
 * capture doubles as the record of having been inside, so no flag of its own is kept.
 */
#include "toolkit/hover_tracking.h"

#include "platform/ui/controls.h"

BOOL TrackBubbleHover(CWnd* control, CBubbleHelp* help, UINT flags, CPoint point,
                      const std::function<void(BOOL inside)>& hoverChanged) {
  CPoint screen = point;
  control->ClientToScreen(&screen);
  CRect rect;
  control->GetWindowRect(&rect);
  const BOOL inside = rect.PtInRect(screen);
  // A difference means the mouse has just crossed the edge. Capture keeps moves coming from
  // outside the window, which is how leaving is noticed.
  if (inside != (CWnd::GetCapture() == control)) {
    if (hoverChanged) hoverChanged(inside);
    help->NotifyHelpWindow(inside);
    if (!inside && CWnd::GetCapture() == control) ReleaseCapture();
    if (inside && !CWnd::GetCapture()) control->SetCapture();
  }
  help->mouseInside = inside;
  help->OnMouseMove(flags, point);
  return inside;
}

void ClickLikeMouse(CButton* button) {
  const HWND hwnd = button->m_hWnd;
  button->SendMessage(WM_LBUTTONDOWN, 0, 0);
  button->SendMessage(WM_LBUTTONUP, 0, 0);
  // The handlers may have destroyed the window, so the saved handle is tested first.
  if (IsWindow(hwnd) && button->IsWindowEnabled()) button->Click();
}

BOOL TakeBubbleTimer(CBubbleHelp* help, UINT_PTR id) {
  if (id != kBubbleTimerId) return FALSE;
  help->OnTimer();
  return TRUE;
}
