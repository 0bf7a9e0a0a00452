/*
 * Carries out GDI-style drawing with QPainter. Pens, brushes and fonts are plain descriptions that
 * a CDC holds by pointer and converts when it draws, so the selected objects must outlive their
 * selection. A CDC draws only while it has a painter: a memory context gets one by selecting a
 * bitmap, a CPaintDC from the window being painted, and a CClientDC from the window or its
 * overlay. Text output is also reported to an optional observer.
 */
#include "platform/ui/gdi.h"

#include <QPaintEvent>
#include <cstdlib>

#include "platform/ui/fonts.h"
#include "platform/ui/host.h"
#include "platform/ui/painted_text.h"
#include "platform/ui/wnd.h"

namespace {

QColor ToQColor(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

COLORREF FromQColor(QRgb c) { return RGB(qRed(c), qGreen(c), qBlue(c)); }

// Null for a null window, for one without a widget, and for a widget that is not one of the
// layer's hosts.
platform::ui::WndHostBase* HostOf(CWnd* wnd) {
  QWidget* w = wnd ? wnd->GetWidget() : nullptr;
  return w ? dynamic_cast<platform::ui::WndHostBase*>(w) : nullptr;
}

// A negative count means the text ends at its zero byte; otherwise count is in UTF-8 bytes, not
// characters.
QString ToQt(LPCTSTR text, int count) {
  if (!text) return QString();
  return count < 0 ? QString::fromUtf8(text) : QString::fromUtf8(text, count);
}

}  // namespace

// ---- objects

BOOL CGdiObject::DeleteObject() {
  // Only the created flag is dropped, and the answer tells whether it was set; the attributes stay
  // in the object.
  const BOOL was = created_;
  created_ = false;
  return was;
}

BOOL CPen::CreatePen(int style, int width, COLORREF color) {
  style_ = style;
  // Width 0 means the thinnest line, one pixel. Qt would take 0 as a cosmetic pen, which ignores
  // scaling.
  width_ = width <= 0 ? 1 : width;
  color_ = color;
  created_ = true;
  return TRUE;
}

QPen CPen::GetQPen() const {
  if (style_ == PS_NULL) return QPen(Qt::NoPen);
  QPen pen(ToQColor(color_));
  pen.setWidth(width_);
  pen.setCapStyle(Qt::SquareCap);
  pen.setJoinStyle(Qt::MiterJoin);
  // Styles other than null, dash and dot stay solid, the default of QPen.
  if (style_ == PS_DASH) pen.setStyle(Qt::DashLine);
  if (style_ == PS_DOT) pen.setStyle(Qt::DotLine);
  return pen;
}

BOOL CBrush::CreateSolidBrush(COLORREF color) {
  color_ = color;
  hollow_ = false;
  created_ = true;
  return TRUE;
}

void CBrush::SetHollow() {
  hollow_ = true;
  created_ = true;
}

QBrush CBrush::GetQBrush() const { return hollow_ ? QBrush(Qt::NoBrush) : QBrush(ToQColor(color_)); }

BOOL CBitmap::CreateCompatibleBitmap(CDC*, int width, int height) {
  if (width <= 0 || height <= 0) return FALSE;
  // A new image is made instead of reusing the old one, so a context that still has the old pixels
  // selected keeps them through its own share.
  image_ = std::make_shared<QImage>(width, height, QImage::Format_RGB32);
  image_->fill(Qt::black);
  created_ = true;
  return TRUE;
}

BOOL CBitmap::Attach(const QImage& image) {
  if (image.isNull()) return FALSE;
  // QImage copies on write, so drawing into this bitmap does not alter the caller's image.
  image_ = std::make_shared<QImage>(image.convertToFormat(QImage::Format_RGB32));
  created_ = true;
  return TRUE;
}

const QImage& CBitmap::Image() const {
  // A lasting empty image, so that the returned reference is valid even before any pixels exist.
  static const QImage none;
  return image_ ? *image_ : none;
}

BOOL CRgn::CreateRectRgn(int left, int top, int right, int bottom) {
  rect_ = CRect(left, top, right, bottom);
  created_ = true;
  return TRUE;
}

// ---- CDC

CDC::CDC() = default;

CDC::~CDC() { End(); }

void CDC::Begin(QPaintDevice* device) {
  // Any earlier painter is finished before a new one starts. Shapes are drawn without smoothing to
  // keep edges on whole pixels; only text is smoothed.
  End();
  painter_ = std::make_unique<QPainter>(device);
  painter_->setRenderHint(QPainter::Antialiasing, false);
  painter_->setRenderHint(QPainter::TextAntialiasing, true);
}

void CDC::End() {
  // The painter must end before target_ lets go of the image, since a QPainter may not outlive the
  // device it paints on.
  if (painter_) painter_->end();
  painter_.reset();
  target_.reset();
}

BOOL CDC::CreateCompatibleDC(CDC*) {
  End();
  // There is no painter yet: drawing calls fail or do nothing until a bitmap with pixels is
  // selected.
  memory_ = true;
  bitmap_ = nullptr;
  return TRUE;
}

BOOL CDC::DeleteDC() {
  End();
  bitmap_ = nullptr;
  return TRUE;
}

CPen* CDC::SelectObject(CPen* pen) {
  CPen* old = pen_;
  pen_ = pen;
  return old;
}

CBrush* CDC::SelectObject(CBrush* brush) {
  CBrush* old = brush_;
  brush_ = brush;
  return old;
}

CFont* CDC::SelectObject(CFont* font) {
  CFont* old = font_;
  font_ = font;
  return old;
}

CBitmap* CDC::SelectObject(CBitmap* bitmap) {
  CBitmap* old = bitmap_;
  // Only memory contexts accept a bitmap; others answer null and keep their state.
  if (!memory_) return nullptr;
  End();
  bitmap_ = bitmap;
  // The local share keeps the pixels alive while Begin runs. target_ can only be set afterwards,
  // because Begin calls End, which clears it.
  std::shared_ptr<QImage> pixels = bitmap ? bitmap->SharedImage() : nullptr;
  if (pixels) {
    Begin(pixels.get());
    target_ = std::move(pixels);
  }
  return old;
}

CGdiObject* CDC::SelectStockObject(int index) {
  switch (index) {
    case WHITE_BRUSH:
    case LTGRAY_BRUSH:
    case GRAY_BRUSH:
    case BLACK_BRUSH:
    case NULL_BRUSH: {
      CBrush* old = brush_;
      // The context owns its stock brush and stock pen, so the caller has nothing to delete.
      stockBrush_ = std::make_unique<CBrush>();
      if (index == NULL_BRUSH) {
        stockBrush_->SetHollow();
      } else {
        const int level = index == WHITE_BRUSH ? 255 : index == LTGRAY_BRUSH ? 192 : index == GRAY_BRUSH ? 128 : 0;
        stockBrush_->CreateSolidBrush(RGB(level, level, level));
      }
      brush_ = stockBrush_.get();
      return old;
    }
    case WHITE_PEN:
    case BLACK_PEN:
    case NULL_PEN: {
      CPen* old = pen_;
      stockPen_ = std::make_unique<CPen>(index == NULL_PEN ? PS_NULL : PS_SOLID, 1,
                                         index == WHITE_PEN ? RGB(255, 255, 255) : RGB(0, 0, 0));
      pen_ = stockPen_.get();
      return old;
    }
    default:
      return nullptr;
  }
}

COLORREF CDC::SetTextColor(COLORREF color) {
  const COLORREF old = textColor_;
  textColor_ = color;
  return old;
}

COLORREF CDC::SetBkColor(COLORREF color) {
  const COLORREF old = bkColor_;
  bkColor_ = color;
  return old;
}

int CDC::SetBkMode(int mode) {
  const int old = bkMode_;
  bkMode_ = mode;
  return old;
}

UINT CDC::SetTextAlign(UINT align) {
  const UINT old = textAlign_;
  textAlign_ = align;
  return old;
}

void CDC::ApplyPen() {
  // With no pen selected, outlines are black and one pixel wide; likewise ApplyBrush falls back to
  // white.
  if (pen_) {
    painter_->setPen(pen_->GetQPen());
  } else {
    QPen pen(Qt::black);
    pen.setWidth(1);
    pen.setCapStyle(Qt::SquareCap);
    painter_->setPen(pen);
  }
}

void CDC::ApplyBrush() { painter_->setBrush(brush_ ? brush_->GetQBrush() : QBrush(Qt::white)); }

QFont CDC::CurrentFont() const {
  // A selected font counts only while it is created; after that come the window's font, if one was
  // set, and the 13-pixel default.
  if (font_ && font_->IsCreated()) return font_->GetQFont();
  return defaultFont_ ? *defaultFont_ : platform::ui::DefaultFont();
}

CPoint CDC::MoveTo(int x, int y) {
  const CPoint old = position_;
  position_ = CPoint(x, y);
  return old;
}

BOOL CDC::LineTo(int x, int y) {
  const CPoint from = position_;
  // The position moves even without a painter, so the next LineTo starts from the right point.
  position_ = CPoint(x, y);
  if (!painter_) return FALSE;
  const int dx = x - from.x;
  const int dy = y - from.y;
  if (dx == 0 && dy == 0) return TRUE;
  // The last pixel of the line is left out: one step back along the longer axis.
  int endX = x;
  int endY = y;
  if (std::abs(dx) >= std::abs(dy)) {
    endX -= dx > 0 ? 1 : -1;
    // The shorter axis is recomputed to keep the slope. From (0,0) to (10,4), endX becomes 9 and
    // endY is 3.6 rounded to 4.
    endY = from.y + static_cast<int>(std::lround(double(endX - from.x) * dy / dx));
  } else {
    endY -= dy > 0 ? 1 : -1;
    endX = from.x + static_cast<int>(std::lround(double(endY - from.y) * dx / dy));
  }
  ApplyPen();
  // A line one step long, such as (0,0) to (1,0), has shrunk to its start and is drawn as a point.
  if (endX == from.x && endY == from.y) {
    painter_->drawPoint(from.x, from.y);
  } else {
    painter_->drawLine(from.x, from.y, endX, endY);
  }
  return TRUE;
}

BOOL CDC::Rectangle(int left, int top, int right, int bottom) {
  if (!painter_) return FALSE;
  // An empty or inverted rectangle draws nothing but still counts as success.
  if (right <= left || bottom <= top) return TRUE;
  // The fill covers the full area first and the outline goes over its edge. With no brush selected
  // the fill is white.
  if (!brush_ || !brush_->IsHollow()) {
    painter_->fillRect(QRect(left, top, right - left, bottom - top), brush_ ? brush_->GetQBrush() : QBrush(Qt::white));
  }
  if (!pen_ || !pen_->IsNull()) {
    ApplyPen();
    // Without this, drawRect would fill the inside again with whatever brush the painter still
    // holds.
    painter_->setBrush(Qt::NoBrush);
    // Qt's outline reaches one pixel beyond the given width and height, and right and bottom are
    // exclusive here. From 0 to 10, a width of 9 puts the last column of a one-pixel pen at 9.
    painter_->drawRect(QRect(left, top, right - left - 1, bottom - top - 1));
  }
  return TRUE;
}

BOOL CDC::RoundRect(int left, int top, int right, int bottom, int ellipseWidth, int ellipseHeight) {
  if (!painter_) return FALSE;
  ApplyPen();
  ApplyBrush();
  // The caller gives the full width and height of the corner ellipse, while Qt wants radii, hence
  // the halves.
  painter_->drawRoundedRect(QRect(left, top, right - left - 1, bottom - top - 1), ellipseWidth / 2.0,
                            ellipseHeight / 2.0);
  return TRUE;
}

BOOL CDC::Ellipse(int left, int top, int right, int bottom) {
  if (!painter_) return FALSE;
  ApplyPen();
  ApplyBrush();
  painter_->drawEllipse(QRect(left, top, right - left - 1, bottom - top - 1));
  return TRUE;
}

void CDC::FillSolidRect(LPCRECT rect, COLORREF color) {
  FillSolidRect(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, color);
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF color) {
  if (painter_) painter_->fillRect(QRect(x, y, cx, cy), ToQColor(color));
  bkColor_ = color;  // the fill colour stays the background colour, as callers expect
}

void CDC::FillRect(LPCRECT rect, CBrush* brush) {
  if (!painter_ || !brush) return;
  painter_->fillRect(QRect(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top),
                     brush->GetQBrush());
}

void CDC::FrameRect(LPCRECT rect, CBrush* brush) {
  if (!painter_ || !brush) return;
  const int w = rect->right - rect->left;
  const int h = rect->bottom - rect->top;
  if (w <= 0 || h <= 0) return;
  const QBrush b = brush->GetQBrush();
  // Four strips one pixel thick, all inside the rectangle. The brush colours them and the selected
  // pen plays no part.
  painter_->fillRect(QRect(rect->left, rect->top, w, 1), b);
  painter_->fillRect(QRect(rect->left, rect->bottom - 1, w, 1), b);
  painter_->fillRect(QRect(rect->left, rect->top, 1, h), b);
  painter_->fillRect(QRect(rect->right - 1, rect->top, 1, h), b);
}

COLORREF CDC::SetPixel(int x, int y, COLORREF color) {
  if (!painter_) return CLR_INVALID;
  painter_->fillRect(QRect(x, y, 1, 1), ToQColor(color));
  return color;
}

COLORREF CDC::GetPixel(int x, int y) const {
  // Pixels can be read back only from a memory context with a bitmap; window contexts and points
  // outside the image answer CLR_INVALID.
  if (!memory_ || !target_ || !target_->valid(x, y)) return CLR_INVALID;
  return FromQColor(target_->pixel(x, y));
}

namespace {

std::function<void(const platform::ui::PaintedText&)>& PaintedTextObserver() {
  // Built on first use, and shared by the setter and the reports below.
  static std::function<void(const platform::ui::PaintedText&)> observer;
  return observer;
}

// Tells the observer where `s` went, its ink rectangle at `box` (painter coordinates).
void ReportPaintedText(QPainter* painter, const QString& s, const QRect& box, std::optional<QRect> within = {}) {
  auto& observer = PaintedTextObserver();
  // Blank text leaves no ink, so it is not reported.
  if (!observer || s.trimmed().isEmpty()) return;
  auto* window = dynamic_cast<QWidget*>(painter->device());
  if (!window) return;  // memory contexts: seen where they are copied to, not here
  platform::ui::PaintedText painted;
  painted.window = window;
  painted.text = s;
  // The transform turns painter coordinates into those of the device.
  painted.ink = painter->transform().mapRect(box);
  // clip stays unset when nothing limits the text, so an observer can tell that from an empty
  // clip.
  if (painter->hasClipping()) painted.clip = painter->transform().mapRect(painter->clipBoundingRect()).toAlignedRect();
  // The text's own rectangle narrows the painter's clip, or becomes the clip when there was none.
  if (within) {
    const QRect r = painter->transform().mapRect(*within);
    painted.clip = painted.clip ? painted.clip->intersected(r) : r;
  }
  observer(painted);
}

}  // namespace

void platform::ui::SetPaintedTextObserver(std::function<void(const PaintedText&)> observer) {
  PaintedTextObserver() = std::move(observer);
}

BOOL CDC::TextOut(int x, int y, const CString& text) { return TextOut(x, y, text, text.GetLength()); }

BOOL CDC::TextOut(int x, int y, LPCTSTR text, int count) {
  if (!painter_) return FALSE;
  const QString s = ToQt(text, count);
  const QFont font = CurrentFont();
  const QFontMetrics metrics(font);
  const int width = metrics.horizontalAdvance(s);
  int left = x;
  // In the Win32 values TA_CENTER (6) contains the TA_RIGHT bit (2), so centring is compared in
  // full and tested first. TA_BASELINE (24) and TA_BOTTOM (8) below overlap in the same way.
  if ((textAlign_ & TA_CENTER) == TA_CENTER) {
    left = x - width / 2;
  } else if (textAlign_ & TA_RIGHT) {
    left = x - width;
  }
  int top = y;
  if ((textAlign_ & TA_BASELINE) == TA_BASELINE) {
    top = y - metrics.ascent();
  } else if (textAlign_ & TA_BOTTOM) {
    top = y - metrics.height();
  }
  if (bkMode_ == OPAQUE) painter_->fillRect(QRect(left, top, width, metrics.height()), ToQColor(bkColor_));
  painter_->setFont(font);
  painter_->setPen(ToQColor(textColor_));
  // Qt places text by its baseline, so the ascent is added to the top edge.
  painter_->drawText(left, top + metrics.ascent(), s);
  // The tight rectangle is relative to the baseline start, so it is moved by the same offset as
  // the drawn text.
  ReportPaintedText(painter_.get(), s, metrics.tightBoundingRect(s).translated(left, top + metrics.ascent()));
  return TRUE;
}

int CDC::DrawText(const CString& text, LPRECT rect, UINT format) {
  const QString s = QString::fromUtf8(text.str().c_str());
  const QFont font = CurrentFont();
  int flags = 0;
  flags |= (format & DT_CENTER) ? Qt::AlignHCenter : (format & DT_RIGHT) ? Qt::AlignRight : Qt::AlignLeft;
  // Vertical centring and bottom alignment work only with DT_SINGLELINE; other text starts at the
  // top.
  if (format & DT_SINGLELINE) {
    flags |= (format & DT_VCENTER) ? Qt::AlignVCenter : (format & DT_BOTTOM) ? Qt::AlignBottom : Qt::AlignTop;
    flags |= Qt::TextSingleLine;
  } else {
    flags |= Qt::AlignTop;
  }
  if (format & DT_WORDBREAK) flags |= Qt::TextWordWrap;
  const QRect box(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
  const QRect bounds = QFontMetrics(font).boundingRect(box, flags, s);
  // Measuring only: left and top stay, right and bottom are moved to fit the text, and nothing is
  // drawn. It works without a painter. With left 10 and a text 50 wide, right becomes 60.
  if (format & DT_CALCRECT) {
    rect->right = rect->left + bounds.width();
    rect->bottom = rect->top + bounds.height();
    return bounds.height();
  }
  if (!painter_) return 0;
  if (bkMode_ == OPAQUE) painter_->fillRect(bounds, ToQColor(bkColor_));
  painter_->setFont(font);
  painter_->setPen(ToQColor(textColor_));
  painter_->drawText(box, flags, s);
  ReportPaintedText(painter_.get(), s, bounds, box);  // the text is clipped to its rectangle
  return bounds.height();
}

CSize CDC::GetTextExtent(const CString& text) const { return GetTextExtent(text, text.GetLength()); }

CSize CDC::GetTextExtent(LPCTSTR text, int count) const {
  const QFontMetrics metrics(CurrentFont());
  // The height is that of the font, so an empty text measures 0 wide but a full line high.
  return CSize(metrics.horizontalAdvance(ToQt(text, count)), metrics.height());
}

BOOL CDC::GetTextMetrics(TEXTMETRIC* tm) const {
  if (!tm) return FALSE;
  const QFont font = CurrentFont();
  const QFontMetrics m(font);
  tm->tmHeight = m.height();
  tm->tmAscent = m.ascent();
  tm->tmDescent = m.descent();
  // The part of the cell beyond the character size: a 15-pixel cell for a 13-pixel font gives 2.
  tm->tmInternalLeading = m.height() - font.pixelSize();
  tm->tmExternalLeading = m.leading();
  tm->tmAveCharWidth = m.averageCharWidth();
  tm->tmMaxCharWidth = m.maxWidth();
  tm->tmWeight = font.weight();
  return TRUE;
}

int CDC::IntersectClipRect(int left, int top, int right, int bottom) {
  if (!painter_) return RGN_ERROR;
  // Inverted edges are clamped to an empty rectangle, which clips everything away.
  const QRect r(left, top, std::max(0, right - left), std::max(0, bottom - top));
  // With no clip in force there is nothing to intersect, so the rectangle itself becomes the clip.
  painter_->setClipRect(r, painter_->hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
  return r.isEmpty() ? NULLREGION : SIMPLEREGION;
}

int CDC::SelectClipRgn(CRgn* region) {
  if (!painter_) return RGN_ERROR;
  // A null region lifts the clip; otherwise the region replaces it instead of narrowing it.
  if (!region) {
    painter_->setClipping(false);
    return SIMPLEREGION;
  }
  const CRect& r = region->Rect();
  painter_->setClipRect(QRect(r.left, r.top, r.Width(), r.Height()), Qt::ReplaceClip);
  return r.IsRectEmpty() ? NULLREGION : SIMPLEREGION;
}

int CDC::SaveDC() {
  // Pen, brush and font are saved as pointers, so they must still exist when the state is
  // restored. The selected bitmap is not part of the state.
  SavedState s{pen_, brush_, font_, textColor_, bkColor_, bkMode_, textAlign_, position_};
  saved_.push_back(s);
  if (painter_) painter_->save();
  // Levels count from 1; this number can be given to RestoreDC.
  return static_cast<int>(saved_.size());
}

BOOL CDC::RestoreDC(int saved) {
  // Negative values count back from the newest level: with three saved, -1 gives 3 and -2 gives 2.
  // Zero and levels that do not exist are refused.
  const int index = saved < 0 ? static_cast<int>(saved_.size()) + saved + 1 : saved;
  if (index < 1 || index > static_cast<int>(saved_.size())) return FALSE;
  // The requested level is popped too, along with all newer ones: restoring level 2 of 3 leaves
  // one saved.
  while (static_cast<int>(saved_.size()) >= index) {
    const SavedState s = saved_.back();
    saved_.pop_back();
    pen_ = s.pen;
    brush_ = s.brush;
    font_ = s.font;
    textColor_ = s.textColor;
    bkColor_ = s.bkColor;
    bkMode_ = s.bkMode;
    textAlign_ = s.textAlign;
    position_ = s.position;
    // The painter's own stack is popped in step with saved_, which brings back its clip.
    if (painter_) painter_->restore();
  }
  return TRUE;
}

BOOL CDC::BitBlt(int x, int y, int width, int height, CDC* source, int sourceX, int sourceY, DWORD rop) {
  // Only a plain copy from a memory context that holds a bitmap is supported.
  if (!painter_ || !source || rop != SRCCOPY || !source->memory_ || !source->target_) return FALSE;
  const QImage& image = *source->target_;
  const QPainter::CompositionMode mode = painter_->compositionMode();
  // Source mode replaces the target pixels instead of blending; the previous mode is put back
  // afterwards.
  painter_->setCompositionMode(QPainter::CompositionMode_Source);
  painter_->drawImage(QRect(x, y, width, height), image, QRect(sourceX, sourceY, width, height));
  painter_->setCompositionMode(mode);
  return TRUE;
}

// ---- window contexts

CPaintDC::CPaintDC(CWnd* wnd) {
  platform::ui::WndHostBase* host = HostOf(wnd);
  // Otherwise no painter is created, and drawing through this context has no effect.
  if (!host || !host->painting()) return;  // only while the window paints
  QWidget* w = host->widget();
  SetDefaultFont(w->font());
  Begin(w);
  if (QPaintEvent* e = host->paintEvent()) {
    const QRect r = e->rect();
    // QRect::right() is the last pixel inside, while rcPaint excludes its right edge. For left 0
    // and width 100 the edge must be 100, not 99, so it is computed from the width.
    m_ps.rcPaint = CRect(r.left(), r.top(), r.left() + r.width(), r.top() + r.height());
  }
}

CPaintDC::~CPaintDC() = default;

CClientDC::CClientDC(CWnd* wnd) : wnd_(wnd) {
  platform::ui::WndHostBase* host = HostOf(wnd);
  if (!host) return;
  QWidget* w = host->widget();
  SetDefaultFont(w->font());
  // Qt lets a widget be painted only during its paint event. At other times the drawing goes to
  // the host's overlay, and drew_ notes that a repaint is due.
  if (host->painting()) {
    Begin(w);
  } else {
    Begin(&host->Overlay());
    drew_ = true;
  }
}

CClientDC::~CClientDC() {
  // The painter on the overlay ends before the repaint is requested. The widget is looked up again
  // because it may be gone by now.
  End();
  if (drew_) {
    if (QWidget* w = wnd_->GetWidget()) w->update();
  }
}
