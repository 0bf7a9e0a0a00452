#pragma once
// The program settings group of the main window: pages 40 (General settings), 41 (Performance,
// not in portable mode) and 42 (Logging). The program's wiring registers them with the page
// factory and hands them the services they share with the rest of the program.
#include <functional>

#include "base/mycstring.h"
#include "pages/temp_folder_entry.h"
#include "platform/errors/wintypes.h"

class CWnd;
class LogViewerControl;

namespace pages {
class BackupPasswordManager;
}

inline constexpr int kGeneralSettingsPage = 40;
inline constexpr int kPerformancePage = 41;
inline constexpr int kLoggingPage = 42;

struct ProgramSettingsServices {
  // The backup password manager (the password button, the questions about kept recovery
  // passwords), made on first use; empty: the button is disabled and kept passwords never go
  // into a file.
  std::function<pages::BackupPasswordManager*()> passwords;
  // The log viewers this program started; null: Show and Delete work without a viewer.
  LogViewerControl* logViewers = nullptr;
  // Whether the desktop has a notification area; empty: asks the window layer.
  std::function<bool()> trayAvailable;
  // Shows or removes the tray icon at once.
  std::function<void(BOOL on)> setTrayIcon;
  // The windows that show dates take the date format over (the Backup-Browser's lists).
  std::function<void()> applyDateFormat;
  // The file dialog of Save, Load and Auto Save: the chosen path, empty when cancelled; empty
  // function: the platform's dialog.
  std::function<MyCString(CWnd* owner, BOOL open, const MyCString& startName)> chooseFile;
  // How a typed temporary folder is tried; empty functions: the disk's own answers.
  pages::TempFolderProbes tempFolderProbes;
};

// The services of the group (set by RegisterProgramSettingsPages).
ProgramSettingsServices& ProgramPageServices();
// Registers pages 40, 41 and 42 with the page factory.
void RegisterProgramSettingsPages(ProgramSettingsServices services);
