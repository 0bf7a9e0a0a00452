// CXMaintenance's wiring as the program builds it: every hook its libraries declare is installed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/program_hooks.h"
#include "fileio/ftp_file_access.h"
#include "maintenance/maintenance_program.h"
#include "support/temp_dir.h"
#include "wiring.h"

namespace {

// The program's run, linked as the program links it (never called here): its files declare
// their hooks.
[[gnu::used]] const auto kRun = &maintenance::RunMaintenanceProgram;

TEST(CXMaintenanceWiring, EveryDeclaredHookIsInstalled) {
  TempDir dir;
  IsolateEnvironment(dir);
  WireMaintenanceProgram({"/2"});
  for (const std::string& name : UninstalledProgramHooks()) ADD_FAILURE() << name << " is not installed";
  // The program reaches servers: its FTP layer serves their paths.
  EXPECT_NE(GetFtpFileAccess(), nullptr);
}

TEST(CXMaintenanceWiring, EveryMainCommandHasItsOperation) {
  const maintenance::MaintenanceOperations ops = MaintenanceOperationsOfProgram();
  EXPECT_TRUE(ops.zipFile && ops.dstPath && ops.updHist && ops.delMult && ops.reEmDir);
}

}  // namespace
