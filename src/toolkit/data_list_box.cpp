/*
 * Shows rows of tab-separated cells in columns on top of an indexed list box, with sorting,
 * shortened texts and a stored format. columns_ is in display order, while a column's id names its
 * cell in each row; columnMap_ leads from id to position. rows_, numbers_, states_ and the box's
 * own lines share one index and must change together. Column changes go through PlaceColumns for
 * the positions, then LayoutCell for the texts that no longer fit, then the header. Init loads the
 * stored format and creates the header, and drawing waits for it; OnDestroy saves the format.
 */
#include "toolkit/data_list_box.h"

#include <algorithm>
#include <numeric>
#include <string>

#include "base/date_texts.h"
#include "base/text_width.h"
#include "base_ui/list_box_fill.h"
#include "platform/afx/cstringlist.h"
#include "settings/app_context.h"
#include "settings/registry_access.h"
#include "toolkit/column_header.h"
#include "toolkit/data_list_format.h"

namespace {

// CellText and FittedText return references, so their empty answer needs an object that outlives
// the call.
const MyCString kEmptyText;

// Keeps empty pieces, so n tabs give n + 1 pieces: "A", tab, tab, "B" becomes "A", "", "B". A null
// or empty text gives one empty piece.
std::vector<MyCString> SplitAtTabs(LPCTSTR text) {
  std::vector<MyCString> pieces;
  const std::string whole(text ? text : "");
  size_t start = 0;
  for (;;) {
    const size_t tab = whole.find('\t', start);
    pieces.emplace_back(whole.substr(start, tab == std::string::npos ? std::string::npos : tab - start).c_str());
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
  return pieces;
}

// True for an empty text as well, so blank cells do not stop a column of numbers from being sorted
// by value.
BOOL AllDigits(const MyCString& text) {
  const std::string s(text);
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Digit strings compared by value, of any length (leading zeros ignored).
int CompareDigits(const MyCString& a, const MyCString& b) {
  std::string x(a), y(b);
  // For a text of zeros find_first_not_of answers npos, and the minimum turns that into the full
  // length. "000" becomes empty and so equals "0" and a blank cell.
  x.erase(0, std::min(x.find_first_not_of('0'), x.size()));
  y.erase(0, std::min(y.find_first_not_of('0'), y.size()));
  // Without leading zeros the longer number is the larger one, and equal lengths compare like
  // text. "007" against "12" becomes "7" against "12" and answers -1. Nothing is converted, so
  // long numbers cannot overflow.
  if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
  const int c = x.compare(y);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

}  // namespace

BEGIN_MESSAGE_MAP(WDataListBox, CIndexedListBox)
  ON_CONTROL_REFLECT(LBN_SELCHANGE, OnSelectionChange)
  ON_WM_MOUSEMOVE()
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
  ON_WM_DESTROY()
  ON_WM_SIZE()
  ON_WM_MOVE()
  ON_MESSAGE(kHeaderColumnWidth, OnHeaderWidth)
  ON_MESSAGE(kHeaderTitlePressed, OnHeaderPressed)
  ON_MESSAGE(kHeaderTitleClicked, OnHeaderClicked)
  ON_MESSAGE(kHeaderColumnMoved, OnHeaderMoved)
  ON_MESSAGE(kHeaderShowColumn, OnHeaderShow)
  ON_MESSAGE(kHeaderAutoSize, OnHeaderAutoSize)
END_MESSAGE_MAP()

WDataListBox::WDataListBox()
    : sortedBrush_(RGB(243, 243, 250)), alternateBrush_(RGB(236, 248, 243)), columnPen_(PS_SOLID, 1, RGB(210, 210, 240)) {}

WDataListBox::~WDataListBox() = default;

// ---- columns

CDataColumn* WDataListBox::Column(int position) const {
  // Null for a position out of range, including the -1 that the position searches use for none.
  return position >= 0 && position < ColumnCount() ? columns_[static_cast<size_t>(position)].get() : nullptr;
}

// Answers -1 without a visible column. The last visible column is special throughout: it reaches
// to the list's right edge whatever its width.
int WDataListBox::LastVisiblePosition() const {
  for (int p = ColumnCount() - 1; p >= 0; --p) {
    if (columns_[static_cast<size_t>(p)]->visible) return p;
  }
  return -1;
}

void WDataListBox::EnsureColumn(int position) {
  while (ColumnCount() <= position) {
    auto column = std::make_unique<CDataColumn>();
    // Gives the id its creation position. Columns are moved but not removed, so the ids stay 0 to
    // count - 1 without gaps and can index columnMap_.
    column->id = ColumnCount();
    columns_.push_back(std::move(column));
  }
}

// Titles go by position, which equals the cell id only while no column has been moved. Missing
// columns are created, and pieces beyond MaxColumns are dropped.
void WDataListBox::SetColumnTitles(LPCTSTR titles) {
  const std::vector<MyCString> pieces = SplitAtTabs(titles);
  for (int k = 0; k < static_cast<int>(pieces.size()) && k < MaxColumns; ++k) {
    EnsureColumn(k);
    columns_[static_cast<size_t>(k)]->title = pieces[static_cast<size_t>(k)];
  }
}

// Stores a clamped width without laying anything out. SetColumnWidthAndLayout does the layout but
// takes the width unclamped.
void WDataListBox::SetColumnWidth(int position, int width) {
  if (CDataColumn* c = Column(position)) c->width = std::clamp(width, MinColumnWidth, kMaxColumnWidth);
}

void WDataListBox::SetColumnMargin(int position, int pixels) {
  if (CDataColumn* c = Column(position)) c->cellMargin = pixels;
}

void WDataListBox::SetTitleMargin(int position, int pixels) {
  if (CDataColumn* c = Column(position)) c->titleMargin = pixels;
}

void WDataListBox::SetColumnRightAlign(int position, BOOL on) {
  CDataColumn* c = Column(position);
  if (!c) return;
  c->rightAligned = on;
  // Keeps right-aligned text off the column's end unless a margin was set before.
  if (c->cellMargin == 0) c->cellMargin = 7;
}

void WDataListBox::SetColumnCentred(int position, BOOL on) {
  if (CDataColumn* c = Column(position)) c->centred = on;
}

void WDataListBox::SetColumnDate(int position, BOOL on) {
  if (CDataColumn* c = Column(position)) c->date = on;
}

void WDataListBox::SetColumnNumeric(int position, BOOL on) {
  if (CDataColumn* c = Column(position)) c->numeric = on;
}

void WDataListBox::SetHeaderHeight(int pixels) {
  // Ignored after Init, since the header window has been created with the old height by then.
  if (!initDone_) HeaderHeight = pixels;
}

// ---- layout

int WDataListBox::HorizontalScroll() const {
  CRect r;
  // A list box shifts its item rectangles left when scrolled, so the negated left edge is the
  // scroll position. An empty list has no item to ask and counts as unscrolled.
  return GetCount() > 0 && GetItemRect(GetTopIndex(), &r) != LB_ERR ? -r.left : 0;
}

void WDataListBox::SyncHeaderScroll() {
  scroll_ = HorizontalScroll();
  if (header_) header_->SetScrollOffset(scroll_);
}

// Recomputes everything that follows from order, width and visibility: x, neighbours, clip ends
// and the id map. A hidden column takes no room: from 22 with widths 100, 80 hidden and 60, the x
// values are 22, 122 and 122. The shortened texts are not touched; callers follow up with
// LayoutColumnCells.
void WDataListBox::PlaceColumns() {
  const int last = LastVisiblePosition();
  columnMap_.assign(columns_.size(), -1);
  int previous = -1;
  int x = firstX_;
  for (int p = 0; p < ColumnCount(); ++p) {
    CDataColumn& c = *columns_[static_cast<size_t>(p)];
    columnMap_[static_cast<size_t>(c.id)] = p;
    c.x = x;
    c.previousVisible = previous;
    c.nextVisible = -1;
    if (c.visible) {
      if (previous >= 0) columns_[static_cast<size_t>(previous)]->nextVisible = p;
      previous = p;
      x += c.width;
    }
    // The last visible column's cells are clipped far out to the right, the others' 2 pixels
    // before the column's end.
    c.cellRight = p == last ? kLastColumnRight - 2 : c.x + c.width - 2;
    if (!NoHeader) {
      c.buttonRect = CRect(c.x - scroll_, 0, p == last ? kLastColumnRight : c.x + c.width - scroll_, HeaderHeight);
    }
  }
  // x has become the total width, and the list box takes its horizontal scroll range from it.
  SetHorizontalExtent(x);
}

// Repaints from column `start` to the right edge, or the whole list if there is no such column. A
// start of kLastColumnRight or more places the columns without repainting, as does a call before
// Init has finished.
void WDataListBox::LayoutColumns(int start) {
  PlaceColumns();
  if (start >= kLastColumnRight || !initDone_) return;
  if (const CDataColumn* c = Column(start)) {
    CRect r;
    GetClientRect(&r);
    r.left = c->x - scroll_;
    InvalidateRect(&r, FALSE);
  } else {
    Invalidate(FALSE);
  }
  if (header_) header_->Redraw(start);
}

// An empty fitted text means that the whole cell fits and is drawn as it is. A width of 103 and a
// margin of 2 leave room for 100: a text 99 wide stays whole, one 100 wide is shortened to 97.
// Columns without a width yet are skipped; Init lays out their cells later.
void WDataListBox::LayoutCell(int position, Row& row) {
  const CDataColumn* c = Column(position);
  if (!c || c->width < 0) return;
  const size_t id = static_cast<size_t>(c->id);
  if (id >= row.cells.size()) return;
  int room = c->width;
  // The last visible column may use the space up to the list's right edge, so its cells need a new
  // fit whenever its x or the list's width changes.
  if (position == LastVisiblePosition() && lineHeight_ >= 0) room = std::max(room, listWidth_ + scroll_ - c->x - 2);
  room -= c->cellMargin + 1;
  if (GetTextWidth(row.cells[id]) < room) {
    row.fitted[id].Empty();
  } else {
    row.fitted[id] = AbbreviateText(row.cells[id], room - 3, std::max(3, room / 20));
  }
}

// Accepts -1, so the result of LastVisiblePosition can be passed in directly.
void WDataListBox::LayoutColumnCells(int position) {
  if (position < 0) return;
  for (Row& row : rows_) LayoutCell(position, row);
}

// ---- set-up and stored format

void WDataListBox::Init(CWnd* owner) {
  owner_ = owner;
  // Leaves room in front of the first column: 22 pixels in mode 1, 46 in modes other than 0 and 1.
  firstX_ = mode == 0 ? FirstColumnOffset : mode == 1 ? 22 : 46;
  if (mode == 2) stripOnly = TRUE;
  for (auto& c : columns_) {
    if (c->width < 0) c->width = DefaultColumnWidth;
  }
  // Comes after the default widths, so stored widths win, and before the list is measured, because
  // it may resize the owner and the list with it.
  LoadFormat();
  GetWindowRect(&listRect_);
  if (owner_) owner_->ScreenToClient(&listRect_);
  listWidth_ = listRect_.Width();
  lineHeight_ = GetItemHeight(0);
  PlaceColumns();
  // Fits the rows that were added before Init, when the columns had no final width or place.
  for (int p = 0; p < ColumnCount(); ++p) LayoutColumnCells(p);
  if (!NoHeader && owner_) {
    header_ = std::make_unique<CColumnHeader>();
    // The header is a child of the owner, not of the list, and ends where the list begins. OnMove,
    // OnSize and OnDestroy therefore have to take it along themselves.
    header_->Create(owner_, this, listRect_.left, listRect_.top, listWidth_ - 1, HeaderHeight, 200);
  }
  // Takes the present selection as known, so CheckSelection reports only later changes.
  lastSelected_ = GetCurSel();
  if (LastLineFixed && mode >= 1 && GetCount() > 0) SetHasCheckBox(GetCount() - 1, FALSE);
  // Set last: until then drawing and the size and move handlers leave the half-built layout alone.
  initDone_ = TRUE;
}

// A window gets its frame only when first shown, and a size given to it before then is its
// client area; a shown window's rectangle counts the frame. The stored size is the client area
// plus the frame the owner had when the size was applied, so a dialog that opens, is closed and
// opens again keeps its size instead of growing by its frame each time.
void WDataListBox::LoadFormat() {
  if (owner_) {
    CRect window, client;
    owner_->GetWindowRect(&window);
    owner_->GetClientRect(&client);
    // Measured before the early return below, because FormatText needs the frame even when no
    // stored format is applied.
    ownerFrameAtLoad_ = CSize(window.Width() - client.Width(), window.Height() - client.Height());
  }
  if (FormatId == 0 || App().ignoreWindowPositions) return;
  const MyCString text = GetParSetRegistryString(0, "Format", ListFormatValueName(FormatId), "");
  const StoredListFormat format = ParseListFormat(text, ColumnCount(), !NoWindowSize);
  if (format.hasSize && owner_) {
    // Only the size is stored: where the owner lies is its own (a dialog opens over its owner).
    CRect r(0, 0, format.width, format.height);
    FitRectToScreen(r);
    owner_->SetWindowPos(nullptr, 0, 0, r.Width(), r.Height(), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  std::vector<bool> named(columns_.size(), false);
  std::vector<std::unique_ptr<CDataColumn>> order;
  for (const StoredColumnItem& item : format.columns) {
    // The stored position is the column's id; the two agree here as long as the columns are still
    // in creation order. It indexes columns_ directly, so it must lie below the column count.
    CDataColumn& c = *columns_[static_cast<size_t>(item.position)];
    c.visible = item.visible;
    if (item.hasWidth) SetColumnWidth(item.position, item.width);
  }
  // An incomplete format still sets visibility and widths, but the order stays.
  if (!format.complete) return;
  for (const StoredColumnItem& item : format.columns) {
    named[static_cast<size_t>(item.position)] = true;
    order.push_back(std::move(columns_[static_cast<size_t>(item.position)]));
  }
  for (size_t p = 0; p < columns_.size(); ++p) {
    // Columns that the format does not name go to the end in their present order.
    if (!named[p]) order.push_back(std::move(columns_[p]));
  }
  columns_ = std::move(order);
}

// Writes the size first, then the columns in display order as sign for visible or hidden, id and
// width. A client area of 632 by 453 with a frame of 8 by 27 and three columns may give
// "D640,480;+0,100;-2,60;+1,80". The size is left out when it is not wanted or the owner is gone.
MyCString WDataListBox::FormatText() const {
  std::string text;
  if (!NoWindowSize && IsValidWindow(owner_)) {
    CRect r;
    owner_->GetClientRect(&r);
    text = "D" + std::to_string(r.Width() + ownerFrameAtLoad_.cx) + "," + std::to_string(r.Height() + ownerFrameAtLoad_.cy);
  }
  for (const auto& c : columns_) {
    if (!text.empty()) text += ";";
    text += (c->visible ? "+" : "-") + std::to_string(c->id) + "," + std::to_string(c->width);
  }
  return MyCString(text.c_str());
}

void WDataListBox::SaveFormat() const {
  if (FormatId != 0) WriteParSetRegistryString(0, "Format", ListFormatValueName(FormatId), FormatText(), FALSE);
}

// ---- rows

int WDataListBox::AddRow(LPCTSTR text, BOOL checked) {
  const int index = AddString(text, checked);
  // On failure rows_ stays as it was, so it keeps matching the box's lines.
  if (index < 0) return index;
  Row row;
  // Each row gets MaxColumns cells however short its text is, so a column created later finds its
  // cell already there.
  row.cells.resize(static_cast<size_t>(MaxColumns));
  row.fitted.resize(static_cast<size_t>(MaxColumns));
  const std::vector<MyCString> pieces = SplitAtTabs(text);
  for (int k = 0; k < static_cast<int>(pieces.size()) && k < MaxColumns; ++k) {
    row.cells[static_cast<size_t>(k)] = pieces[static_cast<size_t>(k)];
    EnsureColumn(k);
  }
  for (int p = 0; p < ColumnCount(); ++p) LayoutCell(p, row);
  // Appends, so the box must have put the line at its end too; a box that sorts its own lines
  // would pair texts with the wrong rows.
  rows_.push_back(std::move(row));
  if (LastLineFixed && mode >= 1) {
    // The fixed last line has no check box. The line that was last until now gets its box back.
    if (index > 0) SetHasCheckBox(index - 1, TRUE);
    SetHasCheckBox(index, FALSE);
  }
  return index;
}

void WDataListBox::UpdateRow(int index, LPCTSTR text) {
  if (index < 0 || index >= static_cast<int>(rows_.size())) return;
  Row& row = rows_[static_cast<size_t>(index)];
  const std::vector<MyCString> pieces = SplitAtTabs(text);
  // Replaces the cells that the text names and leaves the rest. Unlike AddRow it creates no
  // columns, so surplus pieces are dropped.
  for (int k = 0; k < static_cast<int>(pieces.size()) && k < ColumnCount() && k < MaxColumns; ++k) {
    row.cells[static_cast<size_t>(k)] = pieces[static_cast<size_t>(k)];
    // k is a cell id, while LayoutCell wants the position at which that column stands now.
    if (initDone_) LayoutCell(columnMap_[static_cast<size_t>(k)], row);
  }
  Invalidate(FALSE);
}

void WDataListBox::DeleteRow(int index) {
  if (index < 0 || index >= static_cast<int>(rows_.size())) return;
  rows_.erase(rows_.begin() + index);
  RemoveString(index);
  // In a list with extended selection, index -1 clears the selection of all lines.
  if (GetStyle() & LBS_EXTENDEDSEL) SetSel(-1, FALSE);
  Invalidate(FALSE);
}

void WDataListBox::RemoveAllRows() {
  if (LastLineFixed && mode >= 1 && GetCount() > 0) SetHasCheckBox(GetCount() - 1, TRUE);
  rows_.clear();
  RemoveAllItems();
}

// Takes the column's id, not its position. The reference holds only until the rows change.
const MyCString& WDataListBox::CellText(int line, int columnId) const {
  if (line < 0 || line >= static_cast<int>(rows_.size()) || columnId < 0 || columnId >= MaxColumns) return kEmptyText;
  return rows_[static_cast<size_t>(line)].cells[static_cast<size_t>(columnId)];
}

// Empty also when the cell fits its column, so a caller then has to use CellText.
const MyCString& WDataListBox::FittedText(int line, int columnId) const {
  if (line < 0 || line >= static_cast<int>(rows_.size()) || columnId < 0 || columnId >= MaxColumns) return kEmptyText;
  return rows_[static_cast<size_t>(line)].fitted[static_cast<size_t>(columnId)];
}

void AddStringListToDataListBox(WDataListBox& list, const CStringList& strings) {
  for (POSITION pos = strings.GetHeadPosition(); pos;) list.AddRow(strings.GetNext(pos), FALSE);
}

// ---- column changes

void WDataListBox::SetColumnWidthAndLayout(int position, int width) {
  CDataColumn* c = Column(position);
  if (!c) return;
  // A negative width keeps the recorded one. The header sends -1 because it has already written
  // the dragged width into the shared record.
  if (width >= 0) c->width = width;
  scroll_ = HorizontalScroll();
  PlaceColumns();
  LayoutColumnCells(position);
  if (header_) header_->SetScrollOffset(scroll_);
  // The last column's x may have moved, and with it the room up to the list's edge.
  LayoutColumnCells(LastVisiblePosition());
  if (initDone_) Invalidate(FALSE);
}

void WDataListBox::ShowColumn(int position, BOOL show) {
  CDataColumn* c = Column(position);
  // Both sides are reduced to true or false first, because a BOOL may hold any nonzero value.
  if (!c || (c->visible != FALSE) == (show != FALSE)) return;
  // The only visible column cannot be hidden, so LastVisiblePosition still finds one afterwards.
  if (!show && std::none_of(columns_.begin(), columns_.end(), [c](const auto& o) { return o.get() != c && o->visible; })) {
    return;
  }
  const int lastBefore = LastVisiblePosition();
  c->visible = show ? TRUE : FALSE;
  if (!initDone_) return;
  // Repaints from one column earlier, since that one may become or stop being the last and change
  // its right end.
  LayoutColumns(std::max(position - 1, 0));
  if (header_) header_->SetScrollOffset(scroll_);
  const int last = LastVisiblePosition();
  // Refits the columns whose room changed: the new last one, the one that was last before, and a
  // newly shown one between them.
  LayoutColumnCells(last);
  if (lastBefore != last) LayoutColumnCells(lastBefore);
  if (show && position != last && position != lastBefore) LayoutColumnCells(position);
  Invalidate(FALSE);
}

// `to` counts without the moved column: taking A from 0 to 2 in A B C D gives B C A D. Needs a
// visible column, whose id is read before the move.
void WDataListBox::MoveColumn(int from, int to) {
  if (!Column(from) || !Column(to) || from == to) return;
  const int lastId = Column(LastVisiblePosition())->id;
  auto moving = std::move(columns_[static_cast<size_t>(from)]);
  columns_.erase(columns_.begin() + from);
  columns_.insert(columns_.begin() + to, std::move(moving));
  LayoutColumns(std::min(from, to));
  const int last = LastVisiblePosition();
  // Compared by id because positions have shifted. Only if another column is last now do two
  // columns need a refit: the new last one gains the space at the edge, the old one loses it.
  if (Column(last)->id != lastId) {
    LayoutColumnCells(last);
    LayoutColumnCells(columnMap_[static_cast<size_t>(lastId)]);
  }
}

void WDataListBox::AutoSizeColumns() {
  for (int p = 0; p < ColumnCount(); ++p) {
    const CDataColumn& c = *columns_[static_cast<size_t>(p)];
    int widest = GetTextWidth(c.title) + c.titleMargin + 2;
    // Measures the whole cell texts, not the shortened ones, so a narrow column can grow back.
    for (const Row& row : rows_) widest = std::max(widest, GetTextWidth(row.cells[static_cast<size_t>(c.id)]) + c.cellMargin);
    SetColumnWidthAndLayout(p, widest + 4);
  }
}

// Measures with the list's own font through a device context, and answers 0 without a window or
// column. The old font goes back before the context is released.
int WDataListBox::CellsExtent(int position) {
  const CDataColumn* c = Column(position);
  if (!c || !m_hWnd) return 0;
  CClientDC dc(this);
  CFont* old = GetFont() ? dc.SelectObject(GetFont()) : nullptr;
  int widest = 0;
  for (const Row& row : rows_) {
    const size_t id = static_cast<size_t>(c->id);
    if (id < row.cells.size()) widest = std::max(widest, static_cast<int>(dc.GetTextExtent(row.cells[id]).cx));
  }
  if (old) dc.SelectObject(old);
  return widest;
}

int WDataListBox::NeededColumnWidth(int position) {
  const CDataColumn* c = Column(position);
  if (!c) return 0;
  // The text starts after the margin and a pixel and is clipped 2 pixels before the column's end.
  const int cells = CellsExtent(position) + c->cellMargin + 3;
  // The header keeps a margin on both sides of the title that grows with the column's width.
  int title = 0;
  if (m_hWnd && !c->title.IsEmpty()) {
    CClientDC dc(this);
    CFont* old = GetFont() ? dc.SelectObject(GetFont()) : nullptr;
    const int text = dc.GetTextExtent(c->title).cx;
    if (old) dc.SelectObject(old);
    // The title's margin depends on the width sought, so the width grows from the bare text until
    // both agree. A text of 100 with a title margin of 2 ends at 111: 111 / 30 is 3, and 100 + 2 *
    // (3 + 2) + 1 is 111. The margin is capped, so the loop ends.
    title = text;
    while (title < text + 2 * (std::clamp(title / 30, 2, 12) + c->titleMargin) + 1) ++title;
  }
  return std::max(cells, title);
}

// Widens a column that is too narrow and leaves a wider one alone.
void WDataListBox::FitColumnToCells(int position) {
  const CDataColumn* c = Column(position);
  if (!c) return;
  const int needed = NeededColumnWidth(position);
  if (c->width < needed) SetColumnWidthAndLayout(position, needed);
}

// ---- sorting

int WDataListBox::Compare(const CDataColumn& column, BOOL numeric, int a, int b) const {
  const MyCString& x = rows_[static_cast<size_t>(a)].cells[static_cast<size_t>(column.id)];
  const MyCString& y = rows_[static_cast<size_t>(b)].cells[static_cast<size_t>(column.id)];
  // Digits go before dates. A date column falls back to text without regard to case when
  // CompareDisplayDates gives no order for the pair.
  if (numeric) return CompareDigits(x, y);
  int order = 0;
  if (column.date && CompareDisplayDates(x, y, order)) return order;
  return x.CompareNoCase(y);
}

// A position from 0 sorts by that column and turns the direction round on each repeat. -1 sorts
// again by the present sort column, for use after rows have changed. Anything lower clears the
// sort, and the lines go back to the order of their numbers. An unknown position from 0 up changes
// nothing.
void WDataListBox::SortByColumn(int position) {
  CDataColumn* sortColumn = nullptr;
  if (position >= 0) {
    CDataColumn* chosen = Column(position);
    if (!chosen) return;
    for (int p = 0; p < ColumnCount(); ++p) {
      CDataColumn& c = *columns_[static_cast<size_t>(p)];
      const int before = c.sortState;
      // A chosen column goes from none to ascending, then to descending and back to ascending; the
      // other columns lose their arrow.
      c.sortState = &c == chosen ? (c.sortState == 1 ? 2 : 1) : 0;
      if (header_ && before != c.sortState) header_->RedrawColumn(p);
    }
    sortColumn = chosen;
  } else if (position == -1) {
    for (auto& c : columns_) {
      if (c->sortState != 0 && !sortColumn) sortColumn = c.get();
    }
  } else {
    for (int p = 0; p < ColumnCount(); ++p) {
      if (columns_[static_cast<size_t>(p)]->sortState == 0) continue;
      columns_[static_cast<size_t>(p)]->sortState = 0;
      if (header_) header_->RedrawColumn(p);
    }
  }
  const int count = static_cast<int>(rows_.size());
  std::vector<int> order(static_cast<size_t>(count));
  std::iota(order.begin(), order.end(), 0);
  if (!sortColumn) {
    // Also reached with -1 when no column is sorted.
    std::sort(order.begin(), order.end(), [this](int a, int b) { return numbers_[static_cast<size_t>(a)] < numbers_[static_cast<size_t>(b)]; });
  } else {
    // Stable sort, the last line kept last when it is fixed: the same order as inserting the
    // rows one by one after their equals.
    const int sorted = LastLineFixed && count > 0 ? count - 1 : count;
    BOOL numeric = sortColumn->numeric;
    if (!numeric) {
      numeric = TRUE;
      // A column not marked numeric is still compared by value if all its cells are digits. The
      // fixed last line, often different in kind, is left out of the test.
      for (int i = 0; i < sorted && numeric; ++i) numeric = AllDigits(rows_[static_cast<size_t>(i)].cells[static_cast<size_t>(sortColumn->id)]);
    }
    const BOOL ascending = sortColumn->sortState == 1;
    std::stable_sort(order.begin(), order.begin() + sorted, [&](int a, int b) {
      const int c = Compare(*sortColumn, numeric, a, b);
      // Both directions use a strict comparison, as std::stable_sort demands, so equal rows keep
      // their present order either way. Negating the ascending test instead would break this.
      return ascending ? c < 0 : c > 0;
    });
  }
  ReorderLines(order);
  sorted_ = sortColumn != nullptr;
  // Sent once the lines stand in their new order, so the owner can read them from its handler.
  if (IsValidWindow(owner_)) owner_->SendMessage(kDataListSorted, sorted_ ? 1 : 0, 0);
  Invalidate(FALSE);
}

// Puts the lines into `order` (old line indexes), rows, numbers, states and texts alike, and
// selects the same rows again.
void WDataListBox::ReorderLines(const std::vector<int>& order) {
  // The selection is remembered by item number, because line indexes mean other rows after the
  // reorder.
  const BOOL multiple = (GetStyle() & LBS_EXTENDEDSEL) != 0;
  std::vector<int> selectedNumbers;
  if (multiple) {
    for (int i = 0; i < GetCount(); ++i) {
      if (GetSel(i) > 0) selectedNumbers.push_back(numbers_[static_cast<size_t>(i)]);
    }
  }
  const int selectedNumber = GetSelectedNumber();
  std::vector<Row> rows;
  std::vector<int> numbers;
  std::vector<LineState> states;
  std::vector<CString> texts;
  rows.reserve(order.size());
  numbers.reserve(order.size());
  states.reserve(order.size());
  texts.reserve(order.size());
  for (int i : order) {
    // The row is moved out, so `order` must name each line exactly once.
    rows.push_back(std::move(rows_[static_cast<size_t>(i)]));
    numbers.push_back(numbers_[static_cast<size_t>(i)]);
    states.push_back(states_[static_cast<size_t>(i)]);
    texts.emplace_back();
    GetText(i, texts.back());
  }
  const int top = GetTopIndex();
  ResetContent();
  InitStorage(static_cast<int>(texts.size()), 0);
  // Calls the plain list box directly, because numbers and states are put back from the copies
  // below and must not be added a second time.
  for (const CString& text : texts) CListBox::AddString(text);
  rows_ = std::move(rows);
  numbers_ = std::move(numbers);
  states_ = std::move(states);
  // Keeps the scroll place, not the row that was at the top.
  if (top >= 0 && top < GetCount()) SetTopIndex(top);
  for (int number : selectedNumbers) SetSel(FindItemNumber(number), TRUE);
  if (selectedNumber >= 0) {
    SelectNumber(selectedNumber);
  }
  // The selected row may have a new index. Recording it here keeps CheckSelection from reporting a
  // change.
  lastSelected_ = GetCurSel();
}

// ---- drawing

void WDataListBox::DrawItem(LPDRAWITEMSTRUCT item) {
  const int line = static_cast<int>(item->itemID);
  // While AddRow is at work the box may already hold a line that has no row yet; such a line is
  // not drawn.
  if (!initDone_ || line >= GetCount() || line >= static_cast<int>(rows_.size())) return;
  CDC* dc = item->hDC;
  const CRect rect(item->rcItem);
  // The item rectangle shows the current scroll position, so the header is brought into step from
  // here when the list has been scrolled.
  if (-rect.left != scroll_) SyncHeaderScroll();
  const int last = LastVisiblePosition();
  if (!NoHeader) {
    for (int p = 0; p < ColumnCount(); ++p) {
      const CDataColumn& c = *columns_[static_cast<size_t>(p)];
      if (!c.visible || c.sortState == 0) continue;
      const CRect band(rect.left + c.x - 1, rect.top, p == last ? rect.right : rect.left + c.x + c.width - 1, rect.bottom);
      dc->FillRect(&band, &sortedBrush_);
    }
  }
  // The fills cover one another in turn: sorted column, alternate shading, selection. A shaded or
  // selected line therefore hides the sort band.
  if (AlternateShading && line % 2 == 1) dc->FillRect(&rect, &alternateBrush_);
  dc->SetBkMode(TRANSPARENT);
  const BOOL dimmed = states_[static_cast<size_t>(line)].dimmed;
  if (item->itemState & ODS_SELECTED) {
    CBrush selection(selectionColor);
    dc->FillRect(&rect, &selection);
    dc->SetBkColor(selectionColor);
    dc->SetTextColor(dimmed ? dimmedSelectedTextColor : RGB(255, 255, 255));
  } else {
    dc->SetBkColor(RGB(255, 255, 255));
    dc->SetTextColor(dimmed ? dimmedTextColor : textColor);
  }
  DrawCells(dc, rect, line);
  DrawCheckBoxes(item);
}

void WDataListBox::DrawCells(CDC* dc, const CRect& rect, int line) {
  const Row& row = rows_[static_cast<size_t>(line)];
  const int last = LastVisiblePosition();
  CPen* oldPen = dc->SelectObject(&columnPen_);
  for (int p = 0; p < ColumnCount(); ++p) {
    const CDataColumn& c = *columns_[static_cast<size_t>(p)];
    if (!c.visible) continue;
    const int left = rect.left + c.x;
    if (p != last) {
      dc->MoveTo(left + c.width - 2, rect.top + 1);
      dc->LineTo(left + c.width - 2, rect.bottom);
    }
    const size_t id = static_cast<size_t>(c.id);
    // The shortened text wins where there is one; an empty one says that the cell fits.
    const MyCString& text = row.fitted[id].IsEmpty() ? row.cells[id] : row.fitted[id];
    if (text.IsEmpty()) continue;
    int x = left + c.cellMargin + 1;
    if (c.rightAligned || c.centred) {
      const int width = dc->GetTextExtent(text).cx;
      // Text too wide for its column starts at the left edge, so its beginning shows. Otherwise,
      // with left 100, width 80, a text of 30 and a margin of 7, right-aligned text starts at 143.
      x = c.rightAligned ? std::max(left + 1, left + c.width - width - c.cellMargin)
                         : std::max(left + 1, left + c.cellMargin + (c.width - width) / 2);
    }
    const int saved = dc->SaveDC();
    // Cuts the text at its column's end; the restore below lifts the cut again for the next cell.
    dc->IntersectClipRect(left, rect.top, rect.left + c.cellRight, rect.bottom);
    dc->TextOut(x, rect.top + 1, text);
    dc->RestoreDC(saved);
  }
  dc->SelectObject(oldPen);
}

// ---- input and window messages

void WDataListBox::OnMouseMove(UINT flags, CPoint point) {
  if (header_ && header_->IsFollowing()) {
    // While the header follows the pointer it needs to learn that the pointer has moved down into
    // the list. It lies directly above, so its y is larger by its height.
    header_->ForwardMouseMove(flags, CPoint(point.x, point.y + HeaderHeight));
    return;
  }
  directText = " ";
  if (initDone_ && lineHeight_ > 0) {
    const int x = point.x + HorizontalScroll();
    const int line = point.y / lineHeight_ + GetTopIndex();
    int position = -1;
    for (int p = 0; p < ColumnCount(); ++p) {
      // The last match wins, which is the rightmost visible column that starts before the pointer.
      if (columns_[static_cast<size_t>(p)]->visible && columns_[static_cast<size_t>(p)]->x < x) position = p;
    }
    if (position >= 0 && line >= 0 && line < static_cast<int>(rows_.size())) {
      const size_t id = static_cast<size_t>(columns_[static_cast<size_t>(position)]->id);
      // Only a shortened cell has a fitted text, so directText gets the whole text just where part
      // of it is not shown.
      if (!rows_[static_cast<size_t>(line)].fitted[id].IsEmpty()) {
        MyCString whole = rows_[static_cast<size_t>(line)].cells[id];
        IndentAndFitText(whole, listWidth_ + 28, 0);
        directText = whole;
      }
    }
  }
  COwnerListBox::OnMouseMove(flags, point);
}

void WDataListBox::OnLButtonDown(UINT flags, CPoint point) {
  COwnerListBox::OnLButtonDown(flags, point);
  CheckSelection();
}

void WDataListBox::OnLButtonUp(UINT flags, CPoint point) { COwnerListBox::OnLButtonUp(flags, point); }

// Compares with the last selection reported, so it can be called after any input without repeating
// itself. The new value is stored before the owner is told, so a call from the owner's handler
// finds nothing new.
void WDataListBox::CheckSelection() {
  const int selected = GetCurSel();
  if (selected == lastSelected_) return;
  InvalidateItem(lastSelected_);
  InvalidateItem(selected);
  lastSelected_ = selected;
  if (IsValidWindow(owner_)) owner_->SendMessage(kDataListSelectionChanged, 0, 0);
}

void WDataListBox::OnDestroy() {
  // Saved first, while the columns and, as a rule, the owner's window can still be read.
  SaveFormat();
  if (header_ && header_->GetSafeHwnd()) header_->DestroyWindow();
  Default();
}

void WDataListBox::OnSize(UINT, int, int) {
  Default();
  if (!initDone_ || !IsValidWindow(owner_)) return;
  scroll_ = HorizontalScroll();
  GetWindowRect(&listRect_);
  owner_->ScreenToClient(&listRect_);
  // StretchColumn is a column id, and that column takes up the change in width d, provided d is
  // below 200 pixels either way.
  const int d = listRect_.Width() - listWidth_;
  listWidth_ = listRect_.Width();
  if (CDataColumn* c = StretchColumn >= 0 && StretchColumn < static_cast<int>(columnMap_.size())
                           ? Column(columnMap_[static_cast<size_t>(StretchColumn)])
                           : nullptr;
      c && d != 0 && std::abs(d) < 200) {
    const CDataColumn* last = Column(LastVisiblePosition());
    // When the list grows but its columns still reach past the new edge, the gain uncovers them
    // instead. With columns ending at 500, growing from 460 to 480 stretches nothing, growing from
    // 480 to 520 adds 40.
    const BOOL roomy = d > 0 && last->x + last->width - scroll_ + 5 > listWidth_;
    if (!roomy && c->width + d >= MinColumnWidth) SetColumnWidthAndLayout(columnMap_[static_cast<size_t>(StretchColumn)], c->width + d);
  }
  // Comes last, so the header cuts its regions from the new column widths.
  if (header_) header_->Resize(listWidth_ - 1, scroll_);
}

void WDataListBox::OnMove(int, int) {
  Default();
  if (!initDone_ || !IsValidWindow(owner_) || !header_) return;
  CRect r;
  GetWindowRect(&r);
  owner_->ScreenToClient(&r);
  if (r.TopLeft() == listRect_.TopLeft()) return;
  CRect h;
  header_->GetWindowRect(&h);
  owner_->ScreenToClient(&h);
  // Shifts the header by the same distance as the list. listRect_ must still hold the old place
  // here and is renewed afterwards.
  h.OffsetRect(r.left - listRect_.left, r.top - listRect_.top);
  header_->MoveWindow(&h);
  listRect_ = r;
}

LRESULT WDataListBox::OnHeaderWidth(WPARAM position, LPARAM width) {
  SetColumnWidthAndLayout(static_cast<int>(position), static_cast<int>(width));
  return 0;
}

LRESULT WDataListBox::OnHeaderClicked(WPARAM position, LPARAM) {
  // The check keeps negative positions away from SortByColumn, where they mean sorting again or
  // clearing the sort.
  if (Column(static_cast<int>(position))) SortByColumn(static_cast<int>(position));
  return 0;
}

LRESULT WDataListBox::OnHeaderMoved(WPARAM from, LPARAM to) {
  // The header has already counted the target without the moved column, as MoveColumn expects.
  MoveColumn(static_cast<int>(from), static_cast<int>(to));
  return 0;
}

LRESULT WDataListBox::OnHeaderShow(WPARAM position, LPARAM show) {
  ShowColumn(static_cast<int>(position), show != 0);
  return 0;
}

LRESULT WDataListBox::OnHeaderAutoSize(WPARAM, LPARAM) {
  AutoSizeColumns();
  return 0;
}
