#pragma once
// The program's Backup-Browser: made hidden, its first scan filling it, and shown at once. It is
// opened before the main window exists (Chronoarchive /B) or at the main window's first request.
// Closing it while the configuration window is hidden ends the program (the main window is asked
// to close).
#include <functional>
#include <memory>

#include "browser_ui/backup_browser_window.h"

// The program around the browser: the application's main window, shown or not. The program adds
// what its main window keeps of the browser.
class ApplicationFrame : public BrowserFrameHost {
 public:
  bool ConfigurationShown() override;
  void CloseProgram() override;
  void ShowConfiguration() override;
  void BrowserHidden() override {
    if (hidden) hidden();
  }
  void OpenHelp(int context) override;
  // The program's quit question; empty: reported as a wiring error, and the program ends.
  bool ConfirmQuit() override;
  // The About dialog over the browser; empty: reported as a wiring error.
  void ShowAbout() override;
  bool PortableMode() override;
  std::function<bool()> confirmQuit;
  std::function<void()> showAbout;
  std::function<void()> hidden;
  // Brings the configuration window up; empty: the application's main window is shown as it is.
  std::function<void()> showConfiguration;
};

class BrowserAlone {
 public:
  virtual ~BrowserAlone() = default;
  virtual BackupBrowserWindow& Window() = 0;
  virtual ApplicationFrame& Frame() = 0;
};

// The browser serving the program through `host` (null: the jobs of the configuration alone),
// shown unless `show` is false (made for the program's work in the background: its first scan
// runs hidden); null when its window could not be made.
std::shared_ptr<BrowserAlone> OpenBrowserAlone(std::unique_ptr<BrowserHost> host = nullptr, bool show = true);
