/*
 * Chooses the file name offered for a configuration file, remembers the one used, and writes the
 * configuration to the registry and then to the file. Automatic saving remembers the full path,
 * other uses only the folder, so ConfigFileStartName returns a full path as it is and completes a
 * folder with a file name.
 */
#include "pages/config_file_commands.h"

#include "settings/program_settings.h"
#include "base/path_strings.h"
#include "config_io/config_file.h"
#include "fileio/program_paths.h"
#include "platform/errors/errors.h"
#include "settings/app_context.h"
#include "settings/job_configuration.h"
#include "settings/registry_access.h"
#include "shell/shell_state.h"

namespace pages {

namespace {

MyCString FolderOf(const MyCString& path) {
  const int slash = path.ReverseFind('\\');
  // A path without a backslash, or with one only at the start, has no folder here and gives an
  // empty string.
  return slash > 0 ? MyCString(path.Left(slash)) : MyCString();
}

MyCString SavePathSetting() {
  return GetRegistryString(HKEY_CURRENT_USER, MyCString(kConfigMachineSettingsKey) + "RegistrySavePath", "");
}

}  // namespace

MyCString ConfigFileStartName(ConfigFileUse use, const MyCString& chosen) {
  const MyCString autoSavePath = ReadProgramSetting(&ProgramSettings::registryAutoSavePath);
  MyCString name;
  bool isFile = false;
  if (use == ConfigFileUse::AutoSave) {
    name = autoSavePath;
    isFile = !name.IsEmpty();
    if (name.IsEmpty()) name = SavePathSetting();
  } else {
    name = chosen;
    isFile = !name.IsEmpty();
    if (name.IsEmpty()) name = SavePathSetting();
    if (name.IsEmpty()) name = FolderOf(autoSavePath);
  }
  if (name.IsEmpty()) {
    if (std::optional<SourcePathRecord> first = JobConfig().JobCopy(0)) name = GetWithoutTrailingBackslash(first->SourcePath);
  }
  if (name.IsEmpty()) name = GetProgramDirectory();
  if (isFile) return name;
  MyCString file = GetWithoutTrailingBackslash(name) + "\\Chronoarchive";
  const int parSet = App().parSet;
  // Set 0 adds nothing; set 2 appends the character '2', giving Chronoarchive2 before the
  // extension.
  if (parSet != 0) file += MyCString(static_cast<char>('0' + parSet), 1);
  return file + "." + kConfigFileExtension;
}

void RememberConfigFile(ConfigFileUse use, const MyCString& path) {
  if (use == ConfigFileUse::AutoSave) {
    WriteProgramSetting(&ProgramSettings::registryAutoSavePath, path, FALSE);
    return;
  }
  WriteRegistryString(HKEY_CURRENT_USER, MyCString(kConfigMachineSettingsKey) + "RegistrySavePath", FolderOf(path), FALSE);
}

BOOL WriteConfigurationToRegistry(ShellState& shell) {
  JobConfiguration& config = JobConfig();
  BOOL ok = config.WriteGenFlags(shell.configChangeNotice);
  // The error code is read right after the failing call, since later calls can overwrite it. The
  // later saves still run after a failure, but the first error is the one restored at the end.
  DWORD error = ok ? 0 : GetLastError();
  if (!config.SaveJobParameters() && ok) {
    ok = FALSE;
    error = GetLastError();
  }
  shell.OldDestinations().StartWrite();
  if (!config.SaveScheduleRecords(FALSE, FALSE) && ok) {
    ok = FALSE;
    error = GetLastError();
  }
  if (!ok) SetLastError(error);
  return ok;
}

BOOL SaveConfigurationFile(ShellState& shell, const MyCString& path) {
  WriteConfigurationToRegistry(shell);
  return SaveRegistryConfiguration(path, FALSE);
}

}  // namespace pages
