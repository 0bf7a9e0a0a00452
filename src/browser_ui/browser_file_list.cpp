/*
 * Shows the directories and files of one folder in an owner-drawn list box and does its own
 * selecting by mouse and keys. The control's item index is also the index into rows_ and states_,
 * with the directories in front, below dirCount_; a sort therefore has to move rows, marks and
 * selection together and then reload the control. The input handlers change the control's
 * selection and finish in SelectionChanged, which updates the menu states and tells the owner when
 * the selected indexes differ from the last ones reported.
 */
#include "browser_ui/browser_file_list.h"

#include <algorithm>
#include <numeric>

#include "base/date_texts.h"
#include "base/day_numbers.h"
#include "base/path_strings.h"
#include "browser/version_index.h"
#include "fileio/screen_paths.h"
#include "platform/ui/input.h"
#include "platform/ui/menu.h"

namespace {

constexpr COLORREF kListWhite = RGB(255, 255, 255);
constexpr COLORREF kListBlack = RGB(0, 0, 0);
constexpr COLORREF kSortedColumn = RGB(247, 247, 247);
constexpr COLORREF kSelection = RGB(49, 106, 197);
constexpr UINT kStatusPictures[3] = {3974, 3975, 3976};
// Indexed by state minus 1 like the pictures, but in another order: state 2 draws picture 3975 and
// has help 3976.
constexpr UINT kStatusHelp[3] = {3974, 3976, 3975};

// The text after the last dot: "a.tar.gz" gives "gz", and a name without a dot gives an empty
// view. The view points into `name`, which has to outlive it.
std::string_view Extension(const std::string& name) {
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string_view() : std::string_view(name).substr(dot + 1);
}

int Sign(long long v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

}  // namespace

// Three-way comparison, negative when `a` comes first. A second key settles ties so that the order
// does not depend on how the rows came in: types for the name modes, names for the others. A mode
// without a case of its own sorts by ascending name.
int CompareFileRows(const FileRow& a, const FileRow& b, int mode) {
  const auto names = [&] { return CompareFileNames(a.Name, b.Name); };
  const auto types = [&] { return CompareFileNames(Extension(a.Name), Extension(b.Name)); };
  switch (mode) {
    case kSortNameDown: {
      const int c = names();
      return c ? -c : -types();
    }
    case kSortTypeUp: {
      const int c = types();
      return c ? c : names();
    }
    case kSortTypeDown: {
      const int c = types();
      return c ? -c : -names();
    }
    case kSortTimeUp:
    case kSortTimeDown: {
      // Widened before subtracting, so that an earlier time gives a negative difference instead of
      // wrapping round in a narrower type.
      const int c = Sign(static_cast<long long>(a.Time) - b.Time);
      if (c) return mode == kSortTimeUp ? c : -c;
      return mode == kSortTimeUp ? names() : -names();
    }
    case kSortSizeUp:
    case kSortSizeDown: {
      // Directory rows have no size: they compare equal and go by name.
      const int c = a.Directory || b.Directory ? 0 : (a.Size < b.Size ? -1 : a.Size > b.Size ? 1 : 0);
      // Rows of equal size go by ascending name in both directions, whereas the time modes turn
      // their names round as well.
      if (c) return mode == kSortSizeUp ? c : -c;
      return names();
    }
    default: {
      const int c = names();
      return c ? c : types();
    }
  }
}

BEGIN_MESSAGE_MAP(BrowserFileList, CHelpListBox)
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_LBUTTONDBLCLK()
ON_WM_RBUTTONDOWN()
ON_WM_RBUTTONUP()
ON_WM_MOUSEMOVE()
ON_WM_KEYDOWN()
ON_WM_SETFOCUS()
ON_WM_KILLFOCUS()
END_MESSAGE_MAP()

BrowserFileList::BrowserFileList() = default;

BOOL BrowserFileList::Create(CWnd* owner, const CRect& rect, UINT id) {
  // LBS_HASSTRINGS lets the control keep the names while the drawing takes its data from rows_.
  // LBS_NOTIFY is not set: the owner hears of changes through the callbacks.
  const DWORD style = WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | WS_TABSTOP | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS |
                      LBS_NOINTEGRALHEIGHT | LBS_EXTENDEDSEL;
  if (!CWnd::Create(nullptr, "", style, rect, owner, id)) return FALSE;
  SetItemHeight(0, kRowHeight);
  if (CFont* font = owner->GetFont()) SetFont(font);
  fileIcon_.LoadBitmap(112);
  dirIcon_.LoadBitmap(113);
  for (int i = 0; i < 3; ++i) marks_[i].LoadBitmap(kStatusPictures[i]);
  SetHelp(owner, 53);
  return TRUE;
}

void BrowserFileList::SetColumnWidths(int nameWidth, int timeWidth, int sizeWidth) {
  nameWidth_ = nameWidth;
  timeWidth_ = timeWidth;
  sizeWidth_ = sizeWidth;
  if (m_hWnd) Invalidate(FALSE);
}

// ---- Rows

void BrowserFileList::Clear() {
  rows_.clear();
  states_.clear();
  dirCount_ = 0;
  focusRow_ = -1;
  previousSelection_.clear();
  if (m_hWnd) ResetContent();
}

// `selected` goes by the index in `rows` as given, before sorting; a shorter list counts as not
// selected for the rest. The marks start over, so SetStates has to come after a fill.
void BrowserFileList::Fill(const std::vector<FileRow>& rows, const std::vector<bool>& selected) {
  rows_ = rows;
  states_.assign(rows_.size(), kFileStateExisted);
  std::vector<bool> chosen = selected;
  chosen.resize(rows_.size(), false);
  // Directories first; each kind in the list's order (a stable sort keeps equal rows as given).
  std::vector<size_t> order(rows_.size());
  // Indexes are sorted instead of the rows, so that the selection flags can be carried along in
  // the same order. An index occurs once in `order`, which makes moving the rows out below sound.
  std::iota(order.begin(), order.end(), 0);
  const int mode = sortMode_;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    if (rows_[a].Directory != rows_[b].Directory) return rows_[a].Directory;
    return CompareFileRows(rows_[a], rows_[b], mode) < 0;
  });
  std::vector<FileRow> sorted;
  std::vector<bool> sortedChosen;
  sorted.reserve(order.size());
  sortedChosen.reserve(order.size());
  for (size_t i : order) {
    sorted.push_back(std::move(rows_[i]));
    sortedChosen.push_back(chosen[i]);
  }
  rows_ = std::move(sorted);
  dirCount_ = static_cast<int>(std::count_if(rows_.begin(), rows_.end(), [](const FileRow& r) { return r.Directory; }));
  focusRow_ = -1;
  Reload(sortedChosen);
  // Taken over as already reported, so the fill itself does not call onSelectionChanged.
  previousSelection_ = SelectedIndexes();
  // A new folder: no caret row yet, so no file to show the properties of.
  if (onMenuStates) onMenuStates(MenuStates{false, !noManualFileDelete, false});
}

// `selected` needs an entry for each of the rows, in their present order. The control is emptied
// first, since its items must match rows_ index by index.
void BrowserFileList::Reload(const std::vector<bool>& selected) {
  if (!m_hWnd) return;
  ResetContent();
  InitStorage(static_cast<int>(rows_.size()), 0);
  // Counted in bytes. A longest name of 20 with columns of 100 and 80 gives 20 * 7 + 39 + 100 + 80
  // = 359 pixels of scrollable width.
  size_t widest = 0;
  for (size_t i = 0; i < rows_.size(); ++i) {
    AddString(rows_[i].Name.c_str());
    if (selected[i]) SetSel(static_cast<int>(i), TRUE);
    widest = std::max(widest, rows_[i].Name.size());
  }
  // A new fill starts at its first row.
  if (!rows_.empty()) SetTopIndex(0);
  // The name column's width from its longest name (a rough width per character).
  SetHorizontalExtent(static_cast<int>(widest) * 7 + 39 + timeWidth_ + sizeWidth_);
}

void BrowserFileList::SetSortMode(int mode) {
  // The present mode needs no new sort. A mode out of range is clamped and stored here; the rows
  // take up its order at the next Fill or Resort.
  if (mode < kSortNameUp || mode > kSortSizeDown || mode == sortMode_) {
    sortMode_ = std::clamp(mode, static_cast<int>(kSortNameUp), static_cast<int>(kSortSizeDown));
    return;
  }
  sortMode_ = mode;
  Resort();
}

// Sorts the rows already held by the present mode, keeping what is selected and how it is marked.
// The caret is dropped, because its index would now mean another row.
void BrowserFileList::Resort() {
  std::vector<bool> selected(rows_.size(), false);
  for (int i : SelectedIndexes()) selected[static_cast<size_t>(i)] = true;
  // A copy to read from, since states_ is overwritten in place below and an entry may be needed
  // after its slot has been reused.
  std::vector<int> states = states_;
  std::vector<size_t> order(rows_.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    if (rows_[a].Directory != rows_[b].Directory) return rows_[a].Directory;
    return CompareFileRows(rows_[a], rows_[b], sortMode_) < 0;
  });
  std::vector<FileRow> rows;
  std::vector<bool> chosen;
  rows.reserve(order.size());
  for (size_t i : order) {
    rows.push_back(std::move(rows_[i]));
    chosen.push_back(selected[i]);
    // The row has just been appended, so size() - 1 is its new index.
    states_[rows.size() - 1] = states[i];
  }
  rows_ = std::move(rows);
  focusRow_ = -1;
  Reload(chosen);
  // The same rows are selected at other indexes; without this the next SelectionChanged would
  // report the sort as a change.
  previousSelection_ = SelectedIndexes();
}

// Empty without a window or a selection. Callers take the first entry for the topmost selected
// row, so the ascending order of the indexes matters to them.
std::vector<int> BrowserFileList::SelectedIndexes() const {
  std::vector<int> out;
  if (!m_hWnd) return out;
  const int n = GetSelCount();
  if (n <= 0) return out;
  out.resize(static_cast<size_t>(n));
  // Cut to the number of indexes actually written.
  out.resize(static_cast<size_t>(GetSelItems(n, out.data())));
  return out;
}

std::vector<FileRow> BrowserFileList::SelectedRows() const {
  std::vector<FileRow> out;
  for (int i : SelectedIndexes()) out.push_back(rows_[static_cast<size_t>(i)]);
  return out;
}

// `marks` goes by the rows' present order, after sorting. Missing entries become kFileStateExisted
// and surplus ones are cut, so states_ keeps the length of rows_, on which Resort relies.
void BrowserFileList::SetStates(const std::vector<int>& marks) {
  states_ = marks;
  states_.resize(rows_.size(), kFileStateExisted);
  if (m_hWnd) Invalidate(FALSE);
}

// Searches the files alone, starting behind the directories. When the name is not found, the
// selection and the caret stay as they were and the result is false.
bool BrowserFileList::SelectRowByName(const std::string& name) {
  // Exact names: on Linux a.txt and A.txt are two files.
  int found = -1;
  for (int i = dirCount_; i < static_cast<int>(rows_.size()); ++i)
    if (rows_[static_cast<size_t>(i)].Name == name) {
      found = i;
      break;
    }
  if (found < 0 || !m_hWnd) return false;
  SetSel(-1, FALSE);
  SetSel(found, TRUE);
  focusRow_ = found;
  const int visible = std::max(1, VisibleRowCount());
  // Scrolls when the row is out of view, and then puts it near the middle: row 50 with 10 visible
  // rows gives a top row of 45.
  if (found < GetTopIndex() || found >= GetTopIndex() + visible) SetTopIndex(std::max(0, found - visible / 2));
  SelectionChanged();
  return true;
}

void BrowserFileList::SelectAll() {
  if (!m_hWnd || rows_.empty()) return;
  SetSel(-1, TRUE);
  SelectionChanged();
}

std::string BrowserFileList::TimeText(int row) const {
  if (row < 0 || row >= static_cast<int>(rows_.size())) return {};
  const FileRow& r = rows_[static_cast<size_t>(row)];
  // A time up to kMinute1980 counts as none and leaves the column empty.
  if (r.Time <= kMinute1980) return {};
  return TimeFromMinute(r.Time).Format(IsGermanDateDisplay() ? "%d.%m.%Y %H:%M" : "%Y-%m-%d %H:%M").str();
}

std::string BrowserFileList::SizeText(int row) const {
  // dirCount_ is at least 0, so this turns away negative rows along with the directories.
  if (row < dirCount_ || row >= static_cast<int>(rows_.size())) return {};
  MyCString number, unit;
  FormatSizeParts(static_cast<LONGLONG>(rows_[static_cast<size_t>(row)].Size), number, unit);
  return std::string(number.str()) + " " + unit.str();
}

int BrowserFileList::HelpTextAt(CPoint point) const {
  const int row = RowAt(point);
  // The first 13 pixels hold the status mark, which has its own help for states 1 to 3; anywhere
  // else the list's help 53 applies.
  if (point.x < 13 && row >= dirCount_ && row >= 0) {
    const int state = State(row);
    if (state >= 1 && state <= 3) return static_cast<int>(kStatusHelp[state - 1]);
  }
  return 53;
}

// ---- Drawing

void BrowserFileList::DrawItem(LPDRAWITEMSTRUCT item) {
  const int row = static_cast<int>(item->itemID);
  if (row < 0 || row >= static_cast<int>(rows_.size())) return;
  CDC* dc = item->hDC;
  const CRect r(item->rcItem);
  const int L = r.left, T = r.top;
  CRect client;
  GetClientRect(&client);
  // S is how far the list is scrolled sideways: at L = -50 it is 50, and L + S is 0. What is drawn
  // from L alone (mark, icon, name) scrolls, while the time and size columns at L + S stay in
  // place. W is widened by S so that L + W still reaches the right edge.
  const int S = -L > 0 ? -L : 0;
  const int W = client.Width() + S;
  const bool selected = (item->itemState & ODS_SELECTED) != 0;
  const bool focused = GetFocus() == this;
  const FileRow& line = rows_[static_cast<size_t>(row)];
  const CString name(ScreenNameOf(MyCString(line.Name)));
  dc->FillSolidRect(L, T, W + 40, kRowHeight, kListWhite);
  const bool columnsShaded = !(selected && focused);
  const int N = nameWidth_;
  if (columnsShaded) {
    // The shading tests rest on the numeric order of the sort modes: name and type first, then
    // time, then size. A new mode has to keep to these ranges.
    dc->FillSolidRect(L + S, T, std::max(0, N - 6), kRowHeight, sortMode_ <= kSortTypeDown ? kSortedColumn : kListWhite);
    dc->FillSolidRect(L + N + S - 6, T, timeWidth_, kRowHeight,
                      sortMode_ == kSortTimeUp || sortMode_ == kSortTimeDown ? kSortedColumn : kListWhite);
    dc->FillSolidRect(L + N + timeWidth_ + S - 6, T, std::max(0, W - (N + timeWidth_ - 6)), kRowHeight,
                      sortMode_ >= kSortSizeUp ? kSortedColumn : kListWhite);
  }
  if (selected) {
    // With the focus the bar runs across the whole row from the name on; without it, it covers
    // just the name's text.
    if (focused) {
      dc->FillSolidRect(L + 30, T, W - 30, kRowHeight, kSelection);
    } else {
      const int width = dc->GetTextExtent(name).cx;
      dc->FillSolidRect(L + 31, T + 1, width + 3, kRowHeight - 2, kSelection);
    }
  }
  dc->SetBkMode(TRANSPARENT);
  dc->SetTextColor(selected ? kListWhite : kListBlack);
  dc->TextOut(L + 32, T + 1, name);
  // Unlike the name, these columns lie on the bar only while the list has the focus; white text
  // would vanish on their light ground otherwise.
  dc->SetTextColor(selected && focused ? kListWhite : kListBlack);
  dc->TextOut(L + N + S, T + 1, CString(TimeText(row).c_str()));
  if (!line.Directory) {
    MyCString number, unit;
    FormatSizeParts(static_cast<LONGLONG>(line.Size), number, unit);
    // The unit's place is kept free at the column's right end; the number ends before it. The
    // unit stays inside the visible rows, left of a vertical scroll bar.
    const int unitEnd = static_cast<int>(client.right) - 3 - dc->GetTextExtent(MyCString(" ") + unit).cx;
    // Unscrolled, with a name column of 200, a time column of 110 and a size column of 80, the
    // number ends at 200 + 110 - 6 + 54 = 358, or further left when the unit would not fit. The 23
    // is the least room for a narrow size column.
    const int end = std::min(L + N + timeWidth_ + S - 6 + std::max(23, sizeWidth_ - 26), unitEnd);
    dc->TextOut(end - dc->GetTextExtent(number).cx, T + 1, number);
    dc->TextOut(end, T + 1, MyCString(" ") + unit);
  }
  dc->SetTextColor(kListBlack);
  CDC memory;
  if (!memory.CreateCompatibleDC(dc)) return;
  CBitmap* old = memory.SelectObject(line.Directory ? &dirIcon_ : &fileIcon_);
  dc->BitBlt(L + 13, T + 1, 16, 14, &memory, 0, 0, SRCCOPY);
  const int state = State(row);
  if (!line.Directory && state >= 1 && state <= 3) {
    memory.SelectObject(&marks_[state - 1]);
    dc->BitBlt(L + 2, T + 4, 9, 7, &memory, 0, 0, SRCCOPY);
  }
  // The DC's first bitmap goes back in before the DC is destroyed, so none of the list's own
  // bitmaps is still selected into it.
  memory.SelectObject(old);
}

// ---- Mouse

int BrowserFileList::RowAt(CPoint point) const {
  // -1 stands for no row: above the client area, below the last row or in an empty list. With top
  // row 10, a point in the third visible line gives 2 + 10 = 12.
  if (!m_hWnd || rows_.empty() || point.y < 0) return -1;
  const int row = point.y / kRowHeight + GetTopIndex();
  return row < static_cast<int>(rows_.size()) ? row : -1;
}

// Brings the rows from the last one reached up to `row` into the drag's state, on or off. The
// first call of a drag, with lastDragged_ at -1, sets the one row.
void BrowserFileList::Extend(int row) {
  if (row < 0 || row == lastDragged_) return;
  const BOOL on = deselectDrag_ ? FALSE : TRUE;
  if (lastDragged_ < 0) {
    SetSel(row, on);
  } else {
    // A fast mouse skips rows between two moves, so the gap is filled in either direction: from 3
    // to 7 sets 4 to 7, from 7 to 3 sets 6 down to 3.
    const int step = row > lastDragged_ ? 1 : -1;
    for (int i = lastDragged_ + step; i != row + step; i += step) SetSel(i, on);
  }
  lastDragged_ = row;
}

void BrowserFileList::OnLButtonDown(UINT flags, CPoint point) {
  HideBubbleHelp();
  SetFocus();
  // A Shift click takes effect on release, where OnLButtonUp selects the range; no drag and no
  // capture begin here.
  if (flags & MK_SHIFT) {
    shiftRange_ = true;
    return;
  }
  const int row = RowAt(point);
  const bool ctrl = (flags & MK_CONTROL) != 0;
  // Ctrl on a selected row makes the drag deselect. Decided once at the press, so the rows passed
  // later get the same treatment whatever their state.
  deselectDrag_ = ctrl && row >= 0 && GetSel(row) > 0;
  selectDrag_ = !deselectDrag_;
  // With the capture, moves and the release arrive even outside the window; OnLButtonUp gives it
  // back.
  SetCapture();
  // Without Ctrl the old selection is cleared first, except by a press in the empty space below a
  // short list.
  if (!ctrl && point.y < static_cast<int>(rows_.size()) * kRowHeight) SetSel(-1, FALSE);
  lastDragged_ = -1;
  Extend(row);
}

void BrowserFileList::OnMouseMove(UINT flags, CPoint point) {
  if ((selectDrag_ || deselectDrag_) && !shiftRange_) {
    BOOL outside = FALSE;
    // ItemFromPoint names the nearest row even outside the client area, where RowAt would give -1,
    // so a drag past the edge goes on selecting.
    const int row = rows_.empty() ? -1 : static_cast<int>(ItemFromPoint(point, outside));
    Extend(row);
  }
  textId = HelpTextAt(point);
  CHelpListBox::OnMouseMove(flags, point);
}

void BrowserFileList::OnLButtonUp(UINT, CPoint point) {
  const int row = RowAt(point);
  if (shiftRange_) {
    if (row >= 0) {
      focusRow_ = row;
      // The nearest selected row, looking above first at each distance.
      const int n = static_cast<int>(rows_.size());
      // With rows 2 and 9 selected, a release on 5 finds 2 at distance 3 and selects 2 to 5; row 9
      // stays selected. If no other row is selected, the range adds nothing and just the caret
      // moves.
      for (int d = 1; d < n; ++d) {
        const int above = row - d, below = row + d;
        int hit = -1;
        if (above >= 0 && GetSel(above) > 0)
          hit = above;
        else if (below < n && GetSel(below) > 0)
          hit = below;
        if (hit >= 0) {
          for (int i = std::min(hit, row); i <= std::max(hit, row); ++i) SetSel(i, TRUE);
          break;
        }
        if (above < 0 && below >= n) break;
      }
    }
  } else if (selectDrag_ || deselectDrag_) {
    if (row >= 0) focusRow_ = row;
    ReleaseCapture();
  }
  selectDrag_ = deselectDrag_ = shiftRange_ = false;
  // Reported at the release, so the owner hears of a whole drag once and not row by row.
  SelectionChanged();
}

void BrowserFileList::OnLButtonDblClk(UINT, CPoint point) {
  SetFocus();
  if (rows_.empty() && !onOpenDirectory) return;
  // A double click beside the rows acts on the caret row, if there is one.
  const int row = RowAt(point) >= 0 ? RowAt(point) : focusRow_;
  if (row < 0) return;
  const FileRow& line = rows_[static_cast<size_t>(row)];
  if (line.Directory) {
    if (onOpenDirectory) onOpenDirectory(line.Name);
    return;
  }
  // The file becomes the sole selection and is reported before onRecover, so the owner acts on
  // this row and not on an earlier selection.
  SetSel(-1, FALSE);
  SetSel(row, TRUE);
  focusRow_ = row;
  SelectionChanged();
  if (onRecover) onRecover();
}

void BrowserFileList::OnRButtonDown(UINT, CPoint point) {
  HideBubbleHelp();
  SetFocus();
  const int row = RowAt(point);
  if (row < 0) {
    // Forgetting the last report makes the next selection count as a change, even if it is the
    // same rows again.
    previousSelection_.clear();
    if (onResetSelection) onResetSelection();
    return;
  }
  // A press on a selected row keeps a multiple selection, so the menu opened on release applies to
  // all of it; on another row, that row alone is chosen.
  if (GetSel(row) <= 0) {
    SetSel(-1, FALSE);
    SetSel(row, TRUE);
    focusRow_ = row;
    SelectionChanged();
  }
}

void BrowserFileList::OnRButtonUp(UINT, CPoint point) {
  if (RowAt(point) < 0) return;
  CPoint screen = point;
  ClientToScreen(&screen);
  OpenMenu(screen);
}

void BrowserFileList::OpenMenuAtCaret() {
  const std::vector<int> selected = SelectedIndexes();
  if (selected.empty()) return;
  // The rows filled anew (a refresh of the folder) keep what was chosen but have no caret yet:
  // the menu opens at the first chosen row then.
  int row = focusRow_;
  if (row < 0 || row >= static_cast<int>(rows_.size())) row = selected.front();
  if (row < GetTopIndex()) SetTopIndex(row);
  // One row below the caret's own, so the menu does not cover it: row 12 with top row 10 opens
  // three row heights down.
  CPoint screen(24, std::max(0, row - GetTopIndex() + 1) * kRowHeight);
  ClientToScreen(&screen);
  OpenMenu(screen);
}

void BrowserFileList::OpenMenu(CPoint screen) {
  HideBubbleHelp();
  CMenu menu;
  if (!menu.LoadMenu(292)) return;
  CMenu* popup = menu.GetSubMenu(0);
  if (!popup) return;
  const std::vector<int> selected = SelectedIndexes();
  if (noManualFileDelete) {
    popup->DeleteMenu(3878, MF_BYCOMMAND);
  } else if (selected.size() > 1 || (!selected.empty() && selected.front() < dirCount_)) {
    // Directories come first, so a lowest selected index below dirCount_ means that at least one
    // folder is selected. Command 3878 then gets text 2842 in place of its own.
    MyCString text;
    text.LoadString(2842);
    for (int i = 0; i < popup->GetMenuItemCount(); ++i)
      if (popup->GetMenuItemID(i) == 3878) {
        popup->DeleteMenu(static_cast<UINT>(i), MF_BYPOSITION);
        // Put in at the same position with the same id, so its place in the menu and its command
        // stay the same. The loop ends here because the item has been found.
        popup->InsertMenu(static_cast<UINT>(i), MF_BYPOSITION | MF_STRING, 3878, text);
        break;
      }
  }
  // The parent window receives the chosen command, not the list.
  popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, screen.x, screen.y, GetParent());
}

// ---- Keys

void BrowserFileList::MoveFocus(int row, bool shift) {
  // A list without a caret moves as if from row 0.
  const int old = focusRow_ < 0 ? 0 : focusRow_;
  if (!shift) {
    SetSel(-1, FALSE);
    SetSel(row, TRUE);
  } else {
    // Shift adds the rows between the old and the new caret and deselects none, so going back does
    // not shrink the range.
    for (int i = std::min(old, row); i <= std::max(old, row); ++i) SetSel(i, TRUE);
  }
  focusRow_ = row;
  const int top = GetTopIndex();
  CRect client;
  GetClientRect(&client);
  if (row < top) {
    SetTopIndex(row);
  } else if (client.Height() < (row - top + 0.7) * kRowHeight) {
    // A row counts as visible when 0.7 of it shows. With room for 10.8 rows and top row 0, row 10
    // needs 10.7 and stays put; row 11 needs 11.7, and the top becomes 11 - 10 + 1 = 2.
    SetTopIndex(std::max(0, row - std::max(1, client.Height() / kRowHeight) + 1));
  }
  SelectionChanged();
}

void BrowserFileList::OnKeyDown(UINT key, UINT, UINT) {
  const int n = static_cast<int>(rows_.size());
  const bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
  // These keys also work in an empty list; the moves further down need at least one row. Enter and
  // Space open a folder at the caret and do nothing on a file.
  switch (key) {
    case VK_RETURN:
    case VK_SPACE:
      if (focusRow_ >= 0 && focusRow_ < dirCount_ && onOpenDirectory) onOpenDirectory(rows_[static_cast<size_t>(focusRow_)].Name);
      return;
    case VK_F1:
      if (onHelp) onHelp();
      return;
    case VK_BACK:
      if (onGoToParent) onGoToParent();
      return;
    case VK_ESCAPE:
      previousSelection_.clear();
      if (onResetSelection) onResetSelection();
      return;
    default:
      break;
  }
  if (n == 0) return;
  CRect client;
  GetClientRect(&client);
  const int page = std::max(1, client.Height() / kRowHeight);
  // Without a caret, Down goes to row 1 and Up does nothing, while Home selects row 0.
  const int focus = focusRow_ < 0 ? 0 : focusRow_;
  int next;
  switch (key) {
    case VK_UP:
      // The arrows stop at the ends without touching the selection; the paging keys, Home and End
      // select their target even if the caret is already there.
      if (focus == 0) return;
      next = focus - 1;
      break;
    case VK_DOWN:
      if (focus >= n - 1) return;
      next = focus + 1;
      break;
    case VK_PRIOR: next = std::max(0, focus - page); break;
    case VK_NEXT: next = std::min(n - 1, focus + page); break;
    case VK_HOME: next = 0; break;
    case VK_END: next = n - 1; break;
    default: return;
  }
  MoveFocus(next, shift);
}

void BrowserFileList::OnSetFocus(CWnd*) {
  Default();
  if (onFocus) onFocus();
  // The selection bar and the column shading depend on the focus, so the rows are drawn anew here
  // and when it is lost.
  Invalidate(FALSE);
}

void BrowserFileList::OnKillFocus(CWnd*) {
  Default();
  Invalidate(FALSE);
}

// The menu states go out on each call, because the caret can move while the selection stays the
// same; onSelectionChanged follows only when the selected indexes differ.
void BrowserFileList::SelectionChanged() {
  std::vector<int> now = SelectedIndexes();
  if (onMenuStates) {
    const bool manyOrFolder = now.size() > 1 || (!now.empty() && now.front() < dirCount_);
    const bool caretOnFile = focusRow_ >= dirCount_ && focusRow_ < static_cast<int>(rows_.size());
    onMenuStates(MenuStates{now.size() == 1 && caretOnFile, !now.empty() && !noManualFileDelete, manyOrFolder});
  }
  Invalidate(FALSE);
  if (now == previousSelection_) return;
  // Stored before the callback, so a call that comes back in here from the owner compares with the
  // new selection and does not report it twice.
  previousSelection_ = std::move(now);
  if (onSelectionChanged) onSelectionChanged();
}
