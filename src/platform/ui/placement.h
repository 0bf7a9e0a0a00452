#pragma once
// Where a window of the program opens. One rule for every dialog, message box and help window:
// its centre lies over its owner's centre, it is moved as little as it takes to lie on the
// owner's screen, and it stays above its owner. The owner is the window the user works in: an
// owner kept hidden (the main dialog behind its pages) or minimised gives way to the active
// window, and with neither the window opens in the middle of the screen.
#include "platform/ui/geometry.h"

class QWidget;

namespace platform::ui {

// `window` (only its size counts) with its centre over `owner`'s, kept inside `screen`; a window
// larger than the screen keeps its top-left corner on it.
CRect PlacedOver(const CRect& window, const CRect& owner, const CRect& screen);

// The frame (screen coordinates) of the window `owner` belongs to, when it is shown and is not
// `self`; else the active window's; else the screen. `screen` receives the screen it lies on.
CRect OwnerArea(const QWidget* owner, const QWidget* self, CRect* screen);

// Moves the top-level `window` over its owner by the rule above.
void PlaceOverOwner(QWidget* window, const QWidget* owner);

}  // namespace platform::ui
