/*
 * Keeps the rows of a list box in a Qt scroll area and answers the CListBox calls from them. Edits
 * change the row vector and mark the scroll ranges stale; a queued call, or the first reader of
 * the top row, brings them up to date. The vertical scroll bar counts rows, not pixels, so its
 * value is the top row, and painting, hit testing and item rectangles all follow from it and the
 * row height. User input arrives in DefWindowProc and goes through SelectByUser, which notifies
 * the parent only when the selection really changed.
 */
#include "platform/ui/list_box.h"

#include <QAbstractScrollArea>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <vector>

#include "platform/ui/host.h"
#include "platform/ui/input.h"

namespace {

constexpr int kDefaultRowHeight = 16;
constexpr int kTextMargin = 2;

// The text is UTF-8 and is converted to QString for comparing and drawing. The selected flag sits
// in the record, so it moves with its row on insert and delete.
struct Row {
  std::string text;
  std::uintptr_t data = 0;
  bool selected = false;
};

// A context drawing on the list's viewport during its paint.
class ViewportDC : public CDC {
 public:
  explicit ViewportDC(QWidget* viewport) {
    SetDefaultFont(viewport->font());
    Begin(viewport);
  }
};

}  // namespace

// Holds all the state of the list; CListBox has no fields of its own and reaches this object
// through its widget.
class ListBoxHost : public platform::ui::WndHost<QAbstractScrollArea> {
 public:
  ListBoxHost(CWnd* owner, QWidget* parent) : WndHost<QAbstractScrollArea>(owner, parent) {
    setFocusPolicy(Qt::StrongFocus);
    // PaintRows fills the exposed area itself, so Qt need not clear it first.
    viewport()->setAutoFillBackground(false);
    viewport()->setMouseTracking(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    verticalScrollBar()->setSingleStep(1);
  }

  std::vector<Row> rows;
  int rowHeight = kDefaultRowHeight;
  // Row with the focus mark, -1 for none. In a single-selection list it is also the selected row.
  int caret = -1;
  // Fixed end of a Shift range, -1 until a row has been picked.
  int anchor = -1;
  // Scrollable width in pixels; 0 means the list does not scroll sideways.
  int extent = 0;
  int paintedRows = 0;

  // The scroll ranges follow the rows once per turn of the event loop, not per added row, so a
  // large fill costs little more than its records; anything that reads them first catches up.
  int top() {
    // After a deletion the old scroll value may lie past the new end; setting the range clamps it,
    // so the value is read only afterwards.
    FlushRanges();
    return verticalScrollBar()->value();
  }
  // Counts whole rows only: a viewport 100 pixels high with rows of 16 gives 6. The minimum of 1
  // keeps the page keys moving when the viewport is lower than a row.
  int fullRows() const { return std::max(1, viewport()->height() / rowHeight); }
  void RowsChanged() {
    viewport()->update();
    // Only the first change queues a call; a thousand added rows in one turn lead to a single
    // range update.
    if (rangesPending) return;
    rangesPending = true;
    // With this object as the context, Qt drops the queued call if the host is destroyed first.
    QMetaObject::invokeMethod(this, [this] { FlushRanges(); }, Qt::QueuedConnection);
  }
  void FlushRanges() {
    // The queued call finds nothing to do when a reader has already caught up.
    if (!rangesPending) return;
    rangesPending = false;
    UpdateRanges();
  }
  bool rangesPending = false;
  void UpdateRanges() {
    const int count = static_cast<int>(rows.size());
    // 50 rows with 6 in full view give the range 0..44, so the last page is rows 44..49 with no
    // empty space below. A list shorter than the view gets 0..0.
    verticalScrollBar()->setRange(0, std::max(0, count - fullRows()));
    verticalScrollBar()->setPageStep(fullRows());
    horizontalScrollBar()->setRange(0, std::max(0, extent - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
  }

 protected:
  bool viewportEvent(QEvent* e) override {
    switch (e->type()) {
      case QEvent::Paint:
        // Returning true keeps the base class from handling the paint as well; without a CListBox
        // as owner the event takes the normal Qt path.
        if (auto* list = dynamic_cast<CListBox*>(owner())) {
          list->PaintRows(viewport(), static_cast<QPaintEvent*>(e)->rect());
          return true;
        }
        break;
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::MouseMove:
        // Mouse messages in client (viewport) coordinates.
        return Translate(e, [this](QEvent* ev) { return QAbstractScrollArea::viewportEvent(ev); });
      default:
        break;
    }
    return QAbstractScrollArea::viewportEvent(e);
  }
  // The vertical value is in rows and the horizontal one in pixels, so the deltas are ignored and
  // the whole viewport is redrawn from the new values.
  void scrollContentsBy(int, int) override { viewport()->update(); }
  void resizeEvent(QResizeEvent* e) override {
    QAbstractScrollArea::resizeEvent(e);
    // The number of full rows depends on the height, so range and page step are recomputed at
    // once.
    UpdateRanges();
  }
};

namespace {

// Null while the list has no widget, which is why callers test the result before use.
ListBoxHost* HostOf(const CListBox* list) { return dynamic_cast<ListBoxHost*>(list->GetWidget()); }

bool Multiple(const CListBox* list) { return (list->GetStyle() & LBS_EXTENDEDSEL) != 0; }

// A null host counts as an invalid row, so one test covers both cases.
bool ValidRow(const ListBoxHost* host, int index) {
  return host && index >= 0 && index < static_cast<int>(host->rows.size());
}

}  // namespace

platform::ui::WndHostBase* CListBox::CreateHost(QWidget* parent, bool) { return new ListBoxHost(this, parent); }

int CListBox::AddString(LPCTSTR text) {
  ListBoxHost* host = HostOf(this);
  if (!host) return LB_ERR;
  Row row{text ? text : "", 0, false};
  int index = static_cast<int>(host->rows.size());
  // The binary search needs rows already in this case-insensitive order. Equal texts go behind the
  // existing ones: "b" added to A, B, C gets index 2.
  if (GetStyle() & LBS_SORT) {
    const auto at = std::upper_bound(host->rows.begin(), host->rows.end(), row, [](const Row& a, const Row& b) {
      return QString::fromUtf8(a.text.c_str()).compare(QString::fromUtf8(b.text.c_str()), Qt::CaseInsensitive) < 0;
    });
    index = static_cast<int>(at - host->rows.begin());
    // Inserting in the middle can move the caret row, which InsertString takes care of; the plain
    // append below moves no row.
    return InsertString(index, text);
  }
  host->rows.push_back(std::move(row));
  host->RowsChanged();
  return index;
}

int CListBox::InsertString(int index, LPCTSTR text) {
  ListBoxHost* host = HostOf(this);
  // An index equal to the row count is allowed and appends, as does any negative index.
  if (!host || index > static_cast<int>(host->rows.size())) return LB_ERR;
  if (index < 0) index = static_cast<int>(host->rows.size());
  host->rows.insert(host->rows.begin() + index, Row{text ? text : "", 0, false});
  // The caret stays on its row: with the caret at 3, an insert at 3 moves it to 4.
  if (host->caret >= index) ++host->caret;
  host->RowsChanged();
  return index;
}

int CListBox::DeleteString(UINT index) {
  ListBoxHost* host = HostOf(this);
  // A UINT too large for int turns negative in the cast and is refused with the other invalid
  // rows.
  if (!ValidRow(host, static_cast<int>(index))) return LB_ERR;
  host->rows.erase(host->rows.begin() + index);
  // Deleting the caret row leaves no caret, and so no current selection; a caret further down
  // moves up by one with its row.
  if (host->caret == static_cast<int>(index)) {
    host->caret = -1;
  } else if (host->caret > static_cast<int>(index)) {
    --host->caret;
  }
  host->RowsChanged();
  // Success returns the number of rows left, not 0.
  return static_cast<int>(host->rows.size());
}

void CListBox::ResetContent() {
  ListBoxHost* host = HostOf(this);
  if (!host) return;
  host->rows.clear();
  // Row height and horizontal extent survive; only rows, caret and anchor are reset.
  host->caret = host->anchor = -1;
  host->RowsChanged();
}

int CListBox::InitStorage(int items, UINT) {
  ListBoxHost* host = HostOf(this);
  if (!host) return LB_ERRSPACE;
  // The room is for rows beyond those present, and a negative count adds none. The result is the
  // capacity in rows, which may exceed the request.
  host->rows.reserve(host->rows.size() + static_cast<size_t>(std::max(items, 0)));
  return static_cast<int>(host->rows.capacity());
}

int CListBox::GetCount() const {
  ListBoxHost* host = HostOf(this);
  return host ? static_cast<int>(host->rows.size()) : LB_ERR;
}

int CListBox::GetText(int index, CString& text) const {
  ListBoxHost* host = HostOf(this);
  if (!ValidRow(host, index)) return LB_ERR;
  text = host->rows[index].text;
  return text.GetLength();
}

int CListBox::GetTextLen(int index) const {
  ListBoxHost* host = HostOf(this);
  // The length is in UTF-8 bytes, so an umlaut counts as two.
  return ValidRow(host, index) ? static_cast<int>(host->rows[index].text.size()) : LB_ERR;
}

int CListBox::SetItemData(int index, std::uintptr_t data) {
  ListBoxHost* host = HostOf(this);
  if (!ValidRow(host, index)) return LB_ERR;
  host->rows[index].data = data;
  return 0;
}

std::uintptr_t CListBox::GetItemData(int index) const {
  ListBoxHost* host = HostOf(this);
  // Stored data equal to LB_ERR cannot be told apart from a failure by the return value.
  return ValidRow(host, index) ? host->rows[index].data : static_cast<std::uintptr_t>(LB_ERR);
}

int CListBox::FindString(int startAfter, LPCTSTR prefix) const {
  ListBoxHost* host = HostOf(this);
  const int n = GetCount();
  if (!host || n <= 0) return LB_ERR;
  const QString p = QString::fromUtf8(prefix ? prefix : "");
  // The search begins after startAfter, wraps round and tries startAfter last: with 5 rows and
  // startAfter 3 the order is 4, 0, 1, 2, 3. With -1 it begins at row 0.
  for (int k = 1; k <= n; ++k) {
    const int index = ((startAfter + k) % n + n) % n;
    if (QString::fromUtf8(host->rows[index].text.c_str()).startsWith(p, Qt::CaseInsensitive)) return index;
  }
  return LB_ERR;
}

int CListBox::FindStringExact(int startAfter, LPCTSTR text) const {
  ListBoxHost* host = HostOf(this);
  const int n = GetCount();
  if (!host || n <= 0) return LB_ERR;
  const QString t = QString::fromUtf8(text ? text : "");
  // Same wrapping order as FindString, but the whole text must match, ignoring case.
  for (int k = 1; k <= n; ++k) {
    const int index = ((startAfter + k) % n + n) % n;
    if (QString::fromUtf8(host->rows[index].text.c_str()).compare(t, Qt::CaseInsensitive) == 0) return index;
  }
  return LB_ERR;
}

int CListBox::GetCurSel() const {
  ListBoxHost* host = HostOf(this);
  if (!host) return LB_ERR;
  // With multiple selection the caret row is the answer, selected or not, and -1 when there is no
  // caret.
  if (Multiple(this)) return host->caret;
  return ValidRow(host, host->caret) && host->rows[host->caret].selected ? host->caret : LB_ERR;
}

int CListBox::SetCurSel(int index) {
  ListBoxHost* host = HostOf(this);
  if (!host || Multiple(this)) return LB_ERR;
  // Everything is cleared before the index is checked, so an index outside the rows, -1 included,
  // removes the selection and returns LB_ERR. No notification is sent from here; SelectByUser does
  // that.
  for (Row& row : host->rows) row.selected = false;
  if (!ValidRow(host, index)) {
    host->caret = -1;
    host->viewport()->update();
    return index == -1 ? LB_ERR : LB_ERR;
  }
  host->rows[index].selected = true;
  host->caret = host->anchor = index;
  // The selected row comes into view.
  if (index < GetTopIndex()) {
    SetTopIndex(index);
  } else if (index >= GetTopIndex() + VisibleRowCount()) {
    // Scrolls just far enough to make the row the last full one: with 6 full rows, index 9 gives
    // top row 4 and shows 4..9.
    SetTopIndex(index - VisibleRowCount() + 1);
  }
  host->viewport()->update();
  return index;
}

int CListBox::GetSel(int index) const {
  ListBoxHost* host = HostOf(this);
  return ValidRow(host, index) ? (host->rows[index].selected ? 1 : 0) : LB_ERR;
}

int CListBox::SetSel(int index, BOOL select) {
  ListBoxHost* host = HostOf(this);
  if (!host || !Multiple(this)) return LB_ERR;
  // Index -1 selects or clears all rows and leaves the caret where it is.
  if (index == -1) {
    for (Row& row : host->rows) row.selected = select != FALSE;
  } else if (ValidRow(host, index)) {
    host->rows[index].selected = select != FALSE;
    host->caret = index;
  } else {
    return LB_ERR;
  }
  host->viewport()->update();
  return 0;
}

int CListBox::GetSelCount() const {
  ListBoxHost* host = HostOf(this);
  if (!host || !Multiple(this)) return LB_ERR;
  return static_cast<int>(std::count_if(host->rows.begin(), host->rows.end(), [](const Row& r) { return r.selected; }));
}

int CListBox::GetSelItems(int max, int* indexes) const {
  ListBoxHost* host = HostOf(this);
  if (!host || !Multiple(this)) return LB_ERR;
  int n = 0;
  // Indexes come out in ascending order, and the caller's array must have room for max entries.
  for (int i = 0; i < static_cast<int>(host->rows.size()) && n < max; ++i) {
    if (host->rows[i].selected) indexes[n++] = i;
  }
  return n;
}

int CListBox::GetCaretIndex() const {
  ListBoxHost* host = HostOf(this);
  // A missing caret is reported as row 0.
  return host ? std::max(host->caret, 0) : LB_ERR;
}

int CListBox::GetTopIndex() const {
  ListBoxHost* host = HostOf(this);
  return host ? host->top() : LB_ERR;
}

int CListBox::SetTopIndex(int index) {
  ListBoxHost* host = HostOf(this);
  if (!ValidRow(host, index)) return LB_ERR;
  // Without this, a list just filled with 100 rows would still have its old range, and the scroll
  // bar would clamp the index to that.
  host->FlushRanges();
  host->verticalScrollBar()->setValue(index);  // clamped so that the last page stays full
  host->viewport()->update();
  return 0;
}

int CListBox::GetItemHeight(int) const {
  ListBoxHost* host = HostOf(this);
  return host ? host->rowHeight : LB_ERR;
}

int CListBox::SetItemHeight(int, UINT height) {
  ListBoxHost* host = HostOf(this);
  // Refusing 0 protects the divisions by the row height in painting and hit testing. The height
  // applies to all rows, whatever index is given.
  if (!host || height == 0 || height > 255) return LB_ERR;
  host->rowHeight = static_cast<int>(height);
  host->UpdateRanges();
  host->viewport()->update();
  return 0;
}

int CListBox::GetItemRect(int index, LPRECT rect) const {
  ListBoxHost* host = HostOf(this);
  if (!ValidRow(host, index) || !rect) return LB_ERR;
  // Rows above the view get negative positions: row 2 with top row 5 and height 16 starts at -48.
  const int y = (index - host->top()) * host->rowHeight;
  const int left = -host->horizontalScrollBar()->value();
  // At least the viewport's width, so the selection bar reaches the right edge when the extent is
  // small.
  const int width = std::max(host->viewport()->width(), host->extent);
  *rect = CRect(left, y, left + width, y + host->rowHeight);
  return 0;
}

UINT CListBox::ItemFromPoint(CPoint point, BOOL& outside) const {
  ListBoxHost* host = HostOf(this);
  outside = TRUE;
  if (!host || host->rows.empty()) return 0;
  const QSize area = host->viewport()->size();
  const int count = static_cast<int>(host->rows.size());
  // Counts down from the top row: y = 40 with height 16 and top row 5 gives row 7. A point above
  // the area yields the row before the top, which the clamp below raises again.
  int row = host->top() + (point.y >= 0 ? point.y / host->rowHeight : -1);
  outside = point.x < 0 || point.x >= area.width() || point.y < 0 || point.y >= area.height() || row >= count;
  // Outside the client area the nearest row in view answers.
  row = std::clamp(row, host->top(), std::min(count - 1, host->top() + area.height() / host->rowHeight));
  return static_cast<UINT>(row);
}

void CListBox::SetHorizontalExtent(int extent) {
  ListBoxHost* host = HostOf(this);
  if (!host) return;
  host->extent = std::max(0, extent);
  host->UpdateRanges();
}

int CListBox::GetHorizontalExtent() const {
  ListBoxHost* host = HostOf(this);
  return host ? host->extent : 0;
}

int CListBox::VisibleRowCount() const {
  ListBoxHost* host = HostOf(this);
  return host ? host->fullRows() : 0;
}

int CListBox::RowsPaintedLastTime() const {
  ListBoxHost* host = HostOf(this);
  return host ? host->paintedRows : 0;
}

void CListBox::PaintRows(QWidget* viewport, const QRect& area) {
  ListBoxHost* host = HostOf(this);
  ViewportDC dc(viewport);
  QPainter* p = dc.Painter();
  if (!host || !p) return;
  const int h = host->rowHeight;
  const int count = static_cast<int>(host->rows.size());
  // Only rows touching the exposed area are visited: with top row 10, height 16 and an area from y
  // 32 to 79, these are rows 12 to 14.
  const int first = host->top() + std::max(0, area.top()) / h;
  const int last = std::min(count - 1, host->top() + area.bottom() / h);
  const bool ownerDraw = (GetStyle() & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) != 0;
  const bool focused = host->hasFocus();
  const bool enabled = IsWindowEnabled();
  // Covers the space below the last row too, where the loop draws nothing.
  p->fillRect(area, Qt::white);
  host->paintedRows = 0;
  for (int i = first; i <= last; ++i) {
    CRect r;
    GetItemRect(i, &r);
    const Row& row = host->rows[i];
    ++host->paintedRows;
    if (ownerDraw) {
      DRAWITEMSTRUCT dis;
      dis.CtlType = ODT_LISTBOX;
      dis.CtlID = static_cast<UINT>(GetDlgCtrlID());
      dis.itemID = static_cast<UINT>(i);
      dis.itemState = (row.selected ? UINT{ODS_SELECTED} : 0u) | (focused && i == host->caret ? UINT{ODS_FOCUS} : 0u) |
                      (enabled ? 0u : UINT{ODS_DISABLED});
      dis.hwndItem = m_hWnd;
      dis.hDC = &dc;
      dis.rcItem = r;
      dis.itemData = row.data;
      // Saving and clipping confine DrawItem to its own row and keep its changes to the context
      // from reaching the next one.
      const int saved = dc.SaveDC();
      dc.IntersectClipRect(&r);
      DrawItem(&dis);
      dc.RestoreDC(saved);
      continue;
    }
    const QRect qr(r.left, r.top, r.Width(), r.Height());
    if (row.selected) p->fillRect(qr, QColor(0x31, 0x6A, 0xC5));
    p->setPen(row.selected ? Qt::white : enabled ? Qt::black : QColor(0x80, 0x80, 0x80));
    p->setFont(viewport->font());
    p->drawText(qr.adjusted(kTextMargin, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextExpandTabs,
                QString::fromUtf8(row.text.c_str()));
    if (focused && i == host->caret) {
      p->setPen(QPen(Qt::black, 1, Qt::DotLine));
      // A one-pixel outline drawn by drawRect extends one pixel past the rectangle's width and
      // height, so both are reduced to stay inside the row.
      p->drawRect(qr.adjusted(0, 0, -1, -1));
    }
  }
}

void CListBox::SelectByUser(int row, bool toggle, bool extend) {
  ListBoxHost* host = HostOf(this);
  if (!ValidRow(host, row)) return;
  // The selection flags are remembered so that a click on a row already selected alone sends no
  // LBN_SELCHANGE.
  std::vector<bool> before;
  for (const Row& r : host->rows) before.push_back(r.selected);
  if (!Multiple(this)) {
    SetCurSel(row);
  } else {
    // Shift takes precedence over Ctrl and leaves the anchor in place, so the range pivots on it:
    // from anchor 3, Shift to row 6 selects 3..6, then Shift to row 1 selects 1..3. Without an
    // anchor the click is handled as an ordinary or Ctrl click.
    if (extend && host->anchor >= 0) {
      for (Row& r : host->rows) r.selected = false;
      for (int i = std::min(row, host->anchor); i <= std::max(row, host->anchor); ++i) host->rows[i].selected = true;
    } else if (toggle) {
      host->rows[row].selected = !host->rows[row].selected;
      host->anchor = row;
    } else {
      for (Row& r : host->rows) r.selected = false;
      host->rows[row].selected = true;
      host->anchor = row;
    }
    host->caret = row;
    if (row < GetTopIndex()) SetTopIndex(row);
    if (row >= GetTopIndex() + VisibleRowCount()) SetTopIndex(row - VisibleRowCount() + 1);
    host->viewport()->update();
  }
  bool changed = false;
  for (size_t i = 0; i < before.size() && !changed; ++i) changed = before[i] != host->rows[i].selected;
  // Sent last, so that a handler in the parent already reads the new selection and caret.
  if (changed && (GetStyle() & LBS_NOTIFY)) NotifyParent(LBN_SELCHANGE);
}

LRESULT CListBox::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  ListBoxHost* host = HostOf(this);
  switch (message) {
    case WM_LBUTTONDOWN: {
      if (host) host->setFocus(Qt::MouseFocusReason);
      BOOL outside = FALSE;
      const UINT row = ItemFromPoint(CPoint(lParam), outside);
      // A click below the last row keeps the selection, although ItemFromPoint still answers with
      // the nearest row.
      if (!outside) SelectByUser(static_cast<int>(row), (wParam & MK_CONTROL) != 0, (wParam & MK_SHIFT) != 0);
      return 0;
    }
    case WM_LBUTTONDBLCLK: {
      BOOL outside = FALSE;
      ItemFromPoint(CPoint(lParam), outside);
      // The row was already selected by the first press of the double click, so only the
      // notification remains.
      if (!outside && (GetStyle() & LBS_NOTIFY)) NotifyParent(LBN_DBLCLK);
      return 0;
    }
    case WM_KEYDOWN: {
      if (!host || host->rows.empty()) return 0;
      const int count = static_cast<int>(host->rows.size());
      const int caret = std::max(host->caret, 0);
      int target = -1;
      switch (wParam) {
        case VK_UP: target = caret - 1; break;
        // Without a caret, Down goes to row 0; counting from the substitute caret 0 would skip to
        // row 1.
        case VK_DOWN: target = host->caret < 0 ? 0 : caret + 1; break;
        case VK_PRIOR: target = caret - VisibleRowCount(); break;
        case VK_NEXT: target = caret + VisibleRowCount(); break;
        case VK_HOME: target = 0; break;
        case VK_END: target = count - 1; break;
        default: return CWnd::DefWindowProc(message, wParam, lParam);
      }
      // Moves past either end stop at the first or last row: page down from row 8 of 10 with 6 in
      // view aims at 14 and lands on 9. The key message carries no modifiers, so Shift comes from
      // the recorded key state.
      SelectByUser(std::clamp(target, 0, count - 1), false, (GetKeyState(VK_SHIFT) & 0x8000) != 0);
      return 0;
    }
    default:
      return CWnd::DefWindowProc(message, wParam, lParam);
  }
}
