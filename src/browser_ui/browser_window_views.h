#pragma once
// The browser window's side of its work and its controllers, each made in the .cpp of its topic.
#include <memory>

#include "browser_ui/browser_commands.h"

class BackupBrowserWindow;

// browser_operations.cpp
std::unique_ptr<BrowserRequestsView> MakeWindowRequestsView(BackupBrowserWindow& window);
std::unique_ptr<BrowserOperationsView> MakeWindowOperationsView(BackupBrowserWindow& window);
std::unique_ptr<BrowserDisplayView> MakeWindowDisplayView(BackupBrowserWindow& window);
std::unique_ptr<BrowserScanView> MakeWindowScanView(BackupBrowserWindow& window);
// browser_media.cpp
std::unique_ptr<BrowserMediaView> MakeWindowMediaView(BackupBrowserWindow& window);
// browser_find_window.cpp
std::unique_ptr<BrowserFindCommandView> MakeWindowFindView(BackupBrowserWindow& window);
// browser_recover.cpp
std::unique_ptr<BrowserRecoverView> MakeWindowRecoverView(BackupBrowserWindow& window);
// backup_browser_window.cpp: the headings, the help and the keys; and all of the above.
std::unique_ptr<BrowserHeadingsView> MakeWindowHeadingsView(BackupBrowserWindow& window);
std::unique_ptr<BrowserHelpView> MakeWindowHelpView(BackupBrowserWindow& window);
std::unique_ptr<BrowserKeysView> MakeWindowKeysView(BackupBrowserWindow& window);
BrowserCommandViews MakeWindowCommandViews(BackupBrowserWindow& window);

// The frame's controls and lists enabled or disabled while an operation runs.
void EnableBrowserControls(BackupBrowserWindow& window, bool on);
