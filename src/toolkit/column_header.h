#pragma once
// CColumnHeader: the bar a data list puts directly above itself. One button per visible column
// with its title and sort arrow, in a normal, hover or pressed gradient. A click on a title
// sorts (0x423), a drag of a column edge resizes (0x421), a title dragged more than 8 px moves
// the column (0x424, dropped at the boundary nearest the dragged outline's centre), and the
// right button opens menu 4953 to hide or show columns (0x425) or fit the widths (0x426).
// The header keeps no columns of its own: it works on the list's column records.
#include <memory>
#include <vector>

#include "platform/ui/gdi.h"
#include "platform/ui/menu.h"
#include "toolkit/bubble_help.h"
#include "toolkit/data_column.h"

class WDataListBox;

inline constexpr UINT kHeaderMenuId = 4953;
inline constexpr UINT kShowAllColumnsCommand = 4920;
inline constexpr UINT kAdjustWidthsCommand = 4921;
inline constexpr UINT kFirstColumnCommand = 3000;
inline constexpr UINT_PTR kHeaderFollowTimer = 608;

// One row of a sort arrow: pixels [left, right) on row y.
struct ArrowRow {
  int y, left, right;
};
// The four rows of the arrow centred on x (ascending points up).
std::vector<ArrowRow> SortArrowRows(int height, int centre, BOOL ascending);

class CColumnHeader : public CWnd, public CBubbleHelp {
 public:
  CColumnHeader();
  ~CColumnHeader() override;

  // Lies from (x, y - height) to (x + width, y) in the parent.
  using CWnd::Create;
  BOOL Create(CWnd* parent, WDataListBox* list, int x, int y, int width, int height, UINT id);
  void SetScrollOffset(int scroll);
  void Resize(int width, int scroll);
  // 0 or below: the whole header; a position: from that column to the right end.
  void Redraw(int position);
  void RedrawColumn(int position);
  // x includes the scroll position.
  int HitColumn(int x, int y) const;
  BOOL IsFollowing() const { return following_; }
  // Hands a mouse move over the list (header coordinates) on without the capture rules.
  void ForwardMouseMove(UINT flags, CPoint point);
  // Fills `menu` with the context menu: the popup of 4953 and one item per column.
  BOOL BuildMenu(CMenu& menu) const;

  int hotColumn = -1, pressedColumn = -1, edgeColumn = -1, resizingColumn = -1, movingColumn = -1;
  int insertionPosition = -1;
  UINT_PTR SetTimer(UINT_PTR id, UINT elapse) override { return CWnd::SetTimer(id, elapse); }
  BOOL KillTimer(UINT_PTR id) override { return CWnd::KillTimer(id); }

 protected:
  void OnPaint();
  void OnTimer(UINT_PTR id);
  void OnMouseMove(UINT flags, CPoint point);
  void OnLButtonDown(UINT flags, CPoint point);
  void OnLButtonUp(UINT flags, CPoint point);
  void OnRButtonUp(UINT flags, CPoint point);
  void OnToggleColumn(UINT command);
  void OnShowAll();
  void OnAdjustWidths();
  DECLARE_MESSAGE_MAP()

 private:
  CDataColumn* Col(int position) const;
  int ColumnCount() const;
  int LastVisible() const;
  void StartFollowing();
  void StopFollowing();
  void RenewRegions();
  BOOL Resizing(int x, int y);
  BOOL Moving(int x, int p);
  void FindInsertion();
  void EndMove();
  void PaintGradient(CDC& dc, int a, int b, int look);
  void PaintTitles(CDC& dc);
  void PaintMarks(CDC& dc);
  void Post(UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Send(UINT message, WPARAM wParam, LPARAM lParam);

  WDataListBox* list_ = nullptr;
  int height_ = 22, width_ = 0;
  int scroll_ = 0;
  int grabOffset_ = 0, pressX_ = 0;
  BOOL widthChanged_ = FALSE;
  BOOL following_ = FALSE;
  BOOL forwarded_ = FALSE;
  int bandLeft_ = -1, bandRight_ = -1, insertionX_ = -1;
  int lastX_ = 0;
  UINT cursor_ = IDC_ARROW;
  std::vector<std::unique_ptr<CPen>> looks_[3];  // normal, hover, pressed: one pen per row
  CPen separatorPen_, bandPen_, insertionPen_;
};
