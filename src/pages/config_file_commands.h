#pragma once
// The configuration file commands of the General settings page: which file the file dialog
// starts with, what is remembered of the choice, and Save (the whole configuration goes to the
// registry first, then into the file).
#include "base/mycstring.h"
#include "platform/errors/wintypes.h"

class ShellState;

namespace pages {

inline constexpr const char* kConfigFileExtension = "CXC";
inline constexpr int kConfigFilesFilterText = 2741;  // "Chronoarchive Configuration Files"
inline constexpr int kAllFilesFilterText = 2073;     // "All files"
inline constexpr int kConfigSavedText = 2512;
inline constexpr int kConfigNotSavedText = 2513;     // %s the file
inline constexpr int kConfigLoadQuestionText = 2515; // %s the file
inline constexpr int kBrowserLoadingText = 2516;

enum class ConfigFileUse { Save, Load, AutoSave };

// The name the file dialog starts with: for Auto Save RegistryAutoSavePath, else
// RegistrySavePath; for Save and Load `chosen`, else RegistrySavePath, else the folder of
// RegistryAutoSavePath; then the first job's source folder or the program folder. A folder
// gets "Chronoarchive" + the set's digit + ".CXC".
MyCString ConfigFileStartName(ConfigFileUse use, const MyCString& chosen);
// Remembers a chosen file: Auto Save's as RegistryAutoSavePath, the others' folder as
// RegistrySavePath of the user's key of parameter set 0 (neither with the change notice).
void RememberConfigFile(ConfigFileUse use, const MyCString& path);

// The configuration in memory goes to the registry: the options, the jobs, the old-job list
// (started), the schedules. FALSE when a write failed.
BOOL WriteConfigurationToRegistry(ShellState& shell);
// Save: the configuration to the registry, then exported into `path` (0600, written beside it
// and renamed over it). FALSE with the last error when the file was not written.
BOOL SaveConfigurationFile(ShellState& shell, const MyCString& path);

}  // namespace pages
