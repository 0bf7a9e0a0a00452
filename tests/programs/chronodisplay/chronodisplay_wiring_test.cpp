// ChronoDisplay's wiring as the program builds it: every hook its libraries declare is installed.
#include <gtest/gtest.h>

#include <string>

#include "base/program_hooks.h"
#include "display_program.h"
#include "display_ui/display_app.h"
#include "support/temp_dir.h"
#include "wiring.h"

namespace {

// The program's two ways to run, linked as the program links them (never called here): their
// files declare their hooks.
[[gnu::used]] const auto kTerminal = &DisplayProgram::Run;
[[gnu::used]] const auto kWindow = &CDisplayApp::InitInstance;

TEST(ChronoDisplayWiring, EveryDeclaredHookIsInstalled) {
  TempDir dir;
  IsolateEnvironment(dir);
  WireDisplayProgram();
  for (const std::string& name : UninstalledProgramHooks()) ADD_FAILURE() << name << " is not installed";
}

}  // namespace
