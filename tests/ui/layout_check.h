#pragma once
// The layout check of windows under test: lays a shown window out as it stands (its fonts, its
// controls' places and texts) and names every fault a person would see:
//   - two visible sibling controls that overlap (a group frame or a background picture around a
//     control, or a title across a frame's top edge, is none; the dialog base's decoration
//     pictures 5001 count as background);
//   - a control that reaches past the edge of its window;
//   - a label, button, check box, radio button, group title or read-only text field whose text
//     does not fit its control, and a picture button whose picture is larger than the button;
//   - a text the window paints (headings, column titles, list rows) that is cut by its window,
//     its clipping or a control lying over it.
// Each fault names the window and the control ids, e.g.
//   "3844: controls 1011 \"\" and 1012 \"\" overlap at 35,262 46x21".
#include <QRect>
#include <string>
#include <vector>

class QWidget;

namespace ui_test {

// An overlap that is meant: the two control ids of a window (either order) and why.
struct IntendedOverlap {
  int first;
  int second;
  const char* why;
};

// The faults of `window` (shown or not: it is laid out as if shown) and of the windows inside
// it, each starting with `name`. Painted texts are those of one paint of every window inside.
std::vector<std::string> LayoutFaults(QWidget* window, const std::string& name,
                                      const std::vector<IntendedOverlap>& intended = {});

// The faults one per line, for a test's failure message.
std::string JoinFaults(const std::vector<std::string>& faults);

}  // namespace ui_test
