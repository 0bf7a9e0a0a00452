#include "wiring.h"

#include "base/date_time.h"
#include "catalog/database_names.h"
#include "catalog/database_part_search.h"
#include "copyrun/copy_application.h"
#include "copyrun/name_problems.h"
#include "fileio/ftp/ftp_connections.h"
#include "fileio/ftp/ftp_file_layer.h"
#include "platform/files/files.h"
#include "settings/app_context.h"
#include "settings/program_settings.h"
#include "settings/job_configuration.h"
#include "settings/registry_keys.h"
#include "settings/source_path_record.h"
#include "settings/test_date.h"

void WireCopyProgram() {
  UseLocalTimeZoneFile();
  UseTestDateSetting();
  InstallFtpFileAccess();
  JobConfig().loadConnectionTables = LoadFtpConnections;
  SetFtpAppHooks(CopyProgramFtpHooks(FALSE));
  // One copy-log line per kind at the end of the run instead of one per name.
  platform::SetNameProblemReporter([](const std::string& path, const std::string& message) {
    RunNameProblems().Add(path, message);
  });
}

FtpAppHooks CopyProgramFtpHooks(BOOL hangUp) {
  FtpAppHooks hooks = StoredPasswordFtpHooks();
  hooks.hangUpOption = hangUp;
  return hooks;
}

void WireCopyRun(CopyApplication& app) {
  // The parameter set is known now: its GenFlags say whether closing FTP hangs up a dial-up line.
  FtpAppHooks hooks = CopyProgramFtpHooks((ReadProgramSetting(&ProgramSettings::genFlags) & 0x80000) != 0);
  hooks.sessionLog = [&app](const MyCString& line) { app.WriteErrorLog(line, TRUE, TRUE); };
  SetFtpAppHooks(hooks);
  DataBasePartLookupExtras extras;
  extras.localDatabase = [&app] {
    const SourcePathRecord* job = app.CurrentJob();
    return job && App().GetProfileInt(MakePathName(job->JobNumber), "LocalDataStorage", 0) != 0;
  };
  extras.logLine = [&app](const MyCString& line) { app.WriteErrorLog(line); };
  extras.repairDamaged = true;
  SetDataBasePartLookupExtras(std::move(extras));
}
