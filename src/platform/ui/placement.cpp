/*
 * Works out where a top-level window opens and moves it there. PlaceOverOwner gets the rectangle
 * to centre on and its screen from OwnerArea, lets PlacedOver compute the position, then moves the
 * window.
 */
#include "platform/ui/placement.h"

#include <algorithm>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace platform::ui {

namespace {

// Right and bottom lie one past the last pixel; QRect::right() would give 1919 for a width of 1920
// from 0.
CRect ToCRect(const QRect& r) { return CRect(r.left(), r.top(), r.left() + r.width(), r.top() + r.height()); }

CRect ScreenOf(const QWidget* window) {
  QScreen* screen = window ? window->screen() : nullptr;
  if (!screen) screen = QGuiApplication::primaryScreen();
  return screen ? ToCRect(screen->geometry()) : CRect();
}

}  // namespace

CRect PlacedOver(const CRect& window, const CRect& owner, const CRect& screen) {
  const int width = window.Width(), height = window.Height();
  int left = owner.left + (owner.Width() - width) / 2;
  int top = owner.top + (owner.Height() - height) / 2;
  if (screen.Width() > 0 && screen.Height() > 0) {
    // A window 400 wide over an owner from 1700 to 1900 starts at 1600; a screen ending at 1920
    // pulls it back to 1520. The outer max wins for an oversized window, which keeps its left edge
    // on the screen.
    left = std::max<int>(screen.left, std::min<int>(left, screen.right - width));
    top = std::max<int>(screen.top, std::min<int>(top, screen.bottom - height));
  }
  return CRect(left, top, left + width, top + height);
}

CRect OwnerArea(const QWidget* owner, const QWidget* self, CRect* screen) {
  const QWidget* around = owner ? owner->window() : nullptr;
  const auto seen = [self](const QWidget* w) { return w && w != self && w->isVisible() && !w->isMinimized(); };
  // The active window can be null or self, so it has to pass the same test.
  if (!seen(around)) around = QApplication::activeWindow();
  if (!seen(around)) around = nullptr;
  const CRect onScreen = ScreenOf(around ? around : self);
  if (screen) *screen = onScreen;
  return around ? ToCRect(around->frameGeometry()) : onScreen;
}

void PlaceOverOwner(QWidget* window, const QWidget* owner) {
  if (!window || !window->isWindow()) return;
  CRect screen;
  const CRect area = OwnerArea(owner, window, &screen);
  const CRect placed = PlacedOver(ToCRect(window->frameGeometry()), area, screen);
  // The frame's corner is where the window is moved to (Qt's move of a top-level counts the frame).
  window->move(placed.left, placed.top);
}

}  // namespace platform::ui
