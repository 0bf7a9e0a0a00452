/*
 * Paints a list's column titles and turns mouse actions on them into messages to that list. It
 * reads and writes the list's own column records through Col(), so a width dragged here is already
 * in the record when the message arrives. A mouse move picks the hot, edge, resizing or moving
 * column, and the button handlers act on what the last move found. Positions are compared in list
 * coordinates, which are client x plus scroll_, and scroll_ is subtracted again for drawing.
 * Create has to run before the first paint because it builds the pens.
 */
#include "toolkit/column_header.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "platform/ui/wnd.h"
#include "toolkit/data_list_box.h"
#include "toolkit/hover_tracking.h"

namespace {
// The test is strictly greater, so a drag of exactly 8 pixels still counts as a click.
constexpr int kMoveThreshold = 8;
// Counts on both sides of a boundary: between columns at 0 and 100, each 100 wide, x 94 to 106
// grabs the left column's edge.
constexpr int kEdgeZone = 7;
// The capture taken for hover is given up after this time unless StartFollowing sets the timer
// again.
constexpr UINT kFollowMs = 30000;
// These values index looks_ and are stored as they are in CDataColumn::buttonState, so both must
// change together.
enum Look { kNormal = 0, kHover = 1, kPressed = 2 };
}  // namespace

// Widths shrink 7, 5, 3, 1 from the arrow's base to its tip, and the base row comes first. For
// height 22 and centre 50 an ascending arrow has its base at y 5 as [47, 54) and its tip at y 2 as
// [50, 51); a descending one runs from y 3 down to y 6.
std::vector<ArrowRow> SortArrowRows(int height, int centre, BOOL ascending) {
  std::vector<ArrowRow> rows;
  for (int i = 0; i < 4; ++i) {
    const int y = ascending ? height / 7 + 2 - i : height / 7 + i;
    rows.push_back({y, centre - 3 + i, centre + 4 - i});
  }
  return rows;
}

BEGIN_MESSAGE_MAP(CColumnHeader, CWnd)
  ON_WM_PAINT()
  ON_WM_TIMER()
  ON_WM_MOUSEMOVE()
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
  ON_WM_RBUTTONUP()
  ON_COMMAND(kAdjustWidthsCommand, OnAdjustWidths)
  ON_COMMAND(kShowAllColumnsCommand, OnShowAll)
  ON_COMMAND_RANGE(kFirstColumnCommand, kFirstColumnCommand + 29, OnToggleColumn)
END_MESSAGE_MAP()

CColumnHeader::CColumnHeader()
    : CBubbleHelp(this), separatorPen_(PS_SOLID, 1, RGB(190, 190, 190)), bandPen_(PS_SOLID, 1, RGB(200, 180, 190)),
      insertionPen_(PS_SOLID, 3, RGB(0, 0, 0)) {}

CColumnHeader::~CColumnHeader() = default;

// The pens are built for exactly this height, one per pixel row, so the height must stay the same
// afterwards; Resize changes the width alone. The list is kept as a plain pointer and is not
// owned.
BOOL CColumnHeader::Create(CWnd* parent, WDataListBox* list, int x, int y, int width, int height, UINT id) {
  list_ = list;
  width_ = width;
  height_ = height;
  looks_[kNormal].push_back(std::make_unique<CPen>(PS_SOLID, 1, RGB(70, 70, 150)));
  for (int look = kHover; look <= kPressed; ++look) looks_[look].push_back(std::make_unique<CPen>(PS_SOLID, 1, RGB(70, 70, 150)));
  // Slot 0 already holds the outline pen, so starting at 1 makes the pen index equal to the row it
  // paints. At height 22 the normal grey falls from 248 in row 1 to 221 in row 21.
  for (int y2 = 1; y2 < height; ++y2) {
    const int g = (height - y2) * 30 / height + 220;
    looks_[kNormal].push_back(std::make_unique<CPen>(PS_SOLID, 1, RGB(g, g, g)));
    const int a = 230 + (height - y2) * 20 / height;
    // The cap is needed because the upper rows would exceed a colour byte: at height 22 row 1 has
    // a = 249, and a + 25 is 274.
    looks_[kHover].push_back(std::make_unique<CPen>(PS_SOLID, 1, RGB(a - 10, a, std::min(a + 25, 255))));
    // Grows with y, so a pressed title gets lighter towards the bottom while the other two looks
    // get darker.
    const int b = y2 * 15 / height + 230;
    looks_[kPressed].push_back(std::make_unique<CPen>(PS_SOLID, 1, RGB(b - 10, b, 255)));
  }
  return CWnd::Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(x, y - height, x + width, y), parent, id);
}

// Answers null without a list and for a position out of range. The state members use -1 for none,
// so callers can pass them straight in and test the result.
CDataColumn* CColumnHeader::Col(int position) const { return list_ ? list_->Column(position) : nullptr; }

int CColumnHeader::ColumnCount() const { return list_ ? list_->ColumnCount() : 0; }

int CColumnHeader::LastVisible() const { return list_ ? list_->LastVisiblePosition() : -1; }

// Posted, so the list changes its columns after the current mouse handler has finished with them.
// Send runs the list's handler before it returns.
void CColumnHeader::Post(UINT message, WPARAM wParam, LPARAM lParam) {
  if (IsValidWindow(list_)) list_->PostMessage(message, wParam, lParam);
}

LRESULT CColumnHeader::Send(UINT message, WPARAM wParam, LPARAM lParam) {
  return IsValidWindow(list_) ? list_->SendMessage(message, wParam, lParam) : 0;
}

// ---- regions and repainting

void CColumnHeader::SetScrollOffset(int scroll) {
  scroll_ = scroll;
  const int last = LastVisible();
  // Holds the end of the latest visible column. A hidden column after it has its x at that same
  // place, so its button region comes out empty.
  int right = 0;
  for (int p = 0; p < ColumnCount(); ++p) {
    CDataColumn& c = *Col(p);
    if (c.visible) right = c.x + c.width;
    c.buttonRect = CRect(c.x - scroll, 0, p == last ? width_ : std::min(right - scroll, width_), height_);
  }
  Redraw(0);
}

// MoveWindow takes parent coordinates, hence the conversion from the screen rectangle. The regions
// are cut again afterwards because they end at the new width_.
void CColumnHeader::Resize(int width, int scroll) {
  width_ = width;
  CRect r;
  GetWindowRect(&r);
  if (CWnd* parent = GetParent()) parent->ScreenToClient(&r);
  MoveWindow(r.left, r.top, width, height_);
  SetScrollOffset(scroll);
}

void CColumnHeader::Redraw(int position) {
  if (!GetSafeHwnd()) return;
  if (position <= 0) {
    // The background is erased only with strip marks: then OnPaint lays no gradient left of the
    // first column, and old pixels would stay there.
    Invalidate(list_ && list_->HeaderStripMarks);
    return;
  }
  const CDataColumn* c = Col(position);
  if (!c) return;
  // Reaches to the right end because a changed width shifts all the columns after it.
  CRect r(c->x - scroll_, 0, width_, height_);
  InvalidateRect(&r, FALSE);
}

void CColumnHeader::RedrawColumn(int position) {
  const CDataColumn* c = Col(position);
  if (c && GetSafeHwnd()) InvalidateRect(&c->buttonRect, FALSE);
}

// Searches from the right for the first visible column that starts before x. The comparison is
// strict: with columns at 0 and 100, x 100 still belongs to the first and x 101 to the second.
// Answers -1 outside the header or without columns.
int CColumnHeader::HitColumn(int x, int y) const {
  if (y < 0 || y > height_ || x >= width_ + scroll_ - 1 || ColumnCount() == 0) return -1;
  for (int p = ColumnCount() - 1; p >= 0; --p) {
    if (Col(p)->visible && Col(p)->x < x) return p;
  }
  // Gives position 0 a little slack in front: if it starts at 22, x 20 to 22 still hits it.
  return x > Col(0)->x - 3 && x > 0 ? 0 : -1;
}

// The x of every column from the first one's, the button regions cut at the header's width.
void CColumnHeader::RenewRegions() {
  if (ColumnCount() == 0) return;
  const int last = LastVisible();
  int x = Col(0)->x;
  for (int p = 0; p < ColumnCount(); ++p) {
    CDataColumn& c = *Col(p);
    c.x = x;
    if (c.visible) x += c.width;
    c.buttonRect = CRect(c.x - scroll_, 0, p == last ? width_ : std::min(c.x + c.width - scroll_, width_), height_);
  }
}

// Capture lets the header notice the pointer leaving it. While following_ is set, the list also
// hands its own mouse moves to ForwardMouseMove.
void CColumnHeader::StartFollowing() {
  SetCapture();
  following_ = TRUE;
  SetTimer(kHeaderFollowTimer, kFollowMs);
}

// Releases the capture only if the header holds it, so another window's capture is left alone.
void CColumnHeader::StopFollowing() {
  if (GetCapture() == this) ReleaseCapture();
  following_ = FALSE;
  KillTimer(kHeaderFollowTimer);
}

// ---- painting

void CColumnHeader::PaintGradient(CDC& dc, int a, int b, int look) {
  // Row 0 is left to the outline. LineTo stops before its end point, so column b stays unpainted
  // and neighbouring areas do not overlap.
  if (b < a) return;
  for (int y = 1; y < height_; ++y) {
    dc.SelectObject(looks_[look][static_cast<size_t>(y)].get());
    dc.MoveTo(a, y);
    dc.LineTo(b, y);
  }
}

// Paints in layers: gradients first, then strip marks, outline, separators with arrows, and titles
// on top. The pen found in the dc is selected back at the end so that none of the header's pens
// stays selected.
void CColumnHeader::OnPaint() {
  CPaintDC dc(this);
  if (ColumnCount() == 0) return;
  CPen* oldPen = dc.SelectObject(looks_[kNormal][0].get());
  const CDataColumn& first = *Col(0);
  // One mark per 22 pixels in front of the first column: a first column at 22 gives one mark, at
  // 46 two, centred on 11 and 33.
  const int strips = first.x > 44 ? 2 : first.x > 20 ? 1 : 0;
  const BOOL marks = list_->HeaderStripMarks;
  if (!marks && first.x - scroll_ > 0) PaintGradient(dc, 0, first.x - scroll_, kNormal);
  const int last = LastVisible();
  for (int p = 0; p < ColumnCount(); ++p) {
    const CDataColumn& c = *Col(p);
    if (c.visible) PaintGradient(dc, c.x - scroll_, p == last ? width_ : c.x + c.width - scroll_, c.buttonState);
  }
  dc.SelectObject(looks_[kNormal][0].get());
  int left = 0;
  if (marks && strips > 0) {
    left = first.x - scroll_;
    for (int s = 0; s < strips; ++s) {
      const int c = 11 + 22 * s - scroll_;
      dc.MoveTo(c, height_ - 3);
      dc.LineTo(c, 0);
      // Builds the head of a down arrow from the bottom up: two rows 3 pixels wide, then two rows
      // 5 wide.
      for (int r = 5; r <= 8; ++r) {
        const int half = r <= 6 ? 1 : 2;
        dc.MoveTo(c - half, height_ - r);
        dc.LineTo(c + half + 1, height_ - r);
      }
    }
  }
  // The outline has a left, top and right side but no bottom. With strip marks it begins at the
  // first column instead of at 0.
  dc.MoveTo(left, height_);
  dc.LineTo(left, 0);
  dc.LineTo(width_ - 1, 0);
  dc.LineTo(width_ - 1, height_);
  PaintMarks(dc);
  PaintTitles(dc);
  dc.SelectObject(oldPen);
}

// Separators, sort arrows and the outline of a column being moved.
void CColumnHeader::PaintMarks(CDC& dc) {
  const int last = LastVisible();
  BOOL firstSeen = FALSE;
  for (int p = 0; p < ColumnCount(); ++p) {
    const CDataColumn& c = *Col(p);
    // A column this close to the left edge gets no separator, as the outline is already there. The
    // first one drawn is a single dark line, later ones a pair of light lines around the boundary.
    if (!c.visible || c.x <= 5) continue;
    if (!firstSeen) {
      dc.SelectObject(looks_[kNormal][0].get());
      dc.MoveTo(c.x - scroll_, 0);
      dc.LineTo(c.x - scroll_, height_);
    } else {
      dc.SelectObject(&separatorPen_);
      for (int dx : {-1, 1}) {
        dc.MoveTo(c.x - scroll_ + dx, 2);
        dc.LineTo(c.x - scroll_ + dx, height_ - 1);
      }
    }
    firstSeen = TRUE;
  }
  dc.SelectObject(&separatorPen_);
  for (int p = 0; p < ColumnCount(); ++p) {
    const CDataColumn& c = *Col(p);
    if (c.sortState == 0) continue;
    int centre = c.x + c.width / 2 - scroll_;
    // The last column is drawn to the header's end, so its arrow moves at least a third into that
    // space. With x 200, width 60 and header width 500, the centre becomes 300 instead of 230.
    if (p == last) centre = std::max(centre, c.x + (width_ - c.x) / 3 - scroll_);
    for (const ArrowRow& row : SortArrowRows(height_, centre, c.sortState == 1)) {
      dc.MoveTo(row.left, row.y);
      dc.LineTo(row.right, row.y);
    }
  }
  // Both ends are -1 unless a column is being moved, so this block is skipped then. The values
  // already have the scroll position taken off.
  if (bandLeft_ < bandRight_) {
    if (insertionPosition >= 0) {
      dc.SelectObject(&insertionPen_);
      dc.MoveTo(insertionX_, height_ - 1);
      dc.LineTo(insertionX_, 1);
    }
    dc.SelectObject(&bandPen_);
    for (int x : {bandLeft_, bandRight_}) {
      dc.MoveTo(x, 0);
      dc.LineTo(x, height_);
    }
    for (int y = 2; y < height_; y += 2) {
      dc.MoveTo(bandLeft_, y);
      dc.LineTo(bandRight_, y);
    }
  }
}

void CColumnHeader::PaintTitles(CDC& dc) {
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(RGB(0, 0, 0));
  for (int p = 0; p < ColumnCount(); ++p) {
    const CDataColumn& c = *Col(p);
    if (!c.visible || c.title.IsEmpty()) continue;
    // WDataListBox::NeededColumnWidth repeats this margin formula, so change both together. A
    // width of 150 and a title margin of 2 give 5 + 2 = 7.
    const int m = std::clamp(c.width / 30, 2, 12) + c.titleMargin;
    const int textWidth = dc.GetTextExtent(c.title).cx;
    int x = c.x + m;
    if (c.rightAligned) {
      // A title wider than its column starts at the column's left edge, so its beginning stays
      // readable.
      x = std::max(c.x, c.x + c.width - textWidth - m);
    } else if (c.centred) {
      x = c.x + c.titleMargin + (c.width - textWidth) / 2;
      if (x < 1) x = 0;
    }
    const int y = std::max((height_ - 20) / 2, 0) + 5;
    // Clip regions only shrink when intersected, so each title's clip must be undone before the
    // next column is drawn.
    const int saved = dc.SaveDC();
    dc.IntersectClipRect(&c.buttonRect);
    dc.TextOut(x - scroll_, y, c.title);
    dc.RestoreDC(saved);
  }
}

// ---- the mouse

BOOL CColumnHeader::Resizing(int x, int y) {
  CDataColumn* c = Col(resizingColumn);
  if (!c) return FALSE;
  // Leaving the header above or below ends the drag and keeps the width reached so far.
  if (y < 0 || y > height_) {
    if (widthChanged_) Post(kHeaderColumnWidth, static_cast<WPARAM>(resizingColumn), -1);
    widthChanged_ = FALSE;
    resizingColumn = -1;
    StopFollowing();
    return TRUE;
  }
  const int minimum = list_->MinColumnWidth;
  // grabOffset_ is the x at the press minus the width then. Grabbed at 250 with width 100 the
  // offset is 150, so the pointer at 270 gives 120.
  int width = x - grabOffset_;
  if (width < minimum && c->width > minimum) width = minimum;
  // A column already narrower than the minimum may grow step by step but not shrink further; any
  // other stops at the minimum.
  if (width != c->width && (width > c->width || width >= minimum)) {
    c->width = width;
    // Unscrolled, the list follows each step of the drag. Scrolled, it is told once at the end,
    // and widthChanged_ remembers that this message is still due.
    if (scroll_ < 1) {
      Post(kHeaderColumnWidth, static_cast<WPARAM>(resizingColumn), -1);
    } else {
      widthChanged_ = TRUE;
    }
    RenewRegions();
    Redraw(resizingColumn);
  }
  return TRUE;
}

// Looks for the column boundary inside the dragged outline that lies nearest its centre. Needs the
// band still in list coordinates and at least one visible column. The two boundaries of the moved
// column itself are left out, since a drop there changes nothing.
void CColumnHeader::FindInsertion() {
  const int count = ColumnCount();
  const CDataColumn* last = Col(LastVisible());
  int best = -1, bestDistance = INT_MAX, bestX = -1;
  for (int j = 0; j <= count; ++j) {
    if (j < count && !Col(j)->visible) continue;
    if (j == movingColumn || j == movingColumn + 1) continue;
    const int x = j < count ? Col(j)->x : std::max(last->x + last->width, width_ + scroll_ - 2);
    if (x < bandLeft_ || x > bandRight_) continue;
    // Twice the distance to the centre, which avoids halves: for a band of 100 to 200 a boundary
    // at 160 gives 20 and beats one at 130 with 40.
    const int distance = std::abs(2 * x - bandLeft_ - bandRight_);
    // Boundaries come in rising x, so once the distance grows no later one can be nearer.
    if (distance > bestDistance) break;
    best = j;
    bestDistance = distance;
    bestX = x;
  }
  insertionPosition = best;
  insertionX_ = best >= 0 ? bestX - scroll_ : -1;
}

BOOL CColumnHeader::Moving(int x, int p) {
  // The pointer has left the header: the move is dropped and the columns stay as they were.
  if (p < 0) {
    EndMove();
    return TRUE;
  }
  const CDataColumn& c = *Col(movingColumn);
  // Keeps the pointer at the spot of the title where it was pressed.
  bandLeft_ = x + c.x - pressX_;
  bandRight_ = bandLeft_ + c.width;
  if (movingColumn == LastVisible()) bandRight_ = std::max(bandRight_, bandLeft_ + width_ + scroll_ - c.x);
  // Must run before the scroll position is taken off, because it compares the band with the
  // columns' x.
  FindInsertion();
  bandLeft_ -= scroll_;
  bandRight_ -= scroll_;
  Redraw(0);
  return TRUE;
}

// Clears insertionPosition too, so a caller that wants to carry out the drop has to read it first.
void CColumnHeader::EndMove() {
  movingColumn = -1;
  bandLeft_ = bandRight_ = insertionX_ = -1;
  insertionPosition = -1;
  StopFollowing();
  if (CDataColumn* hot = Col(hotColumn)) hot->buttonState = kNormal;
  Redraw(0);
}

// SendMessage returns after the move is handled, so the flag covers exactly this one move.
void CColumnHeader::ForwardMouseMove(UINT flags, CPoint point) {
  forwarded_ = TRUE;
  SendMessage(WM_MOUSEMOVE, flags, MAKELPARAM(point.x, point.y));
  forwarded_ = FALSE;
}

void CColumnHeader::OnMouseMove(UINT flags, CPoint point) {
  const int x = point.x + scroll_;
  lastX_ = x;
  BOOL handled = resizingColumn >= 0 && Resizing(x, point.y);
  const int p = HitColumn(x, point.y);
  // Clearing pressedColumn below turns the press into a move, so the later release no longer
  // counts as a click.
  if (!handled && pressedColumn >= 0 && std::abs(x - pressX_) > kMoveThreshold) {
    movingColumn = pressedColumn;
    Col(movingColumn)->buttonState = p == movingColumn ? kHover : kNormal;
    RedrawColumn(movingColumn);
    pressedColumn = -1;
  }
  if (!handled && movingColumn >= 0) handled = Moving(x, p);
  // Hover stays frozen while a title is held down. The old column is released before the new one
  // is followed, and p = -1 leaves nothing followed.
  if (!handled && p != hotColumn && pressedColumn < 0) {
    if (CDataColumn* old = Col(hotColumn)) {
      old->buttonState = kNormal;
      RedrawColumn(hotColumn);
      StopFollowing();
    }
    hotColumn = -1;
    if (CDataColumn* now = Col(p)) {
      now->buttonState = kHover;
      RedrawColumn(p);
      hotColumn = p;
      StartFollowing();
    }
  }
  if (!handled) {
    edgeColumn = -1;
    if (const CDataColumn* c = Col(p)) {
      if (x < c->x + kEdgeZone && c->previousVisible >= 0) {
        // previousVisible skips hidden columns, so the edge belongs to the neighbour seen on the
        // left.
        edgeColumn = c->previousVisible;
      } else if (x > c->x + c->width - kEdgeZone && p != LastVisible()) {
        edgeColumn = p;
      }
    }
    if (edgeColumn >= 0) {
      cursor_ = IDC_SIZEWE;
      ::SetCursor(LoadStandardCursor(IDC_SIZEWE));
    } else if (cursor_ != IDC_ARROW) {
      cursor_ = IDC_ARROW;
      ::SetCursor(LoadStandardCursor(IDC_ARROW));
    }
  }
  if (!forwarded_) {
    CRect client(0, 0, width_, height_);
    const BOOL inside = client.PtInRect(point);
    if (inside != (GetCapture() == this) && !following_ && resizingColumn < 0 && movingColumn < 0) {
      if (IsValidWindow(GetParent())) GetParent()->SendMessage(WM_USER, 0, inside ? textId : 0);
    }
    mouseInside = inside;
    CBubbleHelp::OnMouseMove(flags, point);
  }
}

void CColumnHeader::OnLButtonDown(UINT, CPoint point) {
  HideBubbleHelp();
  const int x = point.x + scroll_;
  const int p = HitColumn(x, point.y);
  if (p < 0) return;
  // edgeColumn was set by the last mouse move and wins over pressing the title.
  if (edgeColumn >= 0) {
    resizingColumn = edgeColumn;
    grabOffset_ = x - Col(edgeColumn)->width;
    RedrawColumn(edgeColumn);
    RedrawColumn(Col(edgeColumn)->nextVisible);
    SetCapture();
    return;
  }
  pressedColumn = p;
  Col(p)->buttonState = kPressed;
  pressX_ = x;
  RedrawColumn(p);
  SetCapture();
  Send(kHeaderTitlePressed, static_cast<WPARAM>(p), 0);
}

void CColumnHeader::OnLButtonUp(UINT, CPoint point) {
  const int x = point.x + scroll_;
  const int p = HitColumn(x, point.y);
  if (movingColumn >= 0) {
    if (insertionPosition >= 0) {
      Col(movingColumn)->buttonState = kNormal;
      // The insertion position still counts the moved column, but the list removes it before
      // inserting. Moving column 1 in front of 4 therefore sends 3.
      const int target = insertionPosition - (movingColumn < insertionPosition ? 1 : 0);
      if (target != movingColumn) Post(kHeaderColumnMoved, static_cast<WPARAM>(movingColumn), target);
    }
    EndMove();
  } else if (resizingColumn >= 0) {
    if (p < 0) StopFollowing();
    cursor_ = IDC_ARROW;
    ::SetCursor(LoadStandardCursor(IDC_ARROW));
    // Delivers the width held back while the list was scrolled.
    if (widthChanged_) Post(kHeaderColumnWidth, static_cast<WPARAM>(resizingColumn), -1);
    widthChanged_ = FALSE;
    resizingColumn = -1;
    Redraw(0);
  } else if (pressedColumn >= 0) {
    const int pressed = pressedColumn;
    // Cleared before the list is told, because Send runs the sort and the owner's handler at once.
    // The column is looked up again afterwards for the same reason.
    pressedColumn = -1;
    if (p == pressed) Send(kHeaderTitleClicked, static_cast<WPARAM>(pressed), 0);
    if (CDataColumn* c = Col(pressed)) c->buttonState = kNormal;
    RedrawColumn(pressed);
    if (CDataColumn* c = Col(p)) {
      c->buttonState = kHover;
      hotColumn = p;
      RedrawColumn(p);
    }
  }
  // Ends the capture taken by the press, unless hovering still needs it.
  if (!following_ && GetCapture() == this) ReleaseCapture();
}

// ---- the context menu

BOOL CColumnHeader::BuildMenu(CMenu& menu) const {
  if (!menu.LoadMenu(kHeaderMenuId)) return FALSE;
  CMenu* popup = menu.GetSubMenu(0);
  if (!popup) return FALSE;
  if (list_->NoWidthCommand) popup->DeleteMenu(kAdjustWidthsCommand, MF_BYCOMMAND);
  BOOL anyHidden = FALSE;
  // Thirty items at most, matching the command range in the message map.
  for (int p = 0; p < ColumnCount() && p < 30; ++p) {
    const CDataColumn& c = *Col(p);
    popup->AppendMenu(MF_STRING | (c.visible ? MF_CHECKED : MF_UNCHECKED), kFirstColumnCommand + static_cast<UINT>(p), c.title);
    anyHidden = anyHidden || !c.visible;
  }
  if (!anyHidden) popup->EnableMenuItem(kShowAllColumnsCommand, MF_BYCOMMAND | MF_GRAYED);
  return TRUE;
}

void CColumnHeader::OnRButtonUp(UINT, CPoint) {
  if (CDataColumn* hot = Col(hotColumn)) {
    hot->buttonState = kNormal;
    RedrawColumn(hotColumn);
  }
  // The hover capture has to go before the popup menu takes over the mouse.
  StopFollowing();
  CMenu menu;
  if (!BuildMenu(menu)) return;
  CPoint at;
  ::GetCursorPos(&at);
  menu.GetSubMenu(0)->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, at.x, at.y, this);
}

void CColumnHeader::OnToggleColumn(UINT command) {
  // Reverses BuildMenu's numbering: the command's distance from the first id is the column's
  // position.
  const int position = static_cast<int>(command - kFirstColumnCommand);
  if (const CDataColumn* c = Col(position)) Send(kHeaderShowColumn, static_cast<WPARAM>(position), c->visible ? 0 : 1);
}

void CColumnHeader::OnShowAll() {
  for (int p = 0; p < ColumnCount(); ++p) {
    if (!Col(p)->visible) Send(kHeaderShowColumn, static_cast<WPARAM>(p), 1);
  }
}

void CColumnHeader::OnAdjustWidths() { Send(kHeaderAutoSize, 0, 0); }

void CColumnHeader::OnTimer(UINT_PTR id) {
  if (id == kHeaderFollowTimer) {
    if (GetCapture() == this) StopFollowing();
    // Windows timers repeat, so this one is stopped by hand after firing once.
    KillTimer(kHeaderFollowTimer);
    return;
  }
  if (!TakeBubbleTimer(this, id)) Default();
}
