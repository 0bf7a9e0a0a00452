/*
 * Shows backup dates as owner-drawn rows, each with a picture of its kinds, and the path in a
 * separate box. dates_ and kinds_ run parallel to the list box's rows, so a row number serves all
 * three, and Reset and AddDate must change them together. Reset comes first and sets what AddDate
 * needs to mark full backups. Selection changes by mouse or key end in OnSelChange, which tells
 * the owner through a callback, while SetSelected changes the selection silently.
 */
#include "browser_ui/browser_version_list.h"

#include <algorithm>

#include "base/date_texts.h"
#include "platform/ui/menu.h"

namespace {

constexpr COLORREF kSelection = RGB(49, 106, 197);

// Bitmaps 1298-1303 by kinds (index = kinds).
constexpr UINT kPictures[8] = {0, 1299, 1301, 1303, 0, 1298, 1300, 1302};

}  // namespace

BEGIN_MESSAGE_MAP(BrowserVersionList, CHelpListBox)
ON_WM_LBUTTONDBLCLK()
ON_WM_RBUTTONDOWN()
ON_WM_RBUTTONUP()
ON_WM_MOUSEMOVE()
ON_WM_KEYDOWN()
ON_WM_SETFOCUS()
ON_CONTROL_REFLECT(LBN_SELCHANGE, OnSelChange)
END_MESSAGE_MAP()

BOOL BrowserVersionList::Create(CWnd* owner, const CRect& rect, UINT id) {
  // LBS_NOTIFY makes the list box send the LBN_SELCHANGE that the message map reflects to
  // OnSelChange.
  const DWORD style = WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | WS_TABSTOP | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS |
                      LBS_NOINTEGRALHEIGHT | LBS_NOTIFY;
  if (!CWnd::Create(nullptr, "", style, rect, owner, id)) return FALSE;
  SetItemHeight(0, kRowHeight);
  if (CFont* font = owner->GetFont()) SetFont(font);
  for (int i = 0; i < 6; ++i) pictures_[i].LoadBitmap(1298 + static_cast<UINT>(i));
  SetHelp(owner, 54);
  SetHorizontalExtent(100);
  // Drops dates added before the window existed, so the vectors and the new, empty list box start
  // out equal.
  Reset();
  return TRUE;
}

std::string BrowserVersionList::DateText(DayNumber date) {
  // A day number becomes minutes: day 2 is minute 2880.
  return FormatDateForDisplay(TimeFromMinute(date * 1440)).str();
}

// The mask keeps the index inside the eight entries; kinds 0 and 4 have no picture.
UINT BrowserVersionList::KindPicture(int kinds) { return kPictures[kinds & 7]; }

// `incremental` must be in ascending order, even for a descending list, because AddDate looks
// dates up in it with binary_search.
void BrowserVersionList::Reset(bool haveSource, std::vector<DayNumber> incremental) {
  dates_.clear();
  kinds_.clear();
  lastAdded_ = -1;
  haveSource_ = haveSource;
  incremental_ = std::move(incremental);
  if (m_hWnd) ResetContent();
}

void BrowserVersionList::AddDate(DayNumber date, bool external) {
  const int medium = external ? kKindExternal : kKindPrimary;
  // Adding the same date several times in a row reuses the last row and needs no search.
  int row = lastAdded_;
  if (row < 0 || dates_[static_cast<size_t>(row)] != date) {
    // Rows are in date order: the place is found by halving, not by walking from the top.
    const auto at = ascending_ ? std::lower_bound(dates_.begin(), dates_.end(), date)
                               : std::lower_bound(dates_.begin(), dates_.end(), date, std::greater<DayNumber>());
    // For 25 in a descending list of 30, 20, 10 the search stops at 20, giving row 1 between 30
    // and 20. A date that belongs after all others gives Count(), which is why the next test
    // checks the range first.
    row = static_cast<int>(at - dates_.begin());
  }
  if (row < Count() && dates_[static_cast<size_t>(row)] == date) {
    // A date already listed gains the medium, never the full-backup mark.
    kinds_[static_cast<size_t>(row)] |= medium;
    lastAdded_ = row;
    if (m_hWnd) Invalidate(FALSE);
    return;
  }
  int kinds = 0;
  // Without a source a new row starts with no kind and so without a picture.
  if (haveSource_) {
    kinds = medium;
    // Any date missing from incremental_ counts as full, so an empty list marks each new row as
    // full.
    if (!std::binary_search(incremental_.begin(), incremental_.end(), date)) kinds |= kKindFull;
  }
  dates_.insert(dates_.begin() + row, date);
  kinds_.insert(kinds_.begin() + row, kinds);
  // InsertString puts the text at exactly this row without sorting, which keeps the list box in
  // step with the vectors.
  if (m_hWnd) InsertString(row, DateText(date).c_str());
  lastAdded_ = row;
}

int BrowserVersionList::Selected() const {
  if (!m_hWnd) return -1;
  const int sel = GetCurSel();
  return sel >= 0 && sel < Count() ? sel : -1;
}

void BrowserVersionList::SetSelected(int row) {
  // A row out of range clears the selection, as -1 does in SetCurSel.
  if (m_hWnd) SetCurSel(row >= 0 && row < Count() ? row : -1);
}

void BrowserVersionList::SelectDefault() {
  if (dates_.empty() || Selected() >= 0) return;
  // Picks the latest date, which is last in ascending order and first in descending; a selection
  // already made is kept.
  SetSelected(ascending_ ? Count() - 1 : 0);
}

bool BrowserVersionList::SelectDate(DayNumber date) {
  for (int i = 0; i < Count(); ++i)
    if (dates_[static_cast<size_t>(i)] == date) {
      SetSelected(i);
      return true;
    }
  return false;
}

bool BrowserVersionList::SelectByText(const std::string& text) {
  // Compares the dates as displayed, so `text` must be in the format DateText gives.
  for (int i = 0; i < Count(); ++i)
    if (DateText(dates_[static_cast<size_t>(i)]) == text) {
      SetSelected(i);
      return true;
    }
  return false;
}

bool BrowserVersionList::SelectedDate(DayNumber* date) const {
  const int row = Selected();
  // `date` is left untouched when nothing is selected.
  if (row < 0) return false;
  *date = dates_[static_cast<size_t>(row)];
  return true;
}

void BrowserVersionList::DrawItem(LPDRAWITEMSTRUCT item) {
  const int row = static_cast<int>(item->itemID);
  if (row < 0 || row >= Count()) return;
  CDC* dc = item->hDC;
  const CRect r(item->rcItem);
  CRect client;
  GetClientRect(&client);
  // Scrolled sideways, the row starts left of the client area and L is negative. The width grows
  // by that amount: 120 visible with L at -30 gives 150, so the fill still reaches the right edge.
  const int L = r.left, T = r.top, W = client.Width() + std::max(0, -L);
  const bool selected = (item->itemState & ODS_SELECTED) != 0;
  const CString text(DateText(dates_[static_cast<size_t>(row)]).c_str());
  dc->FillSolidRect(L, T, W + 20, kRowHeight, RGB(255, 255, 255));
  if (selected) {
    // With the focus the bar spans the row beside the picture; without it, only the text is
    // backed, using its measured width.
    if (GetFocus() == this)
      dc->FillSolidRect(L + 18, T, W - 18, kRowHeight, kSelection);
    else
      dc->FillSolidRect(L + 19, T + 1, dc->GetTextExtent(text).cx + 3, kRowHeight - 2, kSelection);
  }
  dc->SetBkMode(TRANSPARENT);
  dc->SetTextColor(selected ? RGB(255, 255, 255) : RGB(0, 0, 0));
  dc->TextOut(L + 20, T + 1, text);
  const UINT picture = KindPicture(kinds_[static_cast<size_t>(row)]);
  if (!picture) return;
  CDC memory;
  if (!memory.CreateCompatibleDC(dc)) return;
  // Create loaded the pictures in sequence from 1298, so picture 1301 is entry 3.
  CBitmap* old = memory.SelectObject(&pictures_[picture - 1298]);
  dc->BitBlt(L + 1, T + 4, 14, 9, &memory, 0, 0, SRCCOPY);
  // The picture must be out of the memory DC before that goes away; a bitmap can be selected into
  // only one DC at a time.
  memory.SelectObject(old);
}

void BrowserVersionList::OnSelChange() {
  HideBubbleHelp();
  if (onSelectionChanged) onSelectionChanged();
  Invalidate(FALSE);
}

void BrowserVersionList::OnLButtonDblClk(UINT, CPoint) {
  HideBubbleHelp();
  if (onRecover) onRecover();
}

void BrowserVersionList::OnRButtonDown(UINT, CPoint point) {
  HideBubbleHelp();
  BOOL outside = FALSE;
  const int row = Count() ? static_cast<int>(ItemFromPoint(point, outside)) : -1;
  // The menu that opens on release acts on the selection, so the row under the pointer is selected
  // first. ItemFromPoint names the nearest row even for a point beside the rows, hence the test of
  // `outside`.
  if (row >= 0 && !outside && row != Selected()) {
    SetSelected(row);
    // SetCurSel sends no LBN_SELCHANGE, so the change is announced by hand.
    OnSelChange();
  }
}

void BrowserVersionList::OnRButtonUp(UINT, CPoint point) {
  CPoint screen = point;
  ClientToScreen(&screen);
  OpenMenu(screen);
}

void BrowserVersionList::OpenMenuAtSelection() {
  const int row = Selected();
  CRect rect;
  CPoint screen(24, 8);
  // Opens just below the selected row; with none, the fixed point near the top left corner is
  // used.
  if (row >= 0 && GetItemRect(row, &rect) != LB_ERR) screen = CPoint(rect.left + 24, rect.bottom);
  ClientToScreen(&screen);
  OpenMenu(screen);
}

void BrowserVersionList::OpenMenu(CPoint screen) {
  HideBubbleHelp();
  CMenu menu;
  if (!menu.LoadMenu(2321)) return;
  CMenu* popup = menu.GetSubMenu(0);
  if (!popup) return;
  if (noManualBackupDelete) popup->DeleteMenu(3877, MF_BYCOMMAND);
  // The parent is the menu's owner, so the chosen command goes there and not to this list.
  popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, screen.x, screen.y, GetParent());
}

void BrowserVersionList::OnMouseMove(UINT flags, CPoint point) {
  BOOL outside = FALSE;
  const int row = Count() ? static_cast<int>(ItemFromPoint(point, outside)) : -1;
  // Left of 16 the pointer is over the picture column, and the picture's number also serves as the
  // number of its help text. Elsewhere the list's general text 54 applies. It is set before the
  // base class handles the move.
  const UINT picture = row >= 0 && !outside && point.x < 16 ? KindPicture(kinds_[static_cast<size_t>(row)]) : 0;
  textId = picture ? static_cast<int>(picture) : 54;
  CHelpListBox::OnMouseMove(flags, point);
}

void BrowserVersionList::OnKeyDown(UINT key, UINT, UINT) {
  if (key == VK_F1 && onHelp) {
    onHelp();
    return;
  }
  // The list box handles the key itself in Default(); comparing the row before and after shows
  // whether the key moved the selection.
  const int before = Selected();
  Default();
  if (Selected() != before) OnSelChange();
}

void BrowserVersionList::OnSetFocus(CWnd*) {
  Default();
  if (onFocus) onFocus();
}

// ---- Path box

BEGIN_MESSAGE_MAP(BrowserPathBox, CHelpListBox)
ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

BOOL BrowserPathBox::Create(CWnd* owner, const CRect& rect, UINT id) {
  if (!CWnd::Create(nullptr, "", WS_CHILD | WS_VISIBLE | LBS_NOINTEGRALHEIGHT, rect, owner, id)) return FALSE;
  if (CFont* font = owner->GetFont()) SetFont(font);
  SetHelp(owner, 51);
  return TRUE;
}

// The path is the box's one row, drawn by the list itself.
void BrowserPathBox::SetText(const std::string& text) {
  text_ = text;
  if (!m_hWnd) return;
  ResetContent();
  // An empty path leaves the box without a row.
  if (!text_.empty()) AddString(text_.c_str());
}

// The box never takes the focus by mouse.
void BrowserPathBox::OnLButtonDown(UINT, CPoint) {}
