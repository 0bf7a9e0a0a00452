/*
 * Creates, places, shows and enables the controls around the browser's lists: the filter row, the
 * image buttons, the help line and the menu. CreateFilterRow and CreateButtons must run before the
 * other methods, which act on existing windows. LayoutButtons then places the bottom buttons for a
 * given client size, and has to be called again when that size changes.
 */
#include "browser_ui/browser_frame_controls.h"

#include <algorithm>

#include "base/text_width.h"

void BrowserFrameControls::CreateFilterRow(CWnd* parent, DayNumber fromDay, DayNumber toDay) {
  // Style and check state are set before Create, so the box starts out with them.
  const auto box = [parent](CCheckButton& b, UINT id, int x, bool on) {
    b.style = 2;
    b.checked = on;
    b.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(ScaleSize(x) + 14, 26, ScaleSize(x) + 34, 46), parent, id);
    b.SetHelp(parent, static_cast<int>(id));
    b.LoadBitmaps(FALSE);
  };
  box(oneDay, kIdOneDay, 246, false);
  box(primary, kIdPrimary, 342, true);
  box(external, kIdExternal, 409, true);
  const auto date = [parent](CDateEdit& f, UINT id, int left, DayNumber day) {
    f.Create(nullptr, "", WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(left, 27, left + 60, 45), parent, id);
    f.value = DateFromDay(day);
    f.SetHelp(parent, static_cast<int>(id));
    f.Init(parent, TRUE);
  };
  date(from, kIdFrom, ScaleSize(60) + 14, fromDay);
  // ScaleSize(1000) serves as a factor in thousandths. If it gives 1250, 167 becomes 208 after
  // truncation and the field starts at 221.
  date(until, kIdUntil, static_cast<int>(167 * ScaleSize(1000) / 1000) + 13, toDay);
  hotSpots.ownerWindow = parent;
  hotSpots.AddArea(&oneDay, 0, 70, 0, 0);
  hotSpots.AddArea(&primary, 0, 35, 0, 0);
  hotSpots.AddArea(&external, 0, 80, 0, 0);
}

void BrowserFrameControls::CreateButtons(CWnd* parent, const CRect& client, int fontExtra, COLORREF topBand) {
  const auto button = [parent](CImageButton& b, UINT id, int helpId) {
    // Buttons start with an empty rectangle. Only up and find get their place in this method; the
    // other five stay without size until LayoutButtons runs.
    b.Create(nullptr, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, CRect(0, 0, 0, 0), parent, id);
    b.SetHelp(parent, helpId);
  };
  button(configuration, kIdConfiguration, 2752);
  configuration.SetBitmaps(1256, 3, -1);
  button(up, kIdUp, kIdUp);
  up.SetBitmaps(3977, 3, -1);
  button(find, kIdFind, kIdFind);
  find.SetBitmaps(3980, 3, -1);
  button(help, kIdHelp, 58);
  help.SetText();
  button(scan, kIdScan, kIdScan);
  scan.SetText();
  button(recover, kIdRecover, kIdRecover);
  recover.SetText();
  button(close, kIdClose, kIdClose);
  close.SetText();
  up.MoveWindow(13, 55, 27, 25);
  find.MoveWindow(43, 55, 27, 25);
  // The lower bound of 15 keeps the right edge from passing the left: a client 20 wide gives an
  // empty line instead of a negative width.
  helpLine.Create(nullptr, "", WS_CHILD | WS_VISIBLE,
                  CRect(15, client.bottom - fontExtra - 16, std::max(15, static_cast<int>(client.right) - 15),
                        client.bottom - fontExtra),
                  parent, kIdHelpLine);
  MenuBarLook look;
  look.background = topBand;
  menu.Create(3871, 12, 0, parent, look);
}

// An id not listed yields the find button, so a new button needs its own case here.
CImageButton& BrowserFrameControls::Button(UINT id) {
  switch (id) {
    case kIdHelp: return help;
    case kIdScan: return scan;
    case kIdRecover: return recover;
    case kIdClose: return close;
    case kIdConfiguration: return configuration;
    case kIdUp: return up;
    default: return find;
  }
}

// b is the left margin and c the gap between the four 81-wide buttons. At w = 500, b is 70 and c
// is 32, so they start at 70, 183, 296 and 409 and end 10 short of the edge. From w = 614 on, both
// are at their maximum and the row no longer spreads.
void BrowserFrameControls::LayoutButtons(int w, int h) {
  const int b = std::clamp(w - 383, 50, 70);
  const int c = std::clamp((w - 404) / 3, 3, 70);
  help.MoveWindow(b, h - 48, 81, 21);
  scan.MoveWindow(b + c + 81, h - 48, 81, 21);
  recover.MoveWindow(b + 2 * c + 162, h - 48, 81, 21);
  close.MoveWindow(b + 3 * c + 243, h - 48, 81, 21);
  configuration.MoveWindow(12, h - 52, 28, 28);
}

// Configuration, up and find are left as they are.
void BrowserFrameControls::ShowButtons(bool on) {
  for (CImageButton* b : {static_cast<CImageButton*>(&help), static_cast<CImageButton*>(&recover),
                          static_cast<CImageButton*>(&close), static_cast<CImageButton*>(&scan)})
    b->ShowWindow(on ? SW_SHOW : SW_HIDE);
}

void BrowserFrameControls::ShowFilterRow(bool on, bool oneDayOnly) {
  // In one-day mode, showing the row leaves the start date untouched; hiding the row hides it in
  // either mode.
  if (!oneDayOnly || !on) from.ShowWindow(on ? SW_SHOW : SW_HIDE);
  until.ShowWindow(on ? SW_SHOW : SW_HIDE);
  for (CCheckButton* b : {&oneDay, &primary, &external}) b->ShowWindow(on ? SW_SHOW : SW_HIDE);
}

void BrowserFrameControls::Enable(bool on) {
  // Covers all seven image buttons through Button, so a new one must be added to this list too.
  for (UINT id : {kIdConfiguration, kIdUp, kIdFind, kIdHelp, kIdClose, kIdRecover, kIdScan}) Button(id).EnableWindow(on);
  for (CCheckButton* b : {&oneDay, &primary, &external}) b->EnableWindow(on);
  from.EnableWindow(on);
  until.EnableWindow(on);
  menu.SetEnabled(on);
}
