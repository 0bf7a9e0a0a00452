#pragma once
// Filling the platform's list boxes from string lists, and keeping a window rectangle on the
// screen.
#include "platform/afx/cstringlist.h"
#include "platform/ui/list_box.h"

// Sorts `list` without case, drops strings equal (no case) to their predecessor from it, and
// shows what is left in `box` (emptied first).
void FillListBoxFromStringList(CStringList& list, CListBox& box);
// Adds every string of `list` (nothing when null) to `box` and sets the horizontal extent to
// the widest measured part: the text after the `column`-th tab (the whole string when column
// < 1 or it has fewer tabs), plus 1.5 times tab stop column-1 (10 without a column) plus 5.
void FillListBoxWithExtent(CListBox& box, const CStringList* list, const int* tabStops, int column);
// Selects item `index` of a multiple-selection box and deselects every other.
void SelectOnlyListBoxItem(CListBox& box, int index);

// Keeps `rect` on `screen`: moved left by an overshoot at the right edge (its left edge not
// below 0, its right edge then at most the screen's), and up when its bottom passes 20 pixels
// above the screen bottom (its top not above 0, its bottom then at most 10 above the bottom).
void FitRectToScreen(CRect& rect, const CRect& screen);
// The same on the desktop's rectangle.
void FitRectToScreen(CRect& rect);
