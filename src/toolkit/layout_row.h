#pragma once
// Layout rows: the string-table row with a dialog's number places the dialog and its controls.
//
//   "0,0,342,111|1062:17,77,321,20|1090:248,78,81,21|"
//
// The first entry is x,y,w,h of the dialog itself; every further entry is a control id, a colon
// and the control's x,y,w,h, in pixels of the client area. Entries are separated by '|'; the
// last one may or may not end with one. Numbers read as base's ParseInt does (blanks, '-',
// digits up to the first other character; none gives 0). An entry short of numbers takes the
// missing ones from the text that follows it, as the row was always read.
#include <string>
#include <vector>

struct LayoutEntry {
  int id = 0;
  int x = -1, y = -1, w = -1, h = -1;
};

struct LayoutRow {
  LayoutEntry dialog;                 // id 0
  std::vector<LayoutEntry> controls;  // in row order
};

LayoutRow ParseLayoutRow(const std::string& row);
