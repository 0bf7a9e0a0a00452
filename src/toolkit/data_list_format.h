#pragma once
// The stored column layout of a data list: "D<width>,<height>" (the dialog's outer size,
// optional, first), then "+<id>,<width>" or "-<id>,<width>" per column in display order,
// separated by ";". For example D812,430;+0,70;+1,200;-2,200.
#include <vector>

#include "base/mycstring.h"

struct StoredColumnItem {
  int position = 0;
  BOOL visible = TRUE;
  BOOL hasWidth = FALSE;
  int width = 0;
};

struct StoredListFormat {
  BOOL hasSize = FALSE;
  int width = 0, height = 0;
  std::vector<StoredColumnItem> columns;  // each position at most once, in stored order
  BOOL complete = TRUE;  // FALSE: an item named a missing column, so the order stays
};

// Reads a stored text for a list of `columnCount` columns. A size item counts only before any
// other item, only once and only with `withSize`; an item naming a column again is skipped.
StoredListFormat ParseListFormat(const MyCString& text, int columnCount, BOOL withSize);

// The registry value name: "WDataListBox_" and the number with at least four digits.
MyCString ListFormatValueName(int formatId);
