#include "wiring.h"

#include "base/date_time.h"
#include "fileio/ftp/ftp_connections.h"
#include "fileio/ftp/ftp_file_layer.h"
#include "interop/companion.h"
#include "platform/service/service.h"
#include "scheduler/scheduler_program.h"
#include "settings/app_context.h"
#include "settings/registry_access.h"
#include "settings/test_date.h"

void WireChronoRun(SchedulerProgram& program) {
  UseLocalTimeZoneFile();
  UseTestDateSetting();
  // The scheduler serves every parameter set from the key of set 0.
  App().parSet = 0;
  App().profileName = GetAppKeyName(0, FALSE);
  platform::service::UseEventFileFromEnvironment();
  program.logs().LoadSettings();
  // A path on an FTP server reached through the file layer uses the stored passwords.
  SetFtpAppHooks(StoredPasswordFtpHooks());
  InstallFtpFileAccess();
}
