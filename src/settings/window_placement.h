#pragma once
// Where the program's windows were left: one text value per window under the Format key of
// parameter set 0, "left,top,right,bottom" in screen pixels.
#include <functional>

#include "base/mycstring.h"

struct WindowRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

// The window toolkit tells the size of the desktop; false when it cannot. Without a provider
// (or when it fails or answers more than 5000 pixels) the screen counts as 1024 by 800.
using DesktopSizeProvider = std::function<bool(int* width, int* height)>;
void SetDesktopSizeProvider(DesktopSizeProvider provider);

// The stored rectangle of `valueName` when it is valid on the screen (with `keepSize`, only its
// position, with the default size); else the default size centred on the screen. A program
// started with /U ignores the stored value.
WindowRect LoadWindowPlacement(const MyCString& valueName, int defaultWidth, int defaultHeight, BOOL keepSize);
// Stores the window's normal (not minimised or maximised) rectangle, without the change notice.
void SaveWindowPlacement(const WindowRect& normalRect, const MyCString& valueName);
