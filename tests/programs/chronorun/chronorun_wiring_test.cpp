// ChronoRun's wiring as the program builds it: every hook its libraries declare is installed.
#include <gtest/gtest.h>

#include <string>

#include "base/program_hooks.h"
#include "fileio/ftp_file_access.h"
#include "scheduler/scheduler_program.h"
#include "support/temp_dir.h"
#include "wiring.h"

namespace {

// The program's run, linked as the program links it (never called here): its files declare
// their hooks.
[[gnu::used]] const auto kRun = &SchedulerProgram::Run;

TEST(ChronoRunWiring, EveryDeclaredHookIsInstalled) {
  TempDir dir;
  IsolateEnvironment(dir);
  SchedulerProgram program;
  WireChronoRun(program);
  for (const std::string& name : UninstalledProgramHooks()) ADD_FAILURE() << name << " is not installed";
  // The program reaches servers: its FTP layer serves their paths.
  EXPECT_NE(GetFtpFileAccess(), nullptr);
}

}  // namespace
