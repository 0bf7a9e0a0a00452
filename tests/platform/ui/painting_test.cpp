// Drawing through device contexts: what lands on the window, pixel by pixel, and a picture of
// the whole window compared loosely with its reference.
#include <QImage>
#include <QWidget>

#include "platform/ui/gdi.h"
#include "platform/ui/wnd.h"
#include "ui/gui_test.h"
#include "ui/screenshot.h"

namespace {

// Paints a fixed picture in a window's paint handler, grabs the widget into an image and compares
// single pixels with the colours the drawing should leave there. The fixture creates the font
// first and the visible window second, because the paint handler selects that font. Two further
// cases draw outside the paint handler, one through a client context and one into a bitmap held by
// a memory context, and read the pixels back.
constexpr COLORREF kBlue = RGB(0x31, 0x6A, 0xC5);
// A COLORREF holds its bytes as 0x00BBGGRR, so this is red 0xFB, green 0xF1, blue 0xEB.
constexpr COLORREF kBubble = 0xEBF1FB;
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kGreen = RGB(0, 160, 0);

// QRgb keeps red in the higher byte and COLORREF in the lowest, so the channels are taken apart
// and rebuilt; comparing the raw numbers would swap red and blue.
COLORREF PixelAt(const QImage& image, int x, int y) {
  const QRgb p = image.pixel(x, y);
  return RGB(qRed(p), qGreen(p), qBlue(p));
}

// Paints one of everything the toolkit's controls draw with.
class DrawingWnd : public CWnd {
 public:
  CFont font;

 protected:
  void OnPaint() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    dc.FillSolidRect(&client, kWhite);

    CBrush blue(kBlue);
    // With no pen the brush alone colours the shape; a black outline would otherwise cover the
    // probe at (59, 39).
    dc.SelectStockObject(NULL_PEN);
    dc.SelectObject(&blue);
    dc.Rectangle(10, 10, 60, 40);

    CPen black(PS_SOLID, 1, kBlack);
    dc.SelectObject(&black);
    // A line leaves out its end point: this one covers x 10 to 79, and (80, 60) stays white.
    dc.MoveTo(10, 60);
    dc.LineTo(80, 60);
    dc.MoveTo(100, 10);
    dc.LineTo(100, 50);
    dc.MoveTo(120, 10);
    dc.LineTo(150, 40);

    CBrush bubble(kBubble);
    dc.SelectObject(&bubble);
    dc.RoundRect(10, 80, 150, 110, 8, 8);
    dc.SelectObject(&font);
    dc.SetBkMode(TRANSPARENT);
    // The x given to TextOut is now the middle of the text: 80 is halfway between the box's sides
    // at 10 and 150.
    dc.SetTextAlign(TA_CENTER);
    dc.TextOut(80, 86, "Bubble help");

    // The clip lets only x 160 to 179 and y 10 to 29 of the larger red fill through. It has to be
    // dropped again, or the bitmap copied to (160, 60) below would be cut away.
    const int saved = dc.SaveDC();
    dc.IntersectClipRect(160, 10, 180, 30);
    dc.FillSolidRect(150, 0, 50, 50, kRed);
    dc.RestoreDC(saved);

    CDC memory;
    memory.CreateCompatibleDC(&dc);
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(&dc, 20, 20);
    CBitmap* old = memory.SelectObject(&bitmap);
    memory.FillSolidRect(0, 0, 20, 20, kGreen);
    dc.BitBlt(160, 60, 20, 20, &memory, 0, 0, SRCCOPY);
    // The bitmap is declared after the context and so destroyed before it; this takes it out of
    // the context first.
    memory.SelectObject(old);
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(DrawingWnd, CWnd)
  ON_WM_PAINT()
END_MESSAGE_MAP()

class PaintingTest : public ui_test::GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    // A negative height asks for a character height of 13 pixels, not a cell height.
    ASSERT_TRUE(wnd.font.CreateFont(-13, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "MS Sans Serif"));
    ASSERT_TRUE(wnd.CreateEx(0, "Drawing", "Drawing", WS_POPUP | WS_VISIBLE, CRect(0, 0, 200, 120), nullptr, 0));
  }
  QImage Grab() { return wnd.GetWidget()->grab().toImage(); }
  DrawingWnd wnd;
};

TEST_F(PaintingTest, TheDrawingWindowLooksAsItsReference) {
  const ui_test::ScreenshotResult shot = ui_test::SaveScreenshot(wnd.GetWidget(), "platform_ui_drawing");
  EXPECT_NE(shot.check, ui_test::PictureCheck::kDiffers) << shot.details << " in " << shot.path;
}

TEST_F(PaintingTest, ProbesFindTheExactPixels) {
  const QImage image = Grab();
  const struct {
    const char* what;
    int x, y;
    COLORREF colour;
  } probes[] = {
      {"filled rectangle", 30, 20, kBlue},
      {"its last column", 59, 39, kBlue},
      {"right edge left out", 60, 20, kWhite},
      {"line start", 10, 60, kBlack},
      {"line's last pixel", 79, 60, kBlack},
      {"line end left out", 80, 60, kWhite},
      {"vertical line's last pixel", 100, 49, kBlack},
      {"vertical end left out", 100, 50, kWhite},
      {"diagonal's last pixel", 149, 39, kBlack},
      {"diagonal end left out", 150, 40, kWhite},
      {"bubble fill", 20, 100, kBubble},
      {"inside the clip", 165, 15, kRed},
      {"outside the clip", 155, 5, kWhite},
      {"copied bitmap", 170, 70, kGreen},
      {"beside the copy", 181, 70, kWhite},
  };
  for (const auto& p : probes) {
    EXPECT_EQ(PixelAt(image, p.x, p.y), p.colour) << p.what;
  }
}

TEST_F(PaintingTest, CentredTextSitsAroundItsPoint) {
  const QImage image = Grab();
  CDC measure;
  measure.CreateCompatibleDC(nullptr);
  measure.SelectObject(&wnd.font);
  const CSize extent = measure.GetTextExtent("Bubble help");
  int left = -1;
  int right = -1;
  for (int x = 12; x < 148; ++x) {  // inside the box's outline
    for (int y = 86; y < 86 + extent.cy; ++y) {
      // The bubble colour has a grey value of about 243, so only the dark parts of letters fall
      // below 128.
      if (qGray(image.pixel(x, y)) < 128) {
        if (left < 0) left = x;
        right = x;
      }
    }
  }
  ASSERT_GE(left, 0);
  EXPECT_NEAR((left + right) / 2.0, 80, 2);
  EXPECT_LE(right - left + 1, extent.cx);
}

TEST_F(PaintingTest, ClientDrawingShowsUntilTheNextPaint) {
  {
    // The inner block ends the client context before the first grab.
    CClientDC dc(&wnd);
    dc.FillSolidRect(0, 0, 5, 5, kRed);
  }
  // Two separate grabs are needed: the first must still hold the red, the second the white of the
  // repaint.
  EXPECT_EQ(PixelAt(Grab(), 2, 2), kRed);
  EXPECT_EQ(PixelAt(Grab(), 2, 2), kWhite);  // the window painted over it
}

TEST_F(PaintingTest, AMemoryContextReadsBackWhatItDrew) {
  CDC memory;
  memory.CreateCompatibleDC(nullptr);
  CBitmap bitmap;
  ASSERT_TRUE(bitmap.CreateCompatibleBitmap(&memory, 30, 10));
  memory.SelectObject(&bitmap);
  memory.FillSolidRect(0, 0, 30, 10, kWhite);
  memory.SetPixel(3, 4, kBlue);
  memory.MoveTo(0, 9);
  memory.LineTo(10, 9);
  EXPECT_EQ(memory.GetPixel(3, 4), kBlue);
  EXPECT_EQ(memory.GetPixel(9, 9), kBlack);
  EXPECT_EQ(memory.GetPixel(10, 9), kWhite);
  // Columns run from 0 to 29, so x 30 is the first one outside the bitmap.
  EXPECT_EQ(memory.GetPixel(30, 0), CLR_INVALID);
}

}  // namespace
