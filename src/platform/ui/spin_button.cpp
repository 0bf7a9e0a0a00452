// The up-down control: two arrows drawn by the layer; a click steps the position within its
// range, shows it in the buddy (UDS_SETBUDDYINT) and tells the parent with WM_VSCROLL
// (WM_HSCROLL for UDS_HORZ), SB_THUMBPOSITION and the position in the high word.
#include <QPainter>
#include <QPainterPath>

#include "platform/ui/controls.h"
#include "platform/ui/host.h"
#include "platform/ui/window_table.h"

// Walks the parent's children up to this control and keeps the last widget met; children that are
// not widgets are passed over. Without UDS_AUTOBUDDY the buddy has to be given through SetBuddy.
void CSpinButtonCtrl::OnHostCreated() {
  if (!(GetStyle() & UDS_AUTOBUDDY)) return;
  // The buddy is the control made just before this one.
  QWidget* self = GetWidget();
  QWidget* parent = self->parentWidget();
  if (!parent) return;
  QWidget* previous = nullptr;
  for (QObject* child : parent->children()) {
    if (child == self) break;
    if (auto* w = qobject_cast<QWidget*>(child)) previous = w;
  }
  // A widget that is not a host of this layer, or a host without an owner, leaves the control
  // without a buddy.
  if (auto* host = dynamic_cast<platform::ui::WndHostBase*>(previous); host && host->owner()) SetBuddy(host->owner());
}

void CSpinButtonCtrl::SetRange32(int lower, int upper) {
  lower_ = lower;
  upper_ = upper;
  // Setting the position again pulls it into the new range and refreshes the buddy: position 80
  // under a new range of 0 to 50 becomes 50.
  SetPos32(pos_);
}

void CSpinButtonCtrl::GetRange32(int& lower, int& upper) const {
  lower = lower_;
  upper = upper_;
}

int CSpinButtonCtrl::SetPos32(int pos) {
  const int previous = pos_;
  // The range may run backwards, and std::clamp needs its bounds in order: with lower 100 and
  // upper 0, a request for 120 gives 100.
  pos_ = std::clamp(pos, std::min(lower_, upper_), std::max(lower_, upper_));
  ShowInBuddy();
  return previous;
}

int CSpinButtonCtrl::GetPos() const { return pos_; }

CWnd* CSpinButtonCtrl::SetBuddy(CWnd* buddy) {
  CWnd* previous = GetBuddy();
  // The handle is kept instead of the pointer, so GetBuddy looks the window up afresh on each use.
  buddy_ = buddy ? buddy->m_hWnd : nullptr;
  ShowInBuddy();
  return previous;
}

CWnd* CSpinButtonCtrl::GetBuddy() const { return platform::ui::LookupWindow(buddy_); }

void CSpinButtonCtrl::ShowInBuddy() {
  CWnd* buddy = GetBuddy();
  if (!buddy || !(GetStyle() & UDS_SETBUDDYINT)) return;
  buddy->SetWindowText(std::to_string(pos_).c_str());
}

void CSpinButtonCtrl::Step(int delta) {
  // Up moves towards the upper end of the range, whichever way the range runs.
  const int direction = upper_ >= lower_ ? 1 : -1;
  // With lower 100 and upper 0, an up step from 40 gives 39, which is nearer the upper end.
  int next = pos_ + delta * direction;
  const int low = std::min(lower_, upper_);
  const int high = std::max(lower_, upper_);
  if (next < low || next > high) {
    // Without UDS_WRAP a step past an end is dropped and the parent hears nothing. With it, an up
    // step from 10 in the range 0 to 10 lands on 0.
    if (!(GetStyle() & UDS_WRAP)) return;
    next = next < low ? high : low;
  }
  // The position and the buddy are updated before the parent is told, so its handler reads the new
  // value from either.
  pos_ = next;
  ShowInBuddy();
  if (CWnd* parent = GetParent()) {
    const UINT message = (GetStyle() & UDS_HORZ) ? 0x0114u : 0x0115u;  // WM_HSCROLL / WM_VSCROLL
    parent->SendMessage(message, MAKEWPARAM(SB_THUMBPOSITION, pos_), reinterpret_cast<LPARAM>(m_hWnd));
  }
}

LRESULT CSpinButtonCtrl::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  const bool horizontal = (GetStyle() & UDS_HORZ) != 0;
  CRect client;
  GetClientRect(&client);
  if (message == WM_PAINT) {
    CPaintDC dc(this);
    QPainter* p = dc.Painter();
    if (!p) return 0;
    const bool enabled = IsWindowEnabled();
    p->fillRect(QRect(0, 0, client.Width(), client.Height()), QColor(0xF0, 0xF0, 0xF0));
    p->setPen(QColor(0xA0, 0xA0, 0xA0));
    // drawRect puts the right and bottom lines one pixel beyond the rectangle's size, hence the 1
    // taken off to keep the frame inside the client area.
    p->drawRect(QRect(0, 0, client.Width() - 1, client.Height() - 1));
    p->setRenderHint(QPainter::Antialiasing);
    p->setBrush(enabled ? Qt::black : QColor(0xA0, 0xA0, 0xA0));
    p->setPen(Qt::NoPen);
    const double w = client.Width(), h = client.Height();
    auto arrow = [&](QPointF tip, QPointF a, QPointF b) {
      QPainterPath path;
      path.moveTo(tip);
      path.lineTo(a);
      path.lineTo(b);
      path.closeSubpath();
      p->drawPath(path);
    };
    if (horizontal) {
      p->drawLine(QPointF(w / 2, 2), QPointF(w / 2, h - 2));
      arrow({w * 0.15, h / 2}, {w * 0.35, h * 0.3}, {w * 0.35, h * 0.7});
      arrow({w * 0.85, h / 2}, {w * 0.65, h * 0.3}, {w * 0.65, h * 0.7});
    } else {
      p->setPen(QColor(0xA0, 0xA0, 0xA0));
      p->drawLine(QPointF(1, h / 2), QPointF(w - 1, h / 2));
      p->setPen(Qt::NoPen);
      // Corners are fractions of the client area, so the arrows grow with the control: at 20 by 40
      // the upper tip is at (10, 6) and its base at y 15.2.
      arrow({w / 2, h * 0.15}, {w * 0.25, h * 0.38}, {w * 0.75, h * 0.38});
      arrow({w / 2, h * 0.85}, {w * 0.25, h * 0.62}, {w * 0.75, h * 0.62});
    }
    return 0;
  }
  // The second press of a quick pair arrives as a double click; counting it as a step keeps fast
  // clicking from losing every other one.
  if (message == WM_LBUTTONDOWN || message == WM_LBUTTONDBLCLK) {
    const CPoint at(lParam);
    // The right half steps up when horizontal, the upper half when vertical. At a height of 21 the
    // middle is 10, so y 0 to 9 steps up and 10 onwards steps down.
    const bool up = horizontal ? at.x >= client.Width() / 2 : at.y < client.Height() / 2;
    Step(up ? 1 : -1);
    return 0;
  }
  return CWnd::DefWindowProc(message, wParam, lParam);
}
