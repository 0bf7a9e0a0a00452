#pragma once
// A bar of segments: a left end, the segments and a right end, each a picture 8 pixels wide
// (115 empty, 116 lit, 117 and 118 the ends), the segments from `left` + 4. The progress
// windows show 35 segments in a row of 292 pixels; the Archive Size page 47.
#include <vector>

#include "platform/ui/controls.h"
#include "platform/ui/gdi.h"

inline constexpr int kBarSegments = 35;

class SegmentBar {
 public:
  // Makes the pictures as children of `parent`; FALSE when a picture cannot be made or loaded.
  BOOL Create(CWnd* parent, int left, int top, UINT id, int segments = kBarSegments);
  // Lights the first `segments` and darkens the rest.
  void Show(int segments);
  int Shown() const { return shown_; }
  int Count() const { return count_; }
  BOOL Lit(int index) const;
  BOOL Ready() const { return ready_; }

 private:
  CBitmap bitmaps_[4];  // left end, empty, full, right end
  std::vector<CStatic> pictures_;
  int count_ = kBarSegments;
  BOOL ready_ = FALSE;
  int shown_ = 0;
};
