#pragma once
// The marker of the Archive Size page's bar without a window: where the reminder threshold sits
// on the bar (0 .. kRange pixels for 0 .. the display size), and how a press and a drag move it.
// A press beside the marker moves it there, a press on it only grabs it; a drag moves it with the
// mouse while the mouse stays near the bar, and it springs back to where the drag began when the
// mouse leaves.
#include "platform/ui/geometry.h"

class ThresholdMarker {
 public:
  // The bar's place on the page: the marker's left edge at position 0, its top, its height, and
  // the positions it can take.
  static constexpr int kLeft = 278, kTop = 138, kHeight = 18, kRange = 375;
  // The bar's segments.
  static constexpr int kSegments = 47;

  // The segments shown for a ratio of waiting volume to display size.
  static int SegmentsFor(double ratio);

  int Position() const { return position_; }
  // On the bar: a position within 0 .. kRange.
  bool OnBar() const { return position_ >= 0 && position_ <= kRange; }
  // The marker's left edge in page coordinates.
  CPoint Point() const { return CPoint(kLeft + position_, kTop); }
  // The position of `thresholdMb` on a bar of `displayMb`.
  void Show(int thresholdMb, int displayMb);
  // The threshold the position stands for on a bar of `displayMb`.
  int ThresholdMb(int displayMb) const;

  // Within the band a press grabs the marker in.
  static bool InBand(CPoint point);
  // On the marker itself (its bubble help).
  bool Under(CPoint point) const;

  bool Dragging() const { return dragging_; }
  // A press in the band: the drag begins.
  void Press(CPoint point);
  // The mouse moved while dragging; TRUE when the marker moved.
  bool Drag(CPoint point);
  // The drag ends; TRUE when the marker was moved since the press.
  bool Release();

 private:
  int position_ = 0;
  bool dragging_ = false;
  bool moved_ = false;
  int dragStartPosition_ = 0;
  int dragStartX_ = 0;
};
