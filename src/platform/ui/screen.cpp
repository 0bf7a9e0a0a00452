/*
 * Answers screen size and mouse position from Qt and keeps the current cursor shape. A cursor
 * handle is the address of a kCursors entry: LoadStandardCursor hands it out, and SetCursor reads
 * the shape through it and keeps it in g_cursor to return as the previous one next time.
 */
#include <QApplication>
#include <QCursor>
#include <QScreen>
#include <QWidget>

#include "platform/ui/wnd.h"

// The screen, the mouse position and the cursor shapes.

CRect GetDesktopRect() {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return CRect();
  const QRect g = screen->geometry();
  return CRect(g.left(), g.top(), g.left() + g.width(), g.top() + g.height());
}

int GetSystemMetrics(int index) {
  const CRect d = GetDesktopRect();
  switch (index) {
    case SM_CXSCREEN: return d.Width();
    case SM_CYSCREEN: return d.Height();
    default: return 0;
  }
}

BOOL GetCursorPos(LPPOINT point) {
  const QPoint p = QCursor::pos();
  point->x = p.x();
  point->y = p.y();
  return TRUE;
}

namespace {

struct CursorShape {
  UINT idc;
  Qt::CursorShape shape;
};
constexpr CursorShape kCursors[] = {
    {IDC_ARROW, Qt::ArrowCursor},   {IDC_IBEAM, Qt::IBeamCursor},      {IDC_WAIT, Qt::WaitCursor},
    {IDC_CROSS, Qt::CrossCursor},   {IDC_UPARROW, Qt::UpArrowCursor}, {IDC_SIZEWE, Qt::SizeHorCursor},
    {IDC_SIZENS, Qt::SizeVerCursor}, {IDC_HAND, Qt::PointingHandCursor},
};
HCURSOR g_cursor = &kCursors[0];

}  // namespace

HCURSOR LoadStandardCursor(UINT idc) {
  for (const CursorShape& c : kCursors) {
    if (c.idc == idc) return &c;
  }
  return nullptr;
}

HCURSOR SetCursor(HCURSOR cursor) {
  const HCURSOR previous = g_cursor;
  // Null changes nothing and only reports the current cursor.
  if (!cursor) return previous;
  g_cursor = cursor;
  const auto* shape = static_cast<const CursorShape*>(cursor);
  CWnd* target = CWnd::GetCapture();
  // A capturing window gets the shape even when the pointer is elsewhere; without a capture it
  // goes to the widget under the pointer. With no widget found, only g_cursor changes.
  QWidget* w = target ? target->GetWidget() : QApplication::widgetAt(QCursor::pos());
  if (w) w->setCursor(shape->shape);
  return previous;
}
