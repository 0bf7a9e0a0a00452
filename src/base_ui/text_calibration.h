#pragma once
// The text metrics of base/text_width.h made true on screen: the scale factor that turns the
// width table into pixels of the dialog font, and fonts chosen by how wide a sample text is.
#include "platform/ui/gdi.h"

// The 36 characters whose width CreateFittingFont fits; the callers' target widths are tuned
// to it.
inline constexpr const char* kFittingSample = "Backup versions of 0123456789 ABCDEF";

// A new font (owned by the caller) of `face` and `weight` whose height makes the sample 0.96 to
// 1.05 times `width` wide in `dc` (at most 100 tries); "MS Sans Serif" too wide at its
// smallest gives way to "Arial". Null when the face is not available.
CFont* CreateFittingFont(CDC* dc, int width, int weight, LPCTSTR faceName);

// What the calibration measures.
struct TextCalibration {
  double textScale = 1.0;
  CPoint dialogBorderOffset;  // left border, top border plus caption: 0, 0 (client sizes)
  int frameWidth = 0;
  int frameHeight = 0;
};

// Creates the hidden probe dialog (template 675), refills the width table, measures the sample
// sentence in `dialogFont` and sets the text scale factor (base/text_width.h) to measured width
// / table width. The frame values stay 0: layout sizes are client sizes here, as Qt sizes the
// frame. FALSE when the probe cannot be made (the factor then stays as it was).
BOOL CalibrateTextWidths(CFont* dialogFont, TextCalibration* out);
