/*
 * Fits stored pane sizes to the room; the time width is settled first because the size width's
 * limit depends on it.
 */
#include "browser_ui/browser_settings.h"

#include <algorithm>

// The lower limit wins: with `sepRight` 80 the upper limit is 25, and the result is 34.
int ClampSeparatorLeft(int stored, int sepRight) { return std::max(std::min(stored, sepRight - 55), 34); }

void ClampFileColumns(int sepLeft, int sepRight, int* timeWidth, int* sizeWidth) {
  *timeWidth = std::min(std::max(*timeWidth, 15), sepRight - sepLeft - 80);
  *sizeWidth = std::min(std::max(*sizeWidth, 25), sepRight - sepLeft - *timeWidth - 60);
}
