/*
 * Turns mouse moves and clicks into new pane sizes, sort orders and redraw requests.
 * DragSeparators marks the edge under the mouse, and StartDrag relies on that mark, so a move has
 * to come before the press. PressHeading and ReleaseHeading form a click that ends in
 * SortByColumn. The sizes live in the shared BrowserPanes, from which Layout derives the
 * rectangles used for painting and hit testing.
 */
#include "browser_ui/browser_headings.h"

#include <algorithm>

BrowserHeadings::BrowserHeadings(BrowserPanes& panes, BrowserHeadingsView& view) : panes_(panes), view_(view) {
  // Only the arrows' state is set here; the view is not asked to sort.
  ascending_[1] = true;
  descending_[5] = true;
}

void BrowserHeadings::Layout() {
  const int c = top_;
  const int t = panes_.SepRight - panes_.SizeWidth - panes_.TimeWidth - 4, s = panes_.SepRight - panes_.SizeWidth - 4;
  // The type column takes 45 pixels before the time column, but the name column keeps at least 45
  // of its own. With SepRight 600, size 80 and time 100, t is 416 and the name ends at 371.
  const int nameRight = std::max(t - 45, panes_.SepLeft + 50);
  rects_ = {CRect(15, c, panes_.SepLeft - 4, 110),       CRect(panes_.SepLeft + 5, c, nameRight, 110),
            CRect(nameRight + 1, c, t, 110),             CRect(t + 2, c, s, 110),
            CRect(s + 2, c, panes_.SepRight - 2, 110), CRect(panes_.SepRight + 2, c, right_ + 1, 110)};
}

void BrowserHeadings::SortByColumn(int column) {
  const size_t c = static_cast<size_t>(column);
  if (column < 5)
    for (size_t i = 0; i < 5; ++i)
      if (i != c) ascending_[i] = descending_[i] = false;
  // A column that was not sorted starts ascending: clicking time after name clears name and sorts
  // time ascending, and a second click turns it to descending.
  const bool wasAscending = ascending_[c];
  ascending_[c] = !wasAscending;
  descending_[c] = wasAscending;
  // PressHeading put the light out, and the mouse is still over the heading when the click ends.
  hover_[c] = true;
  if (column == 5)
    view_.SortVersions(ascending_[5]);
  else
    view_.SortFiles(column, ascending_[c]);
  view_.InvalidateFrame(false);
}

void BrowserHeadings::Dragged(int next) {
  // Keeps the limited position, not the mouse's, so the next step is measured from where the
  // separator really stopped.
  lastDragX_ = next;
  Layout();
  view_.LayoutLists();
  view_.InvalidateFrame(true);
}

void BrowserHeadings::DragSeparators(CPoint point) {
  const int x = point.x, y = point.y;
  if (drag_[0] && x != lastDragX_) {
    const int next = std::min(std::max(x, 34), panes_.SepRight - 55);
    panes_.SepLeft += next - lastDragX_;
    panes_.BalanceFileColumns();
    Dragged(next);
  }
  separatorHover_[0] = (panes_.SepLeft - 5 < x && x < panes_.SepLeft + 5 && 96 < y && y < bottom_ - 57) || drag_[0];
  const int t = panes_.SepRight - panes_.SizeWidth - panes_.TimeWidth - 4;
  if (drag_[1] && x != lastDragX_) {
    const int next = std::min(std::max(x, panes_.SepLeft + 40), panes_.SepRight - panes_.SizeWidth - 15);
    // The column's right edge stays, so moving its left edge from 416 to 400 widens it by 16.
    panes_.TimeWidth += lastDragX_ - next;
    // No heading may stay pressed, or the release would sort.
    pressed_.fill(false);
    Dragged(next);
  }
  separatorHover_[1] = (t - 5 < x && x < t + 5 && 96 < y && y <= 111) || drag_[1];
  const int s = panes_.SepRight - panes_.SizeWidth - 4;
  if (drag_[2] && x != lastDragX_) {
    const int next = std::min(std::max(x, panes_.SepRight - panes_.TimeWidth - panes_.SizeWidth + 15), panes_.SepRight - 30);
    // What one column gains the other loses, so the time column's left edge does not move.
    panes_.SizeWidth += lastDragX_ - next;
    panes_.TimeWidth += next - lastDragX_;
    pressed_.fill(false);
    Dragged(next);
  }
  separatorHover_[2] = (s - 5 < x && x < s + 5 && 96 < y && y <= 111) || drag_[2];
  view_.SetSizingCursor(separatorHover_[0] || separatorHover_[1] || separatorHover_[2]);
}

void BrowserHeadings::HoverHeadings(CPoint point) {
  for (size_t i = 1; i < kCount; ++i) {
    const bool inside = rects_[i].PtInRect(point);
    const bool hover = inside && !pressed_[i];
    if (hover != hover_[i]) {
      hover_[i] = hover;
      view_.InvalidateHeading(rects_[i]);
    }
    // A press is given up once the mouse leaves the heading; coming back does not renew it.
    if (!inside && pressed_[i]) {
      pressed_[i] = false;
      view_.ReleaseMouse();
    }
    if (hover) view_.ShowElementHelp(2320 + static_cast<int>(i));
  }
}

bool BrowserHeadings::StartDrag(int x) {
  for (size_t i = 0; i < drag_.size(); ++i)
    if (separatorHover_[i]) {
      drag_[i] = true;
      lastDragX_ = x;
      view_.CaptureMouse();
      return true;
    }
  return false;
}

void BrowserHeadings::PressHeading(CPoint point) {
  for (size_t i = 1; i < kCount; ++i)
    if (rects_[i].PtInRect(point)) {
      pressed_[i] = true;
      hover_[i] = false;
      view_.InvalidateHeading(rects_[i]);
      view_.CaptureMouse();
    }
}

void BrowserHeadings::EndDrag() {
  // Without a drag the capture is left alone, as it may belong to a pressed heading.
  if (!Dragging()) return;
  drag_.fill(false);
  view_.ReleaseMouse();
  view_.InvalidateFrame(true);
}

void BrowserHeadings::ReleaseHeading(CPoint point) {
  for (size_t i = 1; i < kCount; ++i) {
    if (!pressed_[i]) continue;
    pressed_[i] = false;
    view_.ReleaseMouse();
    if (rects_[i].PtInRect(point)) SortByColumn(static_cast<int>(i));
  }
}
