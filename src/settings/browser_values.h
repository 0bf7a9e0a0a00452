#pragma once
// Values the Backup-Browser keeps in the store, each named once here: where its frame was left
// (Format BrowseViewPos), its left separator and the file list's time and size columns (DynData
// SepLeftPos, FileTimeWidth, FileSizeWidth), the days it shows back from today (Settings
// DisplayIntervall), the end of the last copy run, which the copy program writes (DynData
// LastCopyTime), and the tray icon option of GenFlags that decides whether closing it may end
// the program without a question.
#include "base/date_time.h"
#include "base/mycstring.h"
#include "settings/window_placement.h"

// The separator and columns as stored; a missing value gives its default.
struct BrowserPaneWidths {
  int sepLeft = 200;
  int timeWidth = 110;
  int sizeWidth = 60;
};
BrowserPaneWidths StoredBrowserPaneWidths();
// Without the change notice.
void StoreBrowserPaneWidths(const BrowserPaneWidths& widths);

// The frame's place (800 x 600 centred when none is valid), and its storing.
// Inline, so that only the window that places itself links the window placement (with its
// desktop-size hook), not every program that links these settings.
inline constexpr const char* kBrowserPlacementName = "BrowseViewPos";
inline WindowRect StoredBrowserPlacement() { return LoadWindowPlacement(kBrowserPlacementName, 800, 600, FALSE); }
inline void StoreBrowserPlacement(const WindowRect& frame) { SaveWindowPlacement(frame, kBrowserPlacementName); }

// Settings\DisplayIntervall in days: missing, negative or 92 become 183, which is stored.
int ReadDisplayInterval();

// "%Y-%m-%d %H:%M:%S" read at fixed places; anything shorter than 19 characters, a field that is
// no number or a wrong separator gives MinimumTime, fields out of range are clamped.
TimeValue ParseLastCopyTime(const MyCString& text);
// The end of the last copy run; MinimumTime when none is stored or it cannot be read.
TimeValue StoredLastCopyTime();
// Stored in the copy program's form, without the change notice.
void StoreLastCopyTime(const TimeValue& time);

// The tray icon option as last stored (not as the running program holds it).
bool StoredTrayIconOption();
