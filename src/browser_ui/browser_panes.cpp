/*
 * Keeps the two separators and the file list's columns within bounds as the window changes. Start
 * sets the positions that Resize later shifts by the change of the right edge, so it has to run
 * first. BalanceFileColumns then spreads the change of the list's width over its columns.
 */
#include "browser_ui/browser_panes.h"

#include <algorithm>

#include "browser_ui/browser_settings.h"
#include "settings/browser_values.h"

namespace {
// Room for the list's vertical scroll bar beside the dates: without it a scrolling list cuts the
// dates at its right edge.
constexpr int kScrollBarRoom = 18;
int DateColumnFor(bool germanDates) { return (germanDates ? 90 : 100) + kScrollBarRoom; }
}  // namespace

void BrowserPanes::Start(int clientRight, bool germanDates) {
  DateColumnWidth = DateColumnFor(germanDates);
  prevRight_ = clientRight;
  SepRight = clientRight - DateColumnWidth;
  const BrowserPaneWidths stored = StoredBrowserPaneWidths();
  SepLeft = ClampSeparatorLeft(stored.sepLeft, SepRight);
  TimeWidth = stored.timeWidth;
  SizeWidth = stored.sizeWidth;
  ClampFileColumns(SepLeft, SepRight, &TimeWidth, &SizeWidth);
}

void BrowserPanes::Save() const {
  StoreBrowserPaneWidths({SepLeft, TimeWidth, SizeWidth});
}

void BrowserPanes::Resize(int clientRight) {
  const int diff = clientRight - prevRight_;
  if (clientRight > DateColumnWidth + 89) {
    if (diff < 0 || clientRight - SepRight > 75) SepRight += diff;
    if (diff > 0 && SepLeft < 150) SepLeft += diff;
    // The date column's room is applied last, so it wins over the 55 pixels of the file list; the
    // next line then pushes the left separator back to restore them.
    SepRight = std::min(std::max(SepRight, SepLeft + 55), clientRight - DateColumnWidth);
    SepLeft = std::min(SepLeft, SepRight - 55);
  }
  prevRight_ = clientRight;
}

void BrowserPanes::SetDateFormat(bool germanDates) { DateColumnWidth = DateColumnFor(germanDates); }

void BrowserPanes::KeepDateColumn(int clientRight) { SepRight = std::min(SepRight, clientRight - DateColumnWidth); }

void BrowserPanes::BalanceFileColumns() {
  if (!balanced_) {
    balanced_ = true;
    balancedLeft_ = SepLeft, balancedRight_ = SepRight;
  }
  // The change of the file list's width since the last call; 0 on the first call, which just
  // records the separators.
  const int m = (SepRight - balancedRight_) - (SepLeft - balancedLeft_);
  const int name = SepRight - SepLeft - TimeWidth - SizeWidth;
  if (m < 0 && name < 100) {
    if (SizeWidth > 30)
      SizeWidth += m;
    else
      TimeWidth += m;
  }
  if (m > 0 && name > 180) {
    // Time grows to 100 before size grows to 65. With a time width of 90 and m = 30, time takes 10
    // and the name column keeps the other 20.
    if (TimeWidth < 100)
      TimeWidth += std::min(m, 100 - TimeWidth);
    else if (SizeWidth < 65)
      SizeWidth += std::min(m, 65 - SizeWidth);
  }
  SizeWidth = std::max(SizeWidth, 30);
  TimeWidth = std::max(TimeWidth, 15);
  balancedLeft_ = SepLeft, balancedRight_ = SepRight;
}
