/*
 * Draws a read-only text row by row and turns keys, mouse and scrolling into caret moves. SetText
 * stores the text, indexes its lines and sets the scroll ranges; after that, positions are
 * converted to rows by the index and to pixels by one cached layout per row. Nearly every caret
 * change ends in MoveCaret, which clamps the position, scrolls it into view and asks for a
 * repaint. Vertical scroll values count rows, horizontal ones count pixels. The cached layouts
 * hold only for the current text and font, so both changes go through SetText, which drops them.
 */
#include "logview_ui/log_text_view.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace {

constexpr int kMargin = 4;
constexpr int kCaretWidth = 1;
constexpr int kTabColumns = 8;
// Rows laid out and kept for painting; more are dropped and laid out again when seen.
constexpr size_t kKeptLayouts = 512;

bool IsLowSurrogate(QChar c) { return c.unicode() >= 0xDC00 && c.unicode() < 0xE000; }
bool IsWordCharacter(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

}  // namespace

LogTextView::LogTextView(QWidget* parent) : QAbstractScrollArea(parent) {
  setFocusPolicy(Qt::StrongFocus);
  // The view takes no text input, so no input method may compose text over it.
  setAttribute(Qt::WA_InputMethodEnabled, false);
  viewport()->setCursor(Qt::IBeamCursor);
  viewport()->setBackgroundRole(QPalette::Base);
  viewport()->setAutoFillBackground(true);
  // Row lookups clamp to RowCount() - 1 and need at least one row, so the empty text is indexed
  // before any SetText.
  lines_.Build({});
}

// Defined here, where QTextLayout is a complete type; the header only declares it, and the
// unique_ptr map needs the full type to delete its layouts.
LogTextView::~LogTextView() = default;

// Also used to measure everything again after a font change. Old positions are cut to the new
// length but not scrolled to, so the view stays where it was as far as the new scroll range
// allows.
void LogTextView::SetText(QString text) {
  text_ = std::move(text);
  ForgetLayouts();
  // The index is built over the stored text_, because the parameter has been moved from.
  lines_.Build({reinterpret_cast<const char16_t*>(text_.utf16()), static_cast<size_t>(text_.size())});
  const long size = static_cast<long>(text_.size());
  anchor_ = std::min(anchor_, size);
  caret_ = std::min(caret_, size);
  const QFontMetricsF metrics(font());
  // An estimate from the longest row, which avoids laying out every row: 100 characters of 7.5
  // pixels give 750 + 9 = 759. EnsureCaretVisible and paintEvent widen it when a row turns out
  // longer.
  contentWidth_ = 2 * kMargin + kCaretWidth + static_cast<int>(std::ceil(lines_.LongestRow() * metrics.horizontalAdvance(u'0')));
  UpdateScrollBars();
  viewport()->update();
}

// The anchor is set first and MoveCaret then keeps it, so the caret's end is the one scrolled into
// view. The anchor may lie after the caret.
void LogTextView::Select(long anchor, long caret) {
  const long size = static_cast<long>(text_.size());
  anchor_ = std::clamp(anchor, 0L, size);
  MoveCaret(caret, true);
}

QString LogTextView::SelectedText() const { return text_.mid(SelectionStart(), SelectionEnd() - SelectionStart()); }

void LogTextView::CopySelection() const {
  // An empty selection leaves the clipboard as it is instead of clearing it.
  if (SelectionStart() < SelectionEnd()) QApplication::clipboard()->setText(SelectedText());
}

int LogTextView::RowHeight() const { return std::max(1, QFontMetrics(font()).lineSpacing()); }

long LogTextView::FirstVisibleRow() const { return verticalScrollBar()->value(); }

int LogTextView::TopMargin() const { return FirstVisibleRow() == 0 ? kMargin : 0; }

// Counts whole rows only: a height of 404 with rows of 16 pixels gives 400 / 16 = 25. The minimum
// of 1 keeps paging and scrolling working in a view lower than one row.
long LogTextView::VisibleRows() const { return std::max(1, (viewport()->height() - kMargin) / RowHeight()); }

void LogTextView::UpdateScrollBars() {
  const long rows = VisibleRows();
  QScrollBar* vertical = verticalScrollBar();
  // The last scroll value puts the last row at the bottom: 100 rows with 25 visible give a range
  // of 0 to 75. A text that fits gets 0 to 0.
  vertical->setRange(0, static_cast<int>(std::max(0L, lines_.RowCount() - rows)));
  vertical->setPageStep(static_cast<int>(rows));
  vertical->setSingleStep(1);
  QScrollBar* horizontal = horizontalScrollBar();
  horizontal->setRange(0, std::max(0, contentWidth_ - viewport()->width()));
  horizontal->setPageStep(viewport()->width());
  horizontal->setSingleStep(std::max(1, QFontMetrics(font()).horizontalAdvance(u'0')));
}

void LogTextView::ForgetLayouts() { layouts_.clear(); }

// Returns the row's layout, making it on first use. The reference holds only until the cache is
// next cleared, which another LayoutOf call can do, so finish with one row before asking for the
// next.
QTextLayout& LogTextView::LayoutOf(long row) {
  if (auto found = layouts_.find(row); found != layouts_.end()) return *found->second;
  // A full cache is emptied as a whole; there is no record of which rows were used last.
  if (layouts_.size() >= kKeptLayouts) layouts_.clear();
  const long start = lines_.RowStart(row);
  QString rowText = text_.mid(start, lines_.RowEnd(row) - start);
  // The layout would end the row at these; they show as blanks, one character each.
  for (QChar& c : rowText) {
    // One character replaces one character, so columns in the layout still match positions in
    // text_.
    if (c == QChar::LineSeparator || c == QChar::ParagraphSeparator) c = u' ';
  }
  auto layout = std::make_unique<QTextLayout>(rowText, font());
  QTextOption option;
  option.setWrapMode(QTextOption::NoWrap);
  option.setTabStopDistance(kTabColumns * QFontMetricsF(font()).horizontalAdvance(u' '));
  layout->setTextOption(option);
  layout->setCacheEnabled(true);
  layout->beginLayout();
  QTextLine line = layout->createLine();
  // The row is a single unwrapped line at the layout's origin; callers add the margin and the
  // scroll offset themselves.
  if (line.isValid()) line.setPosition(QPointF(0, 0));
  layout->endLayout();
  return *layouts_.emplace(row, std::move(layout)).first->second;
}

// The x is measured from the start of the row's text, without margin or scrolling, which is also
// the unit of column_.
qreal LogTextView::XOf(long position) {
  const long row = lines_.RowOf(position);
  const QTextLine line = LayoutOf(row).lineAt(0);
  return line.isValid() ? line.cursorToX(static_cast<int>(position - lines_.RowStart(row))) : 0;
}

long LogTextView::PositionAt(const QPoint& point) {
  // floor, not truncation, so a point above the view gives a negative row: with row 10 on top and
  // rows of 16 pixels, y = -5 gives -1 and so row 9. Dragging past the upper edge therefore
  // scrolls up.
  const double rows = std::floor((point.y() - TopMargin()) / static_cast<double>(RowHeight()));
  const long row = std::clamp(FirstVisibleRow() + static_cast<long>(rows), 0L, lines_.RowCount() - 1);
  const QTextLine line = LayoutOf(row).lineAt(0);
  const qreal x = point.x() - kMargin + horizontalScrollBar()->value();
  const long column = line.isValid() ? line.xToCursor(x) : 0;
  // Points right of the text end at the row's end, never in the next row.
  return std::min(lines_.RowStart(row) + column, lines_.RowEnd(row));
}

// The clamp lets callers pass positions one step outside the text. Vertical moves pass keepColumn,
// so that crossing a short row doesn't lose the x they started from.
void LogTextView::MoveCaret(long position, bool keepAnchor, bool keepColumn) {
  caret_ = std::clamp(position, 0L, static_cast<long>(text_.size()));
  if (!keepAnchor) anchor_ = caret_;
  if (!keepColumn) column_ = XOf(caret_);
  EnsureCaretVisible();
  viewport()->update();
}

// Scrolls by the least amount that shows the caret's row, then does the same sideways.
void LogTextView::EnsureCaretVisible() {
  const long row = lines_.RowOf(caret_);
  const long first = FirstVisibleRow();
  const long rows = VisibleRows();
  if (row < first) {
    verticalScrollBar()->setValue(static_cast<int>(row));
  } else if (row >= first + rows) {
    // Makes the caret's row the last whole one: row 40 with 25 visible rows gives 16, so rows 16
    // to 40 show.
    verticalScrollBar()->setValue(static_cast<int>(row - rows + 1));
  }
  const int x = static_cast<int>(std::ceil(XOf(caret_))) + kMargin;
  // The range must grow before the scroll value is set, because a scroll bar cuts values to its
  // range.
  if (x + kCaretWidth + kMargin > contentWidth_) {
    contentWidth_ = x + kCaretWidth + kMargin;
    UpdateScrollBars();
  }
  QScrollBar* horizontal = horizontalScrollBar();
  const int width = viewport()->width();
  if (x - kMargin < horizontal->value()) {
    // Goes right back to 0 when the caret fits into the unscrolled view, so that the start of the
    // rows shows again.
    horizontal->setValue(x + kCaretWidth + kMargin <= width ? 0 : x - kMargin);
  } else if (x + kCaretWidth > horizontal->value() + width) {
    // Leaves a margin behind the caret: x = 1000 in a view of 800 pixels scrolls to 1005 - 800 =
    // 205.
    horizontal->setValue(x + kCaretWidth + kMargin - width);
  }
}

// Finds the position under column_ in the row that many rows away, stopping at the first and last
// row. It uses the remembered x, not the caret's present one.
long LogTextView::RowStepped(long rows) {
  const long row = std::clamp(lines_.RowOf(caret_) + rows, 0L, lines_.RowCount() - 1);
  const QTextLine line = LayoutOf(row).lineAt(0);
  const long column = line.isValid() ? line.xToCursor(column_) : 0;
  return std::min(lines_.RowStart(row) + column, lines_.RowEnd(row));
}

// Skips back over separators first, then over the word: in "foo, bar" position 5 goes to 3 and
// then to 0. Line breaks count as separators, so the search can cross rows.
long LogTextView::WordStart(long position) const {
  while (position > 0 && !IsWordCharacter(text_[position - 1])) --position;
  while (position > 0 && IsWordCharacter(text_[position - 1])) --position;
  return position;
}

// Goes past the word and the separators behind it: in "foo, bar" position 0 goes to 3 and then to
// 5. It stops at a line break, and returns the position unchanged when it starts on one.
long LogTextView::WordEnd(long position) const {
  const long size = static_cast<long>(text_.size());
  while (position < size && IsWordCharacter(text_[position])) ++position;
  while (position < size && !IsWordCharacter(text_[position]) && text_[position] != u'\n' && text_[position] != u'\r') {
    ++position;
  }
  return position;
}

void LogTextView::keyPressEvent(QKeyEvent* event) {
  if (event == QKeySequence::Copy) {
    CopySelection();
    return;
  }
  if (event == QKeySequence::SelectAll) {
    anchor_ = 0;
    MoveCaret(static_cast<long>(text_.size()), true);
    return;
  }
  const bool shift = event->modifiers() & Qt::ShiftModifier;
  const bool control = event->modifiers() & Qt::ControlModifier;
  const long size = static_cast<long>(text_.size());
  const long row = lines_.RowOf(caret_);
  switch (event->key()) {
    case Qt::Key_Left: {
      long to = caret_ - 1;
      if (control) to = WordStart(caret_);
      else if (to > 0 && IsLowSurrogate(text_[to])) --to;
      MoveCaret(to, shift);
      break;
    }
    case Qt::Key_Right: {
      long to = caret_ + 1;
      if (control) {
        to = WordEnd(caret_);
        // WordEnd doesn't move at a line break; one plain step gets the caret past it.
        if (to == caret_) to = caret_ + 1;
      } else if (to < size && IsLowSurrogate(text_[to])) {
        ++to;
      }
      MoveCaret(to, shift);
      break;
    }
    case Qt::Key_Up:
      MoveCaret(RowStepped(-1), shift, true);
      break;
    case Qt::Key_Down:
      MoveCaret(RowStepped(1), shift, true);
      break;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
      const long page = event->key() == Qt::Key_PageUp ? -VisibleRows() : VisibleRows();
      // Scrolling comes first so that the caret keeps its place in the view: from top row 0 and
      // caret row 5, a page of 25 gives top 25 and caret 30. MoveCaret alone would scroll only to
      // 6.
      verticalScrollBar()->setValue(static_cast<int>(FirstVisibleRow() + page));
      MoveCaret(RowStepped(page), shift, true);
      break;
    }
    case Qt::Key_Home:
      MoveCaret(control ? 0 : lines_.RowStart(row), shift);
      break;
    case Qt::Key_End:
      MoveCaret(control ? size : lines_.RowEnd(row), shift);
      break;
    default:
      // An ignored key goes on to the parent widget.
      event->ignore();
      break;
  }
}

void LogTextView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  MoveCaret(PositionAt(event->position().toPoint()), event->modifiers() & Qt::ShiftModifier);
}

void LogTextView::mouseMoveEvent(QMouseEvent* event) {
  if (event->buttons() & Qt::LeftButton) MoveCaret(PositionAt(event->position().toPoint()), true);
}

// Marks the word around the click. A click just behind a word still finds it, and one with no word
// on either side leaves an empty selection.
void LogTextView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const long at = PositionAt(event->position().toPoint());
  long start = at, end = at;
  while (start > 0 && IsWordCharacter(text_[start - 1])) --start;
  while (end < static_cast<long>(text_.size()) && IsWordCharacter(text_[end])) ++end;
  anchor_ = start;
  MoveCaret(end, true);
}

void LogTextView::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  viewport()->update();
}

void LogTextView::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  // The caret is painted only with the focus, so gaining or losing it needs a repaint.
  viewport()->update();
}

void LogTextView::changeEvent(QEvent* event) {
  QAbstractScrollArea::changeEvent(event);
  if (event->type() == QEvent::FontChange) {
    ForgetLayouts();
    // Row heights, widths and layouts all come from the font. The text is passed as a copy, so
    // moving it back into text_ loses nothing.
    SetText(text_);
  }
}

void LogTextView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  UpdateScrollBars();
}

void LogTextView::scrollContentsBy(int, int) { viewport()->update(); }

// Draws from the first visible row until the view is filled, with the selection cut to each row
// and expressed in that row's own columns.
void LogTextView::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  const int height = RowHeight();
  const qreal left = kMargin - horizontalScrollBar()->value();
  const long selectionStart = SelectionStart();
  const long selectionEnd = SelectionEnd();
  const bool caretShown = hasFocus();
  int widest = contentWidth_;
  for (long row = FirstVisibleRow(), y = TopMargin(); row < lines_.RowCount() && y < viewport()->height(); ++row, y += height) {
    QTextLayout& layout = LayoutOf(row);
    const long start = lines_.RowStart(row);
    const long end = lines_.RowEnd(row);
    QList<QTextLayout::FormatRange> marked;
    const long from = std::max(selectionStart, start);
    const long to = std::min(selectionEnd, end);
    if (to > from) {
      QTextLayout::FormatRange range;
      range.start = static_cast<int>(from - start);
      range.length = static_cast<int>(to - from);
      range.format.setBackground(palette().brush(QPalette::Highlight));
      range.format.setForeground(palette().brush(QPalette::HighlightedText));
      marked.append(range);
    }
    layout.draw(&painter, QPointF(left, y), marked);
    const QTextLine line = layout.lineAt(0);
    if (!line.isValid()) continue;
    widest = std::max(widest, static_cast<int>(std::ceil(line.naturalTextWidth())) + 2 * kMargin + kCaretWidth);
    // RowOf has the final say, so that the caret is drawn in one row only, even for a position
    // that borders on two.
    if (caretShown && caret_ >= start && caret_ <= end && lines_.RowOf(caret_) == row) {
      painter.fillRect(QRectF(left + line.cursorToX(static_cast<int>(caret_ - start)), y, kCaretWidth, height),
                       palette().brush(QPalette::Text));
    }
  }
  if (widest > contentWidth_) {
    // A shown row is wider than its characters promised (tabs, wide characters).
    contentWidth_ = widest;
    // Deferred until painting is over, since new scroll ranges can move the view and cause another
    // repaint. With this as context, the call is dropped if the view is gone by then.
    QTimer::singleShot(0, this, [this] { UpdateScrollBars(); });
  }
}

// Unlike the screen, this lays out the whole text at once, so time and memory grow with the log.
void LogTextView::Print(QPagedPaintDevice* device) const {
  QTextDocument document;
  document.setDefaultFont(font());
  document.setPlainText(text_);
  document.print(device);
}
