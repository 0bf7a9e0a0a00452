/*
 * Converts between megabytes and pixel positions on a bar and tracks a mouse drag of the marker.
 * Show sets the position, Press, Drag and Release change it, and ThresholdMb reads it back as
 * megabytes.
 */
#include "archiving_ui/threshold_marker.h"

#include <algorithm>
#include <cstdlib>

int ThresholdMarker::SegmentsFor(double ratio) {
  // Ratio 0.5 gives 23.2 + 0.9, thus 24 segments; ratio 1 gives 47.3, thus all 47.
  const int count = static_cast<int>(ratio * 0.9872340425531915 * kSegments + 0.9);
  return std::clamp(count, 0, kSegments);
}

void ThresholdMarker::Show(int thresholdMb, int displayMb) {
  // Rounds to the nearest pixel: 350 of 700 MB gives 188, which ThresholdMb turns back into 350. A
  // threshold above displayMb lands beyond kRange, which OnBar reports.
  position_ = static_cast<int>(thresholdMb * static_cast<double>(kRange) / displayMb + 0.5);
}

int ThresholdMarker::ThresholdMb(int displayMb) const {
  return static_cast<int>(displayMb * static_cast<double>(position_) / kRange);
}

bool ThresholdMarker::InBand(CPoint point) {
  return point.x >= kLeft && point.x <= kLeft + kRange + 7 && point.y >= kTop && point.y <= kTop + kHeight + 3;
}

bool ThresholdMarker::Under(CPoint point) const {
  return std::abs(point.x - (kLeft + position_)) <= 3 && point.y >= kTop && point.y <= kTop + kHeight + 3;
}

void ThresholdMarker::Press(CPoint point) {
  // A press beside the marker moves it there; a press on it only grabs it.
  moved_ = std::abs(point.x - (kLeft + position_)) > 3;
  if (moved_) position_ = std::clamp(static_cast<int>(point.x - kLeft - 2), 0, kRange);
  dragging_ = true;
  // Taken after the jump, so leaving the bar springs back to the pressed place.
  dragStartPosition_ = position_;
  dragStartX_ = point.x;
}

bool ThresholdMarker::Drag(CPoint point) {
  const bool inside = point.x >= kLeft - 1 && point.x <= kLeft + kRange + 12 && point.y >= kTop - 5 &&
                      point.y <= kTop + kHeight + 8;
  const int position = inside ? std::clamp(dragStartPosition_ + (point.x - dragStartX_), 0, kRange) : dragStartPosition_;
  if (position == position_) return false;
  position_ = position;
  moved_ = true;
  return true;
}

bool ThresholdMarker::Release() {
  const bool moved = moved_;
  dragging_ = false;
  moved_ = false;
  return moved;
}
