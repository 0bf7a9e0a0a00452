// The Archive Size page's marker without a window: its place for a threshold, the threshold of
// its place, and how presses and drags move it.
#include "archiving_ui/threshold_marker.h"

#include <gtest/gtest.h>

namespace {

using M = ThresholdMarker;

TEST(ThresholdMarkerTest, AThresholdHasItsPlaceOnTheBarAndThePlaceItsThreshold) {
  const struct {
    int threshold, display, position, back;
  } cases[] = {{560, 700, 300, 560}, {700, 700, M::kRange, 700}, {0, 700, 0, 0}, {1400, 700, 2 * M::kRange, 1400}};
  for (const auto& c : cases) {
    M marker;
    marker.Show(c.threshold, c.display);
    EXPECT_EQ(marker.Position(), c.position) << c.threshold;
    EXPECT_EQ(marker.ThresholdMb(c.display), c.back) << c.threshold;
    EXPECT_EQ(marker.OnBar(), c.position <= M::kRange) << c.threshold;
  }
}

TEST(ThresholdMarkerTest, APressBesideMovesThereADragFollowsAndLeavingTheBarSpringsBack) {
  M marker;
  marker.Show(350, 700);
  const CPoint at = marker.Point();
  // On the marker: grabbed, not moved; the release reports no move.
  marker.Press(CPoint(at.x + 2, at.y + 5));
  EXPECT_TRUE(marker.Dragging());
  EXPECT_FALSE(marker.Drag(CPoint(at.x + 2, at.y + 5)));
  EXPECT_FALSE(marker.Release());
  EXPECT_FALSE(marker.Dragging());
  // Beside it: moved there at once.
  marker.Press(CPoint(M::kLeft + 52, at.y + 5));
  EXPECT_EQ(marker.Position(), 50);
  // The drag follows the mouse within the bar's end, and goes back when the mouse leaves the bar.
  EXPECT_FALSE(marker.Drag(CPoint(M::kLeft + 1000, at.y + 5)));
  EXPECT_EQ(marker.Position(), 50);  // too far off: where the drag began
  EXPECT_TRUE(marker.Drag(CPoint(M::kLeft + 52 + 330, at.y + 5)));
  EXPECT_EQ(marker.Position(), M::kRange);
  EXPECT_TRUE(marker.Drag(CPoint(M::kLeft + 52, at.y + 100)));
  EXPECT_EQ(marker.Position(), 50);
  EXPECT_TRUE(marker.Release());
  EXPECT_FALSE(ThresholdMarker::InBand(CPoint(M::kLeft - 1, M::kTop)));
  EXPECT_TRUE(ThresholdMarker::InBand(CPoint(M::kLeft + M::kRange, M::kTop + M::kHeight)));
}

}  // namespace
