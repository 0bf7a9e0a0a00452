#pragma once
// The browser frame's own controls: the filter row (the one-day, primary and external boxes and
// the two date fields), the buttons, the help line and the menu bar; how they are made, placed
// and shown as the frame's size allows, and enabled. The lists are BrowserListControls.
#include "base/day_numbers.h"
#include "browser_ui/browser_ids.h"
#include "browser_ui/browser_options.h"
#include "platform/ui/controls.h"
#include "toolkit/button_catalogue.h"
#include "toolkit/check_buttons.h"
#include "toolkit/date_time_edit.h"
#include "toolkit/hot_spots.h"
#include "toolkit/menu_bar.h"

struct BrowserFrameControls : BrowserMenuView {
  CMyMenuBar menu;
  FrameHelpButton help;
  ScannenButton scan;
  FrameWiederherstellenButton recover;
  FrameCloseButton close;
  CImageSetButton configuration, up, find;
  CCheckButton oneDay, primary, external;
  CDateEdit from, until;
  CStatic helpLine;
  CHotSpotList hotSpots;
  // What the frame's size leaves room for.
  bool buttonsShown = true, filterRowShown = true, menuBarShown = true;

  // The boxes and date fields of the filter row, showing the days `from` to `to`.
  void CreateFilterRow(CWnd* parent, DayNumber from, DayNumber to);
  // The buttons, the help line above the frame's bottom (`client`, `fontExtra` pixels of a larger
  // font) and the menu bar on `topBand`.
  void CreateButtons(CWnd* parent, const CRect& client, int fontExtra, COLORREF topBand);
  CImageButton& Button(UINT id);
  // The bottom row follows the client area's size.
  void LayoutButtons(int width, int height);
  void ShowButtons(bool on);
  // The filter row; the start date stays hidden in one-day mode.
  void ShowFilterRow(bool on, bool oneDayOnly);
  void Enable(bool on);
  // The menu bar's entries.
  void SetItemDisabled(UINT id, bool disabled) override { menu.SetItemDisabled(id, disabled ? 1 : 0); }
  void SetReplacementText(UINT id, const MyCString& text) override { menu.SetReplacementText(id, text); }
};
