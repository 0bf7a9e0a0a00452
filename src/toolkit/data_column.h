#pragma once
// The column record that a data list and its header share, and the window messages between the
// header, the list and the list's owner.
#include "base/mycstring.h"
#include "platform/ui/geometry.h"
#include "platform/ui/messages.h"

// The list to its owner.
inline constexpr UINT kDataListSelectionChanged = 0x418;  // WM_USER + 24
inline constexpr UINT kDataListSorted = 0x419;            // wParam 1: sorted by a column
// The header to its list (owners may send them too).
inline constexpr UINT kHeaderColumnWidth = 0x421;   // position, width or -1
inline constexpr UINT kHeaderTitlePressed = 0x422;  // position
inline constexpr UINT kHeaderTitleClicked = 0x423;  // position: sort
inline constexpr UINT kHeaderColumnMoved = 0x424;   // from, to
inline constexpr UINT kHeaderShowColumn = 0x425;    // position, visible
inline constexpr UINT kHeaderAutoSize = 0x426;
inline constexpr int kMaxColumnWidth = 500;
inline constexpr int kLastColumnRight = 99999;

struct CDataColumn {
  int id = 0;  // the cell index in every row; never changes
  BOOL visible = TRUE;
  int width = -1;  // -1 until set
  int x = 0;
  int cellRight = 0;  // the cells' clip area ends here (list coordinates)
  MyCString title;
  int buttonState = 0;  // header look: 0 normal, 1 hover, 2 pressed
  CRect buttonRect;     // the column's area in the header window
  int previousVisible = -1, nextVisible = -1;
  int sortState = 0;  // 0 none, 1 ascending, 2 descending
  int cellMargin = 0;
  int titleMargin = 2;
  BOOL date = FALSE;
  BOOL rightAligned = FALSE;
  BOOL centred = FALSE;
  BOOL numeric = FALSE;
};
