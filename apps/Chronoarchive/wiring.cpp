#include "wiring.h"

#include "base/date_time.h"
#include "base/password_text.h"
#include "fileio/ftp/ftp_connections.h"
#include "fileio/temp_directory.h"
#include "interop/companion.h"
#include "settings/job_configuration.h"
#include "settings/test_date.h"
#include "shell_ui/stand_in_main_window.h"

void WireConfigProgram() {
  UseLocalTimeZoneFile();
  UseTestDateSetting();
  SetCompanionBuild(CompanionBuild::Chronoarchive);
  SetTempDirProgram(kTempChronoarchive);
  FtpAppHooks hooks;
  hooks.decodePassword = [](MyCString& password, const MyCString& text) {
    return DecodeStoredPassword(password, text, FALSE);
  };
  SetFtpAppHooks(hooks);
  JobConfig().loadConnectionTables = LoadFtpConnections;
}

StartupWindows ConfigProgramWindows() {
  StartupWindows windows;
  windows.runMainWindow = RunStandInMainWindow;
  return windows;
}
