/*
 * Prepares the process for a maintenance run and supplies the operations that run calls.
 * WireMaintenanceProgram goes from process-wide settings to those of one parameter set: the number
 * parsed from the arguments selects the profile, and the FTP hooks and connection table follow
 * from there. The program's main calls it before it fetches the operation table and starts the
 * run.
 */
#include "wiring.h"

#include <cstdlib>

#include "base/date_time.h"
#include "fileio/ftp/ftp_connections.h"
#include "fileio/ftp/ftp_file_layer.h"
#include "fileio/system_files.h"
#include "fileio/text_files.h"
#include "interop/companion.h"
#include "maintenance/database_thinning.h"
#include "maintenance/dest_path_maintenance.h"
#include "maintenance/empty_directories.h"
#include "maintenance/history_update.h"
#include "maintenance/maintenance_program.h"
#include "maintenance/zip_maintenance.h"
#include "platform/service/service.h"
#include "settings/app_context.h"
#include "settings/program_settings.h"
#include "settings/job_configuration.h"
#include "settings/registry_access.h"
#include "settings/test_date.h"

namespace {

// Where syslog is not kept (containers, test machines) TALVO_EVENT_LOG names a file that
// receives each event-log entry as a line: "<type> <syslog line>".
void CopyEventsToFile() {
  // An unset or empty variable leaves the event sink as it was.
  const char* path = std::getenv("TALVO_EVENT_LOG");
  if (!path || !*path) return;
  std::string file = path;
  // The path is captured by value because the sink is called after this function has returned.
  platform::service::SetEventSink([file](const platform::service::EventRecord& record) {
    std::string line = std::to_string(record.type) + " " + platform::service::FormatEventLine(record) + "\n";
    AppendToFile(file, line);
  });
}

}  // namespace

void WireMaintenanceProgram(const std::vector<std::string>& arguments) {
  UseLocalTimeZoneFile();
  UseTestDateSetting();
  SetCompanionBuild(CompanionBuild::CXMaintenance);
  SetStorageDiagnostics(TRUE);
  SetRegistryDiagnostics(TRUE);
  CopyEventsToFile();

  int parSet = 0, delay = 0;
  // ParseCommandLine fills both values, but only the set number is used here.
  maintenance::ParseCommandLine(arguments, parSet, delay);
  App().parSet = parSet;
  App().profileName = GetAppKeyName(parSet, FALSE);

  FtpAppHooks hooks = StoredPasswordFtpHooks();
  // Bit 0x80000 decides whether closing FTP hangs up a dial-up line: flags of 0x80001 turn it on,
  // 0x00001 leaves it off.
  hooks.hangUpOption = (ReadProgramSetting(&ProgramSettings::genFlags, parSet) & 0x80000) != 0;
  SetFtpAppHooks(hooks);
  InstallFtpFileAccess();
  // The loader is registered for the job configuration and also called once directly, so the table
  // is loaded before the first operation.
  JobConfig().loadConnectionTables = LoadFtpConnections;
  LoadFtpConnections();
}

maintenance::MaintenanceOperations MaintenanceOperationsOfProgram() {
  using maintenance::CCXMaintenanceApp;
  maintenance::MaintenanceOperations ops;
  ops.zipFile = [](CCXMaintenanceApp& app, const MyCString& arguments) { maintenance::MaintainZipFile(app, arguments); };
  ops.dstPath = [](CCXMaintenanceApp& app, const MyCString& arguments) { maintenance::MaintainDestPath(app, arguments); };
  // This operation and the next take no arguments, so the command's text is dropped.
  ops.updHist = [](CCXMaintenanceApp& app, const MyCString&) { maintenance::UpdateHistory(app); };
  ops.reEmDir = [](CCXMaintenanceApp& app, const MyCString&) { maintenance::RemoveEmptyDirs(app); };
  ops.delMult = [](CCXMaintenanceApp& app, const MyCString& arguments) { maintenance::RemoveMultiVersions(app, arguments); };
  return ops;
}
