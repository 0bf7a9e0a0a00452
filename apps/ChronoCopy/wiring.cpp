#include "wiring.h"

#include "base/date_time.h"
#include "catalog/database_names.h"
#include "copyrun/copy_application.h"
#include "fileio/ftp/ftp_connections.h"
#include "settings/app_context.h"
#include "settings/job_configuration.h"
#include "settings/registry_keys.h"
#include "settings/source_path_record.h"
#include "settings/test_date.h"

void WireCopyProgram() {
  UseLocalTimeZoneFile();
  UseTestDateSetting();
  JobConfig().loadConnectionTables = LoadFtpConnections;
  // The stored-password coding of FTP connections is not built yet: without a decoder the FTP
  // layer keeps stored passwords unused and says so.
  SetFtpAppHooks(FtpAppHooks{});
}

void WireCopyRun(CopyApplication& app) {
  DataBasePartLookupExtras extras;
  extras.localDatabase = [&app] {
    const SourcePathRecord* job = app.CurrentJob();
    return job && App().GetProfileInt(MakePathName(job->JobNumber), "LocalDataStorage", 0) != 0;
  };
  extras.logLine = [&app](const MyCString& line) { app.WriteErrorLog(line); };
  extras.repairDamaged = true;
  SetDataBasePartLookupExtras(std::move(extras));
}
