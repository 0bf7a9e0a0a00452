/*
 * Switches picture buttons between their plain and hover looks, takes the window text and hot key
 * from a caption row, and passes mouse and timer messages on to the bubble help. A look change
 * runs from UpdateBitmaps to the derived class's LoadBitmaps and ends in LoadPictures, which
 * records the ids before loading them. Holding the mouse capture doubles as the mark that the
 * pointer is inside the button.
 */
#include "toolkit/image_button.h"

#include "base/mycstring.h"
#include "toolkit/my_dialog.h"

BEGIN_MESSAGE_MAP(CImageButton, CBitmapButton)
  ON_WM_MOUSEMOVE()
  ON_WM_LBUTTONDOWN()
  ON_WM_RBUTTONDOWN()
  ON_WM_TIMER()
END_MESSAGE_MAP()

CImageButton::CImageButton() : CBubbleHelp(this) {}

CImageButton::~CImageButton() { ShowBubble(FALSE); }

UINT_PTR CImageButton::SetTimer(UINT_PTR id, UINT elapse) { return CWnd::SetTimer(id, elapse); }
BOOL CImageButton::KillTimer(UINT_PTR id) { return CWnd::KillTimer(id); }

void CImageButton::LoadPictures(UINT normal, UINT pressed, UINT focus, UINT disabled) {
  loaded_ = {normal, pressed, focus, disabled};
  CBitmapButton::LoadBitmaps(normal, pressed, focus, disabled);
}

void CImageButton::LoadLook(BOOL hover, UINT plain, UINT hoverPicture, UINT pressed, UINT disabled) {
  const UINT normal = hover ? hoverPicture : plain;
  LoadPictures(normal, pressed, disabled ? normal : 0, disabled);
}

void CImageButton::TakeCaption(const CString& row) {
  CString caption = row;
  // "&Cancel | AbbrechenButton URIGF" is cut to "&Cancel " here, and TrimRight then drops the
  // blank.
  if (const int bar = caption.Find('|'); bar >= 0) caption = caption.Left(bar);
  caption.TrimRight();
  SetWindowText(caption);
  // A negative answer leaves the previous hotkey_ in force.
  if (const int key = CaptionHotkey(caption); key >= 0) hotkey_ = key;
}

void CImageButton::SetText(int stringId) {
  // Comes before the id is tested, so id 0 or a missing row still reloads the plain look.
  UpdateBitmaps(FALSE, TRUE, TRUE);
  if (stringId == 0) return;
  CString row;
  if (!row.LoadString(static_cast<UINT>(stringId)) || row.IsEmpty()) return;
  TakeCaption(row);
}

BOOL CImageButton::IsHotkey(int key) const { return hotkey_ != 0 && key == hotkey_ && enabled_ && visible_; }

BOOL CImageButton::EnableWindow(BOOL enable) {
  enabled_ = enable;
  return CWnd::EnableWindow(enable);
}

BOOL CImageButton::ShowWindow(int command) {
  visible_ = command != SW_HIDE;
  return CWnd::ShowWindow(command);
}

void CImageButton::SetHelp(CWnd* window, int id) {
  helpWindow = window;
  textId = id;
}

void CImageButton::UpdateBitmaps(BOOL hover, BOOL force, BOOL noRedraw) {
  // alternate is a public field that owners set directly, so it is compared as well; a change of
  // it at the same hover state would otherwise be missed.
  if (!force && hover == hoverShown_ && alternate == alternateShown_) return;
  LoadBitmaps(hover);
  hoverShown_ = hover;
  alternateShown_ = alternate;
  if (!noRedraw) Redraw();
}

void CImageButton::Redraw() {
  if (m_hWnd) RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_NOERASE | RDW_UPDATENOW);
}

void CImageButton::ResetHover() {
  if (!m_hWnd) return;
  HideBubbleHelp();
  UpdateBitmaps(FALSE, TRUE, FALSE);
}

void CImageButton::OnMouseMove(UINT flags, CPoint point) {
  CPoint screen = point;
  ClientToScreen(&screen);
  CRect rect;
  GetWindowRect(&rect);
  const BOOL inside = rect.PtInRect(screen);
  // Holding the capture means the pointer was inside at the last move, so this block acts when the
  // pointer crosses the edge. Without the capture no move would arrive after leaving, and the
  // hover picture would stay.
  if (inside != (GetCapture() == this)) {
    UpdateBitmaps(inside, FALSE, FALSE);
    NotifyHelpWindow(inside);
    if (!inside && GetCapture() == this) ReleaseCapture();
    if (inside && !GetCapture()) SetCapture();
  }
  mouseInside = inside;
  CBubbleHelp::OnMouseMove(flags, point);
  Default();
}

void CImageButton::OnLButtonDown(UINT, CPoint) {
  ResetHover();
  HideBubbleHelp();
  Default();
}

void CImageButton::OnRButtonDown(UINT, CPoint) {
  HideBubbleHelp();
  Default();
}

void CImageButton::OnTimer(UINT_PTR id) {
  if (id == kBubbleTimerId) {
    CBubbleHelp::OnTimer();
  } else {
    Default();
  }
}

void CImageSetButton::LoadBitmaps(BOOL hoverLook) {
  const UINT plain = alternate ? alternateUp : up;
  const UINT normal = hoverLook ? (alternate ? alternateHover : hover) : plain;
  LoadPictures(normal, plain, normal, disabled);
}

void CImageSetButton::SetBitmaps(UINT first, int count, int stringId) {
  up = first;
  hover = first + 1;
  UINT next = first + 2;
  // next advances just for the pictures that count covers; the others keep their former ids. First
  // 300 with count 4 gives up 300, hover 301, disabled 302 and alternateUp 303, and leaves
  // alternateHover as it was.
  if (count > 2) disabled = next++;
  if (count > 3) alternateUp = next++;
  if (count > 4) alternateHover = next++;
  LoadBitmaps(FALSE);
  if (stringId < 0 || !m_hWnd) return;
  CString row;
  if (row.LoadString(static_cast<UINT>(stringId)) && !row.IsEmpty()) TakeCaption(row);
}
