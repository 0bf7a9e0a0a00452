/*
 * Finds fonts by trial and derives the factor between the width table and real pixels. Both
 * measure a sample sentence in a device context with GetTextExtent. The calibration passes its
 * factor on to the text-width code and also returns it to the caller.
 */
#include "base_ui/text_calibration.h"

#include <memory>
#include <string>

#include "base/text_width.h"
#include "platform/ui/dialog.h"

namespace {

constexpr UINT kProbeDialog = 675;
// The sample sentence of the calibration.
constexpr const char* kCalibrationSample = "Wenn der Hund mit der Wurst \xC3\xBC" "ber'n Eckstein springt..!";
constexpr int kMaxTries = 100;

// The old font goes back into the context before returning, because the caller may delete `font`
// right afterwards and a selected font must not be deleted.
int MeasureSample(CDC* dc, CFont* font) {
  CFont* old = dc->SelectObject(font);
  const int width = dc->GetTextExtent(kFittingSample).cx;
  dc->SelectObject(old);
  return width;
}

}  // namespace

CFont* CreateFittingFont(CDC* dc, int width, int weight, LPCTSTR faceName) {
  if (!dc) return nullptr;
  std::string face = faceName ? faceName : "";
  int height = 1;
  int tries = 0;
  for (;;) {
    auto font = std::make_unique<CFont>();
    if (!font->CreateFont(height, 0, 0, 0, weight, 0, 0, 0, 1 /* default character set */, 0, 0, 0, 0, face.c_str())) {
      return nullptr;
    }
    const int measured = MeasureSample(dc, font.get());
    // The change of face starts again at height 1 without counting as a try. It can happen just
    // once, since `face` is then "Arial".
    if (measured > 1.05 * width && face == "MS Sans Serif") {
      face = "Arial";
      height = 1;
      continue;
    }
    // There is no upper limit here, so a face other than "MS Sans Serif" is also accepted when it
    // is too wide.
    if (measured >= 0.96 * width) return font.release();
    if (++tries >= kMaxTries) return font.release();
    // Growth is coarse while far off and fine near the target: height 4 becomes 13 below a quarter
    // of the width, 7 below half, and 5 otherwise.
    if (measured < width / 4.0) {
      height *= 3;
    } else if (measured < width / 2.0) {
      height = static_cast<int>(height * 1.5);
    }
    height += 1;
  }
}

BOOL CalibrateTextWidths(CFont* dialogFont, TextCalibration* out) {
  CDialog probe;
  // On failure neither `out` nor the global scale factor has been touched.
  if (!probe.Create(kProbeDialog, nullptr)) return FALSE;
  out->dialogBorderOffset = CPoint(0, 0);
  out->frameWidth = 0;
  out->frameHeight = 0;
  FillTextWidthTable();
  double tableWidth = 0;
  // The table is read one byte per character, so the umlaut is a single byte here, while the drawn
  // sample holds it as two bytes of UTF-8. The unsigned type keeps it from becoming a negative
  // index.
  for (unsigned char ch : std::string("Wenn der Hund mit der Wurst \xFC" "ber'n Eckstein springt..!")) {
    tableWidth += CharacterWidth(ch);
  }
  {
    // The probe has no client area to draw on (0 x 0); a memory context measures alike.
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CFont* old = dialogFont ? dc.SelectObject(dialogFont) : nullptr;
    const int measured = dc.GetTextExtent(kCalibrationSample).cx;
    if (old) dc.SelectObject(old);
    // Measured against the bare table, so a second calibration gives the same factor.
    if (measured > 0 && tableWidth > 0) out->textScale = measured / tableWidth;
  }
  // If either width was 0, this passes on the factor that `out` came in with, 1.0 by default. A
  // measured 330 against a table sum of 300 gives 1.1.
  SetTextScaleFactor(out->textScale);
  probe.DestroyWindow();
  return TRUE;
}
