/*
 * Turns the layout text of a data list into a StoredListFormat and builds the name under which
 * such a text is stored. The parser goes once through the items from left to right, skips those it
 * does not know, and reports a missing column through complete.
 */
#include "toolkit/data_list_format.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "base/numbers.h"

StoredListFormat ParseListFormat(const MyCString& text, int columnCount, BOOL withSize) {
  StoredListFormat format;
  std::vector<bool> named(static_cast<size_t>(std::max(columnCount, 0)), false);
  BOOL otherItemSeen = FALSE;
  const std::string whole(text);
  size_t start = 0;
  while (start <= whole.size()) {
    const size_t end = std::min(whole.find(';', start), whole.size());
    const MyCString item(whole.substr(start, end - start).c_str());
    start = end + 1;
    if (item.IsEmpty()) continue;
    const char lead = item[0];
    const int comma = item.Find(',');
    if (lead == 'D') {
      if (!otherItemSeen && !format.hasSize && withSize && comma >= 0) {
        format.hasSize = TRUE;
        format.width = ParseIntStrAt(item, 1);
        format.height = ParseIntStrAt(item, comma + 1);
      }
      continue;
    }
    otherItemSeen = TRUE;
    if (lead != '+' && lead != '-') continue;
    // A column out of range ends the reading but keeps the columns read before it:
    // "+0,70;+5,80;+1,90" for two columns gives column 0 alone and complete FALSE.
    const int position = ParseIntStrAt(item, 1);
    if (position < 0 || position >= columnCount) {
      format.complete = FALSE;
      break;
    }
    if (named[static_cast<size_t>(position)]) continue;
    named[static_cast<size_t>(position)] = true;
    StoredColumnItem column;
    column.position = position;
    column.visible = lead == '+';
    column.hasWidth = comma >= 0;
    if (comma >= 0) column.width = ParseIntStrAt(item, comma + 1);
    format.columns.push_back(column);
  }
  return format;
}

MyCString ListFormatValueName(int formatId) {
  char name[40];
  std::snprintf(name, sizeof name, "WDataListBox_%04d", formatId);
  return MyCString(name);
}
