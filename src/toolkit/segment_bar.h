#pragma once
// The bar of 35 segments of the progress windows: a left end, the segments and a right end,
// each a picture 8 pixels wide (115 empty, 116 lit, 117 and 118 the ends), in a row of
// 292 pixels from `left`.
#include <array>

#include "platform/ui/controls.h"
#include "platform/ui/gdi.h"

inline constexpr int kBarSegments = 35;

class SegmentBar {
 public:
  // Makes the pictures as children of `parent`; FALSE when a picture cannot be made or loaded.
  BOOL Create(CWnd* parent, int left, int top, UINT id);
  // Lights the first `segments` (0..35) and darkens the rest.
  void Show(int segments);
  int Shown() const { return shown_; }
  BOOL Lit(int index) const;
  BOOL Ready() const { return ready_; }

 private:
  std::array<CBitmap, 4> bitmaps_;  // left end, empty, full, right end
  std::array<CStatic, kBarSegments + 2> pictures_;
  BOOL ready_ = FALSE;
  int shown_ = 0;
};
