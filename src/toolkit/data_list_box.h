#pragma once
// WDataListBox: the multi-column list of the dialogs. Each line is a row of cells given as one
// TAB-separated text; columns have titles, widths, alignment and a sort rule. A column header
// above the list resizes, moves, hides and sorts the columns; the layout (order, visibility,
// widths) and the dialog's size are kept per list in the registry (Format\WDataListBox_<n> of
// parameter set 0) and come back at the next Init. Every row keeps its adding number and its
// check-box states through sorting.
//
// The owner sets the public settings, titles and widths, then calls Init. The list tells its
// owner 0x418 when the selected line changed and 0x419 (wParam 1 when sorted by a column)
// after a sort; the header's requests 0x421..0x426 may come from owners too.
#include <memory>
#include <vector>

#include "platform/ui/gdi.h"
#include "toolkit/data_column.h"
#include "toolkit/indexed_list_box.h"

class CColumnHeader;
class CStringList;

class WDataListBox : public CIndexedListBox {
 public:
  WDataListBox();
  ~WDataListBox() override;

  int MaxColumns = 6;
  int HeaderHeight = 22;
  int DefaultColumnWidth = 100;
  int MinColumnWidth = 15;
  int FirstColumnOffset = 2;
  BOOL NoHeader = FALSE;
  BOOL AlternateShading = FALSE;
  BOOL HeaderStripMarks = FALSE;
  BOOL NoWidthCommand = FALSE;
  BOOL NoWindowSize = FALSE;
  int FormatId = 0;  // 0: the layout is not stored
  BOOL LastLineFixed = FALSE;
  int StretchColumn = -1;

  void Init(CWnd* owner);
  void SetColumnTitles(LPCTSTR titles);
  int AddRow(LPCTSTR text, BOOL checked);
  void UpdateRow(int index, LPCTSTR text);
  void SetRowText(int index, LPCTSTR text) { UpdateRow(index, text); }
  void DeleteRow(int index);
  void RemoveAllRows();
  // Clamped to MinColumnWidth..500, without relayout.
  void SetColumnWidth(int position, int width);
  // -1 keeps the width; not clamped.
  void SetColumnWidthAndLayout(int position, int width);
  void SetColumnMargin(int position, int pixels);
  void SetTitleMargin(int position, int pixels);
  void SetColumnRightAlign(int position, BOOL on);
  void SetColumnCentred(int position, BOOL on);
  void SetColumnDate(int position, BOOL on);
  void SetColumnNumeric(int position, BOOL on);
  void ShowColumn(int position, BOOL show);
  void MoveColumn(int from, int to);
  // position >= 0: that column's sort state steps on; -1: sort again by the sorted column;
  // below -1: back to the adding order.
  void SortByColumn(int position);
  void AutoSizeColumns();
  // The width a column needs to show its widest cell whole in the list's font.
  int CellsExtent(int position);
  int NeededColumnWidth(int position);
  // Widens the column to NeededColumnWidth when it is narrower (dates and times are never cut).
  void FitColumnToCells(int position);
  void SetHeaderHeight(int pixels);
  int InsertSorted(LPCTSTR, BOOL) override { return 0; }

  int ColumnCount() const { return static_cast<int>(columns_.size()); }
  // The column at a display position (null when none).
  CDataColumn* Column(int position) const;
  int LastVisiblePosition() const;
  BOOL IsSorted() const { return sorted_; }
  const MyCString& CellText(int line, int columnId) const;
  // The shortened text drawn for a cell; empty when the whole text fits.
  const MyCString& FittedText(int line, int columnId) const;
  CColumnHeader* Header() const { return header_.get(); }
  // The stored text as SaveFormat would write it now.
  MyCString FormatText() const;
  void SaveFormat() const;

  void DrawItem(LPDRAWITEMSTRUCT item) override;

 protected:
  void OnMouseMove(UINT flags, CPoint point);
  void OnLButtonDown(UINT flags, CPoint point);
  void OnLButtonUp(UINT flags, CPoint point);
  void OnDestroy();
  void OnSize(UINT type, int cx, int cy);
  void OnMove(int x, int y);
  void OnSelectionChange() { CheckSelection(); }
  LRESULT OnHeaderWidth(WPARAM position, LPARAM width);
  LRESULT OnHeaderPressed(WPARAM, LPARAM) { return 0; }
  LRESULT OnHeaderClicked(WPARAM position, LPARAM);
  LRESULT OnHeaderMoved(WPARAM from, LPARAM to);
  LRESULT OnHeaderShow(WPARAM position, LPARAM show);
  LRESULT OnHeaderAutoSize(WPARAM, LPARAM);
  DECLARE_MESSAGE_MAP()

 private:
  struct Row {
    std::vector<MyCString> cells, fitted;
  };
  void LoadFormat();
  void LayoutColumns(int start);
  void LayoutCell(int position, Row& row);
  void LayoutColumnCells(int position);
  void PlaceColumns();
  void EnsureColumn(int position);
  void CheckSelection();
  void FixLastLineCheck(BOOL fixed);
  int HorizontalScroll() const;
  void SyncHeaderScroll();
  void ReorderLines(const std::vector<int>& order);
  int Compare(const CDataColumn& column, BOOL numeric, int a, int b) const;
  void DrawCells(CDC* dc, const CRect& rect, int line);

  CWnd* owner_ = nullptr;
  // The owner's frame when its stored size was applied: none while it was still hidden.
  CSize ownerFrameAtLoad_;
  int lineHeight_ = -1;
  std::vector<Row> rows_;
  std::vector<std::unique_ptr<CDataColumn>> columns_;
  std::vector<int> columnMap_;  // column id -> display position
  std::unique_ptr<CColumnHeader> header_;
  int scroll_ = 0;
  int lastSelected_ = -1;
  CRect listRect_;  // in the owner's client coordinates
  int listWidth_ = 0;
  int firstX_ = 2;
  BOOL sorted_ = FALSE;
  BOOL initDone_ = FALSE;
  CBrush sortedBrush_;
  CBrush alternateBrush_;
  CPen columnPen_;
};

// One row per string of the list (no check mark), in list order.
void AddStringListToDataListBox(WDataListBox& list, const CStringList& strings);
