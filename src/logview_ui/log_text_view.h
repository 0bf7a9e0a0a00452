#pragma once
// The viewer's text area: a read-only view of any length that lays out only the rows it shows.
// The text is indexed once (line starts) when it is set; painting, the caret and the mouse work
// on the visible rows alone, so a 100 MB log opens and scrolls at once. The keys move the caret
// and, with Shift, mark; Ctrl+C and Ctrl+Insert copy; nothing changes the text. Positions are
// UTF-16 units of the text, the selection runs from the anchor to the caret.
#include <QAbstractScrollArea>
#include <QString>
#include <memory>
#include <unordered_map>

#include "logview/line_index.h"

class QPagedPaintDevice;
class QTextLayout;

class LogTextView : public QAbstractScrollArea {
 public:
  explicit LogTextView(QWidget* parent = nullptr);
  ~LogTextView() override;

  // Shows `text`; the selection is kept where it still fits.
  void SetText(QString text);
  const QString& Text() const { return text_; }
  const ViewerLineIndex& Lines() const { return lines_; }

  long Anchor() const { return anchor_; }
  long Caret() const { return caret_; }
  long SelectionStart() const { return std::min(anchor_, caret_); }
  long SelectionEnd() const { return std::max(anchor_, caret_); }
  // Marks from `anchor` to `caret`, both clamped to the text.
  void Select(long anchor, long caret);
  QString SelectedText() const;
  void CopySelection() const;
  // Scrolls so that the caret's row and column are in view.
  void EnsureCaretVisible();
  // The first row shown at the top.
  long FirstVisibleRow() const;
  // The rows that fit into the view.
  long VisibleRows() const;
  int RowHeight() const;
  // Prints the whole text, laid out for the pages of `device`.
  void Print(QPagedPaintDevice* device) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void changeEvent(QEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  // The room above the first row of the text; a scrolled view starts with a row.
  int TopMargin() const;
  QTextLayout& LayoutOf(long row);
  void ForgetLayouts();
  void UpdateScrollBars();
  long PositionAt(const QPoint& point);
  qreal XOf(long position);
  // Moves the caret (and the anchor too unless `keepAnchor`), then shows it.
  void MoveCaret(long position, bool keepAnchor, bool keepColumn = false);
  long RowStepped(long rows);
  long WordStart(long position) const;
  long WordEnd(long position) const;

  QString text_;
  ViewerLineIndex lines_;
  long anchor_ = 0;
  long caret_ = 0;
  qreal column_ = 0;  // the x the caret keeps while moving up and down
  int contentWidth_ = 0;
  std::unordered_map<long, std::unique_ptr<QTextLayout>> layouts_;
};
