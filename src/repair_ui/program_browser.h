#pragma once
// The configuration program's one Backup-Browser: made at the first request (the main window's
// start page button and hot key, the tray menu's entry, the system menu's entry, the start with
// /B, the program's work in the background), a later request brings the same window to the front.
// It comes with what it needs of the program: the restore's dialogs and passwords, the deletion
// and repair commands, its part in taking a loaded configuration over. The main window holds it
// from its first request until the main window ends.
#include <functional>
#include <memory>

#include "platform/errors/wintypes.h"
#include "shell_ui/main_dialog.h"

class ApplicationFrame;
class BackupBrowserWindow;
class BrowserHost;
class ShellState;
namespace pages {
class BackupPasswordManager;
}

// What the program's wiring gives the browser it makes.
struct ProgramBrowserParts {
  // The browser's host serving the program's state (null: the configuration's jobs alone).
  std::function<std::unique_ptr<BrowserHost>(ShellState* shell)> host;
  // Kept as long as the browser: it follows the old destinations of `shell` (may be null).
  std::function<std::shared_ptr<void>(ShellState* shell, BackupBrowserWindow& window)> followOldDestinations;
  // The browser's frame as the program has it (its closing, its commands).
  std::function<void(ApplicationFrame& frame, BackupBrowserWindow& window)> wireFrame;
  // The program's password manager, taken at the restore's first question.
  std::function<std::shared_ptr<pages::BackupPasswordManager>()> passwords;
  // Other programs changed backups: the volume waiting for archiving follows the databases.
  std::function<void()> requestStoredVolume;
};

// The main window's hooks to that browser (ProgramBrowserHooks of the wiring).
BrowserHooksInstaller ProgramBrowserHooksOf(const ProgramBrowserParts& parts);
// /B: the browser before the main window; held until the start-up lets it go.
std::shared_ptr<void> OpenProgramBrowser(const ProgramBrowserParts& parts);
// That browser's window while it is held; null before and after.
BackupBrowserWindow* ProgramBrowserWindow();
// The same browser for the program's work in the background (an archiving run, the archiving
// pages, the volume waiting for archiving): made hidden when there is none (with the parts the
// main window's hooks were made with), its first scan started, and then held by the main window
// as one it asked for; null without a main window.
BackupBrowserWindow* ProgramBrowserForWork();
// Waits, under the wait cursor, until a browser made for the program's work has read its index
// (its first scan and what follows it). That read belongs to the command that made the browser,
// which is not told that the browser is busy. TRUE at once for any other browser; FALSE when the
// read took longer than `limitMs` or the browser ended meanwhile.
bool AwaitProgramBrowserFirstRead(DWORD limitMs = 120000);
// The main window's frame while its browser hooks are installed; null before and after.
PageFrame* ProgramBrowserFrame();
