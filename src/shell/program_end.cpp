/*
 * Ends the configuration program: ExitInstance has SaveProgramState store schedules, flags and the
 * last page, then runs the pending save, closes FTP and, if asked, deletes registry keys. The
 * deletion has to stay last, since writes after it would put keys back.
 */
#include "shell/program_end.h"

#include "base/date_time.h"
#include "fileio/server_sessions.h"
#include "interop/config_semaphore.h"
#include "settings/app_context.h"
#include "settings/job_configuration.h"
#include "settings/registry_access.h"
#include "shell/automatic_save.h"

void SaveProgramState(ShellState& state) {
  // The exchange lets just the first caller through, even when two threads arrive together.
  if (state.stateSaved.exchange(true)) return;
  const int parSet = App().parSet;
  JobConfiguration& config = JobConfig();
  if (state.schedulesChanged.exchange(false)) config.SaveScheduleRecords(FALSE, FALSE);
  config.WriteGenFlags(FALSE);
  WriteParSetRegistryString(parSet, "DynData", "LastConfigTime", GetCurrentDateTime().Format("%Y-%m-%d %H:%M"), FALSE);
  WriteParSetRegistryInt(parSet, "DynData", "LastMainPage", state.currentMainPage.load(), FALSE);
  ConfigSemaphore(parSet).GiveBackShare();
}

int ExitInstance(ShellState& state, int exitCode) {
  if (state.saveStateAtEnd) SaveProgramState(state);
  RunAutomaticSave(state);
  CloseFTP();
  if (state.removeRegistryAtEnd) {
    const MyCString talvo = "Software\\" + MyCString(static_cast<LPCTSTR>(App().registryKey));
    DeleteRegistryKeyTree(HKEY_CURRENT_USER, talvo + "\\" + GetAppKeyName(App().parSet, FALSE));
    // A key that still holds anything stays.
    DeleteRegistryKey(HKEY_CURRENT_USER, talvo);
    DeleteRegistryKey(HKEY_LOCAL_MACHINE, talvo);
  }
  return exitCode;
}

MyCString GetBrowserWindowTitle(int parSet) {
  MyCString title = "Backup-Browser ";
  if (parSet != 0) {
    title += "- ParSet ";
    // Adding to '0' yields one digit, so parSet must be 1 to 9 here: 3 gives "Backup-Browser -
    // ParSet 3".
    title += static_cast<TCHAR>('0' + parSet);
  }
  return title;
}
