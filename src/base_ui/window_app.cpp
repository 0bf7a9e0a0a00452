/*
 * Prepares what dialogs need before a window program starts: message boxes, fitted fonts and the
 * text scale. InitApplication runs these steps in order and reports failure as soon as one fails.
 * The application object owns the fonts, and its public font pointers just borrow them.
 */
#include "base_ui/window_app.h"

#include "base/message_box.h"
#include "base/mycstring.h"
#include "platform/ui/message_boxes.h"

namespace {

// One row of the font table; the member pointer lets a single loop fill the different fields of
// DialogFonts.
struct FontSpec {
  std::unique_ptr<CFont> DialogFonts::*member;
  const char* face;
  int width;
  int weight;
};

// Face, width of the sample text in pixels, weight.
constexpr FontSpec kFonts[] = {
    {&DialogFonts::normal, "MS Sans Serif", 190, FW_NORMAL},
    {&DialogFonts::small, "MS Sans Serif", 160, FW_NORMAL},
    {&DialogFonts::bold, "MS Sans Serif", 210, FW_BOLD},
    {&DialogFonts::large, "Arial", 300, FW_BOLD},
    {&DialogFonts::fixed, "Courier", 220, FW_BOLD},
};

class PlatformMessageBoxes : public MessageBoxService {
 public:
  // The last two arguments are ignored, and the caption is the product name.
  int Show(CWnd* parent, const MyCString& text, UINT type, UINT, int) override {
    return MessageBox(parent, text, ProductName(), type);
  }
};

}  // namespace

BOOL CreateDialogFonts(DialogFonts* fonts) {
  CDC screen;
  screen.CreateCompatibleDC(nullptr);
  for (const FontSpec& font : kFonts) {
    (fonts->*font.member).reset(CreateFittingFont(&screen, font.width, font.weight, font.face));
    // Fonts made before the failing one stay in `fonts`, while `heading` is not updated.
    if (!(fonts->*font.member)) return FALSE;
  }
  fonts->heading = fonts->bold.get();
  return TRUE;
}

void InstallPlatformMessageBoxes() {
  // Static, because the service is registered by address and has to outlive this call.
  static PlatformMessageBoxes boxes;
  SetMessageBoxService(&boxes);
}

CWindowApp::~CWindowApp() = default;

BOOL CWindowApp::CreateFonts() {
  if (!CreateDialogFonts(&fonts_)) return FALSE;
  // A second call replaces the owned fonts, so pointers copied from these members before it must
  // not be used afterwards.
  FontNormal = fonts_.normal.get();
  FontSmall = fonts_.small.get();
  FontBold = fonts_.bold.get();
  FontHeading = fonts_.heading;
  FontLarge = fonts_.large.get();
  FontFixed = fonts_.fixed.get();
  return TRUE;
}

BOOL CWindowApp::CalibrateTextWidths() {
  TextCalibration calibration;
  // The leading :: picks the free function instead of this method. With FontNormal still null, the
  // sample is measured in the context's default font.
  if (!::CalibrateTextWidths(FontNormal, &calibration)) return FALSE;
  TextScale = calibration.textScale;
  DialogBorderOffset = calibration.dialogBorderOffset;
  FrameWidth = calibration.frameWidth;
  FrameHeight = calibration.frameHeight;
  return TRUE;
}

BOOL CWindowApp::InitApplication() {
  InstallPlatformMessageBoxes();
  // The order matters: the calibration measures with FontNormal, which CreateFonts sets. When the
  // fonts fail, the calibration is skipped.
  return CreateFonts() && CalibrateTextWidths();
}
