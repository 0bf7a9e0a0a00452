#pragma once
// The column headings above the browser's lists and the separators between the lists, without
// windows: where each heading sits, which one the mouse is over or holds pressed, which column
// sorts which way (the arrows painted beside the titles), and the drag of the left separator or
// of the file list's time and size column edges. It speaks to the window through
// BrowserHeadingsView.
#include <array>
#include <cstddef>

#include "browser_ui/browser_panes.h"
#include "platform/ui/geometry.h"

// What the headings ask of the window.
class BrowserHeadingsView {
 public:
  virtual ~BrowserHeadingsView() = default;
  // Redraws one heading, without erasing.
  virtual void InvalidateHeading(const CRect& heading) = 0;
  // Redraws the whole frame (`erase`: its background too).
  virtual void InvalidateFrame(bool erase) = 0;
  // The mouse stays the frame's until released.
  virtual void CaptureMouse() = 0;
  virtual void ReleaseMouse() = 0;
  // Over a separator the cursor shows the sizing arrows.
  virtual void SetSizingCursor(bool sizing) = 0;
  // The separators or the file list's columns moved: the lists follow.
  virtual void LayoutLists() = 0;
  virtual void ShowElementHelp(int id) = 0;
  // The lists shown again in the new order: `column` 1 to 4 sorts the file list (name, type,
  // time, size); 0 keeps its order.
  virtual void SortFiles(int column, bool ascending) = 0;
  // The version list oldest first (`ascending`) or newest first.
  virtual void SortVersions(bool ascending) = 0;
};

class BrowserHeadings {
 public:
  // The tree, the file list's name, type, time and size, the version list.
  static constexpr int kCount = 6;

  // The file list sorts by name, the version list newest first.
  BrowserHeadings(BrowserPanes& panes, BrowserHeadingsView& view);

  // A larger font moves the headings' top up by `extra` pixels.
  void SetFontExtra(int extra) { top_ = 96 - extra; }
  int Top() const { return top_; }
  // The client area's right and bottom edges.
  void Resize(int right, int bottom) {
    right_ = right;
    bottom_ = bottom;
  }
  // Places the headings after the separators.
  void Layout();
  const CRect& Rect(int i) const { return rects_[static_cast<size_t>(i)]; }
  bool Hover(int i) const { return hover_[static_cast<size_t>(i)]; }
  bool SortAscending(int c) const { return ascending_[static_cast<size_t>(c)]; }
  bool SortDescending(int c) const { return descending_[static_cast<size_t>(c)]; }

  // A click on heading `column` (or its menu entry): the file list's columns sort one at a
  // time, each click turning the order round; the version list keeps its own.
  void SortByColumn(int column);

  // The mouse moved: a dragged separator follows it, the cursor shows where one can be grabbed.
  void DragSeparators(CPoint point);
  // The mouse moved: the heading under it lights up and names itself in the help line; one left
  // while pressed is let go.
  void HoverHeadings(CPoint point);
  // The button went down: TRUE when a separator is grabbed (nothing else takes the click).
  bool StartDrag(int x);
  // The button went down elsewhere: the heading under it is pressed.
  void PressHeading(CPoint point);
  // The button came up: a drag ends; a pressed heading released over itself sorts.
  void EndDrag();
  void ReleaseHeading(CPoint point);

 private:
  bool Dragging() const { return drag_[0] || drag_[1] || drag_[2]; }
  // A separator moved to `next`: the headings and lists follow.
  void Dragged(int next);

  BrowserPanes& panes_;
  BrowserHeadingsView& view_;
  int top_ = 96, right_ = 0, bottom_ = 0;
  std::array<CRect, kCount> rects_{};
  std::array<bool, kCount> hover_{}, pressed_{};
  std::array<bool, kCount> ascending_{}, descending_{};
  // The left separator, the file list's time column's and its size column's left edges.
  std::array<bool, 3> separatorHover_{}, drag_{};
  int lastDragX_ = 0;
};
