#pragma once
// CWindowApp: the application object of the window programs. Before InitInstance it creates
// the dialog fonts, calibrates the text widths with the normal font and lets the platform's
// message box answer the libraries' message boxes (base/message_box.h) from any thread, so
// dialogs and boxes work before the program's own toolkit is up; the toolkit later installs
// its own box.
#include <memory>

#include "base_ui/text_calibration.h"
#include "platform/ui/winapp.h"

// The fonts every dialog draws with, each fitted to the sample text (table below in the .cpp).
struct DialogFonts {
  std::unique_ptr<CFont> normal, small, bold, large, fixed;
  CFont* heading = nullptr;  // the bold font's object
};
// FALSE when one of them cannot be made.
BOOL CreateDialogFonts(DialogFonts* fonts);

class CWindowApp : public CWinApp {
 public:
  explicit CWindowApp(LPCTSTR appName = nullptr) : CWinApp(appName) {}
  ~CWindowApp() override;

  CFont* FontNormal = nullptr;
  CFont* FontLarge = nullptr;
  CFont* FontBold = nullptr;
  CFont* FontSmall = nullptr;
  CFont* FontHeading = nullptr;
  CFont* FontFixed = nullptr;
  double TextScale = 1.0;
  CPoint DialogBorderOffset;
  int FrameWidth = 0;
  int FrameHeight = 0;

  BOOL InitApplication() override;
  // Fonts first, then the calibration; also callable on their own.
  BOOL CreateFonts();
  BOOL CalibrateTextWidths();

 private:
  DialogFonts fonts_;
};

// Answers base's message boxes with the platform's box (installed by CWindowApp).
void InstallPlatformMessageBoxes();
