/*
 * Fills list boxes from string lists, sets selections in them and fits rectangles to the screen.
 * Widths for horizontal scrolling come from the text-width table rather than from the box, so they
 * are as good as the scale factor set there.
 */
#include "base_ui/list_box_fill.h"

#include <algorithm>

#include "base/string_lists.h"
#include "base/text_width.h"
#include "platform/ui/wnd.h"

void FillListBoxFromStringList(CStringList& list, CListBox& box) {
  box.ResetContent();
  if (list.GetCount() >= 2) SortStringListNoCase(list, TRUE);
  for (POSITION pos = list.GetHeadPosition(); pos;) box.AddString(list.GetNext(pos));
}

namespace {

// The text after the `column`-th tab; the whole text when column < 1 or it has fewer tabs.
MyCString MeasuredPart(const MyCString& text, int column) {
  if (column < 1) return text;
  // Starting at -1 makes the first search begin at index 0. For "a<tab>bc<tab>d" and column 2,
  // `at` becomes 1, then 4, and the result is "d".
  int at = -1;
  for (int i = 0; i < column; ++i) {
    at = text.Find('\t', at + 1);
    if (at < 0) return text;
  }
  return text.Mid(at + 1);
}

}  // namespace

// The box is not emptied first, and the extent covers just the strings added by this call.
void FillListBoxWithExtent(CListBox& box, const CStringList* list, const int* tabStops, int column) {
  if (!list) return;
  int widest = 0;
  for (POSITION pos = list->GetHeadPosition(); pos;) {
    const MyCString text = list->GetNext(pos);
    box.AddString(text);
    widest = std::max(widest, GetTextWidth(MeasuredPart(text, column)));
  }
  // `tabStops` needs at least `column` entries. A stop of 40 gives a margin of 60, so a widest
  // part of 100 sets an extent of 165.
  const int margin = column >= 1 && tabStops ? static_cast<int>(tabStops[column - 1] * 1.5) : 10;
  box.SetHorizontalExtent(widest + margin + 5);
}

void SelectOnlyListBoxItem(CListBox& box, int index) {
  for (int i = box.GetCount() - 1; i >= 0; --i) box.SetSel(i, i == index);
}

void FitRectToScreen(CRect& rect, const CRect& screen) {
  if (rect.right > screen.right) {
    // With left 30, right 1100 and a screen edge of 1000, the shift is 30 rather than 100; the
    // right edge lands on 1070 and is then cut to 1000.
    const int shift = std::min(rect.right - screen.right, std::max(rect.left, 0));
    rect.OffsetRect(-shift, 0);
    rect.right = std::min(rect.right, screen.right);
  }
  const int overshoot = rect.bottom - (screen.bottom - 20);
  if (overshoot > 0) {
    const int shift = std::min(overshoot, std::max(rect.top, 0));
    rect.OffsetRect(0, -shift);
    rect.bottom = std::min(rect.bottom, screen.bottom - 10);
  }
}

void FitRectToScreen(CRect& rect) { FitRectToScreen(rect, GetDesktopRect()); }
