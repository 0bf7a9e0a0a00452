#pragma once
// Drawing: pens, brushes, fonts, bitmaps and device contexts over QPainter, with the
// conventions the system's painting code counts on: colours are 0x00BBGGRR, rectangles
// exclude their right and bottom edges, LineTo leaves out its end pixel, TextOut places the
// top-left corner of the text (TA_CENTER: the top centre), and the opaque background mode
// fills behind text.
#include <QFont>
#include <QImage>
#include <QPainter>
#include <memory>
#include <optional>
#include <vector>

#include "platform/afx/cstring.h"
#include "platform/afx/object.h"
#include "platform/ui/geometry.h"

class CWnd;
class CDC;

enum : int {
  PS_SOLID = 0,
  PS_DASH = 1,
  PS_DOT = 2,
  PS_NULL = 5,
};
enum : int {
  TRANSPARENT = 1,
  OPAQUE = 2,
};
enum : UINT {
  TA_LEFT = 0,
  TA_TOP = 0,
  TA_RIGHT = 2,
  TA_CENTER = 6,
  TA_BOTTOM = 8,
  TA_BASELINE = 24,
};
enum : int {
  FW_DONTCARE = 0,
  FW_THIN = 100,
  FW_LIGHT = 300,
  FW_NORMAL = 400,
  FW_MEDIUM = 500,
  FW_SEMIBOLD = 600,
  FW_BOLD = 700,
  FW_HEAVY = 900,
};
enum : int {
  WHITE_BRUSH = 0,
  LTGRAY_BRUSH = 1,
  GRAY_BRUSH = 2,
  BLACK_BRUSH = 4,
  NULL_BRUSH = 5,
  HOLLOW_BRUSH = 5,
  WHITE_PEN = 6,
  BLACK_PEN = 7,
  NULL_PEN = 8,
};
enum : DWORD {
  SRCCOPY = 0x00CC0020,
};
// DrawText formats
enum : UINT {
  DT_LEFT = 0x0,
  DT_CENTER = 0x1,
  DT_RIGHT = 0x2,
  DT_VCENTER = 0x4,
  DT_BOTTOM = 0x8,
  DT_WORDBREAK = 0x10,
  DT_SINGLELINE = 0x20,
  DT_NOPREFIX = 0x800,
  DT_CALCRECT = 0x400,
};
enum : int {
  NULLREGION = 1,
  SIMPLEREGION = 2,
  COMPLEXREGION = 3,
  RGN_ERROR = 0,
};
constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

struct TEXTMETRIC {
  LONG tmHeight = 0;
  LONG tmAscent = 0;
  LONG tmDescent = 0;
  LONG tmInternalLeading = 0;
  LONG tmExternalLeading = 0;
  LONG tmAveCharWidth = 0;
  LONG tmMaxCharWidth = 0;
  LONG tmWeight = 0;
};

struct LOGFONT {
  LONG lfHeight = 0;
  LONG lfWidth = 0;
  LONG lfEscapement = 0;
  LONG lfOrientation = 0;
  LONG lfWeight = 0;
  BYTE lfItalic = 0;
  BYTE lfUnderline = 0;
  BYTE lfStrikeOut = 0;
  BYTE lfCharSet = 0;
  BYTE lfOutPrecision = 0;
  BYTE lfClipPrecision = 0;
  BYTE lfQuality = 0;
  BYTE lfPitchAndFamily = 0;
  char lfFaceName[32] = {};
};

class CGdiObject : public CObject {
 public:
  BOOL DeleteObject();
  bool IsCreated() const { return created_; }

 protected:
  bool created_ = false;
};

class CPen : public CGdiObject {
 public:
  CPen() = default;
  CPen(int style, int width, COLORREF color) { CreatePen(style, width, color); }
  BOOL CreatePen(int style, int width, COLORREF color);
  // The pen as Qt draws it (NoPen for PS_NULL); width 0 counts as 1.
  QPen GetQPen() const;
  int Width() const { return width_; }
  bool IsNull() const { return style_ == PS_NULL; }

 private:
  int style_ = PS_SOLID;
  int width_ = 1;
  COLORREF color_ = 0;
};

class CBrush : public CGdiObject {
 public:
  CBrush() = default;
  explicit CBrush(COLORREF color) { CreateSolidBrush(color); }
  BOOL CreateSolidBrush(COLORREF color);
  // A brush that paints nothing (the hollow brush).
  void SetHollow();
  QBrush GetQBrush() const;
  bool IsHollow() const { return hollow_; }
  COLORREF Color() const { return color_; }

 private:
  COLORREF color_ = 0;
  bool hollow_ = false;
};

// A font by face, pixel height and weight. The faces of the original platform are mapped to
// fonts this layer carries (fonts.h); a face that is neither mapped nor installed fails.
class CFont : public CGdiObject {
 public:
  // `height` < 0: the character height in pixels; > 0: the cell height (ascent + descent);
  // 0: the standard 13 pixels. FALSE (last error ERROR_FILE_NOT_FOUND, the reason in
  // platform::ui::LastFontError()) when the face is not available.
  BOOL CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic, BYTE underline,
                  BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision, BYTE quality,
                  BYTE pitchAndFamily, LPCTSTR faceName);
  BOOL CreateFontIndirect(const LOGFONT* logFont);
  // `pointSize` in tenths of a point, at 96 pixels per inch.
  BOOL CreatePointFont(int pointSize, LPCTSTR faceName, CDC* dc = nullptr);
  int GetLogFont(LOGFONT* logFont) const;
  const QFont& GetQFont() const { return font_; }

 private:
  QFont font_;
  LOGFONT log_;
};

// The pixels are shared with a memory context the bitmap is selected into, so freeing the
// bitmap first does not pull them away from under the context.
class CBitmap : public CGdiObject {
 public:
  BOOL CreateCompatibleBitmap(CDC* dc, int width, int height);
  // Takes a picture (tests and loaders); FALSE for a null image.
  BOOL Attach(const QImage& image);
  // The program's bitmap of that id (resources/bitmaps/<id>.png); FALSE (last error 1814,
  // resource not found) when it has none.
  BOOL LoadBitmap(UINT id);
  CSize GetSize() const { return image_ ? CSize(image_->width(), image_->height()) : CSize(); }
  const QImage& Image() const;
  std::shared_ptr<QImage> SharedImage() const { return image_; }

 private:
  std::shared_ptr<QImage> image_;
};

// A clipping region: a rectangle.
class CRgn : public CGdiObject {
 public:
  BOOL CreateRectRgn(int left, int top, int right, int bottom);
  BOOL CreateRectRgnIndirect(LPCRECT rect) { return CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom); }
  const CRect& Rect() const { return rect_; }

 private:
  CRect rect_;
};

class CDC : public CObject {
 public:
  CDC();
  ~CDC() override;
  CDC(const CDC&) = delete;
  CDC& operator=(const CDC&) = delete;

  // A memory context to draw into a bitmap selected into it; `like` is not needed here.
  BOOL CreateCompatibleDC(CDC* like);
  BOOL DeleteDC();

  CPen* SelectObject(CPen* pen);
  CBrush* SelectObject(CBrush* brush);
  CFont* SelectObject(CFont* font);
  // Memory contexts: the bitmap to draw into; answers the previous one.
  CBitmap* SelectObject(CBitmap* bitmap);
  CGdiObject* SelectStockObject(int index);

  COLORREF SetTextColor(COLORREF color);
  COLORREF GetTextColor() const { return textColor_; }
  COLORREF SetBkColor(COLORREF color);
  COLORREF GetBkColor() const { return bkColor_; }
  int SetBkMode(int mode);
  UINT SetTextAlign(UINT align);

  CPoint MoveTo(int x, int y);
  CPoint MoveTo(POINT p) { return MoveTo(p.x, p.y); }
  // A line from the current position to (x, y), without the pixel at (x, y).
  BOOL LineTo(int x, int y);
  BOOL LineTo(POINT p) { return LineTo(p.x, p.y); }
  BOOL Rectangle(int left, int top, int right, int bottom);
  BOOL Rectangle(LPCRECT r) { return Rectangle(r->left, r->top, r->right, r->bottom); }
  BOOL RoundRect(int left, int top, int right, int bottom, int ellipseWidth, int ellipseHeight);
  BOOL Ellipse(int left, int top, int right, int bottom);
  void FillSolidRect(LPCRECT rect, COLORREF color);
  void FillSolidRect(int x, int y, int cx, int cy, COLORREF color);
  void FillRect(LPCRECT rect, CBrush* brush);
  void FrameRect(LPCRECT rect, CBrush* brush);
  COLORREF SetPixel(int x, int y, COLORREF color);
  // Only memory contexts can be read; CLR_INVALID elsewhere.
  COLORREF GetPixel(int x, int y) const;

  BOOL TextOut(int x, int y, const CString& text);
  BOOL TextOut(int x, int y, LPCTSTR text, int count);
  int DrawText(const CString& text, LPRECT rect, UINT format);
  CSize GetTextExtent(const CString& text) const;
  CSize GetTextExtent(LPCTSTR text, int count) const;
  BOOL GetTextMetrics(TEXTMETRIC* metrics) const;

  int IntersectClipRect(int left, int top, int right, int bottom);
  int IntersectClipRect(LPCRECT r) { return IntersectClipRect(r->left, r->top, r->right, r->bottom); }
  // Null removes the clipping.
  int SelectClipRgn(CRgn* region);
  int SaveDC();
  BOOL RestoreDC(int saved);

  BOOL BitBlt(int x, int y, int width, int height, CDC* source, int sourceX, int sourceY, DWORD rop);

  // The painter (null when the context cannot draw).
  QPainter* Painter() { return painter_.get(); }

 protected:
  // Starts drawing on `device`.
  void Begin(QPaintDevice* device);
  void End();

 private:
  void ApplyPen();
  void ApplyBrush();
  QFont CurrentFont() const;

 protected:
  // Window contexts draw with the window's font until one is selected.
  void SetDefaultFont(const QFont& font) { defaultFont_ = font; }

 private:
  struct SavedState {
    CPen* pen;
    CBrush* brush;
    CFont* font;
    COLORREF textColor;
    COLORREF bkColor;
    int bkMode;
    UINT textAlign;
    CPoint position;
  };

  std::unique_ptr<QPainter> painter_;
  bool memory_ = false;
  CBitmap* bitmap_ = nullptr;
  std::shared_ptr<QImage> target_;  // the selected bitmap's pixels
  CPen* pen_ = nullptr;
  CBrush* brush_ = nullptr;
  CFont* font_ = nullptr;
  std::unique_ptr<CPen> stockPen_;
  std::unique_ptr<CBrush> stockBrush_;
  COLORREF textColor_ = RGB(0, 0, 0);
  COLORREF bkColor_ = RGB(255, 255, 255);
  int bkMode_ = OPAQUE;
  UINT textAlign_ = TA_LEFT | TA_TOP;
  CPoint position_;
  std::optional<QFont> defaultFont_;
  std::vector<SavedState> saved_;
};

// The context of WM_PAINT: draws on the window for the paint being handled.
class CPaintDC : public CDC {
 public:
  explicit CPaintDC(CWnd* wnd);
  ~CPaintDC() override;
  struct {
    CRect rcPaint;
  } m_ps;
};

// Drawing on a window's client area at any time; it shows at once and stays until the window
// next paints that area.
class CClientDC : public CDC {
 public:
  explicit CClientDC(CWnd* wnd);
  ~CClientDC() override;

 private:
  CWnd* wnd_;
  bool drew_ = false;
};
