#pragma once
// Pictures of windows under test. SaveScreenshot writes the window's picture to the build's
// test-artifacts/ui/<name>.png, lists it in test-artifacts/ui/index.html beside its reference,
// and compares it with tests/ui/reference/<name>.png:
//
//   the pictures match when they have the same size and at most kMaxDifferingShare of their
//   pixels differ by more than kChannelTolerance in any colour channel.
//
// A picture without a reference is new (not a failure): look at it in the gallery and accept
// it with scripts/accept-ui-pictures.
#include <string>

class QWidget;
class QImage;

namespace ui_test {

inline constexpr int kChannelTolerance = 32;
inline constexpr double kMaxDifferingShare = 0.01;

enum class PictureCheck { kNew, kMatches, kDiffers };

struct ScreenshotResult {
  PictureCheck check = PictureCheck::kNew;
  std::string path;     // the picture written
  std::string details;  // why it differs
};

ScreenshotResult SaveScreenshot(QWidget* widget, const std::string& name);
// The same for a picture taken otherwise (a whole screen of a real display).
ScreenshotResult SaveScreenshot(const QImage& picture, const std::string& name);
// The comparison rule above, on two pictures; `details` tells why they differ.
PictureCheck ComparePictures(const QImage& picture, const QImage& reference, std::string* details);

}  // namespace ui_test
