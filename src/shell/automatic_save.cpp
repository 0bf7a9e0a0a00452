/*
 * Puts off the save of a changed configuration: a change sets a pending mark and starts the timer,
 * and RunAutomaticSave takes the mark and writes the file. The installed callback refers to the
 * ShellState, so it must be removed before that object goes away.
 */
#include "shell/automatic_save.h"

#include "settings/program_settings.h"
#include "config_io/config_file.h"
#include "settings/app_context.h"
#include "settings/job_configuration.h"
#include "settings/registry_access.h"

void InstallAutomaticSave(ShellState& state) {
  App().configurationChanged = [&state] { ArmAutomaticSave(state); };
}

void RemoveAutomaticSave() { App().configurationChanged = nullptr; }

void ArmAutomaticSave(ShellState& state) {
  if (!state.Windows().MainWindowExists() || !ConfigFile().changeTracking.load() ||
      !JobConfig().GetGenFlagOption(GENFLAG_AUTO_SAVE))
    return;
  state.autoSavePending = true;
  state.Windows().ArmTimer(kAutoSaveTimer, kAutoSaveDelayMs);
}

BOOL RunAutomaticSave(ShellState& state) {
  // The exchange clears the mark before saving, so a change during the save can set it again.
  if (!state.autoSavePending.exchange(false)) return TRUE;
  const MyCString path = ReadProgramSetting(&ProgramSettings::registryAutoSavePath, App().parSet);
  if (path.IsEmpty()) return TRUE;
  return SaveRegistryConfiguration(path, TRUE);
}
