#pragma once
// What Chronoarchive does when its main window closes or goes to the tray, and the small services
// around that: the log viewers it started are told to quit, the backup passwords kept for this
// session only are forgotten, the browser asks the program's quit question and shows its About
// dialog, a changed date order reaches the windows that show dates, bubble help follows
// NoBubbleHelp, and another program's request reaches the browser.
#include <memory>

#include "shell/config_program_start.h"
#include "shell_ui/main_dialog.h"

namespace pages {
class SharedBackupPasswords;
}
class ApplicationFrame;
class BackupBrowserWindow;
struct ProgramSettingsServices;

// The start-up's part: bubble help off for the run when the user chose so.
void WireClosingSteps(StartupWindows& windows);
// The main window's frame: the hooks of its end (the session's passwords of `passwords` are
// forgotten) and of the browser's reload, then `next`'s.
BrowserHooksInstaller WithClosingHooks(ConfigProgram& program, std::shared_ptr<pages::SharedBackupPasswords> passwords,
                                       BrowserHooksInstaller next);
// The browser's frame: the program's quit question and About dialog.
void WireBrowserFrame(ApplicationFrame& frame, BackupBrowserWindow& window);
// The general settings page's date order reaches the browser and the archiving page.
void WireDateFormat(ProgramSettingsServices& services);
