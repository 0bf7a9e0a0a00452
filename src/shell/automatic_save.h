#pragma once
// The automatic save of the configuration: with the option on (GenFlags bit 10), a change of
// the configuration while the main window is up (re)arms the main window's timer 231; when it
// fires, or at the program's end, the configuration goes to the file named in RegistryAutoSavePath,
// replaced only when it differs in more than the values that change by themselves.
#include "shell/shell_state.h"

inline constexpr int kAutoSaveTimer = 231;
inline constexpr int kAutoSaveDelayMs = 60000;

// Routes the change notice of the registry writes (App().configurationChanged) to
// ArmAutomaticSave of `state`; RemoveAutomaticSave takes it away again.
void InstallAutomaticSave(ShellState& state);
void RemoveAutomaticSave();

// A change of the configuration: when the main window exists, change tracking is on (a load or
// an export of the configuration is not running) and the option is on, the save is marked as
// pending and timer 231 is (re)armed with 60 s.
void ArmAutomaticSave(ShellState& state);

// Timer 231 and the program's end: a pending save is taken (the mark cleared) and, when
// RegistryAutoSavePath names a file, written there. FALSE only when a save was tried and failed.
BOOL RunAutomaticSave(ShellState& state);
