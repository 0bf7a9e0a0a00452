/*
 * Adds bubble help to three standard controls. Each mouse move is first reduced to whether the
 * point counts as inside; that answer goes into mouseInside before the shared bubble code runs,
 * then the help text id is sent if still due, and Default lets the control do its normal work. The
 * macros generate the handlers that are alike, so an edit there reaches each class that uses them.
 */
#include "toolkit/help_lists.h"

#include "toolkit/hover_tracking.h"

namespace {

// Whether a client point lies in the window rectangle less `rightCut` pixels on the right.
BOOL InsideLessRight(CWnd* w, CPoint point, int rightCut) {
  // The window rectangle is in screen coordinates, so the client point is converted before
  // comparing. Right and bottom edges are exclusive: a window from x 100 to 300 with a cut of 20
  // accepts 100 to 279.
  CRect rect;
  w->GetWindowRect(&rect);
  rect.right -= rightCut;
  CPoint screen = point;
  w->ClientToScreen(&screen);
  return screen.x >= rect.left && screen.y >= rect.top && screen.x < rect.right && screen.y < rect.bottom;
}

// The flag is set even when there is no valid help window, so a window bound later hears nothing
// until the flag is cleared.
void SendHelpTextOnce(CBubbleHelp* help, BOOL& sent) {
  if (sent) return;
  if (IsValidWindow(help->helpWindow)) help->helpWindow->SendMessage(WM_USER, 0, help->textId);
  sent = TRUE;
}

}  // namespace

// What the three controls do alike: the help binding, presses hide the bubbles, timer 605.
#define TALVO_HELP_CONTROL_COMMON(Class)                     \
  void Class::SetHelp(CWnd* window, int id) {               \
    helpWindow = window;                                    \
    textId = id;                                            \
  }                                                         \
  void Class::OnLButtonDown(UINT, CPoint) {                 \
    HideBubbleHelp();                                       \
    Default();                                              \
  }                                                         \
  void Class::OnRButtonDown(UINT, CPoint) {                 \
    HideBubbleHelp();                                       \
    Default();                                              \
  }                                                         \
  void Class::OnTimer(UINT_PTR id) {                        \
    if (!TakeBubbleTimer(this, id)) Default();              \
  }

// Combo box and tree: a double click only hides the bubbles.
#define TALVO_HELP_CONTROL_DOUBLE_CLICK(Class) \
  void Class::OnLButtonDblClk(UINT, CPoint) {  \
    HideBubbleHelp();                          \
    Default();                                 \
  }

// ---- CHelpComboBox

BEGIN_MESSAGE_MAP(CHelpComboBox, CComboBox)
  ON_WM_MOUSEMOVE()
  ON_WM_LBUTTONDOWN()
  ON_WM_RBUTTONDOWN()
  ON_WM_LBUTTONDBLCLK()
  ON_WM_TIMER()
END_MESSAGE_MAP()

CHelpComboBox::CHelpComboBox() : CBubbleHelp(this) {}
TALVO_HELP_CONTROL_COMMON(CHelpComboBox)
TALVO_HELP_CONTROL_DOUBLE_CLICK(CHelpComboBox)

void CHelpComboBox::OnMouseMove(UINT flags, CPoint point) {
  mouseInside = InsideLessRight(this, point, 20);
  CBubbleHelp::OnMouseMove(flags, point);
  SendHelpTextOnce(this, helpTextSent);
  Default();
}

// ---- CHelpTreeCtrl

BEGIN_MESSAGE_MAP(CHelpTreeCtrl, CTreeCtrl)
  ON_WM_MOUSEMOVE()
  ON_WM_LBUTTONDOWN()
  ON_WM_RBUTTONDOWN()
  ON_WM_LBUTTONDBLCLK()
  ON_WM_TIMER()
END_MESSAGE_MAP()

CHelpTreeCtrl::CHelpTreeCtrl() : CBubbleHelp(this) { gapBelow = -1; }
TALVO_HELP_CONTROL_COMMON(CHelpTreeCtrl)
TALVO_HELP_CONTROL_DOUBLE_CLICK(CHelpTreeCtrl)

void CHelpTreeCtrl::OnMouseMove(UINT flags, CPoint point) {
  BOOL inside = InsideLessRight(this, point, 18);
  CRect client;
  GetClientRect(&client);
  // Entering counts only over the first 140 pixels (the labels), once inside the whole width.
  if (!mouseInside && client.Width() > 140 && point.x >= 140) inside = FALSE;
  // Stored only now because the test above needs the answer of the previous move. In a client 200
  // pixels wide, x = 150 does not count when coming from outside, but does once the mouse has
  // entered at x = 100.
  mouseInside = inside;
  CBubbleHelp::OnMouseMove(flags, point);
  SendHelpTextOnce(this, helpTextSent);
  Default();
}

// Walks the siblings and descends into each item's children before testing the item itself; the
// first hit ends the whole search.
HTREEITEM CHelpTreeCtrl::SearchLevel(HTREEITEM first, int x, int y) const {
  for (HTREEITEM item = first; item; item = GetNextSiblingItem(item)) {
    if (HTREEITEM child = GetChildItem(item)) {
      if (HTREEITEM found = SearchLevel(child, x, y)) return found;
    }
    CRect rect;
    // This fails for an item that is not visible, such as a child of a collapsed parent, which is
    // then skipped. TRUE asks for the label's rectangle alone, hence the 22 pixels added on the
    // left: a label from x 60 to 120 is hit from 38 to 119.
    if (!GetItemRect(item, &rect, TRUE)) continue;
    if (rect.left - 22 <= x && x < rect.right && rect.top <= y && y < rect.bottom) return item;
  }
  return nullptr;
}

HTREEITEM CHelpTreeCtrl::ItemFromPoint(int x, int y) const { return SearchLevel(GetRootItem(), x, y); }

// ---- CHelpListBox

BEGIN_MESSAGE_MAP(CHelpListBox, CListBox)
  ON_WM_MOUSEMOVE()
  ON_WM_LBUTTONDOWN()
  ON_WM_RBUTTONDOWN()
  ON_WM_LBUTTONDBLCLK()
  ON_WM_TIMER()
END_MESSAGE_MAP()

CHelpListBox::CHelpListBox() : CBubbleHelp(this) {
  gapBelow = -1;
  rightMargin = 25;
}
// The double click macro is left out here because the list box also has to report the double click
// to its help window.
TALVO_HELP_CONTROL_COMMON(CHelpListBox)

void CHelpListBox::OnLButtonDblClk(UINT, CPoint) {
  HideBubbleHelp();
  if (IsValidWindow(helpWindow)) helpWindow->SendMessage(kListDoubleClick, 0, textId);
  Default();
}

void CHelpListBox::OnMouseMove(UINT flags, CPoint point) {
  BOOL inside = InsideLessRight(this, point, 18);
  const int count = GetCount();
  const int height = GetItemHeight(0);
  // The row under the mouse is the visible row plus the top index, taking row 0's height for all
  // rows. With height 16, top index 5 and y = 40 it is 2 + 5 = 7, which is outside a list of 7
  // items. The height test also keeps an error result or zero out of the division.
  if (count > 0 && height > 0 && point.y / height + GetTopIndex() >= count) inside = FALSE;
  mouseInside = inside;
  CBubbleHelp::OnMouseMove(flags, point);
  SendHelpTextOnce(this, helpTextSent);
  Default();
}
