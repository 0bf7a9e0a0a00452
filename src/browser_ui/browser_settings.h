#pragma once
// The browser's stored panes corrected when out of range: the left separator and the file
// list's column widths.

// The left separator within its room: at most `sepRight` - 55, at least 34.
int ClampSeparatorLeft(int stored, int sepRight);
// The file list's time and size columns: lower limits first, the room's upper limits win.
void ClampFileColumns(int sepLeft, int sepRight, int* timeWidth, int* sizeWidth);
