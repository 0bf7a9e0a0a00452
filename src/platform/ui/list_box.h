#pragma once
// CListBox: a list of text rows with item data, one Qt scroll area whose rows are drawn by the
// layer (or, with LBS_OWNERDRAWFIXED, by the class's DrawItem), so a list of any length costs
// only the rows in view: filling keeps plain records, painting visits the visible rows only.
// Rows have one fixed height; hit tests and item rectangles follow from it and the top row.
// Single selection by default; LBS_EXTENDEDSEL selects several (Ctrl toggles, Shift extends).
// LBS_NOTIFY sends LBN_SELCHANGE and LBN_DBLCLK for what the user did.
#include <cstdint>

#include "platform/ui/controls.h"

class CListBox : public CWnd {
 public:
  int AddString(LPCTSTR text);
  int InsertString(int index, LPCTSTR text);
  int DeleteString(UINT index);
  void ResetContent();
  // Makes room for `items` rows before a large fill.
  int InitStorage(int items, UINT bytes);
  int GetCount() const;
  int GetText(int index, CString& text) const;
  int GetTextLen(int index) const;
  int SetItemData(int index, std::uintptr_t data);
  std::uintptr_t GetItemData(int index) const;
  int FindString(int startAfter, LPCTSTR prefix) const;
  int FindStringExact(int startAfter, LPCTSTR text) const;

  // Single selection (LB_ERR when none / on a multiple-selection list for SetCurSel).
  int GetCurSel() const;
  int SetCurSel(int index);
  // Multiple selection.
  int GetSel(int index) const;
  int SetSel(int index, BOOL select = TRUE);
  int GetSelCount() const;
  int GetSelItems(int max, int* indexes) const;
  int GetCaretIndex() const;

  // Geometry: the first visible row, row heights, a row's rectangle in client coordinates, the
  // row under a client point (`outside` TRUE when the point is past the rows or the client
  // area; the nearest row is answered then), and the scrollable width.
  int GetTopIndex() const;
  int SetTopIndex(int index);
  int GetItemHeight(int index) const;
  int SetItemHeight(int index, UINT height);
  int GetItemRect(int index, LPRECT rect) const;
  UINT ItemFromPoint(CPoint point, BOOL& outside) const;
  void SetHorizontalExtent(int extent);
  int GetHorizontalExtent() const;
  // Rows fully in view.
  int VisibleRowCount() const;

  // LBS_OWNERDRAWFIXED lists draw each visible row here.
  virtual void DrawItem(LPDRAWITEMSTRUCT) {}
  // How many rows the last paint drew (tests and benchmarks).
  int RowsPaintedLastTime() const;

 protected:
  platform::ui::WndHostBase* CreateHost(QWidget* parent, bool topLevel) override;
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  friend class ListBoxHost;
  void PaintRows(QWidget* viewport, const QRect& area);
  void SelectByUser(int row, bool toggle, bool extend);
};
