#pragma once
// The Backup-Browser opened by itself at start-up (Chronoarchive /B), before the main window
// exists: shown at once, its first scan filling it. Closing it while the configuration window is
// hidden ends the program (the main window is asked to close).
#include <memory>

#include "browser_ui/backup_browser_window.h"

class BrowserAlone {
 public:
  virtual ~BrowserAlone() = default;
  virtual BackupBrowserWindow& Window() = 0;
};

// The shown browser; null when its window could not be made.
std::shared_ptr<BrowserAlone> OpenBrowserAlone();
