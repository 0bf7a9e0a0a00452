#pragma once
// What the browser frame paints itself between its children: the background bands, the path
// box, the white panes with their separators and the focus frame, the column headings with
// their sort arrows, the lines above the help line and the filter row's labels.
#include <array>

#include "base/mycstring.h"
#include "browser_ui/browser_headings.h"
#include "browser_ui/browser_panes.h"
#include "platform/ui/gdi.h"

// The band of the menu bar at the top, also behind the buttons made on it.
constexpr COLORREF kBrowserTopBand = 0xFFE7DE;

// The frame's state as painted.
struct BrowserFrameLook {
  CRect client, pathBox;
  int fontExtra = 0;  // pixels of a larger font
  const MyCString* path = nullptr;  // the path box's text when no list control shows it
  int focusPane = 0;
  bool menuBarShown = true;
  bool oneDayOnly = false;
};

class BrowserFramePainter {
 public:
  BrowserFramePainter(const BrowserPanes& panes, BrowserHeadings& headings);

  // `font`: the frame's font (null: the default).
  void Paint(CDC& dc, CFont* font, const BrowserFrameLook& look);
  // The strips the focus frame can cover, repainted when the focus moves to another pane.
  static std::array<CRect, 6> PaneFrameStrips(const CRect& client, const BrowserPanes& panes);

 private:
  void PaintBackground(CDC& dc, const BrowserFrameLook& look);
  void PaintPanes(CDC& dc, const BrowserFrameLook& look);
  void PaintHeadings(CDC& dc, const BrowserFrameLook& look);
  void PaintLabels(CDC& dc, const BrowserFrameLook& look);

  const BrowserPanes& panes_;
  BrowserHeadings& headings_;
  CPen framePen_, shadowPen_, headingLinePen_, arrowPen_, blueLinePen_, lightLinePen_;
};
