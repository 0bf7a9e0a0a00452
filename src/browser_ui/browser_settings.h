#pragma once
// The browser's stored settings, read once when the window is made and corrected when out of
// range: the display interval, the left separator, the file list's column widths, and the time
// the last copy run ended (a copy after the last scan makes the index stale).
#include "base/date_time.h"
#include "base/mycstring.h"

// Settings\DisplayIntervall in days: missing, negative or 92 become 183, which is stored.
int ReadDisplayInterval();
// The left separator within its room: at most `sepRight` - 55, at least 34.
int ClampSeparatorLeft(int stored, int sepRight);
// The file list's time and size columns: lower limits first, the room's upper limits win.
void ClampFileColumns(int sepLeft, int sepRight, int* timeWidth, int* sizeWidth);
// "%Y-%m-%d %H:%M:%S" read at fixed places; anything shorter than 19 characters, a field that is
// no number or a wrong separator gives MinimumTime, fields out of range are clamped.
TimeValue ParseLastCopyTime(const MyCString& text);
