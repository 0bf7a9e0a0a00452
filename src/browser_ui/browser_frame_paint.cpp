/*
 * Paints the frame in fixed layers: the background bands, the path text, the panes with their
 * headings and focus frame, and last the labels and lines. Everything is placed from the client
 * edges, the separator positions in BrowserPanes and the extra font height, with parts left out as
 * the window gets lower. Painting also refreshes the heading rectangles, so BrowserHeadings takes
 * its mouse hits on the same places that were drawn.
 */
#include "browser_ui/browser_frame_paint.h"

#include <algorithm>

#include "base/text_width.h"

namespace {

// Palette (0x00BBGGRR).
constexpr COLORREF kBackground = 0xF7C6AD;
constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kBlack = 0x000000;
constexpr COLORREF kHeading = 0xEFAC8C;
constexpr COLORREF kHeadingFace = 0xFFE7DE;
constexpr COLORREF kHoverFace = 0xFFEFEF;
constexpr COLORREF kArrow = 0xC6ADAD;
constexpr COLORREF kDarkLine = 0x845231;
constexpr COLORREF kShadow = 0x8C6363;

}  // namespace

// Panes and headings are held by reference, so a dragged separator shows at the next paint without
// being handed over; both must outlive the painter. The pens are made once and selected again for
// each paint.
BrowserFramePainter::BrowserFramePainter(const BrowserPanes& panes, BrowserHeadings& headings)
    : panes_(panes),
      headings_(headings),
      framePen_(PS_SOLID, 1, RGB(115, 107, 99)),
      shadowPen_(PS_SOLID, 1, kShadow),
      headingLinePen_(PS_SOLID, 1, RGB(127, 157, 185)),
      arrowPen_(PS_SOLID, 1, kArrow),
      blueLinePen_(PS_SOLID, 2, RGB(74, 82, 206)),
      lightLinePen_(PS_SOLID, 3, RGB(214, 222, 247)) {}

// The strips are the top, bottom, left and right edges, then the surroundings of both separators.
// With SepLeft at 200 the fifth strip covers columns 197 to 202, which takes in the tree frame's
// right edge at 197 and the file frame's left edge at 202.
std::array<CRect, 6> BrowserFramePainter::PaneFrameStrips(const CRect& client, const BrowserPanes& panes) {
  const int r = client.right, b = client.bottom;
  return {CRect(12, 89, r + 2, 95),
          CRect(12, b - 59, r + 2, b - 55),
          CRect(12, 90, 16, b - 55),
          CRect(r - 2, 90, r + 2, b - 55),
          CRect(panes.SepLeft - 3, 90, panes.SepLeft + 3, b - 55),
          CRect(panes.SepRight - 3, 90, panes.SepRight + 3, b - 55)};
}

// The background must come first, because its fills would cover the path text and labels. The font
// is selected before any text, since PaintHeadings also measures titles with it to place the sort
// arrows.
void BrowserFramePainter::Paint(CDC& dc, CFont* font, const BrowserFrameLook& look) {
  PaintBackground(dc, look);
  if (font) dc.SelectObject(font);
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(kBlack);
  if (look.path) dc.TextOut(look.pathBox.left + 4, look.pathBox.top + 1, *look.path);
  if (look.client.Height() > 166) PaintPanes(dc, look);
  PaintLabels(dc, look);
}

void BrowserFramePainter::PaintBackground(CDC& dc, const BrowserFrameLook& look) {
  const int right = look.client.right, bottom = look.client.bottom, h = look.client.Height();
  const int band = look.fontExtra + 20;
  dc.FillSolidRect(0, 0, right, band, kBrowserTopBand);
  // These four fills join without gaps from the top band down to row 81. The last one starts at
  // column 75 and is right - 80 wide, so it ends at right - 5, where the narrow strip before it
  // begins.
  dc.FillSolidRect(0, band, right, 54 - band, kBackground);
  dc.FillSolidRect(0, band, 75, 81 - band, kBackground);
  dc.FillSolidRect(right - 5, 53, 5, 28, kBackground);
  dc.FillSolidRect(75, 54, right - 80, 27, kBackground);
  if (h > 81) {
    dc.FillSolidRect(0, 81, right, 30, kBackground);
    // In a low window the margin would have a negative height, hence the lower limit of 0: with
    // bottom at 150, 150 - 57 - 111 is -18 and nothing is filled.
    dc.FillSolidRect(0, 111, 14, std::max(0, bottom - 57 - 111), kBackground);
    // The area under the panes starts 57 pixels above the bottom, but not above row 81, which is
    // already painted.
    const int top = std::max(bottom - 57, 81);
    dc.FillSolidRect(0, top, right, std::max(0, bottom - look.fontExtra - 20 - top), kBackground);
    dc.FillSolidRect(0, bottom - look.fontExtra - 20, right, look.fontExtra + 20, kBackground);
  }
  // The path box and the panes (white until their list controls cover them).
  const CRect& box = look.pathBox;
  dc.FillSolidRect(&box, kWhite);
  dc.SelectObject(&shadowPen_);
  dc.SelectStockObject(NULL_BRUSH);
  // Rectangle leaves out its right and bottom edges, so the + 1 puts the outline just outside the
  // box on all four sides. The null brush keeps the white inside.
  dc.Rectangle(box.left - 1, box.top - 1, box.right + 1, box.bottom + 1);
}

void BrowserFramePainter::PaintPanes(CDC& dc, const BrowserFrameLook& look) {
  const int right = look.client.right, bottom = look.client.bottom;
  const int paneBottom = bottom - 57;
  // The white areas stop short of the separators to leave room for the lines and the focus frame:
  // the tree's ends at SepLeft - 2 and the file list's runs from SepLeft + 3 to SepRight - 1.
  dc.FillSolidRect(15, 111, panes_.SepLeft - 17, paneBottom - 111, kWhite);
  dc.FillSolidRect(panes_.SepLeft + 3, 111, panes_.SepRight - panes_.SepLeft - 4, paneBottom - 111, kWhite);
  dc.FillSolidRect(panes_.SepRight + 2, 111, right - panes_.SepRight - 4, paneBottom - 111, kWhite);
  PaintHeadings(dc, look);
  if (look.client.Height() <= 143) return;
  dc.SelectObject(&shadowPen_);
  for (int x : {panes_.SepLeft, panes_.SepRight}) {
    dc.MoveTo(x, 111);
    dc.LineTo(x, paneBottom);
  }
  // The same top as the headings have. The frame starts 4 pixels above it and the heading fill 3,
  // so the frame's top line stays clear of the fill.
  const int c = 96 - look.fontExtra;
  const CRect frames[] = {CRect(12, c - 4, panes_.SepLeft - 2, bottom - 56),
                          CRect(panes_.SepLeft + 2, c - 4, panes_.SepRight - 1, bottom - 56),
                          CRect(panes_.SepRight + 1, c - 4, right, bottom - 56)};
  dc.SelectStockObject(NULL_BRUSH);
  // focusPane is used directly as an index and must be 0 (tree), 1 (files) or 2 (versions).
  dc.Rectangle(&frames[look.focusPane]);
}

void BrowserFramePainter::PaintHeadings(CDC& dc, const BrowserFrameLook& look) {
  const int c = headings_.Top(), right = look.client.right;
  dc.FillSolidRect(13, c - 3, right - 13, 110 - (c - 3), kHeading);
  // Places the rectangles from the current separators before they are read below.
  headings_.Layout();
  // String ids in the order of the heading indexes; a new heading needs its title at the same
  // position.
  const UINT titles[] = {1050, 1051, 1052, 2352, 4203, 2353};
  for (int i = 0; i < BrowserHeadings::kCount; ++i) {
    const CRect& r = headings_.Rect(i);
    // A column squeezed to nothing has no width and gets neither face nor title.
    if (r.right <= r.left) continue;
    const bool hover = headings_.Hover(i);
    dc.FillSolidRect(&r, hover ? kHoverFace : kHeadingFace);
    dc.SelectObject(&framePen_);
    // The outline is left open at the bottom; the lines at rows 110 and 111, drawn after the loop,
    // close it.
    dc.MoveTo(r.left, r.bottom);
    dc.LineTo(r.left, r.top);
    dc.LineTo(r.right, r.top);
    dc.LineTo(r.right, r.bottom);
    dc.SetTextColor(hover ? kDarkLine : kBlack);
    const MyCString title = LoadStr(titles[i]);
    dc.TextOut(r.left + 4, c, title);
    if (headings_.SortAscending(i) || headings_.SortDescending(i)) {
      // The arrow stands 10 pixels after the measured title. LineTo leaves out its end point, so
      // step k draws 2k + 1 pixels: rows of 1, 3, 5 and 7, going down for ascending and up for
      // descending.
      const int x = r.left + 4 + dc.GetTextExtent(title).cx + 10, y = c + 6;
      dc.SelectObject(&arrowPen_);
      for (int k = 0; k < 4; ++k) {  // a small triangle, its point up for ascending
        const int row = headings_.SortAscending(i) ? y + k : y + 3 - k;
        dc.MoveTo(x - k, row);
        dc.LineTo(x + k + 1, row);
      }
    }
  }
  dc.SelectObject(&headingLinePen_);
  dc.MoveTo(13, 110);
  dc.LineTo(right, 110);
  dc.MoveTo(13, 111);
  dc.LineTo(right, 111);
  dc.SetTextColor(kBlack);
}

void BrowserFramePainter::PaintLabels(CDC& dc, const BrowserFrameLook& look) {
  const int right = look.client.right, bottom = look.client.bottom, h = look.client.Height();
  const int band = look.fontExtra + 20;
  if (look.menuBarShown) {
    dc.SelectStockObject(BLACK_PEN);
    // The last row of the top band, so the line moves down with a larger font.
    dc.MoveTo(0, band - 1);
    dc.LineTo(right, band - 1);
  }
  if (h > 81) {
    const int y = bottom - look.fontExtra - 19;
    dc.SelectObject(&blueLinePen_);
    dc.MoveTo(0, y);
    dc.LineTo(right, y);
    dc.SelectObject(&lightLinePen_);
    dc.MoveTo(0, y + 2);
    dc.LineTo(right, y + 2);
  }
  if (h > 69) {
    dc.SelectObject(&shadowPen_);
    dc.MoveTo(ScaleSize(338) + 14, band);
    dc.LineTo(ScaleSize(338) + 14, 53);
  }
  dc.TextOut(81, 61 - look.fontExtra, LoadStr(1049));
  // The label beside the path box is painted at any height; those of the filter row need more than
  // 69 pixels.
  if (h <= 69) return;
  // One-day mode has a single date field and so one label in place of two.
  if (look.oneDayOnly) {
    dc.TextOut(136, 29, LoadStr(2354));
  } else {
    dc.TextOut(18, 29, LoadStr(2355));
    dc.TextOut(ScaleSize(140) + 14, 29, LoadStr(2356));
  }
  dc.TextOut(ScaleSize(268) + 14, 29, LoadStr(2357));
  dc.TextOut(ScaleSize(365) + 14, 29, LoadStr(2358));
  dc.TextOut(ScaleSize(432) + 14, 29, LoadStr(2359));
}
